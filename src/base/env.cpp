/*
 * Builds Env lookups over the live process environment or over a fixed map, and detects Termux
 * through any Env.
 */
#include "base/env.h"

#include <cstdlib>

namespace tavrilo {

Env Env::Process() {
  return Env([](std::string_view name) -> std::optional<std::string> {
    // getenv needs a null-terminated name, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

Env Env::FromMap(std::map<std::string, std::string> vars) {
  // The map is moved into the closure, so later lookups see this snapshot only.
  return Env([vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

bool IsTermux(const Env& env) {
  // Get turns unset into empty, so an empty TERMUX_VERSION counts as not Termux.
  return !env.Get("TERMUX_VERSION").empty() ||
         env.Get("PREFIX").find("com.termux") != std::string::npos;
}

}  // namespace tavrilo
