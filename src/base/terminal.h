#pragma once

#include <string>

#include "base/error.h"

namespace tavrilo {

// Reads one line from the terminal behind `fd` with echo off (a pasted
// secret never shows). Backspace removes the last byte; "\r" is dropped.
// The terminal's settings come back on return and on SIGINT/SIGTERM/SIGHUP.
Result<std::string> ReadHiddenLine(int fd);

}  // namespace tavrilo
