#pragma once

#include "base/WindowSystem.h"

namespace vqx::test {

// Asks the window manager to take a window out of its maximized state (EWMH _NET_WM_STATE), so
// that it can be sized and moved: a browser may open maximized on a small screen.
bool unmaximizeWindow(WindowId window);

} // namespace vqx::test
