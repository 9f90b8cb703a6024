"""Board commands against the devservice: the boards table, the sprint
kanban, closing a sprint, the backlog and moving tasks between the two."""

import json

import pytest

HINTS = ("\nUse --board com nome parcial ou ID:\n"
         "  tavrilo board sprint --board \"Plataforma\"\n"
         "  tavrilo board backlog list --board \"Tavrilo\"\n"
         "  tavrilo tasks list              (todas as tasks, pessoais e de boards)\n"
         "  tavrilo tasks create --board \"Meu Board\" --title \"...\"\n\n")
FOUND = "✓  Buscando quadros...\n"


def rule(n):
    return "─" * n


def row(*cells_and_widths):
    """A table line: (text, width) pairs, filled by character count (the
    texts used here have one cell per character), joined by two spaces."""
    return "  ".join(text + " " * max(width - len(text), 0) for text, width in cells_and_widths) + "\n"


def fake_boards(svc, *boards):
    svc.fault(tool="boards_list", result_text=json.dumps({"boards": list(boards)}))


def fake_items(svc, tool, items):
    svc.fault(tool=tool, result_text=json.dumps({"items": items}))


# -- board list ------------------------------------------------------------------

BOARD_COLUMNS = (30, 12, 9, 12, 38)


def board_row(board, name=None):
    return row(*zip((name or board["name"], board["plan_slug"], str(board["member_count"]), board["role"],
                     board["id"]), BOARD_COLUMNS))


def test_board_list_shows_every_board_with_hints(signed_in, run):
    boards = signed_in.mcp("boards_list")["boards"]
    signed_in.clear_calls()
    r = run("board list")
    assert (r.code, r.err) == (0, ""), r
    assert r.out == ("\nBOARDS — 3 encontrados\n" + rule(72) + "\n\n"
                     + row(("NOME", 30), ("PLANO", 12), ("MEMBROS", 9), ("SEU PAPEL", 12), ("ID", 38))
                     + rule(109) + "\n"
                     + "".join(board_row(b) for b in boards)
                     + HINTS)
    assert [(c["tool"], c["arguments"]) for c in signed_in.calls("/mcp")] == [("boards_list", {})]


def test_board_list_cuts_names_after_46_bytes_never_inside_a_character(signed_in, run):
    whole = "N" * 46
    ascii_cut = "A" * 47
    accent_cut = "B" * 44 + "ção"  # byte 45 falls inside "ç"
    boards = [{"id": f"id-{i}", "name": n, "plan_slug": "team", "member_count": i, "role": "member"}
              for i, n in enumerate((whole, ascii_cut, accent_cut))]
    fake_boards(signed_in, *boards)
    r = run("board list")
    assert r.code == 0, r
    lines = r.out.splitlines(keepends=True)
    assert lines[6:9] == [board_row(boards[0]),
                          board_row(boards[1], "A" * 45 + "…"),
                          board_row(boards[2], "B" * 44 + "…")]


def test_board_list_without_boards_prints_one_line(signed_in, run):
    fake_boards(signed_in)
    r = run("board list")
    assert (r.code, r.out, r.err) == (0, "Nenhum board encontrado.\n", ""), r


# -- local checks before the credentials -------------------------------------------

@pytest.mark.parametrize("args", [
    "board sprint",
    "board sprint -b ''",
    "board sprint close --board '  '",
    "board backlog list",
    "board backlog list --priority high -b '\t'",
    "board backlog promote plat:8",
    "board backlog move PLAT:1 --board=",
])
def test_blank_board_fails_before_sign_in(run, args):
    # Nobody is signed in: the flag is checked first.
    r = run(args, stdin="s\n")
    assert (r.code, r.out, r.err) == (1, "", "✗ --board é obrigatório\n"), r


def test_signed_out_with_a_board_asks_for_sign_in(run):
    r = run("board backlog promote PLAT:8 -b Plataforma")
    assert (r.code, r.out, r.err) == (1, "", "✗ Não autenticado. Execute: tavrilo auth login\n"), r


