/*
 * Strips a leading run of arguments that IsAbsoluteTavriloPath accepts and that either arise under
 * Termux or name the running executable. The scan stops at the first other argument, so later
 * matches stay.
 */
#include "cmd/args.h"

#include "base/process.h"

namespace tavrilo::cmd {

bool isInjectedTavriloCLIArg(std::string_view arg, const Env& env) {
  if (!IsAbsoluteTavriloPath(arg)) return false;
  if (IsTermux(env) || arg.find("com.termux") != std::string_view::npos) return true;
  return NamesRunningExecutable(arg);
}

std::vector<std::string> normalizeCLIArgs(std::vector<std::string> args, const Env& env) {
  size_t drop = 0;
  while (drop < args.size() && isInjectedTavriloCLIArg(args[drop], env)) ++drop;
  args.erase(args.begin(), args.begin() + static_cast<long>(drop));
  return args;
}

}  // namespace tavrilo::cmd
