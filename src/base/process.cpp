/*
 * Locates executables: the running binary through /proc/self/exe, a command through PATH, and
 * whether an argument names this program, either by its base name or by its resolved path.
 */
#include "base/process.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/env.h"
#include "base/strings.h"

namespace tavrilo {

std::optional<std::string> ExecutablePath() {
  char buf[PATH_MAX];
  // readlink writes no terminator and may truncate, so the returned length alone bounds the
  // string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  std::string path(buf, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux adds " (deleted)" to this link once the binary file has been removed or replaced.
  if (EndsWith(path, kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

std::optional<std::string> LookPath(const std::string& name, const Env& env) {
  auto runnable = [](const std::string& path) {
    struct stat st {};
    // Only regular files with execute permission count, so directories that share the name are
    // skipped.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (runnable(name)) return name;
    return std::nullopt;
  }
  std::string path = env.Get("PATH");
  size_t start = 0;
  // Using <= lets a trailing colon yield its final empty entry. With "/bin:" the loop tries /bin,
  // skips "", then start becomes 6 and the loop ends; an empty PATH tries nothing.
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string_view dir = std::string_view(path).substr(start, colon - start);
    // An empty entry would mean the current directory: never run whatever
    // happens to lie there.
    if (!dir.empty()) {
      std::string candidate = std::string(dir) + "/" + name;
      if (runnable(candidate)) return candidate;
    }
    start = colon + 1;
  }
  return std::nullopt;
}

bool IsAbsoluteTavriloPath(std::string_view arg) {
  if (!StartsWith(arg, "/")) return false;
  while (arg.size() > 1 && arg.back() == '/') arg.remove_suffix(1);
  // Trailing slashes are dropped first, so "/opt/tavrilo/" has base "tavrilo"; a lone "/" keeps
  // its slash, gets an empty base and fails.
  std::string_view base = arg.substr(arg.find_last_of('/') + 1);
  return base == "tavrilo" || base == "tavrilo.exe";
}

bool NamesRunningExecutable(std::string_view arg) {
  auto exe = ExecutablePath();
  if (!exe) return false;
  // The exact match needs no realpath, which fails when either path does not exist.
  if (arg == *exe) return true;
  char a[PATH_MAX];
  char b[PATH_MAX];
  if (::realpath(std::string(arg).c_str(), a) == nullptr) return false;
  if (::realpath(exe->c_str(), b) == nullptr) return false;
  return std::string_view(a) == std::string_view(b);
}

}  // namespace tavrilo