# -- board sprint ----------------------------------------------------------------

def kanban_header(*cells):
    return "  │  ".join(cells) + "\n"


def test_sprint_of_a_seeded_board(signed_in, run):
    plat = signed_in.board("Plataforma")
    r = run(["board", "sprint", "-b", plat["id"].upper()])
    assert (r.code, r.err) == (0, ""), r
    assert r.out == (FOUND + "\nSPRINT ATIVO — Plataforma\n"
                     "  Progresso:  2/7 tarefas concluídas\n" + rule(72) + "\n\n"
                     + kanban_header("PENDING (1)         ", "IN PROGRESS (1)     ", "IN REVIEW (1)       ",
                                     "DONE (2)            ", "OVERDUE (2)")
                     + rule(135) + "\n"
                     + kanban_header("• Documentar a API …", "• Migrar autentica… ", "• Revisar política… ",
                                     "✓ Configurar alerta…", "• Corrigir vazament…")
                     + kanban_header("                    ", "                    ", "                    ",
                                     "✓ Atualizar depend… ", "• Implantar réplic… ")
                     + "\n")
    calls = signed_in.calls("/mcp")
    assert [(c["tool"], c["arguments"]) for c in calls] == [
        ("boards_list", {}), ("board_tasks_list", {"board_id": plat["id"], "per_page": 200})]


def kanban_row(*cells):
    return "  │  ".join(c.ljust(20) for c in cells) + "\n"


EMPTY = ""


@pytest.mark.parametrize("statuses,progress,header,rows", [
    ([], "0/0", ("PENDING (0)", "IN PROGRESS (0)", "IN REVIEW (0)", "DONE (0)"), []),
    # A status outside the five counts in the total and shows nowhere.
    (["done", "blocked", "pending"], "1/3", ("PENDING (1)", "IN PROGRESS (0)", "IN REVIEW (0)", "DONE (1)"),
     [kanban_row("• T2", EMPTY, EMPTY, "✓ T0")]),
    (["overdue"], "0/1", ("PENDING (0)", "IN PROGRESS (0)", "IN REVIEW (0)", "DONE (0)", "OVERDUE (1)"),
     [kanban_row(EMPTY, EMPTY, EMPTY, EMPTY, "• T0")]),
])
def test_sprint_columns_and_progress(signed_in, run, statuses, progress, header, rows):
    fake_items(signed_in, "board_tasks_list", [{"title": f"T{i}", "status": s} for i, s in enumerate(statuses)])
    r = run("board sprint -b market")
    assert r.code == 0, r
    assert r.out == (FOUND + "\nSPRINT ATIVO — Marketing\n"
                     f"  Progresso:  {progress} tarefas concluídas\n" + rule(72) + "\n\n"
                     + kanban_header(*(h.ljust(20) for h in header[:-1]), header[-1])
                     + rule(27 * len(header)) + "\n" + "".join(rows) + "\n")


def test_sprint_failure_comes_back_unchanged(signed_in, run):
    signed_in.fault(tool="board_tasks_list", status=500, body="<html>erro interno</html>")
    r = run("board sprint -b market")
    assert (r.code, r.out, r.err) == (1, FOUND, "✗ erro HTTP 500: <html>erro interno</html>\n"), r


# -- board sprint close ------------------------------------------------------------

QUESTION = "Tem certeza que deseja fechar o sprint? (s/N) "


