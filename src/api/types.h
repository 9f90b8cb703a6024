#pragma once

// The records the service's tools answer with, and their decoding: strict
// about types (a value of the wrong JSON type fails the whole answer), quiet
// about keys it does not know, and absent-versus-empty aware for optional
// strings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tavrilo::api {

struct TaskSource {
  std::string Type;
  std::string Label;
};

struct Assignee {
  int64_t ID = 0;
  std::string Name;
};

struct ChecklistItem {
  std::string ID;
  std::string Title;
  bool IsDone = false;
  int64_t Position = 0;
};

struct Comment {
  std::string ID;
  std::string Body;
  std::string UserName;
  std::string CreatedAt;
};

// Tag names. The service sends them as strings or as objects with a "name";
// anything else decodes as no tags rather than failing the task.
class TagList : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;
};

// A task as the unified task tools return it, personal or of a board.
struct Task {
  std::string ID;
  std::string Ref;
  std::string Kind;  // "board" for a task of a board
  std::string BoardID;
  std::string Title;
  std::string Description;
  std::string Status;
  std::string Priority;
  std::optional<std::string> DueDate;
  TaskSource Source;
  std::vector<Assignee> Assignees;
  std::string StatusSummary;
  std::vector<ChecklistItem> ChecklistItems;
  std::vector<Comment> Comments;
  std::optional<std::string> ArchivedAt;
  std::string CreatedAt;
  std::string UpdatedAt;
};

// A task as the board tools return it.
struct BoardTask {
  std::string ID;
  std::string Ref;
  std::string Title;
  std::string Description;
  std::string Status;
  std::string Priority;
  std::optional<std::string> DueDate;
  std::vector<Assignee> Assignees;
  TagList Tags;
  std::string StatusSummary;
  std::optional<std::string> BacklogAt;
  std::optional<std::string> ArchivedAt;
  std::string CreatedAt;
};

struct Board {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string PlanSlug;
  int64_t MemberCount = 0;
  std::string Role;
};

struct ProfilePlan {
  std::string Slug;
  std::string Name;
  bool IsPro = false;
};

struct ProfileAiQuota {
  int64_t Limit = 0;
  int64_t Used = 0;
  int64_t Remaining = 0;
};

struct ProfileMcpQuota {
  int64_t RequestsPerDay = 0;
  int64_t WritesPerDay = 0;
};

struct Profile {
  int64_t ID = 0;
  std::string Name;
  std::string Username;
  std::string Email;
  ProfilePlan Plan;
  ProfileAiQuota AiQuota;
  ProfileMcpQuota McpQuota;
};

// Answers that wrap a list: {"items": [...]} or {"boards": [...]}.
struct TaskItems {
  std::vector<Task> Items;
};
struct BoardTaskItems {
  std::vector<BoardTask> Items;
};
struct BoardItems {
  std::vector<Board> Boards;
};

// Decodes a tool's text result. The error is the JSON decoder's own.
// Defined for every record above.
template <class T>
Result<T> Decode(std::string_view text);

}  // namespace tavrilo::api
