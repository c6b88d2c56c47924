#pragma once

#include "fs/Result.h"

#include <QString>

namespace vqx::cli {

// The window password: one line from standard input, or typed at the terminal without echo.
// Never from the command line, so it stays out of the process list and shell history.
// `prompt` is what the terminal shows.
Result<QString> readPassword(bool fromStdin, const char* prompt = "Vellumark QX password: ");

} // namespace vqx::cli
