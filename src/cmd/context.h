#pragma once

#include "base/env.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"

namespace tavrilo::cmd {

// Everything a handler may touch of the outside world. `main` builds the real
// one; tests build string streams, a fixed environment and fakes.
struct Context {
  Io io;
  Env env = Env::FromMap({});
};

using HandlerFn = Status (*)(Context& ctx, const cli::Invocation& inv);

// The error handlers of commands not built yet return.
Error NotYetAvailable();

}  // namespace tavrilo::cmd
