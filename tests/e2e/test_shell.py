"""The command shell as a user meets it: help, version, argument errors,
suggestions, the Termux repair, completion and the credentials file."""

import subprocess

import pytest

def test_no_arguments_prints_root_help(run):
    r = run([])
    assert r.code == 0 and r.err == ""
    assert r.out.startswith("Tavrilo CLI é uma interface de linha de comando para a plataforma Tavrilo.\n\n")
    assert "  Documentação: https://tavrilo.app\n\nUsage:\n  tavrilo [command]\n" in r.out
    assert r.out.endswith('Use "tavrilo [command] --help" for more information about a command.\n')


@pytest.mark.parametrize("args,code,out,err", [
    ("--version", 0, "tavrilo 1.3.2\n", ""),
    ("-v", 0, "tavrilo 1.3.2\n", ""),
    ("tasks --version", 1, "", "✗ unknown flag: --version\n"),
    ("tasks get", 1, "", "✗ accepts 1 arg(s), received 0\n"),
    ("tasks get a b", 1, "", "✗ accepts 1 arg(s), received 2\n"),
    ("tasks search", 1, "", "✗ requires at least 1 arg(s), only received 0\n"),
    ("taks", 1, "", '✗ unknown command "taks" for "tavrilo"\n\nDid you mean this?\n\ttasks\n\n'),
    ("tasks list -l x", 1, "",
     '✗ invalid argument "x" for "-l, --limit" flag: parsing "x": invalid syntax\n'),
    ("board list -b X", 1, "", "✗ unknown shorthand flag: 'b' in -b\n"),
])
def test_exact_lines_and_status(run, args, code, out, err):
    r = run(args)
    assert (r.code, r.out, r.err) == (code, out, err), r


@pytest.mark.parametrize("args", ["tasks", "tasks foo", "task", "help tasks", "tasks -h"])
def test_group_prints_its_help(run, args):
    r = run(args)
    assert r.code == 0, r
    assert r.out.startswith("Gerenciar tarefas (pessoais e de boards)\n\nUsage:\n  tavrilo tasks [command]\n\n"
                            "Aliases:\n  tasks, task\n\nAvailable Commands:\n  archive     Arquivar")


def test_create_help_shows_the_quoted_default(run):
    r = run("tasks create --help")
    assert '      --priority string      Prioridade: low, medium, high, critical (default "medium")\n' in r.out


def test_termux_repair_drops_injected_paths(run, tmp_path, tavrilo_bin):
    injected = "/data/data/com.termux/files/usr/bin/tavrilo"
    env = {"PREFIX": "/data/data/com.termux/files/usr"}
    for args in ([injected, "tasks", "get"], [injected, injected, "tasks", "get"]):
        r = run(args, env=env)
        assert r.err == "✗ accepts 1 arg(s), received 0\n", r

    # Outside Termux only a path naming this very program is dropped.
    link_dir = tmp_path / "bin"
    link_dir.mkdir()
    link = link_dir / "tavrilo"
    link.symlink_to(tavrilo_bin)
    r = run([str(link), "tasks", "get"])
    assert r.err == "✗ accepts 1 arg(s), received 0\n", r
    other = link_dir / "tavrilo.exe"
    other.write_text("")
    r = run([str(other), "tasks", "list"])
    assert r.err.startswith(f'✗ unknown command "{other}" for "tavrilo"'), r
    r = run(["bin/tavrilo", "tasks", "list"])
    assert r.err.startswith('✗ unknown command "bin/tavrilo"'), r


def test_bash_completion_completes_commands(run, tmp_path):
    r = run("completion bash")
    assert r.code == 0, r
    script = tmp_path / "tavrilo.bash"
    script.write_text(r.out)
    subprocess.run(["bash", "-n", str(script)], check=True)

    def complete(*words):
        line = " ".join(f"'{w}'" for w in words)
        probe = (f'source "{script}"; COMP_WORDS=({line}); COMP_CWORD={len(words) - 1}; '
                 '_tavrilo; printf "%s\\n" "${COMPREPLY[@]}"')
        return subprocess.run(["bash", "-c", probe], check=True, capture_output=True, text=True).stdout.split()

    assert sorted(complete("tavrilo", "ta")) == ["task", "tasks"]
    assert complete("tavrilo", "task", "li") == ["list"]
    assert "--board" in complete("tavrilo", "board", "backlog", "list", "--b")
    assert complete("tavrilo", "board", "sprint", "-b", "") == []

