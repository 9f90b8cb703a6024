// The reading task commands: list, get and search.

#include "cmd/tasks.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/mcp.h"
#include "base/strings.h"
#include "cmd/handlers.h"
#include "cmd/render.h"
#include "ui/status.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {
namespace {

// A view into the task's own due date; each caller uses it while building one row or field, while
// the task is still alive.
std::optional<std::string_view> dateOf(const std::optional<std::string>& date) {
  if (!date) return std::nullopt;
  return std::string_view(*date);
}

// The task's own board label; a generic or missing label says only that the
// task is on a board.
std::string boardCell(const api::Task& task, bool colour) {
  // Personal tasks show a muted dash in the board column.
  if (task.Kind != "board") return ui::MutedStyle.Render("—", colour);
  const std::string& label = task.Source.Label;
  if (label.empty() || label == "Quadro") return ui::MutedStyle.Render("Quadro", colour);
  // Cut with the pair 15/14, one less than the 16-wide BOARD column, as titles use 35/34 for their
  // 36-wide column.
  return CutBytes(label, 15, 14);
}

// A case-insensitive substring match on the label: the caller lowers the flag once and each label
// is lowered here. A non-board task never matches a non-empty filter.
bool onBoardMatching(const api::Task& task, const std::string& lowered_board) {
  return task.Kind == "board" && Utf8Lower(task.Source.Label).find(lowered_board) != std::string::npos;
}

// The first 10 bytes of a timestamp (its date), never ending inside a
// character; "" when the text is too short to hold a date.
std::string_view datePart(std::string_view created_at) {
  // Checked first, so a 4-byte value gives "" and not a partial date.
  if (created_at.size() < 10) return {};
  return Utf8Prefix(created_at, 10);
}

void writeChecklist(const Io& io, const std::vector<api::ChecklistItem>& items) {
  size_t done = 0;
  // Counts the done items for the summary: 2 of 5 done prints "2/5 concluídos".
  for (const api::ChecklistItem& item : items) done += item.IsDone ? 1 : 0;
  io.out->Write("\n");
  writeField(io, "Checklist:", ui::MutedStyle.Render(fmt::format("{}/{} concluídos", done, items.size()), io.colour));
  for (size_t i = 0; i < items.size(); ++i) {
    const api::ChecklistItem& item = items[i];
    // The number is the item's 1-based position in the list, not its ID.
    std::string number = ui::MutedStyle.Render(fmt::format("{}.", i + 1), io.colour);
    std::string mark = item.IsDone ? ui::SuccessStyle.Render("✓", io.colour) : ui::MutedStyle.Render("○", io.colour);
    std::string title = item.IsDone ? ui::MutedStyle.Render(item.Title, io.colour) : item.Title;
    io.Out("    {} {} {}\n", number, mark, title);
  }
}

void writeComments(const Io& io, const std::vector<api::Comment>& comments) {
  // The whole block is built in one string and written once; the divider under the heading is 60
  // box-drawing characters.
  std::string text = "\n  ";
  text += ui::BoldStyle.Render(fmt::format("Comentários ({}):", comments.size()), io.colour);
  text += "\n  ";
  for (int i = 0; i < 60; ++i) text += "─";
  text += "\n";
  for (const api::Comment& comment : comments) {
    text += "  " + ui::AccentStyle.Render(comment.UserName, io.colour) + "  " +
            ui::MutedStyle.Render(datePart(comment.CreatedAt), io.colour) + "\n";
    // Each body line is indented four spaces under its author line; a body ending in a newline
    // adds one empty indented line.
    for (const std::string& line : SplitLines(comment.Body)) text += "    " + line + "\n";
    text += "\n";
  }
  io.out->Write(text);
}

}  // namespace

