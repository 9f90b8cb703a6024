/*
 * Maps each typed operation to one tool call, or two for the unified update, and decodes the
 * answer text with Decode into the record type. Argument maps passed by reference are turned into
 * objects when null. The operation's own keys are written into those maps before the call, so they
 * override caller members of the same name and remain there afterwards. List operations unwrap the
 * items or boards member of the decoded wrapper, and any failure from Call or Decode is returned
 * as is.
 */
#include "api/mcp.h"

#include <nlohmann/json.hpp>

namespace tavrilo::api {
namespace {

using nlohmann::json;

// Stops at the transport's error without decoding; otherwise the whole answer text goes to
// Decode<T>.
template <class T>
Result<T> callAndDecode(Transport& t, std::string_view tool, const json& arguments) {
  auto text = t.Call(tool, arguments);
  if (!text) return Fail(text.error());
  return Decode<T>(*text);
}

// A caller's map that is still null (never filled in) is an empty object.
json& asObject(json& map) {
  if (map.is_null()) map = json::object();
  return map;
}

}  // namespace

Result<std::vector<Task>> TasksList(Transport& t, json& filters) {
  auto answer = callAndDecode<TaskItems>(t, "tasks_list_unified", asObject(filters));
  if (!answer) return Fail(answer.error());
  return std::move(answer->Items);
}

Result<Task> TasksGet(Transport& t, std::string_view idOrRef) {
  // A colon anywhere selects the ref key: "QUADRO:12" sends {"ref":"QUADRO:12"}, while "abc123"
  // sends {"task_id":"abc123"}.
  bool is_ref = idOrRef.find(':') != std::string_view::npos;
  json arguments = {{is_ref ? "ref" : "task_id", std::string(idOrRef)}};
  return callAndDecode<Task>(t, "tasks_get", arguments);
}

Result<Task> TasksCreate(Transport& t, json& fields) { return callAndDecode<Task>(t, "tasks_create", asObject(fields)); }

Result<Task> TasksUpdate(Transport& t, std::string_view taskID, json& fields) {
  // task_id is written over any caller value, so the parameter wins and the caller's map keeps it.
  asObject(fields)["task_id"] = std::string(taskID);
  return callAndDecode<Task>(t, "tasks_update", fields);
}

Result<Task> TasksUpdateUnified(Transport& t, std::string_view idOrRef, json& fields) {
  auto found = TasksGet(t, idOrRef);
  // A failed lookup is returned before any update is sent.
  if (!found) return found;
  const Task& task = *found;
  // A task not marked "board", or a board task with an empty board_id, is updated by the ID the
  // lookup returned rather than by idOrRef, so a ref is resolved first.
  if (task.Kind != "board" || task.BoardID.empty()) return TasksUpdate(t, task.ID, fields);

  auto updated = BoardTaskUpdate(t, task.BoardID, task.ID, fields);
  if (!updated) return Fail(updated.error());
  const BoardTask& b = *updated;
  // Rebuilt from the board reply plus the lookup: BoardID and the source label come from the
  // lookup. Fields not copied here, such as Description and CreatedAt, stay at their defaults even
  // when either reply had them.
  Task out;
  out.ID = b.ID;
  out.Ref = b.Ref;
  out.Kind = "board";
  out.BoardID = task.BoardID;
  out.Title = b.Title;
  out.Status = b.Status;
  out.Priority = b.Priority;
  out.DueDate = b.DueDate;
  out.Source = TaskSource{"board", task.Source.Label};
  out.Assignees = b.Assignees;
  out.StatusSummary = b.StatusSummary;
  return out;
}

Result<std::vector<Task>> TasksSearch(Transport& t, std::string_view query) {
  auto answer = callAndDecode<TaskItems>(t, "tasks_search", json{{"query", std::string(query)}});
  if (!answer) return Fail(answer.error());
  return std::move(answer->Items);
}

Result<std::vector<Board>> BoardsList(Transport& t) {
  auto answer = callAndDecode<BoardItems>(t, "boards_list", json::object());
  if (!answer) return Fail(answer.error());
  return std::move(answer->Boards);
}

Result<std::vector<BoardTask>> BoardTasksList(Transport& t, std::string_view boardID, json* filters) {
  json own = json::object();
  // With no caller map, a local object is used, so only board_id is sent; a caller's map is
  // changed in place.
  json& arguments = filters != nullptr ? asObject(*filters) : own;
  arguments["board_id"] = std::string(boardID);
  auto answer = callAndDecode<BoardTaskItems>(t, "board_tasks_list", arguments);
  if (!answer) return Fail(answer.error());
  return std::move(answer->Items);
}

Result<BoardTask> BoardTaskCreate(Transport& t, std::string_view boardID, json& fields) {
  asObject(fields)["board_id"] = std::string(boardID);
  return callAndDecode<BoardTask>(t, "board_tasks_create", fields);
}

Result<BoardTask> BoardTaskUpdate(Transport& t, std::string_view boardID, std::string_view taskID, json& fields) {
  // board_id and task_id replace any caller members of those names.
  asObject(fields)["board_id"] = std::string(boardID);
  fields["task_id"] = std::string(taskID);
  return callAndDecode<BoardTask>(t, "board_tasks_update", fields);
}

Result<ChecklistItem> BoardTaskChecklistAdd(Transport& t, std::string_view boardID, std::string_view taskID,
                                            std::string_view title) {
  json arguments = {
      {"board_id", std::string(boardID)}, {"task_id", std::string(taskID)}, {"title", std::string(title)}};
  return callAndDecode<ChecklistItem>(t, "board_tasks_checklist_add", arguments);
}

Result<std::vector<BoardTask>> BacklogList(Transport& t, std::string_view boardID, json* filters) {
  json own = json::object();
  // Same argument handling as BoardTasksList.
  json& arguments = filters != nullptr ? asObject(*filters) : own;
  arguments["board_id"] = std::string(boardID);
  auto answer = callAndDecode<BoardTaskItems>(t, "backlog_tasks_list", arguments);
  if (!answer) return Fail(answer.error());
  return std::move(answer->Items);
}

Result<Profile> ProfileGet(Transport& t) { return callAndDecode<Profile>(t, "profile_get", json::object()); }

}  // namespace tavrilo::api
