"""The devservice answers the way the client expects the hosted service to:
record shapes on /mcp, the error forms, the event stream, and the test hooks."""

import base64
import http.client
import json
import socket
import time
import urllib.parse

import pytest

from conftest import ToolError, sse_events, start_devservice

# Record shapes as the client decodes them: a type, a tuple of allowed types,
# a nested object shape, or a one-element list for "list of".
ASSIGNEE = {"id": int, "name": str}
ITEM = {"id": str, "title": str, "is_done": bool, "position": int}
COMMENT = {"id": str, "body": str, "user_name": str, "created_at": str}
TASK = {"id": str, "ref": str, "kind": str, "board_id": str, "title": str, "description": str,
        "status": str, "priority": str, "due_date": (str, None), "source": {"type": str, "label": str},
        "assignees": [ASSIGNEE], "status_summary": str, "checklist_items": [ITEM], "comments": [COMMENT],
        "archived_at": (str, None), "created_at": str, "updated_at": str}
BOARD_TASK = {"id": str, "ref": str, "title": str, "description": str, "status": str, "priority": str,
              "due_date": (str, None), "assignees": [ASSIGNEE], "status_summary": str,
              "backlog_at": (str, None), "archived_at": (str, None), "created_at": str}
BOARD = {"id": str, "name": str, "description": str, "plan_slug": str, "member_count": int, "role": str}
PROFILE = {"id": int, "name": str, "username": str, "email": str,
           "plan": {"slug": str, "name": str, "is_pro": bool},
           "ai_quota": {"limit": int, "used": int, "remaining": int},
           "mcp_quota": {"requests_per_day": int, "writes_per_day": int}}
STATUSES = {"pending", "in_progress", "in_review", "done", "overdue"}


def conforms(value, shape, where="$"):
    if isinstance(shape, dict):
        assert isinstance(value, dict), f"{where}: expected object, got {value!r}"
        for key, sub in shape.items():
            # Only a personal task may leave a member out (it has no board).
            assert key in value or (key == "board_id" and value.get("kind") != "board"), f"{where}.{key} missing"
            if key in value:
                conforms(value[key], sub, f"{where}.{key}")
    elif isinstance(shape, list):
        assert isinstance(value, list), f"{where}: expected list, got {value!r}"
        for i, item in enumerate(value):
            conforms(item, shape[0], f"{where}[{i}]")
    else:
        allowed = shape if isinstance(shape, tuple) else (shape,)
        ok = any(value is None if t is None else isinstance(value, t) and not (
            t is int and isinstance(value, bool)) for t in allowed)
        assert ok, f"{where}: {value!r} is not {allowed}"


def items(shape):
    return {"items": [shape]}


@pytest.fixture(scope="module")
def ids(devservice):
    """Ids the tool table needs, looked up once from the seed."""
    plat = devservice.board("Plataforma")
    task = devservice.mcp("tasks_get", {"ref": "PLAT:1"})
    return {"board": plat["id"], "task": task["id"], "item": task["checklist_items"][0]["id"],
            "personal": devservice.mcp("tasks_get", {"ref": "EU:1"})["id"]}