@pytest.mark.parametrize("answer,closes", [
    (" S \n", True),
    ("s", True),
    ("sim\n", False),
    ("y\n", False),
    ("\n", False),
    (None, False),  # stdin empty and closed
])
def test_sprint_close_asks_and_only_s_confirms(signed_in, run, answer, closes):
    mkt = signed_in.board("Marketing")
    r = run("board sprint close -b market", stdin=answer)
    assert (r.code, r.err) == (0, ""), r
    if closes:
        assert r.out == (FOUND + QUESTION + "✓  Fechando sprint...\n\n"
                         "Sprint fechado!  Tarefas \"done\" foram arquivadas.\n")
        assert signed_in.calls("/mcp")[-1]["arguments"] == {"board_id": mkt["id"]}
        assert signed_in.tools_called() == ["boards_list", "sprint_close"]
    else:
        assert r.out == FOUND + QUESTION + "Operação cancelada.\n"
        assert signed_in.tools_called() == ["boards_list"]


def test_sprint_close_archives_the_done_tasks(devservice_factory, credentials, run):
    svc = devservice_factory()
    credentials.write(svc.token, svc.url)
    web = svc.board("Plataforma Web")
    r = run(["board", "sprint", "close", "-b", web["id"]], stdin="s\n")
    assert r.code == 0, r
    left = svc.mcp("board_tasks_list", {"board_id": web["id"]})["items"]
    assert sorted(t["ref"] for t in left) == ["WEB:1", "WEB:2"]


def test_sprint_close_refused_is_a_failure(signed_in, run):
    signed_in.fault(tool="sprint_close", result_text="sem permissão para fechar o sprint", is_error=True)
    r = run("board sprint close -b market", stdin="s\n")
    assert r.code == 1, r
    assert r.out == FOUND + QUESTION + "✗  Fechando sprint...\n"
    assert r.err == "✗ erro do tool: sem permissão para fechar o sprint\n"


# -- board backlog -------------------------------------------------------------------

BACKLOG_COLUMNS = (12, 44, 14, 24)


def test_backlog_of_a_seeded_board(signed_in, run):
    plat = signed_in.board("Plataforma")
    r = run(["board", "backlog", "list", "--board", plat["id"]])
    assert (r.code, r.err) == (0, ""), r

    def line(*cells):
        return row(*zip(cells, BACKLOG_COLUMNS))

    assert r.out == (FOUND + "\nBACKLOG — 4 itens\n" + rule(72) + "\n\n"
                     + line("REF", "TÍTULO", "PRIORIDADE", "TAGS") + rule(100) + "\n"
                     + line("PLAT:11", "Suporte a webhooks assinados", "● critical", "api, segurança")
                     + line("PLAT:9", "Criar painel de métricas de negócio", "▲ high", "dados, produto")
                     + line("PLAT:10", "Refatorar importação de planilhas (CSV e XL…", "■ medium", "—")
                     + line("PLAT:8", "Avaliar migração do cache para Valkey", "▽ low", "infra")
                     + "\n")


def test_backlog_title_cut_and_tags_as_objects(signed_in, run):
    fake_items(signed_in, "backlog_tasks_list", [
        {"ref": "W:1", "title": "T" * 46, "priority": "high", "tags": [{"name": "a"}, {"name": "b"}]},
        {"ref": "W:2", "title": "U" * 44 + "ção", "priority": "urgente", "tags": None},
    ])
    r = run("board backlog list -b web")
    assert r.code == 0, r
    lines = r.out.splitlines(keepends=True)
    assert lines[7:9] == [row(("W:1", 12), ("T" * 46, 44), ("▲ high", 14), ("a, b", 24)),
                          row(("W:2", 12), ("U" * 44 + "…", 44), ("urgente", 14), ("—", 24))]


@pytest.mark.parametrize("flags,extra", [
    ([], {}),
    (["--priority", "", "--search", ""], {}),
    (["--search", " valkey "], {"search": " valkey "}),
    (["--priority", "low", "--search", "cache"], {"priority": "low", "search": "cache"}),
])
def test_backlog_filters_on_the_wire(signed_in, run, flags, extra):
    plat = signed_in.board("Plataforma")
    r = run(["board", "backlog", "list", "-b", plat["id"], *flags])
    assert r.code == 0, r
    assert "PLAT:8 " in r.out
    assert signed_in.calls("/mcp", tool="backlog_tasks_list")[0]["arguments"] == {
        "board_id": plat["id"], "per_page": 100, **extra}


