"""Signing in and out, account status and profile, against the devservice."""

import os
import re
import socket
import subprocess
import time
import urllib.error
import urllib.request

import pexpect
import pytest

PROMPT = "Token (tvr_...): "
NOT_SIGNED_IN = "✗ Não autenticado. Execute: tavrilo auth login\n"
BAD_PREFIX = "✗ token inválido — deve começar com tvr_\n"


def token_login(run, stdin, *extra):
    return run(["auth", "login", "--token", *extra], stdin=stdin)


def test_piped_token_is_trimmed_validated_and_saved(devservice, run, credentials):
    r = token_login(run, f"  {devservice.token}  \r\n", "--url", devservice.url)
    assert r.code == 0, r
    assert r.out == (
        "Tavrilo CLI — Login com token\n"
        f"Obtenha seu token em: {devservice.url}/settings → MCP & API\n\n"
        f"{PROMPT}✓  Validando token...\n\n"
        "✓  Autenticado com sucesso!\n"
        "   Olá, Marina Conceição!\n"
        f"   Config salva em {credentials.path}\n\n")
    assert credentials.read() == f'{{\n  "token": "{devservice.token}",\n  "url": "{devservice.url}"\n}}'
    assert oct(credentials.path.stat().st_mode & 0o777) == "0o600"
    assert oct(credentials.path.parent.stat().st_mode & 0o777) == "0o700"
    assert devservice.token not in r.err


@pytest.mark.parametrize("stdin", ["", "\n", "tvr", "TVR_demo_7f3c9a1e5b2d4c6f8a0b", " xtvr_a "])
def test_local_prefix_check(run, credentials, stdin):
    credentials.write("tvr_old", "http://old")
    before = credentials.read()
    r = token_login(run, stdin)
    assert (r.code, r.err) == (1, BAD_PREFIX), r
    assert r.out.endswith(PROMPT)
    assert credentials.read() == before


def test_rejected_token_leaves_the_file_byte_identical(devservice, run, credentials):
    credentials.write_raw('{"token": "tvr_old", "url": "http://old", "extra": 1}')
    before = credentials.read()
    r = token_login(run, "tvr_\n", "--url", devservice.url)  # exactly the prefix reaches the service
    assert r.code == 1
    assert r.err == "✗ token inválido ou expirado — rode: tavrilo auth login\n"
    assert r.out.endswith(f"{PROMPT}✗  Validando token...\n")
    assert credentials.read() == before
    assert [c["headers"]["authorization"] for c in devservice.calls("/mcp")] == ["Bearer tvr_"]


def test_hidden_read_in_a_terminal(devservice, tavrilo_bin, base_env, credentials):
    child = pexpect.spawn(str(tavrilo_bin), ["auth", "login", "--token", "--url", devservice.url],
                          env=base_env, encoding="utf-8", timeout=15)
    child.expect_exact(PROMPT)
    child.sendline(devservice.token)
    child.expect_exact("Autenticado com sucesso!")
    child.expect(pexpect.EOF)
    seen = child.before
    child.close()
    assert child.exitstatus == 0
    assert devservice.token not in seen
    assert credentials.exists()


def test_status_profile_and_logout(signed_in, run, credentials):
    r = run("auth status")
    assert r.code == 0, r
    header = "\nPerfil Tavrilo\n" + "─" * 72 + "\n"
    account = "  Nome:  Marina Conceição\n  Email:  marina.conceicao@exemplo.com.br\n  Plano:  Gratuito\n"
    assert r.out == ("\n" + header + account + f"  URL:  {signed_in.url}\n"
                     "  Quota IA:  12/50 msgs hoje\n  Quota MCP:  1000 req/dia\n\n")
    r = run("profile")
    assert r.code == 0, r
    assert r.out == (header + account + "\n  IA hoje:  [████░░░░░░░░░░░░░░░░]  12/50 msgs (24%)\n"
                     "  MCP:  1000 req/dia  (200 escritas/dia)\n\n")

    r = run("auth logout")
    assert (r.code, r.out) == (0, "✓  Token removido. Até logo!\n")
    assert not credentials.exists()
    assert run("auth logout").code == 0
    r = run("auth status")
    assert (r.code, r.out) == (0, "Não autenticado.  Execute: tavrilo auth login\n")
    r = run("profile")
    assert (r.code, r.out, r.err) == (1, "", NOT_SIGNED_IN)


# -- browser sign-in ----------------------------------------------------------

def test_browser_login_end_to_end(devservice_factory, fake_browser, run, credentials):
    svc = devservice_factory("--auto-approve")
    r = run(["auth", "login", "--url", svc.url], env=fake_browser.env)
    assert r.code == 0, r
    opened = fake_browser.opened()
    assert len(opened) == 1
    url = opened[0]["url"]
    assert re.fullmatch(re.escape(svc.url) + r"/cli/authorize\?state=[0-9a-f]{32}&port=\d+", url)
    assert opened[0]["page"].count("Autenticado com sucesso!") == 1
    assert r.out.startswith("\nTavrilo CLI — Login via navegador\n\nAbrindo navegador...\n"
                            "Se o navegador não abrir, acesse manualmente:\n"
                            f"  {url}\n\nAguardando autorização no navegador (timeout: 5 min)...\n")
    assert "✓  Autenticado com sucesso!" in r.out
    token = re.search(r'"token": "([^"]+)"', credentials.read()).group(1)
    assert token.startswith("tvr_") and token != svc.token
    assert token not in r.out + r.err
    port = int(url.rsplit("=", 1)[1])
    assert refuses(port)


