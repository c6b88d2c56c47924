#pragma once

// Every fuzz target defines this entry point; libFuzzer drives it in the fuzzing build, the
// replay driver (ReplayMain.cpp) in the normal build.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
