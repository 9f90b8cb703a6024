"""Black-box harness: the built tavrilo binary against the local devservice.

A test asks for `run` (and usually `signed_in`) and looks at exit status,
standard output and standard error:

    def test_profile_shows_name(signed_in, run):
        r = run("profile")
        assert r.code == 0, r
        assert "Marina Conceição" in r.out

`signed_in` is the module's devservice (see Devservice below), so the same
test can check what went over the wire with `signed_in.calls("/mcp")` or
queue a failure with `signed_in.fault(...)` before running the command.
"""

import json
import os
import selectors
import shlex
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
SERVER = REPO / "devservice" / "server.py"
DEFAULT_BIN = REPO / "build" / "release" / "tavrilo"
HARNESS_HEADER = "X-Devservice-Harness"

# Passed on when present, so sanitizer builds and unusual library paths work.
_KEEP_VARS = ("PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR")


class ToolError(Exception):
    """A tool answered with isError true; the message is the tool's text."""


class Result:
    def __init__(self, args, code, out, err):
        self.args, self.code, self.out, self.err = args, code, out, err

    def __repr__(self):
        return (f"Result(args={self.args!r}, code={self.code})\n"
                f"--- stdout ---\n{self.out}\n--- stderr ---\n{self.err}")


class Devservice:
    """A running devservice process, with helpers to look at it and steer it.

    Requests made by these helpers carry a header that keeps them out of the
    call log and away from queued faults, so they never disturb what a test
    asserts about the program's own traffic.
    """

    def __init__(self, proc, url, token, db, log):
        self.proc, self.url, self.token, self.db, self.log = proc, url, token, db, log

    # -- raw HTTP -------------------------------------------------------------

    def request(self, method, path, body=None, headers=None, token=None, harness=True):
        """Returns (status, headers, body bytes); never raises on an HTTP status
        and never follows a redirect."""
        data = body
        hdrs = dict(headers or {})
        if isinstance(body, (dict, list)):
            data = json.dumps(body).encode("utf-8")
            hdrs.setdefault("Content-Type", "application/json")
        elif isinstance(body, str):
            data = body.encode("utf-8")
        if token is not None:
            hdrs["Authorization"] = f"Bearer {token}"
        if harness:
            hdrs[HARNESS_HEADER] = "1"
        req = urllib.request.Request(self.url + path, data=data, method=method, headers=hdrs)
        try:
            with _opener(self.url).open(req, timeout=30) as resp:
                return resp.status, dict(resp.headers), resp.read()
        except urllib.error.HTTPError as exc:
            return exc.code, dict(exc.headers), exc.read()

    def _json(self, method, path, body=None):
        status, _, data = self.request(method, path, body)
        if status != 200:
            raise AssertionError(f"{method} {path} -> {status}: {data!r}")
        return json.loads(data)

    # -- test hooks -----------------------------------------------------------

    def calls(self, path=None, tool=None):
        """Requests received since the last clear, oldest first. Each is a dict
        with method, path, query, raw_query, headers (lower-case names), body
        (text), json (parsed body or None), and for /mcp tool and arguments."""
        calls = self._json("GET", "/__calls")
        return [c for c in calls
                if (path is None or c["path"] == path) and (tool is None or c["tool"] == tool)]

    def tools_called(self):
        """Names of the tools the program called, in order."""
        return [c["tool"] for c in self.calls("/mcp")]

    def clear_calls(self):
        self._json("DELETE", "/__calls")

    def fault(self, path="/mcp", **fields):
        """Queues an answer for the next matching request(s); see the
        devservice README for the fields (tool, times, delay, drop, status,
        body, headers, content_type, result_text, is_error, cut, sse,
        sse_error, long_line)."""
        self._json("POST", "/__faults", dict(fields, path=path))

    def clear_faults(self):
        self._json("DELETE", "/__faults")

    # -- service calls --------------------------------------------------------

    def rpc(self, envelope, token=None):
        """Posts a raw JSON-RPC envelope to /mcp; returns (status, parsed or raw body)."""
        status, _, data = self.request("POST", "/mcp", envelope, token=self.token if token is None else token)
        try:
            return status, json.loads(data)
        except ValueError:
            return status, data

    def mcp(self, tool, args=None, token=None):
        """Calls a tool directly and returns its decoded JSON answer."""
        status, reply = self.rpc({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                                  "params": {"name": tool, "arguments": args or {}}}, token=token)
        if status != 200 or "result" not in reply:
            raise AssertionError(f"{tool}: HTTP {status}: {reply!r}")
        text = reply["result"]["content"][0]["text"]
        if reply["result"].get("isError"):
            raise ToolError(text)
        return json.loads(text)

    def board(self, name):
        """The board record with exactly this name."""
        return next(b for b in self.mcp("boards_list")["boards"] if b["name"] == name)

    def stream(self, body, token=None):
        """Posts to the AI stream; returns (status, list of decoded data events)."""
        status, _, data = self.request("POST", "/cli/ai/stream", body,
                                       token=self.token if token is None else token)
        return status, sse_events(data) if status == 200 else data

    # -- lifetime -------------------------------------------------------------

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc.stdout:
            self.proc.stdout.close()


