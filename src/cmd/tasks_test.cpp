/*
 * Runs the task commands end to end through HandlerHarness. Each test queues the tool calls the
 * fake transport should get, usually with their argument objects and canned answers. It then runs
 * a command line through h.Tavrilo and compares exit code, stdout and stderr byte for byte. The
 * list and search tests fix the table layout, byte-based truncation, and which filters go to the
 * service and which are applied to the fetched rows. The get tests fix each block of the detail
 * view, and the update tests fix the order of steps and which fetched copy they read. Where the
 * fourth Tavrilo argument is true, the expected strings are built with the same ui styles rendered
 * in colour.
 */
#include "cmd/tasks.h"

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cmd/render.h"
#include "testing/handler_harness.h"
#include "ui/spinner.h"
#include "ui/status.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {
namespace {

using nlohmann::json;
using testing::HandlerHarness;

// Wraps a list as {"items": [...]}, the shape the list and search tools answer with.
std::string items(const json& list) { return json{{"items", list}}.dump(); }

json task(std::string id, std::string kind, std::string title, std::string status, std::string label,
          json due = nullptr) {
  return {{"id", id},         {"ref", "R:" + id},      {"kind", kind},
          {"title", title},   {"status", status},      {"priority", "medium"},
          {"due_date", due},  {"source", {{"type", kind}, {"label", label}}}};
}

// The first word of each table line, i.e. the REF column.
std::vector<std::string> refsShown(const std::string& out) {
  // Lines before the header, such as the title and divider, are skipped because in_rows is still
  // false; the blank line closing the table is skipped by the empty check.
  std::vector<std::string> refs;
  std::istringstream lines(out);
  std::string line;
  bool in_rows = false;
  while (std::getline(lines, line)) {
    // The header is the line starting "REF "; the next line is the rule of "─", so both are
    // consumed before rows are collected.
    if (line.rfind("REF ", 0) == 0) {
      std::getline(lines, line);  // the rule
      in_rows = true;
      continue;
    }
    if (in_rows && !line.empty()) refs.push_back(line.substr(0, line.find(' ')));
  }
  return refs;
}

// For example, " IP\t" trims and lower-cases to "ip" and gives "in_progress"; "in progress" with a
// space, "pend" and "" are not recognised and give "".
TEST(ExpandStatusShorthand, WordsAndLetters) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"p", "pending"},      {"PENDING", "pending"},     {"i", "in_progress"},  {" IP\t", "in_progress"},
      {"progress", "in_progress"}, {"in_progress", "in_progress"}, {"r", "in_review"}, {"ir", "in_review"},
      {"Review", "in_review"}, {"in_review", "in_review"}, {"d", "done"},      {"done", "done"},
      {"o", "overdue"},      {"overdue", "overdue"},     {"x", ""},             {"in progress", ""},
      {"", ""},              {"pend", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expandStatusShorthand(c.in), c.want) << c.in;
}

// tkA is the only personal task, tkE has an empty label, and tkC, tkF and tkB push the title and
// board columns past their widths.
const json kListed = json::array({
    task("tkA", "personal", std::string(35, 'a'), "pending", "Pessoal", "2025-03-01T10:00:00Z"),
    task("tkB", "board", std::string(36, 'b'), "in_progress", "Plataforma Labs", "2025-03-02"),
    // 33 letters then "çã": the 34-byte cut falls inside "ç".
    task("tkC", "board", std::string(33, 'c') + "çã", "overdue", "Grupo de Gestão"),
    task("tkD", "board", "Quadro genérico", "done", "Quadro"),
    task("tkE", "board", "Sem rótulo", "in_progress", ""),
    task("tkF", "board", "Rótulo longo ASCII", "in_review", "Squad Pagamentos"),
});

