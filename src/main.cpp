/*
 * Builds the command context from the real process environment and the three standard descriptors,
 * records whether stdin and stdout are terminals to choose width and colour, installs the real
 * services, then runs the arguments without the program name through cmd::Execute, whose result
 * becomes the exit code.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/io.h"
#include "build_settings.h"
#include "cmd/context.h"
#include "cmd/root.h"
#include "termux_args.h"

namespace {
constexpr const char* version = TAVRILO_VERSION;
}

int main(int argc, char** argv) {
  using namespace tavrilo;
  std::vector<std::string> args(argv, argv + argc);
  Env env = Env::Process();
  fixTermuxArgv(args, env);
  cmd::SetVersion(version);

  FdReader in(STDIN_FILENO);
  FdWriter out(STDOUT_FILENO);
  FdWriter err(STDERR_FILENO);
  cmd::Context ctx;
  ctx.env = env;
  ctx.io.in = &in;
  ctx.io.out = &out;
  ctx.io.err = &err;
  ctx.io.stdin_tty = ::isatty(STDIN_FILENO) == 1;
  ctx.io.stdout_tty = ::isatty(STDOUT_FILENO) == 1;
  ctx.io.width = ctx.io.stdout_tty ? TerminalWidth(STDOUT_FILENO) : 0;
  ctx.io.colour = ColourEnabled(ctx.io.stdout_tty, env);
  cmd::UseRealServices(ctx);

  args.erase(args.begin());
  return cmd::Execute(ctx, std::move(args));
}
