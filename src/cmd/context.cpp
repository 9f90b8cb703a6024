/*
 * Wires a Context to the real service client and browser, and gives handlers their signed-in
 * client. newClient loads the saved config and stops with the signed-out error when no token is
 * saved. Otherwise it builds the client through ctx.new_client, so a test that replaces that
 * factory is used by every handler going through newClient.
 */
#include "cmd/context.h"

#include <cstdlib>

#include "browser/open.h"
#include "ui/style.h"

namespace tavrilo::cmd {

void UseRealServices(Context& ctx) {
  ctx.new_client = [](const config::Config& cfg) -> std::unique_ptr<api::Transport> {
    return api::New(cfg.Token, cfg.URL);
  };
  Env env = ctx.env;
  // Tests shorten the browser sign-in's wait; users always get five minutes.
  if (auto ms = env.Find("_TAVRILO_LOGIN_TIMEOUT_MS")) {
    char* end = nullptr;
    long long value = std::strtoll(ms->c_str(), &end, 10);
    // The value is taken only when digits were read, nothing follows them and it is positive:
    // "250" gives 250 ms, while "", "5s" or "0" keep the default.
    if (end != ms->c_str() && *end == '\0' && value > 0) ctx.login_timeout = std::chrono::milliseconds(value);
  }
  ctx.open_browser = [env](const std::string& url) { return browser::Open(url, env); };
}

Error NotYetAvailable() { return Error("comando ainda não disponível"); }

Result<std::unique_ptr<api::Transport>> newClient(Context& ctx) {
  config::Config cfg = config::MustLoad(ctx.env);
  if (cfg.Token.empty()) {
    // The shell prints "✗ " before this, giving the one signed-out line.
    return Fail("Não autenticado. Execute: " + ui::BoldStyle.Render("tavrilo auth login", ctx.io.colour));
  }
  return newClientWith(ctx, cfg);
}

std::unique_ptr<api::Transport> newClientWith(Context& ctx, const config::Config& cfg) {
  return ctx.new_client(cfg);
}

}  // namespace tavrilo::cmd
