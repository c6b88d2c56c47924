#pragma once

namespace vqx {

// Called first thing by the program and the command-line tool. The process is marked not
// dumpable, so a crash leaves no core file holding the window password and no other process
// of the same user can attach a debugger or read its memory; and a write past the file-size
// limit fails with "File too large" instead of killing the process half-way through a save.
void guardProcess();

// The program, before the web engine can start: the engine's debugging port
// (QTWEBENGINE_REMOTE_DEBUGGING) and debugging switches in QTWEBENGINE_CHROMIUM_FLAGS are
// cleared, as the program refuses a debugger; the other switches stay.
void clearEngineDebugging();

} // namespace vqx
