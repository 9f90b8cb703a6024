/*
 * Implements login, logout and status for the service credentials. Login settles the URL from the
 * flag, the stored config or the default, then runs either the token prompt or the browser flow.
 * Both flows end in saveAndValidate, which fetches the profile using the new token before writing
 * config, so a token the service rejects is never stored. Status loads the stored config and
 * prints the fetched profile; DisplayConfigPath shortens the stored path for messages.
 */
#include "cmd/auth.h"

#include "api/mcp.h"
#include "base/strings.h"
#include "base/terminal.h"
#include "build_settings.h"
#include "cmd/handlers.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {
namespace {

constexpr std::string_view kTokenPrefix = TAVRILO_TOKEN_PREFIX;
void printLabelled(const Io& io, std::string_view label, std::string_view value) {
  io.Out("  {}  {}\n", ui::BoldStyle.Render(label, io.colour), value);
}

}  // namespace

std::string DisplayConfigPath(const Env& env) {
  auto path = config::configPath(env);
  // When configPath fails, a fixed default path text is shown instead.
  if (!path) return "~/.config/tavrilo/config.json";
  std::string home = env.Get("HOME");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (!home.empty() && home != "/" && StartsWith(*path, home + "/")) return "~" + path->substr(home.size());
  return *path;
}

Status saveAndValidate(Context& ctx, config::Config cfg, const std::string& token) {
  const Io& io = ctx.io;
  auto profile = ui::WithSpinner(io, "Validando token...", [&] {
    // The client is built from the new token and cfg.URL, not from whatever token is stored.
    auto client = newClientWith(ctx, config::Config{token, cfg.URL});
    return api::ProfileGet(*client);
  });
  if (!profile) return Fail(profile.error());

  // The token is stored only after the profile fetch succeeded.
  cfg.Token = token;
  auto saved = config::Save(ctx.env, cfg);
  if (!saved) return Fail(Error::Wrap("erro ao salvar config: ", saved.error()));

  io.Out("\n");
  io.Out("{}\n", ui::SuccessStyle.Render("✓  Autenticado com sucesso!", io.colour));
  io.Out("   Olá, {}!\n", ui::BoldStyle.Render(profile->Name, io.colour));
  io.Out("   Config salva em {}\n", DisplayConfigPath(ctx.env));
  io.Out("\n");
  return {};
}

Status loginWithToken(Context& ctx, config::Config cfg) {
  const Io& io = ctx.io;
  io.Out("{}\n", ui::TitleStyle.Render("Tavrilo CLI — Login com token", io.colour));
  io.Out("{}\n", ui::MutedStyle.Render("Obtenha seu token em: " + cfg.URL + "/settings → MCP & API", io.colour));
  io.Out("\n");
  io.Out("Token ({}...): ", kTokenPrefix);

  std::string raw;
  // A terminal with a valid descriptor gets a hidden read; piped input is read as a plain line.
  if (io.stdin_tty && io.in->Fd() >= 0) {
    auto hidden = ReadHiddenLine(io.in->Fd());
    io.Out("\n");
    if (!hidden) return Fail(hidden.error());
    raw = std::move(*hidden);
  } else {
    raw = ReadAnswerLine(io.in).value_or("");  // unreadable input is an empty token
  }

  std::string token(TrimSpace(raw));
  // A token shorter than four characters, or without kTokenPrefix, is rejected before any network
  // call.
  if (token.size() < 4 || !StartsWith(token, kTokenPrefix)) {
    return Fail("token inválido — deve começar com " + std::string(kTokenPrefix));
  }
  return saveAndValidate(ctx, std::move(cfg), token);
}

Status runAuthLogin(Context& ctx, const cli::Invocation& inv) {
  bool with_token = inv.flags.Bool("token");
  std::string url = inv.flags.String("url");
  // A config that fails to load falls back to an empty Config; the URL flag overrides it, and the
  // default fills an empty URL.
  config::Config cfg = config::Load(ctx.env).value_or(config::Config{});
  if (!url.empty()) cfg.URL = url;
  if (cfg.URL.empty()) cfg.URL = config::defaultBaseURL;
  if (with_token) return loginWithToken(ctx, std::move(cfg));
  return loginWithBrowser(ctx, std::move(cfg));
}

Status runAuthLogout(Context& ctx, const cli::Invocation&) {
  auto deleted = config::Delete(ctx.env);
  if (!deleted) return deleted;
  ctx.io.Out("{}  Token removido. Até logo!\n", ui::SuccessStyle.Render("✓", ctx.io.colour));
  return {};
}

Status runAuthStatus(Context& ctx, const cli::Invocation&) {
  const Io& io = ctx.io;
  config::Config cfg = config::MustLoad(ctx.env);
  // No token means not logged in: a hint is printed, and the command still succeeds.
  if (cfg.Token.empty()) {
    io.Out("{}  Execute: tavrilo auth login\n", ui::WarningStyle.Render("Não autenticado.", io.colour));
    return {};
  }
  auto client = newClientWith(ctx, cfg);
  auto profile = api::ProfileGet(*client);
  if (!profile) return Fail(profile.error());

  io.Out("\n");
  ui::PrintHeader(io, "Perfil Tavrilo");
  ui::PrintDivider(io);
  printLabelled(io, "Nome:", profile->Name);
  printLabelled(io, "Email:", profile->Email);
  printLabelled(io, "Plano:", ui::AccentStyle.Render(profile->Plan.Name, io.colour));
  printLabelled(io, "URL:", ui::MutedStyle.Render(cfg.URL, io.colour));
  // The quota lines appear only when their limits are positive.
  if (profile->AiQuota.Limit > 0) {
    printLabelled(io, "Quota IA:", fmt::format("{}/{} msgs hoje", profile->AiQuota.Used, profile->AiQuota.Limit));
  }
  if (profile->McpQuota.RequestsPerDay > 0) {
    printLabelled(io, "Quota MCP:", fmt::format("{} req/dia", profile->McpQuota.RequestsPerDay));
  }
  io.Out("\n");
  return {};
}

}  // namespace tavrilo::cmd