TEST(TasksList, PlainTable) {
  HandlerHarness h;
  // With no flags only the default page size, per_page 100, goes out.
  h.fake.Expect("tasks_list_unified", json{{"per_page", 100}}, items(kListed));
  auto r = h.Tavrilo({"tasks", "list"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Column widths 14+38+18+18+16+12 add up to the 116-character rule. A title past 35 columns
  // keeps 34 bytes plus "…", so tkB's 36 b become 34. tkC's cut would land inside "ç", so it keeps
  // 33 bytes and gets one more pad space. Board labels past 15 keep 14 bytes the same way: "Grupo
  // de Gestão" loses the "ã". The personal task shows "—" as board, an empty label shows "Quadro",
  // and a timestamp due date keeps only its date.
  EXPECT_EQ(r.out,
            "\nTAREFAS — 6 encontradas\n" + std::string(ui::RenderDivider(false)) +
                "\n"
                "REF           TÍTULO                                BOARD             STATUS            PRIORIDADE      PRAZO       \n" +
                [] {
                  std::string rule;
                  for (int i = 0; i < 116; ++i) rule += "─";
                  return rule;
                }() +
                "\n"
                "tkA           " + std::string(35, 'a') + "   —                 ○ pending         ■ medium        2025-03-01  \n"
                "tkB           " + std::string(34, 'b') + "…   Plataforma Labs   ◉ in progress     ■ medium        2025-03-02  \n"
                "tkC           " + std::string(33, 'c') + "…    Grupo de Gest…    ✗ overdue         ■ medium        —           \n"
                "tkD           Quadro genérico                       Quadro            ✓ done            ■ medium        —           \n"
                "tkE           Sem rótulo                            Quadro            ◉ in progress     ■ medium        —           \n"
                "tkF           Rótulo longo ASCII                    Squad Pagament…   ◎ in review       ■ medium        —           \n"
                "\n");
  EXPECT_EQ(r.err, "");
}

TEST(TasksList, ColouredCells) {
  HandlerHarness h;
  h.fake.Expect("tasks_list_unified", items(json::array({kListed[0], kListed[3]})));
  // The trailing true turns colour on for this run.
  auto r = h.Tavrilo({"tasks", "list"}, "", false, true);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto& muted = ui::MutedStyle;
  // Padding sits outside the styled text, so each styled cell is rendered alone and followed by
  // plain spaces. For example, the muted "—" is followed by 15 spaces and the two-space gap,
  // filling the 18-wide board column.
  EXPECT_NE(r.out.find(ui::RefStyle.Render("tkA", true) + std::string(11, ' ') + std::string(35, 'a') + "   " +
                       muted.Render("—", true) + std::string(15, ' ') + "  " + ui::StatusBadge("pending", true)),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(muted.Render("Quadro", true) + std::string(10, ' ') + "  " + ui::StatusBadge("done", true)),
            std::string::npos)
      << r.out;
  // The header count here is 2 because only two rows were answered.
  EXPECT_NE(r.out.find(ui::TitleStyle.Render("TAREFAS — 2 encontradas", true)), std::string::npos);
}

// "-f o" goes out as due=overdue and is not applied to the rows again, and an explicit --due
// replaces it. Other status words filter the fetched rows locally without touching the request,
// and an unknown word filters nothing. --priority and -l go out as request fields.
TEST(TasksList, FiltersOnTheWireAndHere) {
  struct Case {
    std::vector<std::string> flags;
    json wire;
    std::vector<std::string> shown;
  } cases[] = {
      {{}, {{"per_page", 100}}, {"tkA", "tkB", "tkC", "tkD", "tkE", "tkF"}},
      {{"-f", "o"}, {{"per_page", 100}, {"due", "overdue"}}, {"tkA", "tkB", "tkC", "tkD", "tkE", "tkF"}},
      {{"-f", "o", "--due", "today"}, {{"per_page", 100}, {"due", "today"}}, {"tkA", "tkB", "tkC", "tkD", "tkE", "tkF"}},
      {{"--filter", " IP "}, {{"per_page", 100}}, {"tkB", "tkE"}},
      {{"-f", "x"}, {{"per_page", 100}}, {"tkA", "tkB", "tkC", "tkD", "tkE", "tkF"}},
      {{"--priority", "high", "-l", "500"}, {{"per_page", 500}, {"priority", "high"}},
       {"tkA", "tkB", "tkC", "tkD", "tkE", "tkF"}},
      {{"--board", "GEST"}, {{"per_page", 100}}, {"tkC"}},
      {{"--board", "a"}, {{"per_page", 100}}, {"tkB", "tkD", "tkF"}},  // never a personal task
      {{"--board", "quadro"}, {{"per_page", 100}}, {"tkD"}},
      {{"-f", "ip", "--board", "labs"}, {{"per_page", 100}}, {"tkB"}},
  };
  // --board is a case-insensitive substring match on the raw source label, done locally. "a"
  // matches three boards but not tkA's "Pessoal", since personal tasks never match, nor tkE, whose
  // empty label is only displayed as "Quadro". "quadro" therefore matches only tkD.
  for (const Case& c : cases) {
    HandlerHarness h;
    h.fake.Expect("tasks_list_unified", c.wire, items(kListed));
    std::vector<std::string> args = {"tasks", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = h.Tavrilo(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(refsShown(r.out), c.shown) << ::testing::PrintToString(c.flags);
    // The count in the header is the number of rows left after local filtering, not the number
    // fetched.
    EXPECT_NE(r.out.find(fmt::format("TAREFAS — {} encontradas\n", c.shown.size())), std::string::npos);
  }
}

TEST(TasksList, NothingLeft) {
  // The second case fails only locally: labs is tkB, which is in_progress, not done.
  for (auto flags : {std::vector<std::string>{"--board", "zzz"}, {"-f", "d", "--board", "labs"}}) {
    HandlerHarness h;
    h.fake.Expect("tasks_list_unified", items(kListed));
    std::vector<std::string> args = {"tasks", "list"};
    args.insert(args.end(), flags.begin(), flags.end());
    auto r = h.Tavrilo(args);
    EXPECT_EQ(r.code, 0);
    // An empty result replaces the whole table with one line, and the exit code stays 0.
    EXPECT_EQ(r.out, "Nenhuma tarefa encontrada.\n");
  }
}

TEST(TasksList, FailureIsReturnedWithNothingPrinted) {
  HandlerHarness h;
  // A failed call exits 1 and writes its message after "✗" on stderr with nothing on stdout.
  h.fake.Expect("tasks_list_unified", Fail("resposta vazia"));
  auto r = h.Tavrilo({"tasks", "list"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "✗ resposta vazia\n");
}

TEST(TasksList, SignedOutSendsNothing) {
  HandlerHarness h;
  // An empty environment means no token, so the command stops before any tool call.
  h.ctx.env = Env::FromMap({});
  auto r = h.Tavrilo({"tasks", "list"});
  EXPECT_EQ(r.err, "✗ Não autenticado. Execute: tavrilo auth login\n");
  EXPECT_TRUE(h.fake.calls().empty());
}

TEST(TasksGet, EveryBlock) {
  HandlerHarness h;
  json full = {
      {"id", "tk1"},
      {"ref", "PLAT:1"},
      {"kind", "board"},
      {"board_id", "b1"},
      {"title", "Migrar autenticação"},
      {"description", "Trocar o fluxo.\n"},
      {"status", "in_progress"},
      {"priority", "high"},
      {"due_date", "2025-03-10"},
      {"source", {{"type", "board"}, {"label", "Plataforma"}}},
      {"assignees", {{{"id", 1}, {"name", "João"}}, {{"id", 2}, {"name", "Ana"}}}},
      {"status_summary", "Quase lá."},
      {"checklist_items",
       {{{"id", "c1"}, {"title", "Um"}, {"is_done", true}, {"position", 7}},
        {{"id", "c2"}, {"title", "Dois"}, {"is_done", false}, {"position", 3}}}},
      {"comments",
       {{{"id", "m1"}, {"body", "linha 1\nlinha 2\nlinha 3"}, {"user_name", "Ana"}, {"created_at", "2025-03-01T09:00:00Z"}},
        {{"id", "m2"}, {"body", "fim\n"}, {"user_name", "Rui"}, {"created_at", "ontem"}}}},
      {"created_at", "2025-02-20T08:00:00Z"},
  };
  // "PLAT:1" goes out under "ref", while "tk9" in the next test goes under "task_id".
  h.fake.Expect("tasks_get", json{{"ref", "PLAT:1"}}, full.dump());
  auto r = h.Tavrilo({"tasks", "get", "PLAT:1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Assignees are joined by ", " and created_at is cut to its date. The checklist counts 1 of 2
  // done and is numbered in array order, ignoring positions 7 and 3. Each comment body line is
  // indented four spaces, so "fim\n" yields a trailing "    " line. "ontem" as created_at leaves
  // an empty date after the name.
  EXPECT_EQ(r.out, "\nTarefa: Migrar autenticação\n" + ui::RenderDivider(false) +
                       "  Ref:  PLAT:1\n"
                       "  Board:  Plataforma\n"
                       "  Status:  ◉ in progress\n"
                       "  Prioridade:  ▲ high\n"
                       "  Prazo:  2025-03-10\n"
                       "  Responsáveis:  João, Ana\n"
                       "  Criada em:  2025-02-20\n"
                       "\n  Descrição:\n" +
                       renderMarkdown("Trocar o fluxo.\n", ui::MarkdownStyle::kPlain) +
                       "\n  Progresso:\n" + renderMarkdown("Quase lá.", ui::MarkdownStyle::kPlain) +
                       "\n"
                       "  Checklist:  1/2 concluídos\n"
                       "    1. ✓ Um\n"
                       "    2. ○ Dois\n"
                       "\n  Comentários (2):\n"
                       "  ────────────────────────────────────────────────────────────\n"
                       "  Ana  2025-03-01\n"
                       "    linha 1\n    linha 2\n    linha 3\n"
                       "\n"
                       "  Rui  \n"
                       "    fim\n    \n"
                       "\n"
                       "\n");
}

TEST(TasksGet, PersonalTaskWithNothingMore) {
  HandlerHarness h;
  // Only the tool name is checked for tk9's lookup arguments shown here; the answer lacks
  // due_date, board and every optional block.
  h.fake.Expect("tasks_get", json{{"task_id", "tk9"}},
                json{{"id", "tk9"}, {"ref", "EU:9"}, {"kind", "personal"}, {"title", "Pagar"}, {"status", "pending"},
                     {"priority", "low"}, {"source", {{"label", "E-mail"}}}, {"created_at", "2025-02"}}
                    .dump());
  auto r = h.Tavrilo({"tasks", "get", "tk9"}, "", false, true);
  ASSERT_EQ(r.code, 0) << r.err;
  // Mirrors writeField with colour on: bold label, two-space indent and gap.
  auto field = [](const char* label, const std::string& value) {
    return "  " + ui::BoldStyle.Render(label, true) + "  " + value + "\n";
  };
  // A personal task gets an "Origem:" line with its muted source label instead of a board line,
  // and a muted "—" for a missing due date. "2025-02" as created_at prints no "Criada em" line.
  EXPECT_EQ(r.out, ui::RenderHeader("Tarefa: Pagar", true) + ui::RenderDivider(true) +
                       field("Ref:", ui::RefStyle.Render("EU:9", true)) +
                       field("Status:", ui::StatusBadge("pending", true)) +
                       field("Prioridade:", ui::PriorityBadge("low", true)) +
                       field("Prazo:", ui::MutedStyle.Render("—", true)) +
                       field("Origem:", ui::MutedStyle.Render("E-mail", true)) + "\n");
}

TEST(TasksCreate, PersonalAndIntoABoard) {
  {
    HandlerHarness h;
    // "medium" is sent although no --priority was given. The whitespace-only --board keeps the
    // task personal, and the personal result prints its Ref.
    h.fake.Expect("tasks_create", json{{"title", "X"}, {"priority", "medium"}},
                  json{{"id", "tk1"}, {"ref", "EU:8"}, {"title", "X"}}.dump());
    auto r = h.Tavrilo({"tasks", "create", "--title", "X", "--board", "  "});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "✓  Tarefa criada!\n  Ref:  EU:8\n  Título:  X\n");
  }
  {
    HandlerHarness h;
    // " plat" is resolved against boards_list to b1; that lookup prints its own "Buscando
    // quadros..." line before the board result, which prints the ID.
    h.fake.Expect("boards_list", json{{"boards", {{{"id", "b1"}, {"name", "Plataforma"}}}}}.dump());
    h.fake.Expect("board_tasks_create",
                  json{{"board_id", "b1"}, {"title", "Y"}, {"due_date", "2025-04-01"}, {"description", "d"}},
                  json{{"id", "tk2"}, {"ref", "PLAT:9"}, {"title", "Y"}}.dump());
    // "--priority ''" counts as not given, so no priority key goes out for the board create.
    auto r = h.Tavrilo({"tasks", "create", "--title", "Y", "--priority", "", "--due-date", "2025-04-01",
                        "--description", "d", "--board", " plat"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "✓  Buscando quadros...\n✓  Tarefa criada no board!\n  ID:  tk2\n  Título:  Y\n");
  }
  {
    HandlerHarness h;
    // Nothing is queued, so the missing title fails without any tool call being answered.
    auto r = h.Tavrilo({"tasks", "create", "--board", "plat"});
    EXPECT_EQ(r.err, "✗ --title é obrigatório\n");
  }
}

// Three checklist items c1..c3, used by the position and range tests below.
const json kBoardTask = {
    {"id", "tk1"},
    {"ref", "PLAT:1"},
    {"kind", "board"},
    {"board_id", "b1"},
    {"title", "T"},
    {"status", "pending"},
    {"priority", "low"},
    {"source", {{"type", "board"}, {"label", "Plataforma"}}},
    {"checklist_items",
     {{{"id", "c1"}, {"title", "Um"}}, {{"id", "c2"}, {"title", "Dois"}}, {{"id", "c3"}, {"title", "Três"}}}},
};

TEST(TasksUpdate, StepsInOrderOnTheFetchedCopy) {
  HandlerHarness h;
  json updated = {{"id", "tk1"}, {"ref", "PLAT:1"}, {"title", "Novo"}, {"status", "done"}, {"priority", "high"}};
  // Two tasks_get answers are queued: the first is the copy fetched before any change; the second
  // is used on the way to board_tasks_update.
  h.fake.Expect("tasks_get", json{{"ref", "PLAT:1"}}, kBoardTask.dump())
      .Expect("tasks_get", json{{"ref", "PLAT:1"}}, kBoardTask.dump())
      .Expect("board_tasks_update", json{{"board_id", "b1"}, {"task_id", "tk1"}, {"title", "Novo"}, {"status", "done"}},
              updated.dump())
      .Expect("board_tasks_comment_add", json{{"board_id", "b1"}, {"task_id", "tk1"}, {"body", "oi"}}, "{}")
      .Expect("board_tasks_checklist_add", json{{"board_id", "b1"}, {"task_id", "tk1"}, {"title", "Quatro"}},
              json{{"id", "c4"}, {"title", "Quatro"}}.dump())
      // Position 3 of the checklist as fetched, before "Quatro" was added.
      .Expect("board_tasks_checklist_toggle", json{{"board_id", "b1"}, {"item_id", "c3"}}, "{}");
  // Output lines follow the step order: fields, comment, checklist add, then toggle.
  auto r = h.Tavrilo({"tasks", "update", "PLAT:1", "--title", "Novo", "--status", "done", "-c", "oi",
                      "--checklist-add", "Quatro", "--checklist-toggle", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "✓  Tarefa atualizada!\n  Board:  Plataforma\n  Status:  ✓ done\n  Prioridade:  ▲ high\n"
            "✓  Comentário adicionado!\n"
            "✓  Item adicionado ao checklist!\n  ID:  c4\n  Item:  Quatro\n"
            "✓  Item do checklist alternado!\n");
}

TEST(TasksUpdate, LaterFailureKeepsEarlierSteps) {
  HandlerHarness h;
  json personal = {{"id", "tk5"}, {"ref", "EU:5"}, {"kind", "personal"}, {"status", "pending"}, {"priority", "low"}};
  // "eu:5" goes out under "ref" exactly as typed, in lower case.
  h.fake.Expect("tasks_get", json{{"ref", "eu:5"}}, personal.dump())
      .Expect("tasks_get", personal.dump())
      .Expect("tasks_update", json{{"task_id", "tk5"}, {"title", "Y"}}, personal.dump())
      .Expect("tasks_comment_add", json{{"task_id", "tk5"}, {"body", "b"}}, "{}");
  auto r = h.Tavrilo({"tasks", "update", "eu:5", "--title", "Y", "-c", "b", "--checklist-add", "Z"});
  EXPECT_EQ(r.code, 1);
  // Code 1, yet the update and comment are reported and stay done; a personal task prints no Board
  // line.
  EXPECT_EQ(r.out, "✓  Tarefa atualizada!\n  Status:  ○ pending\n  Prioridade:  ▽ low\n✓  Comentário adicionado!\n");
  EXPECT_EQ(r.err, "✗ --checklist-add só está disponível para tasks de board\n");
}

TEST(TasksUpdate, Failures) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::pair<std::string, Result<std::string>>> answers;
    std::string err;
  } cases[] = {
      {{}, {}, "informe ao menos uma operação: --status, --priority, --due-date, --title, --status-summary, "
               "--comment, --checklist-add, --checklist-toggle"},
      {{"--title", ""}, {}, "informe ao menos uma operação: --status, --priority, --due-date, --title, "
                            "--status-summary, --comment, --checklist-add, --checklist-toggle"},
      {{"--checklist-toggle", "0"}, {{"tasks_get", kBoardTask.dump()}}, "índice 0 inválido — a task tem 3 item(s) no checklist"},
      {{"--checklist-toggle", "4"}, {{"tasks_get", kBoardTask.dump()}}, "índice 4 inválido — a task tem 3 item(s) no checklist"},
      {{"--checklist-toggle", "-1"}, {{"tasks_get", kBoardTask.dump()}}, "índice -1 inválido — a task tem 3 item(s) no checklist"},
      {{"-c", "x"}, {{"tasks_get", Fail("erro do tool: tarefa não encontrada")}}, "erro do tool: tarefa não encontrada"},
      {{"-c", "x"}, {{"tasks_get", kBoardTask.dump()}, {"board_tasks_comment_add", Fail("resposta vazia")}},
       "erro ao adicionar comentário: resposta vazia"},
      {{"--checklist-add", "x"}, {{"tasks_get", kBoardTask.dump()}, {"board_tasks_checklist_add", Fail("resposta vazia")}},
       "erro ao criar item no checklist: resposta vazia"},
      {{"--checklist-toggle", "c2"}, {{"tasks_get", kBoardTask.dump()}, {"board_tasks_checklist_toggle", Fail("resposta vazia")}},
       "erro ao alternar checklist: resposta vazia"},
      {{"--checklist-toggle", "1"}, {{"tasks_get", json{{"id", "tk5"}, {"kind", "personal"}}.dump()}},
       "--checklist-toggle só está disponível para tasks de board"},
  };
  for (const Case& c : cases) {
    HandlerHarness h;
    for (const auto& [tool, answer] : c.answers) h.fake.Expect(tool, answer);
    std::vector<std::string> args = {"tasks", "update", "PLAT:1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = h.Tavrilo(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "✗ " + c.err + "\n") << ::testing::PrintToString(c.flags);
  }
}

TEST(TasksUpdate, ToggleByPositionOrById) {
  struct Case {
    const char* value;
    const char* item_id;
  } cases[] = {{"2", "c2"}, {"+1", "c1"}, {"c3", "c3"}, {" 2", " 2"}, {"2.0", "2.0"}};
  for (const Case& c : cases) {
    HandlerHarness h;
    h.fake.Expect("tasks_get", kBoardTask.dump())
        .Expect("board_tasks_checklist_toggle", json{{"board_id", "b1"}, {"item_id", c.item_id}}, "{}");
    auto r = h.Tavrilo({"tasks", "update", "tk1", "--checklist-toggle", c.value});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "✓  Item do checklist alternado!\n");
  }
}

TEST(TasksArchive, SendsTheTextAsTyped) {
  HandlerHarness h;
  // The reference goes out under "task_id" unchanged, with no lookup first.
  h.fake.Expect("tasks_archive", json{{"task_id", "PLAT:3"}}, "{}");
  auto r = h.Tavrilo({"tasks", "archive", "PLAT:3"}, "", false, true);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, ui::SuccessStyle.Render("✓", true) + "  Tarefa arquivada: " + ui::RefStyle.Render("PLAT:3", true) + "\n");
}

TEST(TasksSearch, JoinedQueryTableAndNoResult) {
  {
    HandlerHarness h;
    // Query words are joined with one space.
    h.fake.Expect("tasks_search", json{{"query", "relatório mensal"}}, items(json::array()));
    auto r = h.Tavrilo({"tasks", "search", "relatório", "mensal"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Nenhum resultado para: relatório mensal\n");
  }
  {
    HandlerHarness h;
    json found = json::array({task("tk1", "personal", std::string(46, 'a'), "done", "", "2025-01-02"),
                              task("tk2", "board", std::string(44, 'b') + "ção", "pending", "P")});
    h.fake.Expect("tasks_search", json{{"query", "a"}}, items(found));
    auto r = h.Tavrilo({"tasks", "search", "a"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string rule;
    for (int i = 0; i < 94; ++i) rule += "─";
    // The search table drops BOARD and PRIORIDADE: 14+50+18+12 gives the 94-character rule. Its
    // REF column shows the ref, "R:tk1", where the list table shows the id. The 46-letter title
    // fits, while 44 b plus "ção" is cut at 45 bytes, inside "ç", leaving 44 bytes and "…". The
    // header uses "--" rather than "—".
    EXPECT_EQ(r.out, "\nResultados para \"a\" -- 2 encontrados\n" + ui::RenderDivider(false) + "\n" +
                         "REF           TÍTULO                                            STATUS            PRAZO       \n" +
                         rule + "\n" +
                         "R:tk1         " + std::string(46, 'a') + "    ✓ done            2025-01-02  \n" +
                         // 44 letters then "ç": the 45-byte cut falls inside it.
                         "R:tk2         " + std::string(44, 'b') + "…" + std::string(3, ' ') +
                         "  ○ pending         —           \n\n");
  }
}

}  // namespace
}  // namespace tavrilo::cmd