// Trims and lowercases before matching, so " IP " and "In_Progress" both give "in_progress".
// Anything unknown gives "", which runTasksList treats as no status filter.
std::string expandStatusShorthand(std::string_view filter) {
  const std::string word = Utf8Lower(TrimSpace(filter));
  if (word == "p" || word == "pending") return "pending";
  if (word == "i" || word == "ip" || word == "progress" || word == "in_progress") return "in_progress";
  if (word == "r" || word == "ir" || word == "review" || word == "in_review") return "in_review";
  if (word == "d" || word == "done") return "done";
  if (word == "o" || word == "overdue") return "overdue";
  return "";
}

// The two-space-indented line with a bold label, shared by task details and the checklist summary.
void writeField(const Io& io, std::string_view label, std::string_view value) {
  io.Out("  {}  {}\n", ui::BoldStyle.Render(label, io.colour), value);
}

// The success-styled tick with the text directly after it, with no space between them.
void writeSuccess(const Io& io, std::string_view text) {
  io.Out("{}{}\n", ui::SuccessStyle.Render("✓", io.colour), text);
}

Status runTasksList(Context& ctx, const cli::Invocation& inv) {
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());

  // The limit flag, 100 unless set, goes straight to the service as the page size.
  nlohmann::json filters = {{"per_page", inv.flags.Int("limit")}};
  std::string status;
  // Other statuses are applied locally, after the request, on whatever the service returned.
  if (const std::string filter = inv.flags.String("filter"); !filter.empty()) {
    status = expandStatusShorthand(filter);
    // Lateness is the service's to judge (it knows the due dates and what
    // is done), so overdue goes to it and filters nothing here.
    if (status == "overdue") {
      filters["due"] = "overdue";
      status.clear();
    }
  }
  if (const std::string priority = inv.flags.String("priority"); !priority.empty()) filters["priority"] = priority;
  // An explicit --due overwrites the "overdue" set by --filter o, so "--filter o --due today" asks
  // only for today.
  if (const std::string due = inv.flags.String("due"); !due.empty()) filters["due"] = due;

  auto tasks = api::TasksList(**client, filters);
  if (!tasks) return Fail(tasks.error());

  const std::string board = inv.flags.String("board");
  const std::string lowered_board = Utf8Lower(board);
  std::vector<ui::TableRow> rows;
  for (const api::Task& task : *tasks) {
    // Filtering happens on one returned page, so a page of 100 with 3 matches shows 3 rows; the
    // header below counts rows, not the service's total.
    if (!status.empty() && task.Status != status) continue;
    if (!board.empty() && !onBoardMatching(task, lowered_board)) continue;
    const bool colour = ctx.io.colour;
    // Each row must follow the column order of the header passed to PrintTable: ref, title, board,
    // status, priority, due date.
    rows.push_back({
        ui::RefStyle.Render(task.ID, colour),
        CutBytes(task.Title, 35, 34),
        boardCell(task, colour),
        ui::StatusBadge(task.Status, colour),
        ui::PriorityBadge(task.Priority, colour),
        ui::FormatDate(dateOf(task.DueDate), colour),
    });
  }

  // Covers both an empty reply and a reply whose tasks were all filtered out here.
  if (rows.empty()) {
    ctx.io.out->Write(ui::MutedStyle.Render("Nenhuma tarefa encontrada.", ctx.io.colour) + "\n");
    return {};
  }
  ui::PrintHeader(ctx.io, fmt::format("TAREFAS — {} encontradas", rows.size()));
  ui::PrintDivider(ctx.io);
  ctx.io.out->Write("\n");
  ui::PrintTable(ctx.io,
                 {{"REF", 12}, {"TÍTULO", 36}, {"BOARD", 16}, {"STATUS", 16}, {"PRIORIDADE", 14}, {"PRAZO", 12}},
                 rows);
  ctx.io.out->Write("\n");
  return {};
}