def sse_events(data):
    """The JSON payloads of the data lines of an event stream, in order."""
    events = []
    for line in data.decode("utf-8").splitlines():
        if line.startswith("data:") and line[5:].strip():
            events.append(json.loads(line[5:].strip()))
    return events


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    # A redirect (the sign-in callback) is an answer to look at, not to follow.
    def redirect_request(self, *args, **kwargs):
        return None


def _opener(url):
    handlers = [urllib.request.ProxyHandler({}), _NoRedirect()]
    if url.startswith("https:"):
        import ssl
        ctx = ssl.create_default_context()
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        handlers.append(urllib.request.HTTPSHandler(context=ctx))
    return urllib.request.build_opener(*handlers)


def start_devservice(workdir, *flags, seed=True, db=None):
    """Starts `server.py` on a free loopback port and waits for its two lines."""
    workdir = Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    db = Path(db) if db else workdir / "devservice.db"
    log_path = workdir / "devservice.log"
    cmd = [sys.executable, "-B", str(SERVER), "--port", "0", "--db", str(db)]
    cmd += ["--seed"] if seed else []
    cmd += [str(f) for f in flags]
    log = open(log_path, "ab")
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL,
                            cwd=workdir, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    log.close()
    lines = []
    with selectors.DefaultSelector() as sel:
        sel.register(proc.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + 15
        buf = b""
        while len(lines) < 2 and time.monotonic() < deadline:
            if not sel.select(timeout=deadline - time.monotonic()):
                break
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            buf += chunk
            *done, buf = buf.split(b"\n")
            lines += [d.decode() for d in done]
    if len(lines) < 2:
        proc.kill()
        proc.wait()
        raise RuntimeError(f"devservice did not start: {cmd}\n{log_path.read_text(errors='replace')}")
    return Devservice(proc, lines[0], lines[1], db, log_path)


# -- fixtures -------------------------------------------------------------------

@pytest.fixture(scope="session")
def tavrilo_bin():
    """Path of the binary under test: $TAVRILO_BIN, else the release build."""
    path = Path(os.environ.get("TAVRILO_BIN") or DEFAULT_BIN)
    if not path.is_file():
        pytest.skip(f"tavrilo binary not found at {path} (build it, or set TAVRILO_BIN)")
    return path


@pytest.fixture(scope="module")
def devservice(tmp_path_factory):
    """One seeded devservice per test module, with a fresh database."""
    svc = start_devservice(tmp_path_factory.mktemp("devservice"))
    yield svc
    svc.stop()


@pytest.fixture(autouse=True)
def _fresh_log(request):
    # Every test starts with an empty call log and no queued faults, even
    # though the devservice lives for the whole module.
    if "devservice" in request.fixturenames or "signed_in" in request.fixturenames:
        svc = request.getfixturevalue("devservice")
        svc.clear_calls()
        svc.clear_faults()


@pytest.fixture
def devservice_factory(tmp_path):
    """Starts extra devservices for one test: factory(*flags, seed=True, db=None).
    Flags are passed as they are, e.g. factory("--auto-approve") or
    factory("--download-file", path). All are stopped when the test ends."""
    started = []

    def start(*flags, seed=True, db=None):
        svc = start_devservice(tmp_path / f"devservice-{len(started)}", *flags, seed=seed, db=db)
        started.append(svc)
        return svc

    yield start
    for svc in started:
        svc.stop()


@pytest.fixture(scope="session")
def tls_cert(tmp_path_factory):
    """(cert, key) paths of a self-signed certificate for 127.0.0.1 and localhost."""
    where = tmp_path_factory.mktemp("tls")
    cert, key = where / "cert.pem", where / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", str(key), "-out", str(cert), "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, capture_output=True)
    return cert, key


