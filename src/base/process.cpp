#include "base/process.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/strings.h"

namespace tavrilo {

std::optional<std::string> ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  std::string path(buf, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (EndsWith(path, kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

bool IsAbsoluteTavriloPath(std::string_view arg) {
  if (!StartsWith(arg, "/")) return false;
  while (arg.size() > 1 && arg.back() == '/') arg.remove_suffix(1);
  std::string_view base = arg.substr(arg.find_last_of('/') + 1);
  return base == "tavrilo" || base == "tavrilo.exe";
}

bool NamesRunningExecutable(std::string_view arg) {
  auto exe = ExecutablePath();
  if (!exe) return false;
  if (arg == *exe) return true;
  char a[PATH_MAX];
  char b[PATH_MAX];
  if (::realpath(std::string(arg).c_str(), a) == nullptr) return false;
  if (::realpath(exe->c_str(), b) == nullptr) return false;
  return std::string_view(a) == std::string_view(b);
}

}  // namespace tavrilo