Status runTasksGet(Context& ctx, const cli::Invocation& inv) {
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  // The leaf is registered with exactly one argument, so at(0) always finds it.
  auto found = api::TasksGet(**client, inv.args.at(0));
  if (!found) return Fail(found.error());
  const api::Task& task = *found;
  const Io& io = ctx.io;
  const bool colour = io.colour;
  // Decides between the Board line, shown only when the label is non-empty, and the Origem line,
  // which non-board tasks always show.
  const bool on_board = task.Kind == "board";

  ui::PrintHeader(io, "Tarefa: " + task.Title);
  ui::PrintDivider(io);
  writeField(io, "Ref:", ui::RefStyle.Render(task.Ref, colour));
  if (on_board && !task.Source.Label.empty()) writeField(io, "Board:", ui::AccentStyle.Render(task.Source.Label, colour));
  writeField(io, "Status:", ui::StatusBadge(task.Status, colour));
  writeField(io, "Prioridade:", ui::PriorityBadge(task.Priority, colour));
  writeField(io, "Prazo:", ui::FormatDate(dateOf(task.DueDate), colour));
  if (!on_board) writeField(io, "Origem:", ui::MutedStyle.Render(task.Source.Label, colour));
  if (!task.Assignees.empty()) {
    std::string names;
    // Joined with ", " and no trailing separator: two assignees print as "A, B".
    for (const api::Assignee& a : task.Assignees) names += (names.empty() ? "" : ", ") + a.Name;
    writeField(io, "Responsáveis:", names);
  }
  // Checked here so a short CreatedAt leaves out the whole line instead of printing an empty
  // field.
  if (task.CreatedAt.size() >= 10) writeField(io, "Criada em:", ui::MutedStyle.Render(datePart(task.CreatedAt), colour));

  if (!task.Description.empty() || !task.StatusSummary.empty()) {
    // Only worth asking the terminal about its background when there is
    // markdown to show.
    const ui::MarkdownStyle style = ui::ChooseMarkdownStyle(io.stdout_tty, ctx.env, ui::QueryTerminalBackground);
    if (!task.Description.empty()) {
      io.out->Write("\n" + ui::BoldStyle.Render("  Descrição:", colour) + "\n");
      // renderMarkdown's output already ends in a newline, so nothing is added after it.
      io.out->Write(renderMarkdown(task.Description, style));
    }
    if (!task.StatusSummary.empty()) {
      io.out->Write("\n" + ui::BoldStyle.Render("  Progresso:", colour) + "\n");
      io.out->Write(renderMarkdown(task.StatusSummary, style));
    }
  }
  // Checklist, then comments, each only when present, then one closing blank line.
  if (!task.ChecklistItems.empty()) writeChecklist(io, task.ChecklistItems);
  if (!task.Comments.empty()) writeComments(io, task.Comments);
  io.out->Write("\n");
  return {};
}

Status runTasksSearch(Context& ctx, const cli::Invocation& inv) {
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  std::string query;
  // Words are rejoined with single spaces, so searching foo bar and "foo bar" sends the same
  // query.
  for (const std::string& word : inv.args) query += (query.empty() ? "" : " ") + word;

  auto results = api::TasksSearch(**client, query);
  if (!results) return Fail(results.error());
  const Io& io = ctx.io;
  if (results->empty()) {
    // Only the prefix is styled; the query itself prints plain.
    io.out->Write(ui::MutedStyle.Render("Nenhum resultado para: ", io.colour) + query + "\n");
    return {};
  }
  std::vector<ui::TableRow> rows;
  for (const api::Task& task : *results) {
    // These rows show Ref, as the details view does, while the list table shows ID.
    rows.push_back({
        ui::RefStyle.Render(task.Ref, io.colour),
        CutBytes(task.Title, 46, 45),
        ui::StatusBadge(task.Status, io.colour),
        ui::FormatDate(dateOf(task.DueDate), io.colour),
    });
  }
  // The count is the number of results, which equals the rows because nothing is filtered here.
  ui::PrintHeader(io, fmt::format("Resultados para \"{}\" -- {} encontrados", query, results->size()));
  ui::PrintDivider(io);
  io.out->Write("\n");
  ui::PrintTable(io, {{"REF", 12}, {"TÍTULO", 48}, {"STATUS", 16}, {"PRAZO", 12}}, rows);
  io.out->Write("\n");
  return {};
}

}  // namespace tavrilo::cmd
