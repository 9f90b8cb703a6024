/*
 * Runs the board commands end to end through Execute, with a config saved in a temporary APPDATA
 * directory. Every client forwards to one fake transport owned by the fixture. Tests queue the
 * tool calls and replies they expect, then compare the exit code and the full output and error
 * text, table widths and rule-drawn dividers included. Exit code 0 means success; 1 means failure,
 * with the error printed on standard error after a cross.
 */
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/fake_transport.h"
#include "cmd/root.h"
#include "config/config.h"

namespace tavrilo::cmd {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Hands the handler a client that forwards to the test's fake, which outlives it.
class Forward final : public api::Transport {
 public:
  explicit Forward(api::FakeTransport& fake) : fake_(fake) {}
  // Each call goes straight to the fixture's fake, so replies queued there before Run serve every
  // client a command creates.
  Result<std::string> Call(std::string_view name, const json& arguments) override {
    return fake_.Call(name, arguments);
  }

 private:
  api::FakeTransport& fake_;
};

// Two names contain "Plataforma" and only one contains "mark". So "mark", "MARK" and "market" pick
// b-mkt alone, and "web" picks b-web.
const char* kBoards = R"({"boards": [
  {"id": "b-plat", "name": "Plataforma", "plan_slug": "team", "member_count": 4, "role": "owner"},
  {"id": "b-web", "name": "Plataforma Web", "plan_slug": "team", "member_count": 3, "role": "admin"},
  {"id": "b-mkt", "name": "Marketing", "plan_slug": "free", "member_count": 2, "role": "member"}
]})";

class Board : public ::testing::Test {
 protected:
  // APPDATA is a fresh directory, so SignIn writes there. new_client ignores the saved
  // credentials.
  void SetUp() override {
    char tmpl[] = "/tmp/tavrilo-board-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ctx_.env = Env::FromMap({{"APPDATA", dir_}});
    ctx_.new_client = [this](const config::Config&) -> std::unique_ptr<api::Transport> {
      return std::make_unique<Forward>(fake_);
    };
  }
  void TearDown() override { fs::remove_all(dir_); }

  void SignIn() { ASSERT_TRUE(config::Save(ctx_.env, {"tvr_test", "http://127.0.0.1:9"})); }

  // Expects the board lookup that picks `board_text` out of kBoards.
  void ExpectBoards() { fake_.Expect("boards_list", json::object(), std::string(kBoards)); }

  // Makes a new input reader on each run, so no answer carries over, and rebuilds Io with colour
  // left at its default. Returns Execute's exit code.
  int Run(std::vector<std::string> args, std::string input = "") {
    in_ = std::make_unique<StringReader>(std::move(input));
    ctx_.io = Io{.in = in_.get(), .out = &out_, .err = &err_};
    return Execute(ctx_, std::move(args));
  }

  std::string dir_;
  Context ctx_;
  api::FakeTransport fake_;
  std::unique_ptr<StringReader> in_;
  StringWriter out_, err_;
};

// A line of n box-drawing cells, used to match dividers by width, such as 72 under each header.
std::string rule(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "─";
  return out;
}

TEST_F(Board, ListCutsLongNamesWithoutSplittingACharacter) {
  SignIn();
  // 46 bytes stay whole; at 47 bytes the 45-byte cut would fall inside "é",
  // so it moves back to the character's start.
  const std::string whole = std::string(44, 'b') + "é";
  const std::string cut = std::string(44, 'a') + "éx";
  json boards = {{"boards",
                  {{{"id", "u-1"}, {"name", whole}, {"plan_slug", "team"}, {"member_count", 12}, {"role", "owner"}},
                   {{"id", "u-2"}, {"name", cut}, {"plan_slug", "free"}, {"member_count", 1}, {"role", ""}}}}};
  fake_.Expect("boards_list", json::object(), boards.dump());

  ASSERT_EQ(Run({"board", "list"}), 0) << err_.str();
  // The table rule is 109 cells: the five widths sum to 101, plus the two-space gaps between
  // columns. The cut name is 44 'a' followed by "…", and the empty role leaves a blank cell.
  EXPECT_EQ(out_.str(),
            "\nBOARDS — 2 encontrados\n" + rule(72) + "\n\n" +
                "NOME                            PLANO         MEMBROS    SEU PAPEL     ID                                    \n" +
                rule(109) + "\n" + whole + "  team          12         owner         u-1                                   \n" +
                std::string(44, 'a') + "…  free          1                        u-2                                   \n" +
                "\nUse --board com nome parcial ou ID:\n"
                "  tavrilo board sprint --board \"Plataforma\"\n"
                "  tavrilo board backlog list --board \"Tavrilo\"\n"
                "  tavrilo tasks list              (todas as tasks, pessoais e de boards)\n"
                "  tavrilo tasks create --board \"Meu Board\" --title \"...\"\n\n");
}

