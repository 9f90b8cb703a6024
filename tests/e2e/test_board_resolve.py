"""Finding a board from the free text of --board, through `tasks create`: the
numbered choice at a terminal (driven with pexpect) and the errors from a
pipe."""

import pexpect
import pytest

PROMPT = "Escolha um quadro (1-2): "
CHOICE = ('\r\n2 quadros encontrados para "plataforma":\r\n\r\n'
          "  1. Plataforma  (owner)\r\n"
          "  2. Plataforma Web  (admin)\r\n\r\n" + PROMPT)


def spawn(tavrilo_bin, base_env, *args):
    env = dict(base_env, NO_COLOR="1", TERM="xterm")
    return pexpect.spawn(str(tavrilo_bin), list(args), env=env, encoding="utf-8", timeout=15,
                         dimensions=(24, 120))


def create_at_terminal(tavrilo_bin, base_env):
    child = spawn(tavrilo_bin, base_env, "tasks", "create", "--title", "Escolhida", "--board", "plataforma")
    child.expect_exact("✓  Buscando quadros...\r\n")
    child.expect_exact(PROMPT)
    assert child.before + PROMPT == CHOICE
    return child


def finish(child):
    child.expect(pexpect.EOF)
    child.close()
    return child.exitstatus, child.before


@pytest.mark.parametrize("answer", ["2", " 2 ", "+2"])
def test_terminal_answer_picks_the_second(signed_in, tavrilo_bin, base_env, answer):
    child = create_at_terminal(tavrilo_bin, base_env)
    child.sendline(answer)
    code, rest = finish(child)
    assert code == 0, rest
    assert "✓  Tarefa criada no board!\r\n" in rest
    web = signed_in.board("Plataforma Web")
    assert [c["arguments"]["board_id"] for c in signed_in.calls("/mcp", tool="board_tasks_create")] == [web["id"]]


@pytest.mark.parametrize("answer", ["0", "3", "dois", "", "-1"])
def test_terminal_answer_out_of_range_is_refused_once(signed_in, tavrilo_bin, base_env, answer):
    child = create_at_terminal(tavrilo_bin, base_env)
    child.sendline(answer)
    code, rest = finish(child)
    assert code == 1
    assert rest.endswith("✗ escolha inválida\r\n"), rest
    assert PROMPT not in rest  # nothing is asked again
    assert signed_in.tools_called() == ["boards_list"]


def test_terminal_closed_input_cancels(signed_in, tavrilo_bin, base_env):
    child = create_at_terminal(tavrilo_bin, base_env)
    child.sendeof()
    code, rest = finish(child)
    assert code == 1
    assert rest.endswith("✗ seleção cancelada\r\n"), rest
    assert signed_in.tools_called() == ["boards_list"]


def test_pipe_gets_the_candidates_in_the_error(signed_in, run):
    r = run(["tasks", "create", "--title", "X", "--board", "plataforma"], stdin="1\n")
    assert (r.code, r.out) == (1, "✓  Buscando quadros...\n"), r
    assert r.err == ('✗ 2 quadros encontrados para "plataforma" — refine a busca ou informe o UUID:\n'
                     "  • Plataforma\n  • Plataforma Web\n")
    assert signed_in.tools_called() == ["boards_list"]


def test_id_in_another_case_wins_without_a_name_pass(signed_in, run):
    plat = signed_in.board("Plataforma")
    r = run(["tasks", "create", "--title", "Por id", "--board", f" {plat['id'].upper()} "])
    assert r.code == 0, r
    assert [c["arguments"]["board_id"] for c in signed_in.calls("/mcp", tool="board_tasks_create")] == [plat["id"]]


@pytest.mark.parametrize("board, board_name", [("MARKETING", "Marketing"), ("Web", "Plataforma Web")])
def test_one_name_match_is_taken(signed_in, run, board, board_name):
    r = run(["tasks", "create", "--title", "Por nome", "--board", board])
    assert r.code == 0, r
    wanted = signed_in.board(board_name)["id"]
    assert [c["arguments"]["board_id"] for c in signed_in.calls("/mcp", tool="board_tasks_create")] == [wanted]


def test_not_found_quotes_the_text_as_typed(signed_in, run):
    r = run(["tasks", "create", "--title", "X", "--board", '  "Fin"\t'])
    assert (r.code, r.out) == (1, "✓  Buscando quadros...\n"), r
    assert r.err == '✗ nenhum quadro encontrado para "  \\"Fin\\"\\t"\n'


def test_list_failure_shows_the_cross(signed_in, run):
    signed_in.fault(tool="boards_list", status=503, body="ocupado")
    r = run(["tasks", "create", "--title", "X", "--board", "plat"])
    assert (r.code, r.out, r.err) == (1, "✗  Buscando quadros...\n", "✗ erro HTTP 503: ocupado\n")
