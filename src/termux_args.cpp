/*
 * Under Termux only, removes leading argv entries that are absolute program paths which contain
 * "com.termux" or name the running executable. argv[0] is always kept.
 */
#include "termux_args.h"

#include "base/process.h"

namespace tavrilo {

bool isInjectedTavriloPath(std::string_view arg) {
  if (!IsAbsoluteTavriloPath(arg)) return false;
  if (arg.find("com.termux") != std::string_view::npos) return true;
  return NamesRunningExecutable(arg);
}

void fixTermuxArgv(std::vector<std::string>& argv, const Env& env) {
  if (argv.size() <= 1 || !IsTermux(env)) return;
  while (argv.size() > 1 && isInjectedTavriloPath(argv[1])) argv.erase(argv.begin() + 1);
}

}  // namespace tavrilo
