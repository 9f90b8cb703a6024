"""The task commands against the devservice: exact output with colour off,
what goes over the wire, and the edge cases of filters, cuts and steps."""

import json

import pytest

DIVIDER = "─" * 72
MUTED = "\x1b[38;5;244m"
RESET = "\x1b[0m"


def row(*cells):
    """A table line: every cell but the last filled to its width, two spaces
    between cells; widths are given as (text, width) pairs and measured in
    characters, which is what these ASCII and Latin texts take on screen."""
    return "  ".join(text + " " * (width - len(text)) for text, width in cells) + "\n"


def list_row(ref, title, board, status, priority, due):
    return row((ref, 12), (title, 36), (board, 16), (status, 16), (priority, 14), (due, 12))


LIST_HEAD = row(("REF", 12), ("TÍTULO", 36), ("BOARD", 16), ("STATUS", 16), ("PRIORIDADE", 14), ("PRAZO", 12)) \
    + "─" * 116 + "\n"


def task(id, title, kind="personal", label="Pessoal", status="pending", priority="medium", due=None, **more):
    record = {"id": id, "ref": "R:" + id, "kind": kind, "title": title, "status": status,
              "priority": priority, "due_date": due, "source": {"type": kind, "label": label}}
    record.update(more)
    return record


def answer_with(svc, tool, records):
    svc.fault(tool=tool, result_text=json.dumps({"items": records}))


def wire(svc, tool):
    return [c["arguments"] for c in svc.calls("/mcp", tool=tool)]


@pytest.fixture
def own_service(devservice_factory, credentials):
    """A seeded devservice of the test's own, for tests that change data."""
    svc = devservice_factory()
    credentials.write(svc.token, svc.url)
    return svc


# -- tasks list -----------------------------------------------------------------

TITLE_35 = "Enviar proposta comercial revisada."
TITLE_36 = "Enviar a proposta comercial revisada"
TITLE_ACCENTED = "Ajustar régua de cobrança automática"  # byte 34 falls inside "á"
assert (len(TITLE_35.encode()), len(TITLE_36.encode()), len(TITLE_ACCENTED.encode())) == (35, 36, 39)


def test_list_plain_table_with_cuts_at_their_boundaries(signed_in, run):
    answer_with(signed_in, "tasks_list_unified", [
        task("tk1", TITLE_35, due="2025-03-01T10:00:00Z"),
        task("tk2", TITLE_36, kind="board", label="Plataforma Labs", status="in_progress", due="2025-03-02"),
        task("tk3", TITLE_ACCENTED, kind="board", label="Squad Pagamentos", status="overdue", priority="critical"),
        task("tk4", "Rótulo acentuado", kind="board", label="Design Estratégico", status="in_review", priority="low"),
        task("tk5", "Rótulo genérico", kind="board", label="Quadro", status="done", priority="high"),
        task("tk6", "Sem rótulo", kind="board", label="", status="other", priority="urgent"),
    ])
    r = run("tasks list")
    assert r.code == 0, r
    assert r.err == ""
    assert r.out == ("\nTAREFAS — 6 encontradas\n" + DIVIDER + "\n\n" + LIST_HEAD
                     + list_row("tk1", TITLE_35, "—", "○ pending", "■ medium", "2025-03-01")
                     + list_row("tk2", TITLE_36.encode()[:34].decode() + "…", "Plataforma Labs", "◉ in progress",
                                "■ medium", "2025-03-02")
                     + list_row("tk3", "Ajustar régua de cobrança autom…", "Squad Pagament…", "✗ overdue",
                                "● critical", "—")
                     + list_row("tk4", "Rótulo acentuado", "Design Estrat…", "◎ in review", "▽ low", "—")
                     + list_row("tk5", "Rótulo genérico", "Quadro", "✓ done", "▲ high", "—")
                     + list_row("tk6", "Sem rótulo", "Quadro", "other", "urgent", "—")
                     + "\n")
    assert wire(signed_in, "tasks_list_unified") == [{"per_page": 100}]