TOOL_CASES = [
    ("tasks_list_unified", lambda i: {"per_page": 100}, items(TASK)),
    ("tasks_list_unified", lambda i: {"per_page": 5, "priority": "high", "due": "week"}, items(TASK)),
    ("tasks_get", lambda i: {"ref": "PLAT:1"}, TASK),
    ("tasks_get", lambda i: {"task_id": i["personal"]}, TASK),
    ("tasks_create", lambda i: {"title": "Pagar a conta de luz", "priority": "high", "due_date": "2030-01-31"},
     TASK),
    ("tasks_update", lambda i: {"task_id": i["personal"], "status": "in_progress", "status_summary": "**meio**"},
     TASK),
    ("tasks_search", lambda i: {"query": "relatorio mensal"}, items(TASK)),
    ("tasks_comment_add", lambda i: {"task_id": i["personal"], "body": "Enviei ao financeiro."}, COMMENT),
    ("boards_list", lambda i: {}, {"boards": [BOARD]}),
    ("board_tasks_list", lambda i: {"board_id": i["board"], "per_page": 200}, items(BOARD_TASK)),
    ("board_tasks_create", lambda i: {"board_id": i["board"], "title": "Rotacionar chaves do KMS"}, BOARD_TASK),
    ("board_tasks_update", lambda i: {"board_id": i["board"], "task_id": i["task"], "priority": "critical"},
     BOARD_TASK),
    ("board_tasks_comment_add", lambda i: {"board_id": i["board"], "task_id": i["task"], "body": "ok"}, COMMENT),
    ("board_tasks_checklist_add", lambda i: {"board_id": i["board"], "task_id": i["task"], "title": "Testes"},
     ITEM),
    ("board_tasks_checklist_toggle", lambda i: {"board_id": i["board"], "item_id": i["item"]}, ITEM),
    ("backlog_tasks_list", lambda i: {"board_id": i["board"], "per_page": 100, "priority": "high"},
     items(BOARD_TASK)),
    ("backlog_tasks_promote", lambda i: {"board_id": i["board"], "ref": "plat:8"}, BOARD_TASK),
    ("backlog_tasks_move", lambda i: {"board_id": i["board"], "ref": "PLAT:8"}, BOARD_TASK),
    ("profile_get", lambda i: {}, PROFILE),
    ("tasks_archive", lambda i: {"task_id": "EU:4"}, TASK),
]


@pytest.mark.parametrize("tool,args,shape", TOOL_CASES, ids=[f"{c[0]}-{n}" for n, c in enumerate(TOOL_CASES)])
def test_every_tool_answers_records_the_client_decodes(devservice, ids, tool, args, shape):
    answer = devservice.mcp(tool, args(ids))
    conforms(answer, shape)
    for record in answer.get("items", []) if isinstance(answer, dict) else []:
        assert record["status"] in STATUSES and ":" in record["ref"]


def test_seed_covers_what_the_commands_show(devservice):
    boards = {b["name"]: b for b in devservice.mcp("boards_list")["boards"]}
    assert {"Plataforma", "Plataforma Web"} <= boards.keys() and len(boards) >= 3
    sprint = devservice.mcp("board_tasks_list", {"board_id": boards["Plataforma"]["id"], "per_page": 200})["items"]
    assert {t["status"] for t in sprint} == STATUSES
    tags = lambda name: [t["tags"] for t in devservice.mcp(
        "backlog_tasks_list", {"board_id": boards[name]["id"]})["items"] if t["tags"]]
    assert all(isinstance(tag, str) for ts in tags("Plataforma") for tag in ts)
    assert all(isinstance(tag, dict) and tag["name"] for ts in tags("Plataforma Web") for tag in ts)
    unified = devservice.mcp("tasks_list_unified", {"per_page": 100})["items"]
    board_task = next(t for t in unified if t["kind"] == "board")
    assert board_task["source"] == {"type": "board", "label": next(
        b["name"] for b in boards.values() if b["id"] == board_task["board_id"])}
    overdue = devservice.mcp("tasks_list_unified", {"due": "overdue"})["items"]
    assert overdue and all(t["status"] == "overdue" for t in overdue)


def _call(tool, **args):
    return {"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": tool, "arguments": args}}


