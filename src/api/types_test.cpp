/*
 * Exercises Decode on raw JSON text. The cases cover a task with every key, absent versus null
 * versus empty optional strings, wrong JSON types failing the whole answer, text that is not JSON,
 * list wrappers with nulls, and the tolerated tag shapes. Each test checks either the decoded
 * members or the wording of the error, so both are pinned down.
 */
#include "api/types.h"

#include <gtest/gtest.h>

namespace tavrilo::api {
namespace {

TEST(Decode, TaskWithEveryMember) {
  // The unknown nested key "something_new" is there to show that extra keys do not fail the
  // decode.
  auto task = Decode<Task>(R"({
    "id": "t1", "ref": "PESSOAL-7", "kind": "board", "board_id": "b1", "title": "Revisar contrato",
    "description": "Cláusulas 3 e 4", "status": "in_progress", "priority": "high", "due_date": "2025-03-01",
    "source": {"type": "board", "label": "Jurídico"},
    "assignees": [{"id": 7, "name": "Ana"}], "status_summary": "metade feita",
    "checklist_items": [{"id": "c1", "title": "ler", "is_done": true, "position": 2}],
    "comments": [{"id": "m1", "body": "ok", "user_name": "Bia", "created_at": "2025-02-01"}],
    "archived_at": null, "created_at": "2025-01-01", "updated_at": "2025-01-02",
    "something_new": {"nested": [1, 2]}
  })");
  ASSERT_TRUE(task) << task.error().message();
  EXPECT_EQ(task->ID, "t1");
  EXPECT_EQ(task->BoardID, "b1");
  // DueDate is an optional string; comparing it with a literal checks both that it is set and what
  // it holds.
  EXPECT_EQ(task->DueDate, "2025-03-01");
  EXPECT_EQ(task->Source.Label, "Jurídico");
  ASSERT_EQ(task->Assignees.size(), 1u);
  EXPECT_EQ(task->Assignees[0].ID, 7);
  ASSERT_EQ(task->ChecklistItems.size(), 1u);
  EXPECT_TRUE(task->ChecklistItems[0].IsDone);
  EXPECT_EQ(task->ChecklistItems[0].Position, 2);
  EXPECT_EQ(task->Comments.at(0).UserName, "Bia");
  // A null archived_at yields an empty optional rather than an error.
  EXPECT_FALSE(task->ArchivedAt.has_value());
  EXPECT_EQ(task->UpdatedAt, "2025-01-02");
}

TEST(Decode, OptionalStringsKeepAbsentApartFromEmpty) {
  // Three inputs for the same members: keys left out, keys set to null, and keys set to empty
  // strings.
  auto absent = Decode<BoardTask>(R"({"id": "x"})");
  auto null = Decode<BoardTask>(R"({"due_date": null, "backlog_at": null})");
  auto empty = Decode<BoardTask>(R"({"due_date": "", "backlog_at": ""})");
  ASSERT_TRUE(absent && null && empty);
  EXPECT_EQ(absent->DueDate, std::nullopt);
  EXPECT_EQ(null->BacklogAt, std::nullopt);
  // An empty string stays a set optional holding "", which is what keeps it apart from absent and
  // null.
  EXPECT_EQ(empty->DueDate, std::optional<std::string>(""));
  EXPECT_EQ(empty->BacklogAt, std::optional<std::string>(""));
}

TEST(Decode, WrongTypesFailTheWholeAnswer) {
  struct Case {
    const char* json;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    Result<int> (*decode)(const char*);
  };
  // Each lambda reduces its record type to Result<int>, so a single table can mix Task, Profile
  // and BoardItems inputs.
  auto task = [](const char* t) -> Result<int> {
    auto r = Decode<Task>(t);
    return r ? Result<int>(0) : Fail(r.error());
  };
  auto profile = [](const char* t) -> Result<int> {
    auto r = Decode<Profile>(t);
    return r ? Result<int>(0) : Fail(r.error());
  };
  auto boards = [](const char* t) -> Result<int> {
    auto r = Decode<BoardItems>(t);
    return r ? Result<int>(0) : Fail(r.error());
  };
  // The cases cover wrong scalar types, a fraction or an out-of-range integer for int64, an object
  // where a list belongs and the reverse, a number for a bool, and a top level that is not an
  // object.
  Case cases[] = {
      {R"({"id": 5})", task},
      {R"({"title": true})", task},
      {R"({"due_date": 20250101})", task},
      {R"({"source": "manual"})", task},
      {R"({"assignees": [{"id": "7"}]})", task},
      {R"({"assignees": {"id": 7}})", task},
      {R"({"checklist_items": [{"is_done": "sim"}]})", task},
      {R"([])", task},
      {R"("texto")", task},
      {R"({"id": 1.5})", profile},
      {R"({"ai_quota": {"limit": 10.5}})", profile},
      {R"({"mcp_quota": {"writes_per_day": 99999999999999999999}})", profile},
      {R"({"plan": {"is_pro": 1}})", profile},
      {R"({"boards": [{"member_count": "3"}]})", boards},
      {R"({"boards": {}})", boards},
  };
  for (const auto& c : cases) {
    auto got = c.decode(c.json);
    ASSERT_FALSE(got) << c.json;
    // rfind with position 0 returning 0 is a starts-with check on the message.
    EXPECT_EQ(got.error().message().rfind("json: cannot unmarshal ", 0), 0u) << got.error().message();
  }
  auto named = Decode<Task>(R"({"assignees": [{"id": "7"}]})");
  // The full message names the record, the key and the target type.
  EXPECT_EQ(named.error().message(), "json: cannot unmarshal string into Assignee.id of type int64");
}

TEST(Decode, NotJSONIsTheParsersError) {
  // Empty input, plain text, trailing data after a valid object, and a cut-off object.
  for (const char* text : {"", "olá", "{\"id\": \"x\"} extra", "{\"id\": "}) {
    auto got = Decode<Task>(text);
    ASSERT_FALSE(got) << text;
    // Only a substring is checked, because the rest of the text comes from the parser.
    EXPECT_NE(got.error().message().find("parse error"), std::string::npos) << got.error().message();
  }
}

TEST(Decode, WrappersAndNulls) {
  auto empty = Decode<TaskItems>("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Items.empty());
  auto null_items = Decode<BoardTaskItems>(R"({"items": null})");
  ASSERT_TRUE(null_items);
  EXPECT_TRUE(null_items->Items.empty());
  // A null title decodes as an empty string rather than failing.
  auto two = Decode<TaskItems>(R"({"items": [{"id": "a"}, {"id": "b", "title": null}]})");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->Items.size(), 2u);
  EXPECT_EQ(two->Items[1].ID, "b");
  EXPECT_EQ(two->Items[1].Title, "");
}

TEST(TagList, LenientShapes) {
  struct Case {
    const char* tags;
    std::vector<std::string> want;
  } cases[] = {
      {R"(["a", "b"])", {"a", "b"}},
      {R"([{"name": "a"}, {"name": "b", "color": "red"}])", {"a", "b"}},
      {R"([{"color": "red"}])", {""}},
      {R"(null)", {}},
      {R"([])", {}},
      {R"("a")", {}},
      {R"([1, 2])", {}},
      {R"(["a", {"name": "b"}])", {}},
      {R"([{"name": 1}])", {}},
      {R"({"name": "a"})", {}},
  };
  for (const auto& c : cases) {
    // Each shape is placed inside a BoardTask. The decode must still succeed and ID must stay "x",
    // so no tag shape affects success or the other members.
    auto task = Decode<BoardTask>(std::string(R"({"id": "x", "tags": )") + c.tags + "}");
    ASSERT_TRUE(task) << c.tags << ": " << task.error().message();
    // Copied into a plain vector so it can be compared with the expected one.
    EXPECT_EQ(std::vector<std::string>(task->Tags.begin(), task->Tags.end()), c.want) << c.tags;
    EXPECT_EQ(task->ID, "x");
  }
}

}  // namespace
}  // namespace tavrilo::api
