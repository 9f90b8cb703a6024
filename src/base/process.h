#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrilo {

class Env;

// The executable `name` resolves to through the PATH of `env` (a name with a
// slash is taken as it is), or nothing when none is found.
std::optional<std::string> LookPath(const std::string& name, const Env& env);

// The running executable's path, as the kernel reports it.
std::optional<std::string> ExecutablePath();

// The checks shared by both injected-path tests: `arg` is an absolute path
// whose last element is "tavrilo" or "tavrilo.exe".
bool IsAbsoluteTavriloPath(std::string_view arg);

// `arg` names the running executable, directly or once symbolic links in
// both are resolved. Any failure answers false.
bool NamesRunningExecutable(std::string_view arg);

}  // namespace tavrilo