def test_list_table_styles_with_colour_forced(signed_in, run):
    answer_with(signed_in, "tasks_list_unified", [
        task("tk1", "Pessoal", due="2025-03-01"),
        task("tk2", "No quadro", kind="board", label="Quadro", status="overdue", priority="high"),
        task("tk3", "Rotulado", kind="board", label="Marketing", status="in_review", priority="critical"),
    ])
    r = run("tasks list", env={"CLICOLOR_FORCE": "1"})
    assert r.code == 0, r
    lines = r.out.split("\n")
    assert lines[1] == "\x1b[1;38;5;105mTAREFAS — 3 encontradas\x1b[0m"
    assert lines[2] == "\x1b[38;5;237m" + DIVIDER + RESET
    assert lines[4].startswith("\x1b[1mREF         \x1b[0m  \x1b[1mTÍTULO" + " " * 30 + "\x1b[0m  ")
    assert lines[5] == "\x1b[38;5;237m" + "─" * 116 + RESET
    assert lines[6] == ("\x1b[3;38;5;244mtk1\x1b[0m" + " " * 11 + "Pessoal" + " " * 31
                        + MUTED + "—" + RESET + " " * 17 + MUTED + "○ pending" + RESET + " " * 9
                        + "\x1b[38;5;226m■ medium\x1b[0m" + " " * 8 + "2025-03-01  ")
    assert (MUTED + "Quadro" + RESET + " " * 12 + "\x1b[1;38;5;196m✗ overdue\x1b[0m" + " " * 9
            + "\x1b[38;5;202m▲ high\x1b[0m") in lines[7]
    assert ("Marketing" + " " * 9 + "\x1b[1;38;5;214m◎ in review\x1b[0m" + " " * 7
            + "\x1b[1;38;5;196m● critical\x1b[0m") in lines[8]


@pytest.mark.parametrize("flags, sent", [
    ("", {"per_page": 100}),
    ("-f o", {"per_page": 100, "due": "overdue"}),
    ("--filter OVERDUE --due today", {"per_page": 100, "due": "today"}),
    ("-f ip --priority high", {"per_page": 100, "priority": "high"}),
    ("-l 500 --due no_date", {"per_page": 500, "due": "no_date"}),
    ("--board mar -f x", {"per_page": 100}),
])
def test_list_sends_only_its_service_filters(signed_in, run, flags, sent):
    r = run("tasks list " + flags)
    assert r.code == 0, r
    assert wire(signed_in, "tasks_list_unified") == [sent]


MIXED = [
    task("tk1", "Pendente pessoal", status="pending"),
    task("tk2", "Em andamento pessoal", status="in_progress", label="Marketing pessoal"),
    task("tk3", "Em andamento no quadro", kind="board", label="Marketing", status="in_progress"),
    task("tk4", "Atrasada no quadro", kind="board", label="Plataforma", status="overdue"),
    task("tk5", "Revisão no quadro", kind="board", label="MARKETING Digital", status="in_review"),
]


@pytest.mark.parametrize("flags, shown", [
    (["-f", " IP "], ["tk2", "tk3"]),
    (["-f", "o"], ["tk1", "tk2", "tk3", "tk4", "tk5"]),  # the service judged lateness
    (["-f", "x"], ["tk1", "tk2", "tk3", "tk4", "tk5"]),
    (["--board", "mar"], ["tk3", "tk5"]),  # never a personal task, whatever its label
    (["--board", "Market", "--filter", "r"], ["tk5"]),
    (["--board", " mar"], []),  # the board text is not trimmed
    (["-f", "done"], []),
])
def test_list_status_and_board_filters_are_applied_here(signed_in, run, flags, shown):
    answer_with(signed_in, "tasks_list_unified", MIXED)
    r = run(["tasks", "list", *flags])
    assert r.code == 0, r
    if not shown:
        assert r.out == "Nenhuma tarefa encontrada.\n"
        return
    assert r.out.startswith(f"\nTAREFAS — {len(shown)} encontradas\n")
    rows = r.out.split("\n")[6:-2]
    assert [line.split(" ")[0] for line in rows] == shown


def test_list_of_seeded_tasks_overdue_and_board(signed_in, run):
    r = run("tasks list -f o")
    assert r.code == 0, r
    rows = r.out.split("\n")[6:-2]
    assert rows and all("✗ overdue" in line for line in rows)
    assert r.out.startswith(f"\nTAREFAS — {len(rows)} encontradas\n")

    r = run("tasks list --board mar")
    rows = r.out.split("\n")[6:-2]
    assert len(rows) == 2 and all(line[52:68] == "Marketing       " for line in rows), r.out


