/*
 * Lists a board's backlog and moves single tasks between the backlog and the active sprint. Every
 * command starts with openBoard, which turns --board into a resolved board and a client. List
 * sends one backlog query with optional filters and prints a table. Promote and move share
 * moveTask and differ only in the tool called and the text shown.
 */
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/mcp.h"
#include "base/strings.h"
#include "cmd/board_common.h"
#include "cmd/handlers.h"
#include "ui/spinner.h"
#include "ui/status.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {
namespace {

// Asks for a single page of 100 items; no further pages are requested.
constexpr int kBacklogPageSize = 100;
constexpr size_t kTitleLimit = 46;  // bytes shown whole
constexpr size_t kTitleKeep = 45;   // bytes kept before "…"

// Tags are joined with ", " in their given order, for example "performance, frontend", or shown as
// a muted dash when there are none.
std::string tagsCell(const api::TagList& tags, bool colour) {
  if (tags.empty()) return ui::MutedStyle.Render("—", colour);
  std::string joined = tags.front();
  for (size_t i = 1; i < tags.size(); ++i) joined += ", " + tags[i];
  return ui::MutedStyle.Render(joined, colour);
}

// Sends one task between backlog and sprint. The reference goes to the
// service exactly as typed: the service alone knows which references exist.
Status moveTask(Context& ctx, const cli::Invocation& inv, std::string_view tool, std::string_view spinner_text,
                std::string_view where) {
  // The arg count is checked before the board flag, so a wrong count fails without reading
  // credentials or calling the service.
  if (inv.args.size() != 1) return Fail(fmt::format("accepts 1 arg(s), received {}", inv.args.size()));
  const std::string& ref = inv.args.front();
  auto target = openBoard(ctx, inv);
  if (!target) return Fail(target.error());

  const Io& io = ctx.io;
  // The call runs behind the spinner, which ends in a tick or a cross. A service error is returned
  // unchanged and the success line is skipped.
  auto moved = ui::WithSpinner(io, spinner_text, [&] {
    return target->client->Call(tool, nlohmann::json{{"board_id", target->board.ID}, {"ref", ref}});
  });
  if (!moved) return Fail(moved.error());

  io.Out("\n{}  Tarefa {} {}\n", ui::SuccessStyle.Render("✓", io.colour), ui::RefStyle.Render(ref, io.colour), where);
  return {};
}

}  // namespace

Status runBacklogList(Context& ctx, const cli::Invocation& inv) {
  auto target = openBoard(ctx, inv);
  if (!target) return Fail(target.error());

  // Empty filters are left out; anything else goes as typed, spaces included.
  nlohmann::json filters = {{"per_page", kBacklogPageSize}};
  // For example, --priority "" is dropped, while --search " sso " is sent with its spaces.
  if (std::string priority = inv.flags.String("priority"); !priority.empty()) filters["priority"] = priority;
  if (std::string search = inv.flags.String("search"); !search.empty()) filters["search"] = search;
  auto tasks = api::BacklogList(*target->client, target->board.ID, &filters);
  if (!tasks) return Fail(tasks.error());

  const Io& io = ctx.io;
  if (tasks->empty()) {
    io.out->Write(ui::MutedStyle.Render("Backlog vazio.", io.colour) + "\n");
    return {};
  }

  ui::PrintHeader(io, fmt::format("BACKLOG — {} itens", tasks->size()));
  ui::PrintDivider(io);
  io.out->Write("\n");
  std::vector<ui::TableRow> rows;
  rows.reserve(tasks->size());
  for (const api::BoardTask& task : *tasks) {
    rows.push_back({
        ui::RefStyle.Render(task.Ref, io.colour),
        CutBytes(task.Title, kTitleLimit, kTitleKeep),
        ui::PriorityBadge(task.Priority, io.colour),
        tagsCell(task.Tags, io.colour),
    });
  }
  ui::PrintTable(io, {{"REF", 12}, {"TÍTULO", 44}, {"PRIORIDADE", 14}, {"TAGS", 24}}, rows);
  io.out->Write("\n");
  return {};
}

Status runBacklogPromote(Context& ctx, const cli::Invocation& inv) {
  return moveTask(ctx, inv, "backlog_tasks_promote", "Promovendo para o sprint...",
                  "movida para o sprint ativo!");
}

Status runBacklogMove(Context& ctx, const cli::Invocation& inv) {
  return moveTask(ctx, inv, "backlog_tasks_move", "Movendo para o backlog...", "movida para o backlog.");
}

}  // namespace tavrilo::cmd