@pytest.mark.parametrize("token,envelope,status,expect", [
    (None, _call("profile_get"), 401, None),
    ("tvr_desconhecido", _call("profile_get"), 401, None),
    ("demo", "{não é json", 200, ("error", -32700)),
    ("demo", {"id": 1, "method": "tools/call", "params": {"name": "profile_get"}}, 200, ("error", -32600)),
    ("demo", {"jsonrpc": "2.0", "id": 1, "method": "tools/chamar"}, 200, ("error", -32601)),
    ("demo", {"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"arguments": {}}}, 200, ("error", -32602)),
    ("demo", _call("tasks_fly"), 200, ("tool", "ferramenta desconhecida: tasks_fly")),
    ("demo", _call("tasks_list_unified", per_page="muitos"), 200,
     ("tool", "argumento inválido: per_page deve ser um número inteiro")),
    ("demo", _call("tasks_create", title=7), 200, ("tool", "argumento inválido: title deve ser texto")),
    ("demo", _call("tasks_get", ref="PLAT:999"), 200, ("tool", "tarefa não encontrada: PLAT:999")),
    ("demo", _call("board_tasks_checklist_toggle", board_id="@PLAT", item_id="ck000000"), 200,
     ("tool", "item do checklist não encontrado: ck000000")),
])
def test_mcp_errors_take_the_form_of_the_hosted_service(devservice, token, envelope, status, expect):
    if isinstance(envelope, dict):
        envelope = json.loads(json.dumps(envelope).replace("@PLAT", devservice.board("Plataforma")["id"]))
    got_status, reply = devservice.rpc(envelope, token=devservice.token if token == "demo" else token or "")
    assert got_status == status
    if expect and expect[0] == "error":
        assert reply["error"]["code"] == expect[1] and "result" not in reply
    elif expect:
        assert reply["result"]["isError"] is True
        assert reply["result"]["content"][0]["text"] == expect[1]


def test_state_survives_a_restart(tmp_path):
    svc = start_devservice(tmp_path)
    try:
        created = svc.mcp("tasks_create", {"title": "Renovar passaporte"})
    finally:
        svc.stop()
    began = time.monotonic()
    svc = start_devservice(tmp_path)  # same database, --seed again: nothing doubles
    try:
        assert time.monotonic() - began < 1.0
        assert svc.mcp("tasks_get", {"task_id": created["id"]})["title"] == "Renovar passaporte"
        assert len(svc.mcp("boards_list")["boards"]) == 3
        assert svc.mcp("tasks_create", {"title": "Outra"})["ref"] != created["ref"]
    finally:
        svc.stop()


def test_board_work_moves_between_sprint_backlog_and_archive(devservice_factory):
    svc = devservice_factory()
    board = svc.board("Plataforma")["id"]
    sprint = lambda: {t["ref"]: t for t in svc.mcp("board_tasks_list", {"board_id": board, "per_page": 200})["items"]}
    svc.mcp("backlog_tasks_promote", {"board_id": board, "ref": "PLAT:9"})
    assert "PLAT:9" in sprint()
    with pytest.raises(ToolError, match="não está no backlog"):
        svc.mcp("backlog_tasks_promote", {"board_id": board, "ref": "PLAT:9"})
    before = sprint()
    done = {r for r, t in before.items() if t["status"] == "done"}
    overdue = {r for r, t in before.items() if t["status"] == "overdue"}
    assert done and overdue
    svc.mcp("sprint_close", {"board_id": board})
    after = sprint()
    assert not done & after.keys() and overdue <= after.keys()
    assert svc.mcp("tasks_get", {"ref": sorted(done)[0]})["archived_at"]


def _stream_raw(svc, body):
    conn = http.client.HTTPConnection(urllib.parse.urlsplit(svc.url).netloc, timeout=10)
    conn.request("POST", "/cli/ai/stream", json.dumps(body),
                 {"Authorization": f"Bearer {svc.token}", "Content-Type": "application/json"})
    resp = conn.getresponse()
    return resp, resp.read()


def test_stream_sends_chunks_then_one_done_and_really_acts(devservice):
    png = base64.b64encode(b"\x89PNG\r\n\x1a\n" + b"\0" * 24).decode()
    resp, raw = _stream_raw(devservice, {
        "scope": "personal", "message": "crie a tarefa Marcar dentista",
        "attachments": [{"mime": "image/png", "data": png, "name": "tela.png"},
                        {"mime": "image/jpeg", "data": base64.b64encode(b"\xff\xd8\xff").decode(), "name": "a.jpg"}]})
    assert resp.status == 200 and resp.headers["Content-Type"].startswith("text/event-stream")
    data_lines = [line for line in raw.decode().split("\n") if line.startswith("data:")]
    events = [json.loads(line[5:]) for line in data_lines]  # each data line stands alone
    assert [e["type"] for e in events[:-1]] == ["chunk"] * (len(events) - 1) and len(events) > 2
    done = events[-1]
    assert done["type"] == "done" and "".join(e["content"] for e in events[:-1]) == done["content"]
    assert "Recebi 2 imagens" in done["content"] and "image/png" in done["content"] and "image/jpeg" in done["content"]
    (ref,) = done["actions"]["tasks_created"]
    assert devservice.mcp("tasks_get", {"ref": ref})["title"] == "Marcar dentista"

    used = devservice.mcp("profile_get")["ai_quota"]["used"]
    status, events = devservice.stream({"scope": "personal", "message": f"conclua {ref}",
                                        "conversation_id": done["conversation_id"]})
    assert status == 200 and events[-1]["conversation_id"] == done["conversation_id"]
    assert events[-1]["actions"] == {"tasks_updated": [ref]} and "Mensagem 2" in events[-1]["content"]
    assert devservice.mcp("tasks_get", {"ref": ref})["status"] == "done"
    assert devservice.mcp("profile_get")["ai_quota"]["used"] == used + 1


@pytest.mark.parametrize("token,body,status", [
    ("tvr_x", {"scope": "personal", "message": "oi"}, 401),
    (None, {"scope": "global", "message": "oi"}, 422),
    (None, {"scope": "personal", "message": "   "}, 422),
    (None, {"scope": "personal", "message": "x" * 5001}, 422),
    (None, {"scope": "board", "message": "oi"}, 422),
    (None, {"scope": "personal", "message": "oi", "attachments": [{"mime": "image/png", "data": "%%%", "name": "a"}]},
     422),
    (None, {"scope": "personal", "message": "oi", "conversation_id": "conv_inexistente"}, 404),
])
def test_stream_refusals(devservice, token, body, status):
    assert devservice.stream(body, token=token)[0] == status


def _raw_call(svc, path, body=b"", method="POST"):
    """One request on a bare connection: (status, body) or the exception the client sees."""
    conn = http.client.HTTPConnection(urllib.parse.urlsplit(svc.url).netloc, timeout=10)
    try:
        conn.request(method, path, body, {"Authorization": f"Bearer {svc.token}"})
        resp = conn.getresponse()
        return resp.status, resp.read()
    except (http.client.HTTPException, ConnectionError, socket.timeout) as exc:
        return type(exc).__name__, None
    finally:
        conn.close()


def _tool(name):
    return json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                       "params": {"name": name, "arguments": {}}}).encode()


