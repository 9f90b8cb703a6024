#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"

namespace tavrilo::cmd {

bool isInjectedTavriloCLIArg(std::string_view arg, const Env& env);

// The arguments the parser must see: leading injected program paths dropped.
std::vector<std::string> normalizeCLIArgs(std::vector<std::string> args, const Env& env);

}  // namespace tavrilo::cmd
