#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "api/client.h"
#include "base/env.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"
#include "config/config.h"

namespace tavrilo::cmd {

// Everything a handler may touch of the outside world. `main` builds the real
// one (MakeContext); tests build string streams, a fixed environment and
// fakes.
struct Context {
  Io io;
  Env env = Env::FromMap({});
  // A service client for the given credentials.
  std::function<std::unique_ptr<api::Transport>(const config::Config&)> new_client;
  // Starts the user's browser on a URL.
  std::function<Status(const std::string&)> open_browser;
  // How long the browser sign-in waits for its callback.
  std::chrono::milliseconds login_timeout = std::chrono::minutes(5);
};

// The real factories over `env`.
void UseRealServices(Context& ctx);

using HandlerFn = Status (*)(Context& ctx, const cli::Invocation& inv);

// The error handlers of commands not built yet return.
Error NotYetAvailable();

// The client of the saved credentials, or, when nobody is signed in, the
// error whose line reads "✗ Não autenticado. Execute: tavrilo auth login".
Result<std::unique_ptr<api::Transport>> newClient(Context& ctx);

// The client of `cfg`, signed in or not.
std::unique_ptr<api::Transport> newClientWith(Context& ctx, const config::Config& cfg);

}  // namespace tavrilo::cmd