_BROWSER_SCRIPT = r'''#!/usr/bin/python3
# Stands in for the user's browser: logs the URL, then plays the user's part.
import json, sys, urllib.error, urllib.parse, urllib.request
HERE = %(here)r
url = sys.argv[-1] if len(sys.argv) > 1 else ""
mode = open(HERE + "/mode").read().strip()
entry = {"argv": sys.argv[1:], "url": url}
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
try:
    if mode in ("approve", "deny"):
        with opener.open(url, timeout=20) as resp:
            page, final = resp.read().decode("utf-8", "replace"), resp.geturl()
        if 'action="/cli/authorize"' in page:
            parts = urllib.parse.urlsplit(url)
            query = dict(urllib.parse.parse_qsl(parts.query))
            form = urllib.parse.urlencode({"state": query.get("state", ""), "port": query.get("port", ""),
                                           "decision": mode}).encode()
            with opener.open(f"{parts.scheme}://{parts.netloc}/cli/authorize", data=form, timeout=20) as resp:
                page, final = resp.read().decode("utf-8", "replace"), resp.geturl()
        entry.update(final_url=final, status=200, page=page)
except urllib.error.HTTPError as exc:
    entry.update(final_url=exc.geturl(), status=exc.code, page=exc.read().decode("utf-8", "replace"))
except Exception as exc:
    entry.update(error=repr(exc))
with open(HERE + "/opened.jsonl", "a") as log:
    log.write(json.dumps(entry) + "\n")
'''


class FakeBrowser:
    """Every usual browser opener on PATH (and $BROWSER) replaced by a script
    that records the URL and, in mode "approve" (the default) or "deny",
    follows it like a user would: through the approval page to the loopback
    callback. Mode "record" only records. Pass `.env` to run()."""

    NAMES = ("xdg-open", "sensible-browser", "x-www-browser", "www-browser", "open", "firefox")

    def __init__(self, where):
        self.dir = where
        where.mkdir()
        script = where / "fake-browser"
        script.write_text(_BROWSER_SCRIPT % {"here": str(where)})
        script.chmod(0o755)
        for name in self.NAMES:
            (where / name).symlink_to(script)
        self.set_mode("approve")
        self.env = {"PATH": f"{where}:{os.environ.get('PATH', '/usr/bin:/bin')}", "BROWSER": str(script)}

    def set_mode(self, mode):
        (self.dir / "mode").write_text(mode)

    def opened(self):
        """One dict per start: argv, url, and after following, final_url, status, page."""
        log = self.dir / "opened.jsonl"
        return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []


@pytest.fixture
def fake_browser(tmp_path):
    return FakeBrowser(tmp_path / "browser")


@pytest.fixture
def home(tmp_path):
    path = tmp_path / "home"
    (path / ".config").mkdir(parents=True)
    return path


@pytest.fixture
def appdata(tmp_path):
    path = tmp_path / "appdata"
    path.mkdir()
    return path


class Credentials:
    """The credentials file the program reads: $APPDATA/tavrilo/config.json."""

    def __init__(self, appdata):
        self.path = appdata / "tavrilo" / "config.json"

    def write(self, token, url):
        # The same four lines the program itself writes.
        self.write_raw(json.dumps({"token": token, "url": url}, indent=2, ensure_ascii=False))

    def write_raw(self, text):
        self.path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
        self.path.write_text(text, encoding="utf-8")
        self.path.chmod(0o600)

    def read(self):
        """The file's text, or None when it does not exist."""
        return self.path.read_text(encoding="utf-8") if self.path.exists() else None

    def exists(self):
        return self.path.exists()


@pytest.fixture
def credentials(appdata):
    return Credentials(appdata)


@pytest.fixture
def signed_in(devservice, credentials):
    """Writes the credentials of the module's devservice; returns the devservice."""
    credentials.write(devservice.token, devservice.url)
    return devservice


@pytest.fixture
def base_env(home, appdata):
    """The environment every run starts from: only PATH and a few passthroughs
    survive from outside, so proxies, colour forcing (CLICOLOR_FORCE, NO_COLOR)
    and TERM are absent unless a test passes them to run(env=...)."""
    env = {k: os.environ[k] for k in _KEEP_VARS if k in os.environ}
    env.update({
        "HOME": str(home),
        "APPDATA": str(appdata),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    return env


@pytest.fixture
def run(tavrilo_bin, base_env, tmp_path):
    """run(args, stdin=None, env=None, timeout=30) -> Result(code, out, err).

    args is a list or a shell-like string. stdin is text or bytes (None: empty
    and closed). env adds to (or, with a None value, removes from) the base
    environment.
    """
    def _run(args, stdin=None, env=None, timeout=30):
        argv = shlex.split(args) if isinstance(args, str) else [str(a) for a in args]
        full_env = dict(base_env)
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = str(value)
        data = stdin if stdin is not None else b""
        if isinstance(data, str):
            data = data.encode("utf-8")
        proc = subprocess.run([str(tavrilo_bin), *argv], input=data, capture_output=True,
                              env=full_env, timeout=timeout, cwd=tmp_path)
        return Result(argv, proc.returncode, proc.stdout.decode("utf-8", errors="replace"),
                      proc.stderr.decode("utf-8", errors="replace"))

    return _run