def refuses(port):
    with socket.socket() as s:
        s.settimeout(2)
        return s.connect_ex(("127.0.0.1", port)) != 0


class PendingLogin:
    """`auth login` started in the background with a recording browser, so the
    test plays the browser's part against the callback itself."""

    def __init__(self, tavrilo_bin, env, url):
        self.proc = subprocess.Popen([str(tavrilo_bin), "auth", "login", "--url", url], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.auth_url = None
        self.port = None

    def wait_for_url(self, browser):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not browser.opened():
            time.sleep(0.02)
        self.auth_url = browser.opened()[0]["url"]
        self.state = re.search(r"state=([0-9a-f]{32})", self.auth_url).group(1)
        self.port = int(self.auth_url.rsplit("=", 1)[1])

    def get(self, path):
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with opener.open(f"http://127.0.0.1:{self.port}{path}", timeout=10) as resp:
                return resp.status, resp.read().decode(), dict(resp.headers)
        except urllib.error.HTTPError as exc:
            return exc.code, exc.read().decode(), dict(exc.headers)

    def finish(self):
        out, err = self.proc.communicate(timeout=15)
        return self.proc.returncode, out.decode(), err.decode()


@pytest.fixture
def pending(tavrilo_bin, base_env, fake_browser, devservice):
    fake_browser.set_mode("record")
    env = dict(base_env, **fake_browser.env, _TAVRILO_LOGIN_TIMEOUT_MS="3000")
    logins = []

    def start():
        login = PendingLogin(tavrilo_bin, env, devservice.url)
        logins.append(login)
        login.wait_for_url(fake_browser)
        return login

    yield start
    for login in logins:
        if login.proc.poll() is None:
            login.proc.kill()
            login.proc.wait()


@pytest.mark.parametrize("query,body,error", [
    ("?state=WRONG&token=tvr_x", "Estado inválido.\n", "✗ state inválido — possível ataque CSRF\n"),
    ("", "Estado inválido.\n", "✗ state inválido — possível ataque CSRF\n"),
    ("UPPER", "Estado inválido.\n", "✗ state inválido — possível ataque CSRF\n"),
    ("RIGHT", "Token ausente.\n", "✗ token não recebido na callback\n"),
])
def test_callback_refusals(pending, credentials, query, body, error):
    login = pending()
    if query == "UPPER":
        query = f"?state={login.state.upper()}&token=tvr_x"
    elif query == "RIGHT":
        query = f"?state={login.state}&token="
    status, text, headers = login.get("/callback" + query)
    assert (status, text) == (400, body)
    assert headers["Content-Type"] == "text/plain; charset=utf-8"
    assert headers["X-Content-Type-Options"] == "nosniff"
    code, out, err = login.finish()
    assert (code, err) == (1, error)
    assert not credentials.exists()
    assert refuses(login.port)


def test_other_paths_do_not_end_the_wait_and_a_decoded_token_signs_in(pending, devservice, credentials):
    login = pending()
    for path in ("/", "/favicon.ico"):
        assert login.get(path)[0] == 404
    assert login.proc.poll() is None
    token = devservice.token
    encoded = "".join(f"%{b:02X}" for b in token.encode())
    status, page, headers = login.get(f"/callback?token={encoded}&state={login.state}&state=other")
    assert status == 200 and headers["Content-Type"] == "text/html; charset=utf-8"
    assert '<html lang="pt-BR">' in page and "Esta aba pode ser fechada." in page
    code, out, err = login.finish()
    assert (code, err) == (0, ""), out
    assert f'"token": "{token}"' in credentials.read()
    assert refuses(login.port)


def test_timeout_closes_the_port(pending, credentials):
    login = pending()
    code, out, err = login.finish()
    assert (code, err) == (1, "✗ timeout — autorização não concluída em 5 minutos\n")
    assert refuses(login.port)


def test_browser_that_cannot_start_prints_a_warning_and_waits(tavrilo_bin, base_env, devservice, tmp_path):
    env = dict(base_env, BROWSER=str(tmp_path / "no-such-browser"), PATH="/nonexistent",
               _TAVRILO_LOGIN_TIMEOUT_MS="300")
    r = subprocess.run([str(tavrilo_bin), "auth", "login", "--url", devservice.url], env=env,
                       capture_output=True, text=True, timeout=15)
    assert "⚠  Não foi possível abrir o navegador automaticamente.\n" in r.stdout
    assert r.stderr == "✗ timeout — autorização não concluída em 5 minutos\n"


def test_profile_styles_when_colour_is_forced(signed_in, run):
    r = run("profile", env={"CLICOLOR_FORCE": "1"})
    assert "  \x1b[1mPlano:\x1b[0m  \x1b[1;38;5;105mGratuito\x1b[0m\n" in r.out
    assert "\x1b[1;38;5;82m[████░░░░░░░░░░░░░░░░]\x1b[0m  12/50 msgs (24%)" in r.out
    assert "  \x1b[1mMCP:\x1b[0m  1000 req/dia" in r.out