def test_list_failure_prints_nothing_on_stdout(signed_in, run):
    signed_in.fault(tool="tasks_list_unified", status=500, body="<html>erro interno</html>")
    r = run("tasks list")
    assert (r.code, r.out, r.err) == (1, "", "✗ erro HTTP 500: <html>erro interno</html>\n")


def test_signed_out_sends_nothing(devservice, run):
    for args in ("tasks list", "tasks get PLAT:1", "tasks create --title x", "tasks update T -c x",
                 "tasks archive PLAT:1", "tasks search x"):
        r = run(args)
        assert (r.code, r.out, r.err) == (1, "", "✗ Não autenticado. Execute: tavrilo auth login\n"), r
    assert devservice.calls("/mcp") == []


# -- tasks get ------------------------------------------------------------------

def test_get_seeded_board_task_in_full(signed_in, run):
    seeded = signed_in.mcp("tasks_get", {"ref": "PLAT:1"})
    first, second = (c["created_at"][:10] for c in seeded["comments"])
    r = run("tasks get PLAT:1")
    assert r.code == 0, r
    assert r.out == (
        "\nTarefa: Migrar autenticação para OAuth 2.1 com PKCE\n" + DIVIDER + "\n"
        "  Ref:  PLAT:1\n"
        "  Board:  Plataforma\n"
        "  Status:  ◉ in progress\n"
        "  Prioridade:  ▲ high\n"
        f"  Prazo:  {seeded['due_date'][:10]}\n"
        "  Responsáveis:  João Pereira\n"
        f"  Criada em:  {seeded['created_at'][:10]}\n"
        "\n  Descrição:\n"
        "  Substituir o fluxo implicit pelo authorization code + PKCE.\n"
        "\n"
        "  • Atualizar o SDK móvel\n"
        "  • Revogar tokens antigos após 30 dias\n"
        "\n  Progresso:\n"
        "  Fluxo novo em homologação; falta a revogação dos tokens antigos.\n"
        "\n  Checklist:  2/3 concluídos\n"
        "    1. ✓ Mapear clientes que usam o fluxo implicit\n"
        "    2. ✓ Implementar PKCE no servidor de autorização\n"
        "    3. ○ Atualizar SDK móvel\n"
        "\n  Comentários (2):\n"
        "  " + "─" * 60 + "\n"
        f"  João Pereira  {first}\n"
        "    Subi a branch `feat/pkce` com o servidor pronto.\n"
        "\n"
        f"  Marina Conceição  {second}\n"
        "    Ótimo! Vou revisar hoje à tarde.\n"
        "    Depois sigo com o SDK.\n"
        "\n"
        "\n")
    assert wire(signed_in, "tasks_get") == [{"ref": "PLAT:1"}]


@pytest.mark.parametrize("record, lines", [
    # Personal: an Origem line (muted, possibly empty), no Board line, and
    # nothing after the fields but one empty line.
    (task("tk1", "Pessoal", label="WhatsApp", created_at="2025-02-01T08:00:00Z"),
     ["  Ref:  R:tk1", "  Status:  ○ pending", "  Prioridade:  ■ medium", "  Prazo:  —", "  Origem:  WhatsApp",
      "  Criada em:  2025-02-01", ""]),
    (task("tk1", "Pessoal", label="", created_at="2025-02"),
     ["  Ref:  R:tk1", "  Status:  ○ pending", "  Prioridade:  ■ medium", "  Prazo:  —", "  Origem:  ", ""]),
    # A board task with an empty label shows neither line.
    (task("tk1", "Quadro", kind="board", label="", due="2025-04-05T00:00:00Z"),
     ["  Ref:  R:tk1", "  Status:  ○ pending", "  Prioridade:  ■ medium", "  Prazo:  2025-04-05", ""]),
])
def test_get_field_lines(signed_in, run, record, lines):
    signed_in.fault(tool="tasks_get", result_text=json.dumps(record))
    r = run("tasks get tk1")
    assert r.code == 0, r
    assert r.out == f"\nTarefa: {record['title']}\n{DIVIDER}\n" + "\n".join(lines) + "\n"
    assert wire(signed_in, "tasks_get") == [{"task_id": "tk1"}]


