#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavrilo {

// Read access to environment variables. Handlers receive one of these instead
// of calling getenv, so tests can hand them a fixed map.
class Env {
 public:
  using Lookup = std::function<std::optional<std::string>(std::string_view)>;

  explicit Env(Lookup lookup) : lookup_(std::move(lookup)) {}

  static Env Process();
  static Env FromMap(std::map<std::string, std::string> vars);

  std::optional<std::string> Find(std::string_view name) const { return lookup_(name); }
  // The value, or empty when unset.
  std::string Get(std::string_view name) const { return lookup_(name).value_or(""); }
  bool IsSet(std::string_view name) const { return lookup_(name).has_value(); }

 private:
  Lookup lookup_;
};

// The process runs under Termux: TERMUX_VERSION set and not empty, or PREFIX
// containing "com.termux".
bool IsTermux(const Env& env);

}  // namespace tavrilo
