#pragma once

// The typed tool operations. Each sends one tool call through any Transport
// and decodes its answer; Call's and the decoder's errors come back unchanged.
// Where an operation takes the caller's argument map it sets its own keys in
// that same map (replacing members of the same name), so the caller sees them
// afterwards.

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "api/client.h"
#include "api/types.h"

namespace tavrilo::api {

// "tasks_list_unified" with `filters` as they are.
Result<std::vector<Task>> TasksList(Transport& t, nlohmann::json& filters);

// "tasks_get" by "ref" when `idOrRef` holds a colon, else by "task_id".
Result<Task> TasksGet(Transport& t, std::string_view idOrRef);

Result<Task> TasksCreate(Transport& t, nlohmann::json& fields);

// "tasks_update" with "task_id" set in `fields`.
Result<Task> TasksUpdate(Transport& t, std::string_view taskID, nlohmann::json& fields);

// Looks the task up, then updates it through the board tool when the service
// marks it a board task with a board id, else through "tasks_update" under the
// id the lookup returned.
Result<Task> TasksUpdateUnified(Transport& t, std::string_view idOrRef, nlohmann::json& fields);

Result<std::vector<Task>> TasksSearch(Transport& t, std::string_view query);

Result<std::vector<Board>> BoardsList(Transport& t);

// `filters` may be null: then only "board_id" is sent.
Result<std::vector<BoardTask>> BoardTasksList(Transport& t, std::string_view boardID,
                                              nlohmann::json* filters = nullptr);

Result<BoardTask> BoardTaskCreate(Transport& t, std::string_view boardID, nlohmann::json& fields);

Result<BoardTask> BoardTaskUpdate(Transport& t, std::string_view boardID, std::string_view taskID,
                                  nlohmann::json& fields);

Result<ChecklistItem> BoardTaskChecklistAdd(Transport& t, std::string_view boardID, std::string_view taskID,
                                            std::string_view title);

// `filters` may be null: then only "board_id" is sent.
Result<std::vector<BoardTask>> BacklogList(Transport& t, std::string_view boardID, nlohmann::json* filters = nullptr);

Result<Profile> ProfileGet(Transport& t);

}  // namespace tavrilo::api
