#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"

namespace tavrilo {

// Under Termux a wrapper can put the program's own path in front of the real
// arguments; this drops every such leading copy, keeping the program name.
void fixTermuxArgv(std::vector<std::string>& argv, const Env& env);

bool isInjectedTavriloPath(std::string_view arg);

}  // namespace tavrilo
