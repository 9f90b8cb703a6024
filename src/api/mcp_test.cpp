/*
 * Checks the typed operations against a FakeTransport script: which tool each one calls, the exact
 * arguments, how answers decode into records, and that the keys an operation sets stay in the
 * caller's maps. Each FakeTransport checks call order and arguments as calls arrive, and reports
 * scripted calls still left when it is destroyed. A test therefore fails if an operation makes
 * more, fewer or different calls than scripted. The last test checks the fake itself through
 * gtest's non-fatal failure capture.
 */
#include "api/mcp.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "api/fake_transport.h"

namespace tavrilo::api {
namespace {

using nlohmann::json;

TEST(TasksGet, ColonMeansRef) {
  FakeTransport t;
  // The ID comes from the answer, not from the argument, so "t12" shows that the lookup went
  // through the ref.
  t.Expect("tasks_get", json{{"ref", "QUADRO:12"}}, R"({"id": "t12"})")
      .Expect("tasks_get", json{{"task_id", "abc123"}}, R"({"id": "abc123"})");
  EXPECT_EQ(TasksGet(t, "QUADRO:12")->ID, "t12");
  EXPECT_EQ(TasksGet(t, "abc123")->ID, "abc123");
}

TEST(TypedOperations, ArgumentsSent) {
  FakeTransport t;
  // per_page is a string here and is sent unchanged, since TasksList adds no keys.
  json filters = {{"per_page", "100"}, {"priority", "high"}};
  // The stale board_id must be overwritten by the boardID argument, both in what is sent and in
  // this map afterwards.
  json board_filters = {{"board_id", "stale"}, {"status", "done"}};
  // Answers such as "{}" decode to empty lists, so a missing items member is not an error.
  t.Expect("tasks_list_unified", json{{"per_page", "100"}, {"priority", "high"}}, "{}")
      .Expect("tasks_search", json{{"query", "contrato"}}, R"({"items": [{"id": "t1"}]})")
      .Expect("boards_list", json::object(), R"({"boards": [{"id": "b1", "member_count": 3}]})")
      .Expect("board_tasks_list", json{{"board_id", "b1"}}, R"({"items": []})")
      .Expect("board_tasks_list", json{{"board_id", "b1"}, {"status", "done"}}, R"({})")
      .Expect("backlog_tasks_list", json{{"board_id", "b1"}}, R"({"items": [{"id": "k1", "tags": ["x"]}]})")
      .Expect("board_tasks_checklist_add", json{{"board_id", "b1"}, {"task_id", "k1"}, {"title", "passo"}},
              R"({"id": "c1", "title": "passo"})")
      .Expect("profile_get", json::object(), R"({"id": 9, "plan": {"slug": "pro", "is_pro": true}})");

  auto listed = TasksList(t, filters);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(TasksSearch(t, "contrato")->at(0).ID, "t1");
  EXPECT_EQ(BoardsList(t)->at(0).MemberCount, 3);
  EXPECT_TRUE(BoardTasksList(t, "b1")->empty());
  EXPECT_TRUE(BoardTasksList(t, "b1", &board_filters)->empty());
  EXPECT_EQ(board_filters["board_id"], "b1");  // set in the caller's map
  EXPECT_EQ(BacklogList(t, "b1")->at(0).Tags, TagList({"x"}));
  EXPECT_EQ(BoardTaskChecklistAdd(t, "b1", "k1", "passo")->Title, "passo");
  auto profile = ProfileGet(t);
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->Plan.IsPro);
}

TEST(TypedOperations, CreateAndUpdateSetTheirKeysInTheCallersMap) {
  FakeTransport t;
  json personal = {{"title", "Nova"}};
  // The caller's board_id "ignored" is overwritten with "b1" before sending.
  json board = {{"title", "Nova"}, {"board_id", "ignored"}};
  json update = {{"status", "done"}};
  t.Expect("tasks_create", json{{"title", "Nova"}}, R"({"id": "t1"})")
      .Expect("board_tasks_create", json{{"title", "Nova"}, {"board_id", "b1"}}, R"({"id": "k1"})")
      .Expect("tasks_update", json{{"status", "done"}, {"task_id", "t1"}}, R"({"id": "t1", "status": "done"})");
  EXPECT_EQ(TasksCreate(t, personal)->ID, "t1");
  EXPECT_EQ(BoardTaskCreate(t, "b1", board)->ID, "k1");
  EXPECT_EQ(TasksUpdate(t, "t1", update)->Status, "done");
  // The map passed in now holds task_id as well.
  EXPECT_EQ(update, (json{{"status", "done"}, {"task_id", "t1"}}));
}

TEST(TasksUpdateUnified, BoardTaskGoesThroughTheBoardTool) {
  FakeTransport t;
  json fields = {{"status", "done"}};
  // The lookup marks the task as a board task of b1; its description and created_at must not leak
  // into the result.
  t.Expect("tasks_get", json{{"ref", "JUR:3"}},
           R"({"id": "t3", "kind": "board", "board_id": "b1", "description": "longa",
               "source": {"type": "board", "label": "Jurídico"}, "created_at": "2025-01-01"})")
      .Expect("board_tasks_update", json{{"board_id", "b1"}, {"task_id", "t3"}, {"status", "done"}},
              R"({"id": "t3", "ref": "JUR-3", "title": "Contrato", "description": "do quadro", "status": "done",
                  "priority": "high", "due_date": "2025-04-01", "assignees": [{"id": 1, "name": "Ana"}],
                  "status_summary": "feito", "created_at": "2025-01-01"})");
  // The input is a ref, but the board update is sent with the looked-up ID t3.
  auto got = TasksUpdateUnified(t, "JUR:3", fields);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->ID, "t3");
  EXPECT_EQ(got->Ref, "JUR-3");
  EXPECT_EQ(got->Kind, "board");
  EXPECT_EQ(got->BoardID, "b1");
  EXPECT_EQ(got->Title, "Contrato");
  EXPECT_EQ(got->Priority, "high");
  EXPECT_EQ(got->DueDate, "2025-04-01");
  EXPECT_EQ(got->Source.Type, "board");
  EXPECT_EQ(got->Source.Label, "Jurídico");
  EXPECT_EQ(got->Assignees.at(0).Name, "Ana");
  EXPECT_EQ(got->StatusSummary, "feito");
  // Neither field is copied from either reply, so both stay empty.
  EXPECT_EQ(got->Description, "");
  EXPECT_EQ(got->CreatedAt, "");
}

