/*
 * Tests the sign-in, sign-out, status and profile commands by running each handler against string
 * streams, an environment whose APPDATA is a fresh temporary directory, and a fake service made
 * anew for each client request. A test assigns the fake's script before running the handler,
 * because the script is applied at the moment the handler asks the context for a client. The
 * credentials each client was made with are recorded, so tests can check what was used and whether
 * any client was made at all. The saved config file is read back to check what login and logout
 * left on disk.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "api/fake_transport.h"
#include "cmd/auth.h"
#include "cmd/handlers.h"
#include "cmd/profile.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {
namespace {

namespace fs = std::filesystem;

// Builds a profile reply in which only the two quota objects vary. The identity and plan fields
// are always the same.
std::string ProfileJson(int64_t ai_limit, int64_t ai_used, int64_t requests, int64_t writes) {
  return fmt::format(
      R"({{"id": 7, "name": "Marina", "email": "m@x.br", "plan": {{"name": "Pro"}},
          "ai_quota": {{"limit": {}, "used": {}}}, "mcp_quota": {{"requests_per_day": {}, "writes_per_day": {}}}}})",
      ai_limit, ai_used, requests, writes);
}

// A handler run with string streams, a fixed environment and a fake service.
struct Harness {
  // Temporary directory passed as APPDATA; the destructor removes it with everything under it.
  std::string dir;
  StringReader in;
  StringWriter out, err;
  Context ctx;
  api::FakeTransport* fake = nullptr;
  std::vector<config::Config> clients;  // the credentials each client was made with

  explicit Harness(std::string stdin_text = "") : in(std::move(stdin_text)) {
    char tmpl[] = "/tmp/tavrilo-auth-XXXXXX";
    dir = mkdtemp(tmpl);
    ctx.io = Io{.in = &in, .out = &out, .err = &err};
    // APPDATA decides where the config file goes. HOME points at a path that does not exist, so
    // nothing under a real home is read or written.
    ctx.env = Env::FromMap({{"APPDATA", dir}, {"HOME", "/nowhere"}});
    // Each client request records the credentials, makes a new fake and runs the current script on
    // it. The script must therefore be set before the handler runs.
    ctx.new_client = [this](const config::Config& cfg) -> std::unique_ptr<api::Transport> {
      clients.push_back(cfg);
      auto t = std::make_unique<api::FakeTransport>();
      fake = t.get();
      script(*t);
      return t;
    };
  }
  ~Harness() { fs::remove_all(dir); }

  // Replaced by each test that needs replies, so that the fake has them queued before the handler
  // calls it.
  std::function<void(api::FakeTransport&)> script = [](api::FakeTransport&) {};

  // Writes a saved token and URL so handlers see a signed-in user. ASSERT inside a void helper
  // ends only this helper, not the test.
  void signIn() { ASSERT_TRUE(config::Save(ctx.env, {"tvr_saved", "http://svc"})); }
  // Returns the config file as raw text, for byte-exact comparison with what was saved.
  std::string file() {
    std::ifstream f(dir + "/tavrilo/config.json");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

// Invocation has to refer to some command; these tests never look at it.
cli::Command kNoCommand;

// Builds an invocation with no positional args and with each given flag set from its string value.
cli::Invocation Inv(std::vector<std::pair<std::string, std::string>> flags = {}) {
  cli::Invocation inv{kNoCommand, {}, {}, nullptr, nullptr};
  for (auto& [k, v] : flags) inv.flags.Set(k, v, true);
  return inv;
}

// Each case gives the filled cells out of 20 and the style used when colour is on. Filled cells
// are the used share of 20 rounded down and kept within 0..20: 1/8 gives 2.5 and so 2, 2/3 gives
// 13, 30/10 stays at 20, and -5 gives 0. A zero limit yields no bar at all.
TEST(QuotaBar, CellsAndColours) {
  auto bar = [](int filled, int empty) {
    std::string s = "[";
    for (int i = 0; i < filled; ++i) s += "█";
    for (int i = 0; i < empty; ++i) s += "░";
    return s + "]";
  };
  struct Case {
    int64_t used, limit;
    int filled;
    const ui::Style* style;
  } cases[] = {
      {0, 10, 0, &ui::SuccessStyle}, {5, 10, 10, &ui::SuccessStyle}, {8, 10, 16, &ui::WarningStyle},
      {9, 10, 18, &ui::ErrorStyle},  {1, 3, 6, &ui::SuccessStyle},   {2, 3, 13, &ui::WarningStyle},
      {30, 10, 20, &ui::ErrorStyle}, {1, 8, 2, &ui::SuccessStyle},   {-5, 10, 0, &ui::SuccessStyle},
  };
  for (const auto& c : cases) {
    // Without colour the bar is the bare cells; with colour the same cells are wrapped in the
    // case's style.
    EXPECT_EQ(quotaBar(c.used, c.limit, false), bar(c.filled, 20 - c.filled)) << c.used << "/" << c.limit;
    EXPECT_EQ(quotaBar(c.used, c.limit, true), c.style->Render(bar(c.filled, 20 - c.filled), true));
  }
  EXPECT_EQ(quotaBar(3, 0, true), "");
}

// An AI limit of 0 or -1 prints the AI line as unlimited, and a request quota of 0 or -1 does the
// same for MCP. The percentage is not capped: 30 used of 10 shows 300% with a full bar, and 1 of 8
// (12.5%) shows as 12%.
TEST(Profile, QuotaLinesIncludingUnlimited) {
  struct Case {
    int64_t limit, used, requests;
    std::string ai_line, mcp_line;
  } cases[] = {
      {10, 30, 1000, "  IA hoje:  [████████████████████]  30/10 msgs (300%)\n",
       "  MCP:  1000 req/dia  (200 escritas/dia)\n"},
      {3, 2, 0, "  IA hoje:  [█████████████░░░░░░░]  2/3 msgs (67%)\n", "  MCP:  ilimitado\n"},
      {8, 1, -1, "  IA hoje:  [██░░░░░░░░░░░░░░░░░░]  1/8 msgs (12%)\n", "  MCP:  ilimitado\n"},
      {0, 4, 5, "  IA hoje:  ilimitado\n", "  MCP:  5 req/dia  (200 escritas/dia)\n"},
      {-1, 4, 5, "  IA hoje:  ilimitado\n", "  MCP:  5 req/dia  (200 escritas/dia)\n"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh harness, so it has its own directory, output and client record.
    Harness h;
    h.signIn();
    h.script = [&](api::FakeTransport& t) { t.Expect("profile_get", ProfileJson(c.limit, c.used, c.requests, 200)); };
    ASSERT_TRUE(runProfile(h.ctx, Inv()));
    EXPECT_EQ(h.out.str(), ui::RenderHeader("Perfil Tavrilo", false) + ui::RenderDivider(false) +
                               "  Nome:  Marina\n  Email:  m@x.br\n  Plano:  Pro\n\n" + c.ai_line + c.mcp_line + "\n");
  }
}

TEST(AuthStatus, SignedOutIsOneLineAndNoCall) {
  Harness h;
  ASSERT_TRUE(runAuthStatus(h.ctx, Inv()));
  EXPECT_EQ(h.out.str(), "Não autenticado.  Execute: tavrilo auth login\n");
  // Without saved credentials the status command prints its single line and never asks for a
  // client.
  EXPECT_TRUE(h.clients.empty());
}

TEST(AuthStatus, QuotaLinesOnlyForLimits) {
  Harness h;
  h.signIn();
  h.script = [](api::FakeTransport& t) { t.Expect("profile_get", ProfileJson(0, 3, 1000, 200)); };
  ASSERT_TRUE(runAuthStatus(h.ctx, Inv()));
  const std::string& out = h.out.str();
  EXPECT_NE(out.find("  URL:  http://svc\n  Quota MCP:  1000 req/dia\n\n"), std::string::npos) << out;
  // The AI limit of 0 in this reply means no AI quota line is printed, while the MCP request limit
  // still is.
  EXPECT_EQ(out.find("Quota IA"), std::string::npos);
}

TEST(LoginWithToken, PipedTokenIsTrimmedValidatedAndSaved) {
  // The piped token has surrounding spaces and a CRLF, which must be stripped before it is checked
  // and saved.
  Harness h("  tvr_abc \r\n");
  h.script = [](api::FakeTransport& t) { t.Expect("profile_get", ProfileJson(1, 0, 1, 1)); };
  ASSERT_TRUE(runAuthLogin(h.ctx, Inv({{"token", "true"}, {"url", "http://other/"}})));
  ASSERT_EQ(h.clients.size(), 1u);
  EXPECT_EQ(h.clients[0].Token, "tvr_abc");
  // The --url flag is kept as typed, trailing slash included, which is why the settings link below
  // shows a double slash.
  EXPECT_EQ(h.clients[0].URL, "http://other/");
  // The file is two-space indented JSON with no trailing newline.
  EXPECT_EQ(h.file(), "{\n  \"token\": \"tvr_abc\",\n  \"url\": \"http://other/\"\n}");
  EXPECT_EQ(h.out.str(),
            "Tavrilo CLI — Login com token\n"
            "Obtenha seu token em: http://other//settings → MCP & API\n\n"
            "Token (tvr_...): ✓  Validando token...\n\n"
            "✓  Autenticado com sucesso!\n"
            "   Olá, Marina!\n"
            "   Config salva em " + h.dir + "/tavrilo/config.json\n\n");
}

TEST(LoginWithToken, LocalCheckAndFailedValidationLeaveTheFile) {
  struct Case {
    std::string input;
    bool reaches_service;
  } cases[] = {{"", false}, {"tvr", false}, {"TVR_abc", false}, {"xtvr_abc", false}, {"tvr_", true}};
  for (const auto& c : cases) {
    Harness h(c.input);
    h.signIn();
    std::string before = h.file();
    h.script = [](api::FakeTransport& t) {
      t.Expect("profile_get", Fail("token inválido ou expirado — rode: tavrilo auth login"));
    };
    auto status = runAuthLogin(h.ctx, Inv({{"token", "true"}, {"url", "http://new"}}));
    ASSERT_FALSE(status) << c.input;
    EXPECT_EQ(status.error().message(), c.reaches_service ? "token inválido ou expirado — rode: tavrilo auth login"
                                                          : "token inválido — deve começar com tvr_");
    EXPECT_EQ(h.clients.size(), c.reaches_service ? 1u : 0u);
    // Neither kind of failure replaces the credentials that signIn saved.
    EXPECT_EQ(h.file(), before);
    // A local rejection leaves the output ending at the prompt. A service rejection leaves it
    // ending at the spinner's cross line.
    EXPECT_TRUE(h.out.str().ends_with(c.reaches_service ? "✗  Validando token...\n" : "Token (tvr_...): "));
  }
}

TEST(Logout, RemovesAndSucceedsWhenAbsent) {
  Harness h;
  h.signIn();
  ASSERT_TRUE(runAuthLogout(h.ctx, Inv()));
  // The second logout has nothing to remove, yet it still succeeds and prints the same line.
  ASSERT_TRUE(runAuthLogout(h.ctx, Inv()));
  EXPECT_EQ(h.out.str(), "✓  Token removido. Até logo!\n✓  Token removido. Até logo!\n");
  EXPECT_FALSE(fs::exists(h.dir + "/tavrilo/config.json"));
}

// With only HOME set, the default location under HOME is shown with ~. With APPDATA set, that
// directory is used and shown in full.
TEST(DisplayConfigPath, AbbreviatesHome) {
  EXPECT_EQ(DisplayConfigPath(Env::FromMap({{"HOME", "/home/ana"}})), "~/.config/tavrilo/config.json");
  EXPECT_EQ(DisplayConfigPath(Env::FromMap({{"HOME", "/home/ana"}, {"APPDATA", "/data"}})),
            "/data/tavrilo/config.json");
}

}  // namespace
}  // namespace tavrilo::cmd
