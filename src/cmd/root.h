#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/context.h"

namespace tavrilo::cmd {

// The whole command tree, built on first use and read-only afterwards except
// for the version SetVersion fixes before the parser runs.
cli::Command& Root();

void SetVersion(const std::string& version);

// Runs the command `args` (the arguments after the program name) name; on
// failure prints the red-cross line on ctx.io.err and returns 1, else 0.
int Execute(Context& ctx, std::vector<std::string> args);

}  // namespace tavrilo::cmd