def test_get_checklist_numbering_and_comment_bodies(signed_in, run):
    items = [{"id": f"c{i}", "title": f"Item {i}", "is_done": i in (2, 5), "position": 10 - i} for i in range(1, 6)]
    comments = [{"id": "m1", "user_name": "Ana", "created_at": "2025-03-01T09:00:00Z", "body": "um\ndois\ntrês"},
                {"id": "m2", "user_name": "Rui", "created_at": "ontem", "body": "fim\n"}]
    signed_in.fault(tool="tasks_get", result_text=json.dumps(
        task("tk1", "Lista", kind="board", label="Plataforma", checklist_items=items, comments=comments)))
    r = run("tasks get PLAT:9")
    assert r.code == 0, r
    assert r.out.endswith(
        "  Prazo:  —\n"
        "\n  Checklist:  2/5 concluídos\n"
        "    1. ○ Item 1\n    2. ✓ Item 2\n    3. ○ Item 3\n    4. ○ Item 4\n    5. ✓ Item 5\n"
        "\n  Comentários (2):\n  " + "─" * 60 + "\n"
        "  Ana  2025-03-01\n    um\n    dois\n    três\n\n"
        "  Rui  \n    fim\n    \n\n"
        "\n"), r.out


def test_get_not_found(signed_in, run):
    r = run("tasks get PLAT:999")
    assert r.code == 1 and r.out == "", r
    assert r.err.startswith("✗ erro do tool: "), r


# -- tasks create ---------------------------------------------------------------

def test_create_personal(own_service, run):
    r = run(["tasks", "create", "--title", "Comprar café", "--due-date", "2030-01-02", "--description", "Moído"])
    assert r.code == 0, r
    created = own_service.mcp("tasks_search", {"query": "Comprar café"})["items"][0]
    assert r.out == f"✓  Tarefa criada!\n  Ref:  {created['ref']}\n  Título:  Comprar café\n"
    assert wire(own_service, "tasks_create") == [
        {"title": "Comprar café", "priority": "medium", "due_date": "2030-01-02", "description": "Moído"}]


@pytest.mark.parametrize("flags, sent", [
    (["--priority", ""], {"title": "X"}),
    (["--priority", "high", "--board", "   "], {"title": "X", "priority": "high"}),
])
def test_create_priority_and_blank_board(own_service, run, flags, sent):
    r = run(["tasks", "create", "--title", "X", *flags])
    assert r.code == 0, r
    assert r.out.startswith("✓  Tarefa criada!\n"), r
    assert own_service.tools_called() == ["tasks_create"]
    assert wire(own_service, "tasks_create") == [sent]


def test_create_in_a_board_sprint(own_service, run):
    board = own_service.board("Marketing")
    r = run(["tasks", "create", "--title", "Post no blog", "--board", " MARK "])
    assert r.code == 0, r
    created = own_service.mcp("tasks_search", {"query": "Post no blog"})["items"][0]
    assert created["ref"].startswith("MKT:") and created["board_id"] == board["id"]
    assert r.out == f"✓  Buscando quadros...\n✓  Tarefa criada no board!\n  ID:  {created['id']}\n  Título:  Post no blog\n"
    assert own_service.tools_called() == ["boards_list", "board_tasks_create"]
    assert wire(own_service, "board_tasks_create") == [
        {"board_id": board["id"], "title": "Post no blog", "priority": "medium"}]


def test_create_failures(signed_in, run):
    r = run("tasks create --priority high")
    assert (r.code, r.out, r.err) == (1, "", "✗ --title é obrigatório\n")
    r = run(["tasks", "create", "--title", "X", "--board", "Financeiro"])
    assert (r.code, r.out, r.err) == (1, "✓  Buscando quadros...\n",
                                      '✗ nenhum quadro encontrado para "Financeiro"\n')
    assert signed_in.tools_called() == ["boards_list"]


# -- tasks update ---------------------------------------------------------------

def test_update_fields_of_a_board_task(own_service, run):
    r = run(["tasks", "update", "PLAT:3", "--status", "done", "--priority", "low", "--title", "Revisar retenção",
             "--due-date", "2030-05-06", "--status-summary", "Aprovado."])
    assert r.code == 0, r
    assert r.out == "✓  Tarefa atualizada!\n  Board:  Plataforma\n  Status:  ✓ done\n  Prioridade:  ▽ low\n"
    plat3 = own_service.mcp("tasks_get", {"ref": "PLAT:3"})
    assert own_service.tools_called() == ["tasks_get", "board_tasks_update"]
    assert wire(own_service, "board_tasks_update") == [{
        "board_id": plat3["board_id"], "task_id": plat3["id"], "status": "done", "priority": "low",
        "title": "Revisar retenção", "due_date": "2030-05-06", "status_summary": "Aprovado."}]