@pytest.mark.parametrize("fault,path,body,check", [
    ({"status": 500, "body": "<html>quebrou</html>"}, "/mcp", _tool("profile_get"),
     lambda s, b: s == 500 and b == b"<html>quebrou</html>"),
    ({"tool": "boards_list", "result_text": "{\"boards\": [{\"id\": 7}]}"}, "/mcp", _tool("boards_list"),
     lambda s, b: json.loads(b)["result"]["content"][0]["text"] == "{\"boards\": [{\"id\": 7}]}"),
    ({"drop": True}, "/mcp", _tool("profile_get"), lambda s, b: s == "RemoteDisconnected"),
    ({"cut": True}, "/mcp", _tool("profile_get"), lambda s, b: s == "IncompleteRead"),
    ({"sse_error": "modelo indisponível"}, "/cli/ai/stream", json.dumps({"scope": "personal", "message": "oi"}),
     lambda s, b: sse_events(b)[-1] == {"type": "error", "content": "modelo indisponível"}),
    ({"cut": True}, "/cli/ai/stream", json.dumps({"scope": "personal", "message": "oi"}),
     lambda s, b: s == "IncompleteRead"),
    ({"long_line": 4 * 1024 * 1024 + 1}, "/cli/ai/stream", json.dumps({"scope": "personal", "message": "oi"}),
     lambda s, b: max(len(line) for line in b.split(b"\n")) > 4 * 1024 * 1024 and sse_events(b)[-1]["type"] == "done"),
    ({"sse": [": comentário", "event: x", "data:", "data: {\"type\":\"done\",\"content\":\"a\"}", "",
              "data: {\"type\":\"done\",\"content\":\"b\"}", ""]}, "/cli/ai/stream", b"{}",
     lambda s, b: s == 200 and [e["content"] for e in sse_events(b)] == ["a", "b"]),
    ({"status": 404}, "/downloads/tavrilo-latest", b"", lambda s, b: s == 404 and b == b""),
])
def test_faults_reproduce_each_failure_a_client_must_survive(devservice, fault, path, body, check):
    devservice.fault(path, **fault)
    method = "GET" if path.startswith("/downloads") else "POST"
    status, got = _raw_call(devservice, path, body, method)
    assert check(status, got), (status, got[:300] if got else got)
    assert devservice.request("GET", "/__faults")[2] == b"[]"  # used up


