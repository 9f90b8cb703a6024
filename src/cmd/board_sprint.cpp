/*
 * Shows a board's active sprint as a kanban and closes the sprint after a yes/no question. The
 * view fetches one page of up to 200 tasks, counts the done ones for the progress line, and places
 * each title in the column matching its status. Closing asks first and calls the service only on a
 * confirmed answer.
 */
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/mcp.h"
#include "base/strings.h"
#include "cmd/board_common.h"
#include "cmd/handlers.h"
#include "ui/spinner.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {
namespace {

constexpr int kSprintPageSize = 200;

// Columns appear in this order. Overdue must stay last, because pop_back removes it when it is
// empty.
constexpr std::array<const char*, 5> kColumnOrder = {"pending", "in_progress", "in_review", "done", "overdue"};

}  // namespace

Status runBoardSprint(Context& ctx, const cli::Invocation& inv) {
  auto target = openBoard(ctx, inv);
  if (!target) return Fail(target.error());

  nlohmann::json filters = {{"per_page", kSprintPageSize}};
  auto tasks = api::BoardTasksList(*target->client, target->board.ID, &filters);
  if (!tasks) return Fail(tasks.error());

  std::vector<ui::KanbanColumn> columns;
  for (const char* status : kColumnOrder) columns.push_back({status, {}});
  size_t done = 0;
  for (const api::BoardTask& task : *tasks) {
    // Progress counts done tasks against all tasks. For example, 2 done out of 6, one of which has
    // an unknown status, prints 2/6.
    if (task.Status == "done") ++done;
    // A status outside the five still counts in the total, but has no column.
    for (ui::KanbanColumn& column : columns) {
      if (column.Status == task.Status) {
        column.Tasks.push_back(task.Title);
        break;
      }
    }
  }
  if (columns.back().Tasks.empty()) columns.pop_back();  // overdue shows only when it has tasks

  const Io& io = ctx.io;
  ui::PrintHeader(io, "SPRINT ATIVO — " + target->board.Name);
  io.Out("  {}  {}/{} tarefas concluídas\n", ui::BoldStyle.Render("Progresso:", io.colour), done, tasks->size());
  ui::PrintDivider(io);
  ui::KanbanView(io, columns);
  io.out->Write("\n");
  return {};
}

Status runBoardSprintClose(Context& ctx, const cli::Invocation& inv) {
  auto target = openBoard(ctx, inv);
  if (!target) return Fail(target.error());

  const Io& io = ctx.io;
  io.out->Write(ui::WarningStyle.Render("Tem certeza que deseja fechar o sprint? (s/N) ", io.colour));
  // End of input counts as an empty answer. After trimming and lower-casing, only exactly "s"
  // confirms, so " S " does and "sim" does not.
  std::string answer = Utf8Lower(TrimSpace(ReadAnswerLine(io.in).value_or("")));
  if (answer != "s") {
    io.out->Write(ui::MutedStyle.Render("Operação cancelada.", io.colour) + "\n");
    return {};
  }

  auto closed = ui::WithSpinner(io, "Fechando sprint...", [&] {
    return target->client->Call("sprint_close", nlohmann::json{{"board_id", target->board.ID}});
  });
  if (!closed) return Fail(closed.error());

  io.out->Write("\n" + ui::SuccessStyle.Render("Sprint fechado!", io.colour) +
                "  Tarefas \"done\" foram arquivadas.\n");
  return {};
}

}  // namespace tavrilo::cmd