def test_update_comment_only_sends_no_update(own_service, run):
    r = run(["tasks", "update", "EU:2", "-c", "linha 1\nlinha 2"])
    assert r.code == 0, r
    assert r.out == "✓  Comentário adicionado!\n"
    eu2 = own_service.mcp("tasks_get", {"ref": "EU:2"})
    assert own_service.tools_called() == ["tasks_get", "tasks_comment_add"]
    assert wire(own_service, "tasks_comment_add") == [{"task_id": eu2["id"], "body": "linha 1\nlinha 2"}]
    assert eu2["comments"][-1]["body"] == "linha 1\nlinha 2"


def test_update_comment_on_a_board_task(own_service, run):
    r = run(["tasks", "update", "web:2", "--comment", "Feito"])
    assert r.code == 0, r
    web2 = own_service.mcp("tasks_get", {"ref": "WEB:2"})
    assert wire(own_service, "board_tasks_comment_add") == [
        {"board_id": web2["board_id"], "task_id": web2["id"], "body": "Feito"}]


def test_update_steps_in_order_on_one_fetched_copy(own_service, run):
    before = own_service.mcp("tasks_get", {"ref": "WEB:1"})  # three items
    r = run(["tasks", "update", "WEB:1", "--priority", "critical", "-c", "ok", "--checklist-add", "Publicar",
             "--checklist-toggle", "3"])
    assert r.code == 0, r
    after = own_service.mcp("tasks_get", {"ref": "WEB:1"})
    added = after["checklist_items"][-1]
    assert r.out == ("✓  Tarefa atualizada!\n  Board:  Plataforma Web\n  Status:  ◉ in progress\n"
                     "  Prioridade:  ● critical\n"
                     "✓  Comentário adicionado!\n"
                     f"✓  Item adicionado ao checklist!\n  ID:  {added['id']}\n  Item:  Publicar\n"
                     "✓  Item do checklist alternado!\n")
    assert own_service.tools_called() == ["tasks_get", "tasks_get", "board_tasks_update", "board_tasks_comment_add",
                                          "board_tasks_checklist_add", "board_tasks_checklist_toggle"]
    # Position 3 is the third item as fetched, not the one just added.
    assert wire(own_service, "board_tasks_checklist_toggle") == [
        {"board_id": before["board_id"], "item_id": before["checklist_items"][2]["id"]}]
    assert after["checklist_items"][2]["is_done"] is True


def test_update_later_failure_keeps_earlier_steps(own_service, run):
    r = run(["tasks", "update", "EU:2", "--title", "Novo título", "--checklist-add", "Z"])
    assert r.code == 1
    assert r.out == "✓  Tarefa atualizada!\n  Status:  ◉ in progress\n  Prioridade:  ■ medium\n"
    assert r.err == "✗ --checklist-add só está disponível para tasks de board\n"
    assert own_service.mcp("tasks_get", {"ref": "EU:2"})["title"] == "Novo título"
    assert own_service.tools_called() == ["tasks_get", "tasks_get", "tasks_update"]


@pytest.mark.parametrize("value, item, err", [
    ("2", 1, None),
    ("+1", 0, None),
    ("0", None, "índice 0 inválido — a task tem 3 item(s) no checklist"),
    ("4", None, "índice 4 inválido — a task tem 3 item(s) no checklist"),
])
def test_update_toggle_by_position(own_service, run, value, item, err):
    web1 = own_service.mcp("tasks_get", {"ref": "WEB:1"})
    r = run(["tasks", "update", "WEB:1", "--checklist-toggle", value])
    if err:
        assert (r.code, r.out, r.err) == (1, "", f"✗ {err}\n")
        assert own_service.tools_called() == ["tasks_get"]
        return
    assert (r.code, r.out) == (0, "✓  Item do checklist alternado!\n"), r
    assert wire(own_service, "board_tasks_checklist_toggle") == [
        {"board_id": web1["board_id"], "item_id": web1["checklist_items"][item]["id"]}]


