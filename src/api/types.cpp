/*
 * Turns the service's JSON answers into the records declared in types.h. Decode parses the text
 * with json_read::Parse and hands the tree to the Read overload for the target type. Most
 * overloads open a Fields reader named after the record, check it with Begin, chain one Field call
 * per key and return what status() collected. Nested records and lists reach the other overloads
 * through that chain. TagList is read by hand and never reports an error. Only the nine explicit
 * instantiations at the end can be called from other files.
 */
#include "api/types.h"

#include "api/json_read.h"

namespace tavrilo::api {

// These overloads live in this namespace, beside the records, so the list
// readers of json_read find them by argument-dependent lookup.

using json_read::Fields;
using json_read::json;

static Status Read(const json& v, TaskSource& out, std::string_view where) {
  // The record name given here is what decoding errors show; the tests expect messages such as
  // "Assignee.id".
  Fields f(v, "TaskSource", where);
  // Fields are read only when Begin answers true; otherwise status() returns whatever Begin
  // recorded.
  if (f.Begin()) f.Field("type", out.Type).Field("label", out.Label);
  return f.status();
}

static Status Read(const json& v, Assignee& out, std::string_view where) {
  Fields f(v, "Assignee", where);
  if (f.Begin()) f.Field("id", out.ID).Field("name", out.Name);
  return f.status();
}

static Status Read(const json& v, ChecklistItem& out, std::string_view where) {
  Fields f(v, "ChecklistItem", where);
  // is_done must be a JSON boolean and position an integer; the tests show "sim" for is_done
  // failing the whole task.
  if (f.Begin()) f.Field("id", out.ID).Field("title", out.Title).Field("is_done", out.IsDone).Field("position", out.Position);
  return f.status();
}

static Status Read(const json& v, Comment& out, std::string_view where) {
  Fields f(v, "Comment", where);
  if (f.Begin()) {
    f.Field("id", out.ID).Field("body", out.Body).Field("user_name", out.UserName).Field("created_at", out.CreatedAt);
  }
  return f.status();
}

// First as a list of strings, then as a list of objects with "name"; any
// other shape is no tags, never an error.
static Status Read(const json& v, TagList& out, std::string_view) {
  // Cleared first, so each early return below leaves an empty list with success; `where` goes
  // unused because this reader never reports an error.
  out.clear();
  // null, a bare string or an object all end here as no tags.
  if (!v.is_array()) return {};
  TagList names;
  bool all_strings = true;
  for (const auto& item : v) {
    if (item.is_string()) {
      names.push_back(item.get<std::string>());
    } else if (item.is_null()) {
      // A null inside a string list becomes an empty name, so the positions of the other names
      // hold.
      names.emplace_back();
    } else {
      // Any other element ends the string pass, and the object pass below decides.
      all_strings = false;
      break;
    }
  }
  if (all_strings) {
    out = std::move(names);
    return {};
  }
  // The second pass starts over on the whole array, so strings already seen now count against it:
  // ["a", {"name": "b"}] breaks at the object in the first pass, then returns no tags at "a" here.
  names.clear();
  for (const auto& item : v) {
    std::string name;
    // An element that is neither null nor an object drops the whole list, as with [1, 2].
    if (!item.is_null() && !item.is_object()) return {};
    if (item.is_object()) {
      auto it = item.find("name");
      // An object without "name" gives an empty name, so [{"color": "red"}] yields {""}; its other
      // keys are ignored.
      if (it != item.end()) {
        // A "name" of any type other than string or null drops every tag, as with [{"name": 1}].
        if (!it->is_null() && !it->is_string()) return {};
        if (it->is_string()) name = it->get<std::string>();
      }
    }
    names.push_back(std::move(name));
  }
  out = std::move(names);
  return {};
}

static Status Read(const json& v, Task& out, std::string_view where) {
  Fields f(v, "Task", where);
  if (f.Begin()) {
    // Absent keys keep the defaults of the default-constructed Task. The tests show that unknown
    // keys are skipped and that a null archived_at leaves the optional empty.
    f.Field("id", out.ID)
        .Field("ref", out.Ref)
        .Field("kind", out.Kind)
        .Field("board_id", out.BoardID)
        .Field("title", out.Title)
        .Field("description", out.Description)
        .Field("status", out.Status)
        .Field("priority", out.Priority)
        .Field("due_date", out.DueDate)
        .Field("source", out.Source)
        .Field("assignees", out.Assignees)
        .Field("status_summary", out.StatusSummary)
        .Field("checklist_items", out.ChecklistItems)
        .Field("comments", out.Comments)
        .Field("archived_at", out.ArchivedAt)
        .Field("created_at", out.CreatedAt)
        .Field("updated_at", out.UpdatedAt);
  }
  return f.status();
}

static Status Read(const json& v, BoardTask& out, std::string_view where) {
  Fields f(v, "BoardTask", where);
  if (f.Begin()) {
    // Tags go through the lenient TagList reader, so a malformed tag list never fails the task,
    // while a wrong type in any other key does.
    f.Field("id", out.ID)
        .Field("ref", out.Ref)
        .Field("title", out.Title)
        .Field("description", out.Description)
        .Field("status", out.Status)
        .Field("priority", out.Priority)
        .Field("due_date", out.DueDate)
        .Field("assignees", out.Assignees)
        .Field("tags", out.Tags)
        .Field("status_summary", out.StatusSummary)
        .Field("backlog_at", out.BacklogAt)
        .Field("archived_at", out.ArchivedAt)
        .Field("created_at", out.CreatedAt);
  }
  return f.status();
}

static Status Read(const json& v, Board& out, std::string_view where) {
  Fields f(v, "Board", where);
  if (f.Begin()) {
    f.Field("id", out.ID)
        .Field("name", out.Name)
        .Field("description", out.Description)
        .Field("plan_slug", out.PlanSlug)
        .Field("member_count", out.MemberCount)
        .Field("role", out.Role);
  }
  return f.status();
}

static Status Read(const json& v, ProfilePlan& out, std::string_view where) {
  Fields f(v, "ProfilePlan", where);
  if (f.Begin()) f.Field("slug", out.Slug).Field("name", out.Name).Field("is_pro", out.IsPro);
  return f.status();
}

static Status Read(const json& v, ProfileAiQuota& out, std::string_view where) {
  Fields f(v, "ProfileAiQuota", where);
  if (f.Begin()) f.Field("limit", out.Limit).Field("used", out.Used).Field("remaining", out.Remaining);
  return f.status();
}

static Status Read(const json& v, ProfileMcpQuota& out, std::string_view where) {
  Fields f(v, "ProfileMcpQuota", where);
  if (f.Begin()) f.Field("requests_per_day", out.RequestsPerDay).Field("writes_per_day", out.WritesPerDay);
  return f.status();
}

static Status Read(const json& v, Profile& out, std::string_view where) {
  Fields f(v, "Profile", where);
  if (f.Begin()) {
    // Plan and the two quotas go through their own overloads; the tests show an integer for is_pro
    // or a fraction for limit failing the whole profile.
    f.Field("id", out.ID)
        .Field("name", out.Name)
        .Field("username", out.Username)
        .Field("email", out.Email)
        .Field("plan", out.Plan)
        .Field("ai_quota", out.AiQuota)
        .Field("mcp_quota", out.McpQuota);
  }
  return f.status();
}

static Status Read(const json& v, TaskItems& out, std::string_view where) {
  Fields f(v, "TaskItems", where);
  // The tests show that a missing or null "items" leaves the list empty.
  if (f.Begin()) f.Field("items", out.Items);
  return f.status();
}

static Status Read(const json& v, BoardTaskItems& out, std::string_view where) {
  Fields f(v, "BoardTaskItems", where);
  if (f.Begin()) f.Field("items", out.Items);
  return f.status();
}

static Status Read(const json& v, BoardItems& out, std::string_view where) {
  Fields f(v, "BoardItems", where);
  // Board lists are wrapped under "boards", not "items".
  if (f.Begin()) f.Field("boards", out.Boards);
  return f.status();
}

template <class T>
Result<T> Decode(std::string_view text) {
  auto parsed = json_read::Parse(text);
  // A parse failure passes the parser's own error through unchanged; the tests look for "parse
  // error" in its text.
  if (!parsed) return Fail(parsed.error());
  // Default construction gives members absent from the JSON the initializers declared in types.h.
  T out;
  // An empty path marks the top-level value.
  if (auto ok = Read(*parsed, out, ""); !ok) return Fail(ok.error());
  return out;
}

// Decode is defined only in this file, so these lines decide which record types other files can
// decode; any new record needs a line here.
template Result<Task> Decode<Task>(std::string_view);
template Result<BoardTask> Decode<BoardTask>(std::string_view);
template Result<Board> Decode<Board>(std::string_view);
template Result<Profile> Decode<Profile>(std::string_view);
template Result<ChecklistItem> Decode<ChecklistItem>(std::string_view);
template Result<Comment> Decode<Comment>(std::string_view);
template Result<TaskItems> Decode<TaskItems>(std::string_view);
template Result<BoardTaskItems> Decode<BoardTaskItems>(std::string_view);
template Result<BoardItems> Decode<BoardItems>(std::string_view);

}  // namespace tavrilo::api
