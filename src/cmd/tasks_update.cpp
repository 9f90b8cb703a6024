// The task commands that change something: create, update and archive.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/mcp.h"
#include "base/number.h"
#include "base/strings.h"
#include "cmd/board_resolve.h"
#include "cmd/handlers.h"
#include "cmd/tasks.h"
#include "ui/status.h"
#include "ui/style.h"

namespace tavrilo::cmd {
namespace {

using nlohmann::json;

// An empty value counts as not given, so "--priority ''" sends no priority key at all.
void setIfGiven(json& map, const char* name, const std::string& value) {
  if (!value.empty()) map[name] = value;
}

// Any other kind, including an empty one, takes the personal-task tools.
bool isBoardTask(const api::Task& task) { return task.Kind == "board"; }

// Picks the board or personal tool by kind; a board task needs both its board id and task id. A
// failure is prefixed, e.g. "erro ao adicionar comentário: resposta vazia".
Status addComment(Context& ctx, api::Transport& client, const api::Task& task, const std::string& body) {
  Result<std::string> done = isBoardTask(task)
                                 ? client.Call("board_tasks_comment_add",
                                               {{"board_id", task.BoardID}, {"task_id", task.ID}, {"body", body}})
                                 : client.Call("tasks_comment_add", {{"task_id", task.ID}, {"body", body}});
  if (!done) return Fail(Error::Wrap("erro ao adicionar comentário: ", done.error()));
  writeSuccess(ctx.io, "  Comentário adicionado!");
  return {};
}

// Personal tasks are refused before any call. The new item's id and title come from the tool's
// answer, not from the input.
Status addChecklistItem(Context& ctx, api::Transport& client, const api::Task& task, const std::string& title) {
  if (!isBoardTask(task)) return Fail("--checklist-add só está disponível para tasks de board");
  auto item = api::BoardTaskChecklistAdd(client, task.BoardID, task.ID, title);
  if (!item) return Fail(Error::Wrap("erro ao criar item no checklist: ", item.error()));
  writeSuccess(ctx.io, "  Item adicionado ao checklist!");
  writeField(ctx.io, "ID:", ui::RefStyle.Render(item->ID, ctx.io.colour));
  writeField(ctx.io, "Item:", item->Title);
  return {};
}

// `which` is a position in the checklist as fetched (from 1) when it reads as
// a number, otherwise an item id.
Status toggleChecklistItem(Context& ctx, api::Transport& client, const api::Task& task, const std::string& which) {
  if (!isBoardTask(task)) return Fail("--checklist-toggle só está disponível para tasks de board");
  std::string item_id = which;
  // "+1" parses as 1, but " 2" and "2.0" do not, so they go out unchanged as item ids.
  if (std::optional<int64_t> position = ParseDecimal(which)) {
    const auto& items = task.ChecklistItems;
    // The cast is reached only after the < 1 check, so a negative value never wraps. With 3 items,
    // 0, 4 and -1 all fail, quoting the number and 3.
    if (*position < 1 || static_cast<uint64_t>(*position) > items.size()) {
      return Fail(fmt::format("índice {} inválido — a task tem {} item(s) no checklist", *position, items.size()));
    }
    // Positions count from 1, so position 3 picks items[2].
    item_id = items[static_cast<size_t>(*position - 1)].ID;
  }
  auto done = client.Call("board_tasks_checklist_toggle", {{"board_id", task.BoardID}, {"item_id", item_id}});
  if (!done) return Fail(Error::Wrap("erro ao alternar checklist: ", done.error()));
  writeSuccess(ctx.io, "  Item do checklist alternado!");
  return {};
}

}  // namespace

Status runTasksCreate(Context& ctx, const cli::Invocation& inv) {
  // The client is made before the title check, so a missing token is reported first.
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  const std::string title = inv.flags.String("title");
  if (title.empty()) return Fail("--title é obrigatório");

  json fields = {{"title", title}};
  setIfGiven(fields, "priority", inv.flags.String("priority"));
  setIfGiven(fields, "due_date", inv.flags.String("due-date"));
  setIfGiven(fields, "description", inv.flags.String("description"));

  const Io& io = ctx.io;
  const std::string board_text = inv.flags.String("board");
  // A whitespace-only --board means a personal task. The untrimmed text goes to resolveBoardID,
  // which may print its own lookup line.
  if (!TrimSpace(board_text).empty()) {
    auto board = resolveBoardID(ctx, **client, board_text);
    if (!board) return Fail(board.error());
    // The board id travels separately from fields. The result is reported by ID here but by Ref
    // for a personal task below.
    auto created = api::BoardTaskCreate(**client, board->ID, fields);
    if (!created) return Fail(created.error());
    writeSuccess(io, "  Tarefa criada no board!");
    writeField(io, "ID:", ui::RefStyle.Render(created->ID, io.colour));
    writeField(io, "Título:", created->Title);
    return {};
  }
  auto created = api::TasksCreate(**client, fields);
  if (!created) return Fail(created.error());
  writeSuccess(io, "  Tarefa criada!");
  writeField(io, "Ref:", ui::RefStyle.Render(created->Ref, io.colour));
  writeField(io, "Título:", created->Title);
  return {};
}

// The steps run in a fixed order and each one's change stays made when a
// later one fails: the service has no transaction to undo them with.
Status runTasksUpdate(Context& ctx, const cli::Invocation& inv) {
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  // The first argument is passed as typed and may be an id or a ref.
  const std::string& id_or_ref = inv.args.at(0);
  const std::string comment = inv.flags.String("comment");
  const std::string checklist_add = inv.flags.String("checklist-add");
  const std::string checklist_toggle = inv.flags.String("checklist-toggle");

  json fields = json::object();
  setIfGiven(fields, "status", inv.flags.String("status"));
  setIfGiven(fields, "priority", inv.flags.String("priority"));
  setIfGiven(fields, "due_date", inv.flags.String("due-date"));
  setIfGiven(fields, "title", inv.flags.String("title"));
  setIfGiven(fields, "status_summary", inv.flags.String("status-summary"));

  const bool extras = !comment.empty() || !checklist_add.empty() || !checklist_toggle.empty();
  // Only non-empty flags count, so "--title ''" alone fails before any call.
  if (fields.empty() && !extras) {
    return Fail(
        "informe ao menos uma operação: --status, --priority, --due-date, --title, --status-summary, --comment, "
        "--checklist-add, --checklist-toggle");
  }

  // One copy, fetched before any change, so a toggle position means the
  // checklist the user saw, not one that an added item has shifted.
  api::Task fetched;
  // Only the comment and checklist steps need the fetched copy. With fields alone no fetch is
  // made, and fetched stays default-constructed and unread.
  if (extras) {
    auto found = api::TasksGet(**client, id_or_ref);
    if (!found) return Fail(found.error());
    fetched = std::move(*found);
  }

  const Io& io = ctx.io;
  if (!fields.empty()) {
    // The update goes by the id or ref as typed and reports the task as returned, not the fetched
    // copy.
    auto updated = api::TasksUpdateUnified(**client, id_or_ref, fields);
    if (!updated) return Fail(updated.error());
    writeSuccess(io, "  Tarefa atualizada!");
    // The Board line appears only for board tasks with a non-empty label.
    if (isBoardTask(*updated) && !updated->Source.Label.empty()) {
      writeField(io, "Board:", ui::AccentStyle.Render(updated->Source.Label, io.colour));
    }
    writeField(io, "Status:", ui::StatusBadge(updated->Status, io.colour));
    writeField(io, "Prioridade:", ui::PriorityBadge(updated->Priority, io.colour));
  }
  if (!comment.empty()) {
    // Comment, then checklist add, then toggle. The first failure returns at once, and the steps
    // already done stay made and reported.
    if (auto done = addComment(ctx, **client, fetched, comment); !done) return done;
  }
  if (!checklist_add.empty()) {
    if (auto done = addChecklistItem(ctx, **client, fetched, checklist_add); !done) return done;
  }
  if (!checklist_toggle.empty()) {
    if (auto done = toggleChecklistItem(ctx, **client, fetched, checklist_toggle); !done) return done;
  }
  return {};
}

Status runTasksArchive(Context& ctx, const cli::Invocation& inv) {
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  const std::string& task_id = inv.args.at(0);
  // Sent as typed: the service takes a reference under "task_id" too.
  auto done = (*client)->Call("tasks_archive", {{"task_id", task_id}});
  if (!done) return Fail(done.error());
  ctx.io.Out("{}  Tarefa arquivada: {}\n", ui::SuccessStyle.Render("✓", ctx.io.colour),
             ui::RefStyle.Render(task_id, ctx.io.colour));
  return {};
}

}  // namespace tavrilo::cmd