def test_faults_target_a_tool_count_down_and_delay(devservice):
    devservice.fault("/mcp", tool="profile_get", times=2, delay=0.3, status=503, body="ocupado")
    began = time.monotonic()
    order = ["profile_get", "boards_list", "profile_get", "profile_get"]
    assert [_raw_call(devservice, "/mcp", _tool(t))[0] for t in order] == [503, 200, 503, 200]
    assert time.monotonic() - began >= 0.6
    status, _, reply = devservice.request("POST", "/__faults", {"path": "/mcp", "staus": 500})
    assert status == 400 and b"staus" in reply


def test_calls_record_the_program_traffic_only(devservice):
    _raw_call(devservice, "/mcp?x=1", _tool("boards_list"))
    devservice.mcp("profile_get")  # the harness's own call is not logged
    (call,) = devservice.calls()
    assert call["method"] == "POST" and call["path"] == "/mcp" and call["query"] == {"x": "1"}
    assert call["headers"]["authorization"] == f"Bearer {devservice.token}"
    assert call["tool"] == "boards_list" and call["arguments"] == {} and json.loads(call["body"]) == call["json"]
    devservice.clear_calls()
    assert devservice.calls() == []


def test_browser_authorization_round_trip(devservice, devservice_factory):
    status, _, page = devservice.request("GET", "/cli/authorize?state=ab12&port=43210")
    assert status == 200 and b'lang="pt-BR"' in page and b"Autorizar" in page
    for svc, method, path, body in [
        (devservice, "POST", "/cli/authorize", "state=ab12&port=43210&decision=approve"),
        (devservice_factory("--auto-approve", seed=False), "GET", "/cli/authorize?state=ab12&port=43210", None),
    ]:
        status, headers, _ = svc.request(method, path, body,
                                         headers={"Content-Type": "application/x-www-form-urlencoded"})
        target = urllib.parse.urlsplit(headers["Location"])
        query = urllib.parse.parse_qs(target.query)
        assert status in (302, 303) and target.netloc == "127.0.0.1:43210" and target.path == "/callback"
        assert query["state"] == ["ab12"] and query["token"][0].startswith("tvr_")
        assert svc.mcp("profile_get", token=query["token"][0])["name"]
    status, _, _ = devservice.request("GET", "/cli/authorize?state=ab12")
    assert status == 400


def test_download_and_tls(devservice_factory, tmp_path, tls_cert):
    payload = tmp_path / "tavrilo-new"
    payload.write_bytes(b"\x7fELF" + bytes(range(256)))
    cert, key = tls_cert
    svc = devservice_factory("--download-file", payload, "--tls-cert", cert, "--tls-key", key, seed=False)
    assert svc.url.startswith("https://127.0.0.1:")
    assert svc.request("GET", "/downloads/tavrilo-latest?os=linux&arch=amd64")[2] == payload.read_bytes()
    assert svc.request("GET", "/downloads/tavrilo-latest?os=plan9&arch=amd64")[0] == 404
    assert svc.mcp("boards_list") == {"boards": []}
    bare = devservice_factory(seed=False)
    assert bare.request("GET", "/downloads/tavrilo-latest?os=linux&arch=amd64")[0] == 404