def test_update_toggle_by_id_and_its_failure(own_service, run):
    r = run(["tasks", "update", "WEB:1", "--checklist-toggle", "ck-nao-existe"])
    assert r.code == 1 and r.out == "", r
    assert r.err.startswith("✗ erro ao alternar checklist: erro do tool: "), r
    assert wire(own_service, "board_tasks_checklist_toggle")[0]["item_id"] == "ck-nao-existe"


@pytest.mark.parametrize("args, err", [
    (["PLAT:1"], "informe ao menos uma operação: --status, --priority, --due-date, --title, --status-summary, "
                 "--comment, --checklist-add, --checklist-toggle"),
    (["EU:2", "--checklist-toggle", "1"], "--checklist-toggle só está disponível para tasks de board"),
])
def test_update_refusals(signed_in, run, args, err):
    r = run(["tasks", "update", *args])
    assert (r.code, r.out, r.err) == (1, "", f"✗ {err}\n")
    assert "tasks_update" not in signed_in.tools_called()


def test_update_comment_failure_is_wrapped(signed_in, run):
    signed_in.fault(tool="tasks_comment_add", result_text="comentário vazio", is_error=True)
    r = run(["tasks", "update", "EU:2", "-c", "x"])
    assert (r.code, r.out, r.err) == (1, "", "✗ erro ao adicionar comentário: erro do tool: comentário vazio\n")


# -- tasks archive and search ---------------------------------------------------

def test_archive_sends_a_reference_as_task_id(own_service, run):
    r = run("tasks archive plat:4")
    assert (r.code, r.out, r.err) == (0, "✓  Tarefa arquivada: plat:4\n", ""), r
    assert wire(own_service, "tasks_archive") == [{"task_id": "plat:4"}]
    assert own_service.mcp("tasks_get", {"ref": "PLAT:4"})["archived_at"]


def test_archive_echoes_the_reference_in_ref_style(own_service, run):
    r = run("tasks archive PLAT:5", env={"CLICOLOR_FORCE": "1"})
    assert r.out == "\x1b[1;38;5;82m✓\x1b[0m  Tarefa arquivada: \x1b[3;38;5;244mPLAT:5\x1b[0m\n", r


def test_search_seeded_tasks(signed_in, run):
    r = run("tasks search Relatório")
    assert r.code == 0, r
    due = {ref: signed_in.mcp("tasks_get", {"ref": ref})["due_date"][:10] for ref in ("PLAT:6", "EU:1")}
    assert r.out == ("\nResultados para \"Relatório\" -- 3 encontrados\n" + DIVIDER + "\n\n"
                     + row(("REF", 12), ("TÍTULO", 48), ("STATUS", 16), ("PRAZO", 12)) + "─" * 94 + "\n"
                     + row(("PLAT:6", 12), ("Implantar réplica de leitura do PostgreSQL", 48), ("✗ overdue", 16),
                           (due["PLAT:6"], 12))
                     + row(("EU:1", 12), ("Fechar relatório mensal de despesas da equipe", 48), ("○ pending", 16),
                           (due["EU:1"], 12))
                     + row(("PLAT:7", 12), ("Documentar a API pública v2 — endpoints de…", 48), ("○ pending", 16),
                           ("—", 12))
                     + "\n")
    assert wire(signed_in, "tasks_search") == [{"query": "Relatório"}]


def test_search_cuts_titles_at_their_boundaries(signed_in, run):
    titles = ["Atualizar a planilha de custos do projeto alfa", "Atualizar a planilha de custos do projeto alfa!",
              "Consolidar relatório mensal de despesas da área"]
    assert [len(t.encode()) for t in titles] == [46, 47, 49]
    answer_with(signed_in, "tasks_search", [task(f"tk{i}", t, status="done") for i, t in enumerate(titles)])
    r = run("tasks search planilha")
    assert r.code == 0, r
    assert r.out.split("\n")[6:9] == [
        "R:tk0         Atualizar a planilha de custos do projeto alfa    ✓ done            —           ",
        "R:tk1         Atualizar a planilha de custos do projeto alf…    ✓ done            —           ",
        "R:tk2         Consolidar relatório mensal de despesas da …      ✓ done            —           ",
    ]


def test_search_joins_words_and_reports_no_result(signed_in, run):
    r = run(["tasks", "search", "relatório", "mensal", "inexistente"])
    assert (r.code, r.out, r.err) == (0, "Nenhum resultado para: relatório mensal inexistente\n", "")
    assert wire(signed_in, "tasks_search") == [{"query": "relatório mensal inexistente"}]