def test_empty_backlog(signed_in, run):
    r = run("board backlog list -b market --search 'nada por aqui'")
    assert (r.code, r.out, r.err) == (0, FOUND + "Backlog vazio.\n", ""), r


def test_promote_and_move_pass_the_ref_as_typed(signed_in, run):
    mkt = signed_in.board("Marketing")
    r = run("board backlog promote mkt:3 -b market")
    assert (r.code, r.err) == (0, ""), r
    assert r.out == FOUND + "✓  Promovendo para o sprint...\n\n✓  Tarefa mkt:3 movida para o sprint ativo!\n"
    assert signed_in.calls("/mcp")[-1]["arguments"] == {"board_id": mkt["id"], "ref": "mkt:3"}
    sprint = signed_in.mcp("board_tasks_list", {"board_id": mkt["id"]})["items"]
    assert "MKT:3" in [t["ref"] for t in sprint]

    r = run(["board", "backlog", "move", "mkt:3", "-b", "market"])
    assert (r.code, r.err) == (0, ""), r
    assert r.out == FOUND + "✓  Movendo para o backlog...\n\n✓  Tarefa mkt:3 movida para o backlog.\n"
    assert signed_in.tools_called() == ["boards_list", "backlog_tasks_promote", "boards_list", "backlog_tasks_move"]
    backlog = signed_in.mcp("backlog_tasks_list", {"board_id": mkt["id"]})["items"]
    assert [t["ref"] for t in backlog] == ["MKT:3"]


@pytest.mark.parametrize("command,spinner,message", [
    ("promote", "Promovendo para o sprint...", "a tarefa MKT:1 não está no backlog de Marketing"),
    ("move", "Movendo para o backlog...", "a tarefa MKT:3 já está no backlog de Marketing"),
])
def test_service_refusal_fails_after_the_cross(signed_in, run, command, spinner, message):
    ref = "MKT:1" if command == "promote" else "MKT:3"
    r = run(["board", "backlog", command, ref, "-b", "market"])
    assert (r.code, r.out, r.err) == (1, FOUND + f"✗  {spinner}\n", f"✗ erro do tool: {message}\n"), r


# -- colour --------------------------------------------------------------------------

def sgr(params, text):
    return f"\x1b[{params}m{text}\x1b[0m"


def test_kanban_in_colour(signed_in, run):
    fake_items(signed_in, "board_tasks_list", [
        {"title": "Escrever testes", "status": "in_progress"},
        {"title": "Publicar versão", "status": "done"},
    ])
    r = run("board sprint -b market", env={"CLICOLOR_FORCE": "1"})
    assert r.code == 0, r
    muted = lambda t: sgr("38;5;244", t)
    header = ("\n" + sgr("38;5;244", "PENDING") + " " + muted("(0)") + " " * 9 + "  │  "
              + sgr("1;38;5;33", "IN PROGRESS") + " " + muted("(1)") + " " * 5 + "  │  "
              + sgr("1;38;5;214", "IN REVIEW") + " " + muted("(0)") + " " * 7 + "  │  "
              + sgr("38;5;82", "DONE") + " " + muted("(1)") + "\n")
    assert header + sgr("38;5;237", rule(108)) + "\n" in r.out
    assert ("\n" + " " * 20 + "  │  " + "• Escrever testes".ljust(20) + "  │  " + " " * 20 + "  │  "
            + sgr("1;38;5;82", "✓") + " Publicar versão".ljust(19) + "\n\n") in r.out
    assert r.out.startswith(sgr("1;38;5;82", "✓") + "  Buscando quadros...\n\n"
                            + sgr("1;38;5;105", "SPRINT ATIVO — Marketing") + "\n  "
                            + sgr("1", "Progresso:") + "  1/2 tarefas concluídas\n")