TEST(TasksUpdateUnified, EverythingElseByTheLookedUpID) {
  // Both an empty board_id on a board task and a non-board kind fall back to tasks_update with the
  // looked-up ID t9.
  for (const char* found : {R"({"id": "t9", "kind": "board", "board_id": ""})", R"({"id": "t9", "kind": "personal"})"}) {
    SCOPED_TRACE(found);
    FakeTransport t;
    json fields = {{"title", "x"}};
    t.Expect("tasks_get", json{{"ref", "P:9"}}, found)
        .Expect("tasks_update", json{{"title", "x"}, {"task_id", "t9"}}, R"({"id": "t9", "kind": "personal"})");
    auto got = TasksUpdateUnified(t, "P:9", fields);
    ASSERT_TRUE(got);
    // Kind comes from the tasks_update answer, not from the lookup.
    EXPECT_EQ(got->Kind, "personal");
  }
}

TEST(TypedOperations, ErrorsComeBackUnchanged) {
  FakeTransport t;
  // Three failure sources: a transport error passed through, a type mismatch while decoding (id
  // given as a number), and an answer that is not JSON, whose message holds the parser's "parse
  // error" text.
  t.Expect("tasks_get", Fail("erro do tool: tarefa não encontrada"))
      .Expect("tasks_get", R"({"id": 12})")
      .Expect("profile_get", "não é json");
  EXPECT_EQ(TasksGet(t, "x").error().message(), "erro do tool: tarefa não encontrada");
  EXPECT_EQ(TasksGet(t, "x").error().message(), "json: cannot unmarshal number 12 into Task.id of type string");
  EXPECT_NE(ProfileGet(t).error().message().find("parse error"), std::string::npos);

  // A failed lookup stops the unified update before any update is sent.
  FakeTransport u;
  json fields = json::object();
  u.Expect("tasks_get", Fail("resposta vazia"));
  // Only tasks_get is scripted, so an update call after the failed lookup would also fail the test
  // through the fake.
  EXPECT_EQ(TasksUpdateUnified(u, "x", fields).error().message(), "resposta vazia");
}

TEST(FakeTransport, FailsOnCallsItWasNotToldAbout) {
  // Each block builds and destroys its own fake inside the capture, so failures raised by Call and
  // by the destructor are both caught instead of failing this test.
  EXPECT_NONFATAL_FAILURE(
      {
        FakeTransport t;
        (void)t.Call("boards_list", json::object());
      },
      "unexpected tool call boards_list");
  EXPECT_NONFATAL_FAILURE(
      {
        FakeTransport t;
        t.Expect("tasks_get", "{}");
        (void)t.Call("boards_list", json::object());
      },
      "expected tasks_get");
  EXPECT_NONFATAL_FAILURE(
      {
        FakeTransport t;
        t.Expect("profile_get", "{}");
      },
      "never made: profile_get");
}

}  // namespace
}  // namespace tavrilo::api