TEST_F(Board, ListWithNoBoardsPrintsOnlyTheMutedLine) {
  SignIn();
  // The reply has no boards, so the header, the table and the hints are all skipped.
  fake_.Expect("boards_list", R"({"boards": []})");
  ASSERT_EQ(Run({"board", "list"}), 0);
  EXPECT_EQ(out_.str(), "Nenhum board encontrado.\n");
}

// Every command that names a board refuses a blank flag before the
// credentials are read: nobody is signed in here and no client is made.
TEST_F(Board, BlankBoardFailsBeforeSignIn) {
  // The runs cover a missing flag, a tab and spaces, an empty --board= and trailing spaces, one
  // for each board command. Input "s\n" is offered so that a close getting past the check would
  // find a yes. Yet nothing reaches standard output in any run.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"board", "sprint"},
           {"board", "sprint", "close", "-b", " \t"},
           {"board", "backlog", "list", "--board="},
           {"board", "backlog", "promote", "X:1"},
           {"board", "backlog", "move", "X:1", "-b", "  "},
       }) {
    out_.clear();
    err_.clear();
    EXPECT_EQ(Run(args, "s\n"), 1);
    EXPECT_EQ(err_.str(), "✗ --board é obrigatório\n") << ::testing::PrintToString(args);
    EXPECT_EQ(out_.str(), "");
  }
  // No board list or other tool call was made in any of the runs.
  EXPECT_TRUE(fake_.calls().empty());
}

TEST_F(Board, SprintGroupsByStatusAndCountsEveryTask) {
  SignIn();
  ExpectBoards();
  // The blocked task counts toward the total of 6 but has no column. The one overdue task keeps
  // the fifth column.
  fake_.Expect("board_tasks_list", json{{"board_id", "b-mkt"}, {"per_page", 200}}, std::string(R"j({"items": [
    {"title": "Campanha", "status": "pending"},
    {"title": "Feito 1", "status": "done"},
    {"title": "Atrasada", "status": "overdue"},
    {"title": "Bloqueada", "status": "blocked"},
    {"title": "Feito 2", "status": "done"},
    {"title": "Outra", "status": "pending"}
  ]})j"));

  ASSERT_EQ(Run({"board", "sprint", "-b", "MARK"}), 0) << err_.str();
  // The rule is 135 cells for five columns, 27 each. Done titles carry a tick and the others a
  // bullet.
  EXPECT_EQ(out_.str(),
            "✓  Buscando quadros...\n"
            "\nSPRINT ATIVO — Marketing\n"
            "  Progresso:  2/6 tarefas concluídas\n" +
                rule(72) + "\n\n" +
                "PENDING (2)           │  IN PROGRESS (0)       │  IN REVIEW (0)         │  DONE (2)              │  "
                "OVERDUE (1)\n" +
                rule(135) + "\n" +
                "• Campanha            │                        │                        │  ✓ Feito 1             │  "
                "• Atrasada          \n"
                "• Outra               │                        │                        │  ✓ Feito 2             │  "
                "                    \n"
                "\n");
}

TEST_F(Board, EmptySprintShowsFourColumnsWithoutOverdue) {
  SignIn();
  ExpectBoards();
  fake_.Expect("board_tasks_list", R"({"items": []})");
  // An id in another case selects the board. With no tasks the overdue column is dropped, leaving
  // four columns and a 108-cell rule.
  ASSERT_EQ(Run({"board", "sprint", "--board", "b-PLAT"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "✓  Buscando quadros...\n\nSPRINT ATIVO — Plataforma\n  Progresso:  0/0 tarefas concluídas\n" + rule(72) +
                "\n\nPENDING (0)           │  IN PROGRESS (0)       │  IN REVIEW (0)         │  DONE (0)\n" +
                rule(108) + "\n\n");
}

TEST_F(Board, SprintFetchFailureComesBackUnchanged) {
  SignIn();
  ExpectBoards();
  fake_.Expect("board_tasks_list", Fail("erro HTTP 502: bad gateway"));
  EXPECT_EQ(Run({"board", "sprint", "-b", "mark"}), 1);
  EXPECT_EQ(err_.str(), "✗ erro HTTP 502: bad gateway\n");
  // Only the lookup's tick line is printed, since the task fetch has no spinner of its own. The
  // error passes through unchanged.
  EXPECT_EQ(out_.str(), "✓  Buscando quadros...\n");
}

// An answer typed at the confirmation, and whether that answer must close the sprint.
struct CloseCase {
  const char* input;
  bool closes;
};

class SprintClose : public Board, public ::testing::WithParamInterface<CloseCase> {};

// Only "s" confirms, after trimming and lowering; anything else, an empty
// line or no input at all cancels with success and sends nothing.
TEST_P(SprintClose, OnlyAnSConfirms) {
  SignIn();
  ExpectBoards();
  // The close tool is queued only for confirming answers.
  if (GetParam().closes) fake_.Expect("sprint_close", json{{"board_id", "b-mkt"}}, std::string("{}"));

  ASSERT_EQ(Run({"board", "sprint", "close", "-b", "market"}, GetParam().input), 0) << err_.str();
  const std::string asked = "✓  Buscando quadros...\nTem certeza que deseja fechar o sprint? (s/N) ";
  EXPECT_EQ(out_.str(), asked + (GetParam().closes
                                     ? "✓  Fechando sprint...\n\nSprint fechado!  Tarefas \"done\" foram arquivadas.\n"
                                     : "Operação cancelada.\n"));
}

// The leading no-break space and the tab are trimmed, and S is lower-cased. "n\ns\n" cancels
// because only the first line is read.
INSTANTIATE_TEST_SUITE_P(Answers, SprintClose,
                         ::testing::Values(CloseCase{"s\n", true}, CloseCase{" S \r\n", true},
                                           CloseCase{"\u00a0S\t", true}, CloseCase{"sim\n", false},
                                           CloseCase{"y\n", false}, CloseCase{"\n", false},
                                           CloseCase{"", false}, CloseCase{"n\ns\n", false}));

TEST_F(Board, SprintCloseFailureShowsTheCrossAndPassesTheError) {
  SignIn();
  ExpectBoards();
  fake_.Expect("sprint_close", Fail("erro do tool: sem permissão"));
  EXPECT_EQ(Run({"board", "sprint", "close", "-b", "mark"}, "s\n"), 1);
  EXPECT_EQ(err_.str(), "✗ erro do tool: sem permissão\n");
  // The prompt has no newline, so the spinner's cross line follows it on the same line.
  EXPECT_EQ(out_.str(), "✓  Buscando quadros...\nTem certeza que deseja fechar o sprint? (s/N) ✗  Fechando sprint...\n");
}

TEST_F(Board, BacklogListSendsOnlyNonEmptyFiltersAsTyped) {
  SignIn();
  ExpectBoards();
  // The empty priority is left out, and the search keeps its surrounding spaces.
  fake_.Expect("backlog_tasks_list", json{{"board_id", "b-web"}, {"per_page", 100}, {"search", " sso "}},
               std::string(R"j({"items": [
    {"ref": "WEB:5", "title": "Otimizar carregamento de imagens (lazy loading)", "priority": "high",
     "tags": [{"name": "performance"}, {"name": "frontend"}]},
    {"ref": "WEB:4", "title": "Migrar", "priority": "urgent", "tags": []}
  ]})j"));

  ASSERT_EQ(Run({"board", "backlog", "list", "-b", "web", "--priority", "", "--search", " sso "}), 0) << err_.str();
  // The 47-byte title is cut to 45 bytes plus "…". Tag names are joined from their objects, and an
  // empty tag list shows a dash.
  EXPECT_EQ(out_.str(),
            "✓  Buscando quadros...\n\nBACKLOG — 2 itens\n" + rule(72) + "\n\n" +
                "REF           TÍTULO                                        PRIORIDADE      TAGS                    \n" +
                rule(100) + "\n" +
                "WEB:5         Otimizar carregamento de imagens (lazy loadin…  ▲ high          performance, frontend   \n"
                "WEB:4         Migrar                                        urgent          —                       \n"
                "\n");
}

TEST_F(Board, EmptyBacklog) {
  SignIn();
  ExpectBoards();
  fake_.Expect("backlog_tasks_list", json{{"board_id", "b-mkt"}, {"per_page", 100}, {"priority", "high"}},
               std::string(R"({"items": []})"));
  ASSERT_EQ(Run({"board", "backlog", "list", "-b", "mark", "--priority=high"}), 0) << err_.str();
  // An empty backlog prints one muted line with no header, after the lookup's tick.
  EXPECT_EQ(out_.str(), "✓  Buscando quadros...\nBacklog vazio.\n");
}

TEST_F(Board, PromoteAndMovePassTheRefAsTyped) {
  SignIn();
  ExpectBoards();
  fake_.Expect("backlog_tasks_promote", json{{"board_id", "b-mkt"}, {"ref", "mkt:3"}}, std::string("{}"));
  ASSERT_EQ(Run({"board", "backlog", "promote", "mkt:3", "-b", "mark"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "✓  Buscando quadros...\n✓  Promovendo para o sprint...\n\n✓  Tarefa mkt:3 movida para o sprint ativo!\n");

  out_.clear();
  // Each run resolves the board again, so a second boards reply is queued for the move.
  ExpectBoards();
  // The ref goes to the service unchanged, leading space and case included, and appears that way
  // in the message.
  fake_.Expect("backlog_tasks_move", json{{"board_id", "b-mkt"}, {"ref", " Mkt:3"}}, std::string("{}"));
  ASSERT_EQ(Run({"board", "backlog", "move", " Mkt:3", "-b", "mark"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "✓  Buscando quadros...\n✓  Movendo para o backlog...\n\n✓  Tarefa  Mkt:3 movida para o backlog.\n");
}

TEST_F(Board, MoveRefusedByTheServiceFailsAfterTheCross) {
  SignIn();
  ExpectBoards();
  fake_.Expect("backlog_tasks_move", Fail("erro do tool: a tarefa MKT:3 já está no backlog de Marketing"));
  EXPECT_EQ(Run({"board", "backlog", "move", "MKT:3", "-b", "mark"}), 1);
  EXPECT_EQ(out_.str(), "✓  Buscando quadros...\n✗  Movendo para o backlog...\n");
  EXPECT_EQ(err_.str(), "✗ erro do tool: a tarefa MKT:3 já está no backlog de Marketing\n");
}

TEST_F(Board, ColouredSuccessLineStylesMarkAndRef) {
  SignIn();
  ExpectBoards();
  fake_.Expect("backlog_tasks_promote", std::string("{}"));
  in_ = std::make_unique<StringReader>("");
  // Colour is on here. The expected text fixes the exact style bytes around the tick and around
  // the ref.
  ctx_.io = Io{.in = in_.get(), .out = &out_, .err = &err_, .colour = true};
  ASSERT_EQ(Execute(ctx_, {"board", "backlog", "promote", "MKT:3", "-b", "mark"}), 0);
  EXPECT_TRUE(out_.str().ends_with(
      "\n\x1b[1;38;5;82m✓\x1b[0m  Tarefa \x1b[3;38;5;244mMKT:3\x1b[0m movida para o sprint ativo!\n"))
      << out_.str();
}

}  // namespace
}  // namespace tavrilo::cmd
