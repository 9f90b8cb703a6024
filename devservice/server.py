#!/usr/bin/env python3
"""Local stand-in for the hosted tavrilo service.

    python3 devservice/server.py --port 0 --db PATH [--seed] [--token T]
        [--auto-approve] [--download-file F] [--tls-cert F --tls-key K]

Listens on 127.0.0.1 only. The first line on standard output is the base URL,
the second the demo token; both are flushed at once so a caller can read them
and start talking. See README.md beside this file.
"""

import argparse
import html
import json
import signal
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlencode

sys.path.insert(0, str(Path(__file__).resolve().parent))

import assistant  # noqa: E402
import store as store_mod  # noqa: E402
import tools  # noqa: E402

STREAM_PATH = "/cli/ai/stream"
KNOWN_OS = {"linux", "windows", "darwin", "android", "freebsd"}
KNOWN_ARCH = {"amd64", "arm64", "386", "arm"}
HARNESS_HEADER = "X-Devservice-Harness"
LONG_LINE_DEFAULT = 4 * 1024 * 1024 + 1024
FAULT_KEYS = {"path", "tool", "times", "delay", "drop", "status", "body", "headers", "content_type",
              "result_text", "is_error", "cut", "sse", "sse_error", "long_line"}


class Reply:
    def __init__(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body, ensure_ascii=False)
            content_type = "application/json"
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.status, self.body, self.content_type = status, body, content_type
        self.headers = dict(headers or {})


class Stream:
    """A server-sent event answer: the JSON events in order."""

    def __init__(self, events):
        self.events = events


class CallLog:
    def __init__(self):
        self.lock = threading.Lock()
        self.calls = []

    def add(self, call):
        with self.lock:
            call["seq"] = len(self.calls) + 1
            self.calls.append(call)

    def list(self, path=None):
        with self.lock:
            return [c for c in self.calls if path is None or c["path"] == path]

    def clear(self):
        with self.lock:
            self.calls.clear()


class FaultQueue:
    """Answers queued by tests, each for the next N matching requests."""

    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    @staticmethod
    def check(fault):
        if not isinstance(fault, dict):
            raise ValueError("cada falha deve ser um objeto")
        unknown = set(fault) - FAULT_KEYS
        if unknown:
            raise ValueError(f"chaves desconhecidas: {', '.join(sorted(unknown))}")
        if not isinstance(fault.get("path"), str) or not fault["path"].startswith("/"):
            raise ValueError("path é obrigatório e começa com /")
        times = fault.get("times", 1)
        if isinstance(times, bool) or not isinstance(times, int) or times < 1:
            raise ValueError("times deve ser um inteiro >= 1")
        if "status" in fault and (not isinstance(fault["status"], int) or not 100 <= fault["status"] <= 599):
            raise ValueError("status deve ser um código HTTP")
        if "sse" in fault and not isinstance(fault["sse"], list):
            raise ValueError("sse deve ser uma lista de eventos")
        return dict(fault, times=times)

    def add(self, faults):
        checked = [self.check(f) for f in (faults if isinstance(faults, list) else [faults])]
        with self.lock:
            self.items.extend(checked)
        return len(checked)

    def take(self, path, tool):
        with self.lock:
            for fault in self.items:
                if fault["path"] != path:
                    continue
                if fault.get("tool") is not None and fault["tool"] != tool:
                    continue
                fault["times"] -= 1
                if fault["times"] == 0:
                    self.items.remove(fault)
                return fault
        return None

    def list(self):
        with self.lock:
            return [dict(f) for f in self.items]

    def clear(self):
        with self.lock:
            self.items.clear()


class Service(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, options, db):
        super().__init__(address, Handler)
        self.options = options
        self.db = db
        self.calls = CallLog()
        self.faults = FaultQueue()
        self.tls = False


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "tavrilo-devservice/1.0"

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        sys.stderr.write("devservice: %s\n" % (fmt % args))

    def do_GET(self):
        self.serve("GET")

    def do_POST(self):
        self.serve("POST")

    def do_DELETE(self):
        self.serve("DELETE")

    def do_PUT(self):
        self.serve("PUT")

    def do_PATCH(self):
        self.serve("PATCH")

    # -- plumbing -----------------------------------------------------------

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send_reply(self, reply, cut=False):
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        for name, value in reply.headers.items():
            self.send_header(name, value)
        if cut:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if cut:
            # Promise the whole body, deliver half, hang up: the client must
            # see a broken read, not a short answer.
            self.wfile.write(reply.body[: len(reply.body) // 2])
            self.wfile.flush()
            self.hang_up()
        else:
            self.wfile.write(reply.body)

    def hang_up(self):
        self.close_connection = True
        try:
            self.wfile.flush()
        except OSError:
            pass
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def write_chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def send_stream_head(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream; charset=utf-8")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Accel-Buffering", "no")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()

    def send_stream(self, stream, fault):
        fault = fault or {}
        events = list(stream.events)
        self.send_stream_head()
        self.write_chunk(b": tavrilo devservice\n\n")
        if fault.get("long_line"):
            size = fault["long_line"] if isinstance(fault["long_line"], int) else LONG_LINE_DEFAULT
            prefix = b'data: {"type":"chunk","content":"'
            self.write_chunk(prefix + b"x" * max(size - len(prefix) - 2, 0) + b'"}' + b"\n\n")
        chunk_events = [e for e in events if e.get("type") == "chunk"]
        if fault.get("cut"):
            for event in chunk_events[: max(len(chunk_events) // 2, 1)]:
                self.write_chunk(sse_bytes(event))
                time.sleep(0.02)
            # A chunk that announces more bytes than ever arrive.
            tail = sse_bytes(events[-1])
            self.wfile.write(b"%x\r\n%s" % (len(tail), tail[: len(tail) // 2]))
            self.hang_up()
            return
        if "sse_error" in fault:
            for event in chunk_events[: max(len(chunk_events) // 2, 1)]:
                self.write_chunk(sse_bytes(event))
            self.write_chunk(sse_bytes({"type": "error", "content": str(fault["sse_error"])}))
            self.write_chunk(b"")
            return
        for event in events:
            self.write_chunk(sse_bytes(event))
            if event.get("type") == "chunk":
                time.sleep(0.02)
        self.write_chunk(b"")

    def send_raw_stream(self, items):
        """Exactly the lines a test asked for: objects become data lines with a
        blank line after them, strings go out as they are, one per line."""
        self.send_stream_head()
        for item in items:
            if isinstance(item, str):
                self.write_chunk(item.encode("utf-8") + b"\n")
            else:
                self.write_chunk(sse_bytes(item))
        self.write_chunk(b"")

    # -- dispatch -----------------------------------------------------------

    def serve(self, method):
        path, _, raw_query = self.path.partition("?")
        query = {k: v[0] for k, v in parse_qs(raw_query, keep_blank_values=True).items()}
        body = self.read_body()
        if path.startswith("/__"):
            return self.send_reply(self.hooks(method, path, query, body))

        rpc, tool = peek_rpc(body) if path == "/mcp" else (None, None)
        fault = None
        if self.headers.get(HARNESS_HEADER) != "1":
            self.server.calls.add({
                "time": time.time(),
                "method": method,
                "path": path,
                "query": query,
                "raw_query": raw_query,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", errors="replace"),
                "json": rpc if rpc is not None else try_json(body),
                "tool": tool,
                "arguments": rpc.get("params", {}).get("arguments") if tool else None,
            })
            fault = self.server.faults.take(path, tool)

        if fault:
            if fault.get("delay"):
                time.sleep(float(fault["delay"]))
            if fault.get("drop"):
                return self.hang_up()
            if {"status", "body", "result_text"} & fault.keys():
                return self.send_reply(fault_reply(fault, rpc), cut=bool(fault.get("cut")))
            if "sse" in fault:
                return self.send_raw_stream(fault["sse"])

        answer = self.route(method, path, query, body, rpc)
        if isinstance(answer, Stream):
            return self.send_stream(answer, fault)
        return self.send_reply(answer, cut=bool(fault and fault.get("cut")))

    def route(self, method, path, query, body, rpc):
        routes = {
            "/mcp": ("POST", self.mcp),
            STREAM_PATH: ("POST", self.ai_stream),
            "/cli/authorize": (("GET", "POST"), self.authorize),
            "/settings": ("GET", self.settings),
            "/downloads/tavrilo-latest": ("GET", self.download),
            "/": ("GET", self.index),
        }
        entry = routes.get(path)
        if entry is None:
            return Reply(404, "404 não encontrado\n")
        allowed, handler = entry
        if method not in (allowed if isinstance(allowed, tuple) else (allowed,)):
            return Reply(405, "método não permitido\n", headers={"Allow": ", ".join(
                allowed if isinstance(allowed, tuple) else (allowed,))})
        return handler(method=method, query=query, body=body, rpc=rpc)

    def user(self):
        auth = self.headers.get("Authorization", "")
        scheme, _, token = auth.partition(" ")
        if scheme.lower() != "bearer":
            return None
        return self.server.db.user_for_token(token.strip())

    # -- endpoints ----------------------------------------------------------

    def mcp(self, rpc, body, **_):
        uid = self.user()
        if uid is None:
            return Reply(401, {"error": "unauthorized", "message": "token inválido ou ausente"})
        if rpc is None:
            try:
                rpc = json.loads(body.decode("utf-8"))
            except (UnicodeDecodeError, ValueError) as exc:
                return rpc_error(None, -32700, f"Parse error: {exc}")
        if not isinstance(rpc, dict) or rpc.get("jsonrpc") != "2.0" or not isinstance(rpc.get("method"), str):
            return rpc_error(rpc.get("id") if isinstance(rpc, dict) else None, -32600, "Invalid Request")
        rid, method = rpc.get("id"), rpc["method"]
        if method.startswith("notifications/"):
            return Reply(202, b"")
        if method == "initialize":
            return rpc_result(rid, {"protocolVersion": "2025-03-26", "capabilities": {"tools": {}},
                                    "serverInfo": {"name": "tavrilo-devservice", "version": "1.0"}})
        if method == "ping":
            return rpc_result(rid, {})
        if method == "tools/list":
            return rpc_result(rid, {"tools": [
                {"name": n, "description": d, "inputSchema": {"type": "object"}}
                for n, (_, d) in tools.TOOLS.items()]})
        if method != "tools/call":
            return rpc_error(rid, -32601, f"Method not found: {method}")
        params = rpc.get("params")
        if not isinstance(params, dict) or not isinstance(params.get("name"), str):
            return rpc_error(rid, -32602, "Invalid params: name é obrigatório")
        arguments = params.get("arguments", {})
        if arguments is None:
            arguments = {}
        if not isinstance(arguments, dict):
            return rpc_error(rid, -32602, "Invalid params: arguments deve ser um objeto")
        value, error = tools.call(self.server.db, uid, params["name"], arguments)
        if error is not None:
            return rpc_result(rid, {"content": [{"type": "text", "text": error}], "isError": True})
        text = json.dumps(value, ensure_ascii=False)
        return rpc_result(rid, {"content": [{"type": "text", "text": text}], "isError": False})

    def ai_stream(self, body, **_):
        uid = self.user()
        if uid is None:
            return Reply(401, {"error": "unauthorized", "message": "token inválido ou ausente"})
        try:
            request = json.loads(body.decode("utf-8"))
            board, images = assistant.validate(self.server.db, uid, request)
            content, actions, conversation = assistant.answer(self.server.db, uid, request, board, images)
        except (UnicodeDecodeError, ValueError):
            return Reply(422, {"error": "corpo não é JSON válido"})
        except assistant.Rejected as exc:
            return Reply(exc.status, {"error": str(exc)})
        except assistant.QuotaExhausted as exc:
            return Stream([{"type": "error", "content": str(exc)}])
        events = [{"type": "chunk", "content": piece} for piece in assistant.chunks(content)]
        events.append({"type": "done", "content": content, "actions": actions, "conversation_id": conversation})
        return Stream(events)

    def authorize(self, method, query, body, **_):
        fields = query
        if method == "POST":
            fields = {k: v[0] for k, v in parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True).items()}
        state, port = fields.get("state", ""), fields.get("port", "")
        if not state or not port.isdigit() or not 0 < int(port) < 65536:
            return Reply(400, page("Pedido inválido",
                                   "<p>O link de autorização precisa dos parâmetros <code>state</code> e "
                                   "<code>port</code>. Rode <code>tavrilo auth login</code> de novo.</p>"),
                         content_type="text/html; charset=utf-8")
        callback = f"http://127.0.0.1:{int(port)}/callback?"
        if method == "GET" and not self.server.options.auto_approve:
            return Reply(200, approval_page(state, port), content_type="text/html; charset=utf-8")
        if method == "POST" and fields.get("decision") != "approve":
            return Reply(303, b"", headers={"Location": callback + urlencode({"state": state,
                                                                               "error": "access_denied"})})
        token = self.server.db.issue_token()
        return Reply(303 if method == "POST" else 302, b"",
                     headers={"Location": callback + urlencode({"token": token, "state": state})})

    def settings(self, **_):
        tokens = self.server.db.tokens_of(store_mod.DEMO_USER_ID)
        items = "".join(f"<li><code>{html.escape(t)}</code></li>" for t in tokens)
        body = ("<h2>MCP &amp; API</h2>"
                "<p>Use um destes tokens no terminal:</p>"
                f"<ul>{items}</ul>"
                "<pre>tavrilo auth login --token --url " + html.escape(self.base_url()) + "</pre>"
                "<p>Todo token começa com <code>tvr_</code>. Para o login pelo navegador, rode "
                "<code>tavrilo auth login</code>.</p>")
        return Reply(200, page("Configurações — MCP & API", body), content_type="text/html; charset=utf-8")

    def download(self, query, **_):
        target_os, arch = query.get("os", ""), query.get("arch", "")
        path = self.server.options.download_file
        if not path or target_os not in KNOWN_OS or arch not in KNOWN_ARCH:
            return Reply(404, f"nenhum binário publicado para {target_os}/{arch}\n")
        data = Path(path).read_bytes()
        name = "tavrilo.exe" if target_os == "windows" else "tavrilo"
        return Reply(200, data, content_type="application/octet-stream",
                     headers={"Content-Disposition": f'attachment; filename="{name}"'})

    def index(self, **_):
        return Reply(200, "tavrilo devservice — veja devservice/README.md\n")

    def base_url(self):
        host, port = self.server.server_address[:2]
        return f"{'https' if self.server.tls else 'http'}://{host}:{port}"

    # -- test hooks ---------------------------------------------------------

    def hooks(self, method, path, query, body):
        server = self.server
        if path == "/__calls":
            if method == "GET":
                return Reply(200, server.calls.list(query.get("path")))
            if method == "DELETE":
                server.calls.clear()
                return Reply(200, {"cleared": True})
        if path == "/__faults":
            if method == "GET":
                return Reply(200, server.faults.list())
            if method == "DELETE":
                server.faults.clear()
                return Reply(200, {"cleared": True})
            if method == "POST":
                try:
                    return Reply(200, {"queued": server.faults.add(json.loads(body.decode("utf-8")))})
                except ValueError as exc:
                    return Reply(400, {"error": str(exc)})
        return Reply(404, {"error": f"gancho desconhecido: {method} {path}"})


# -- helpers -------------------------------------------------------------------

def try_json(body):
    try:
        return json.loads(body.decode("utf-8")) if body else None
    except (UnicodeDecodeError, ValueError):
        return None


def peek_rpc(body):
    rpc = try_json(body)
    if not isinstance(rpc, dict):
        return None, None
    params = rpc.get("params")
    if rpc.get("method") == "tools/call" and isinstance(params, dict) and isinstance(params.get("name"), str):
        return rpc, params["name"]
    return rpc, None


def rpc_result(rid, result):
    return Reply(200, {"jsonrpc": "2.0", "id": rid, "result": result})


def rpc_error(rid, code, message):
    return Reply(200, {"jsonrpc": "2.0", "id": rid, "error": {"code": code, "message": message}})


def fault_reply(fault, rpc):
    status = fault.get("status", 200)
    headers = dict(fault.get("headers") or {})
    if "result_text" in fault:
        rid = rpc.get("id") if isinstance(rpc, dict) else 1
        reply = rpc_result(rid, {"content": [{"type": "text", "text": fault["result_text"]}],
                                 "isError": bool(fault.get("is_error"))})
        reply.status, reply.headers = status, headers
        return reply
    reply = Reply(status, fault.get("body", b""), headers=headers)
    if "content_type" in fault:
        reply.content_type = fault["content_type"]
    return reply


def sse_bytes(event):
    name = event.get("type", "message") if isinstance(event, dict) else "message"
    data = json.dumps(event, ensure_ascii=False).encode("utf-8")
    return b"event: %s\ndata: %s\n\n" % (str(name).encode("utf-8"), data)


def page(title, content):
    return f"""<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>{html.escape(title)} — Tavrilo</title>
<style>
body {{ background:#0a0a0f; color:#e5e7eb; font-family:-apple-system, 'Segoe UI', sans-serif;
       display:flex; align-items:center; justify-content:center; min-height:100vh; margin:0; padding:2rem; }}
.card {{ max-width:420px; }} h1 {{ font-size:1.25rem; }} code, pre {{ color:#a5b4fc; }}
button {{ font-size:1rem; padding:.6rem 1.2rem; border-radius:8px; border:0; margin-right:.5rem; cursor:pointer; }}
.ok {{ background:#10b981; color:#fff; }} .no {{ background:#374151; color:#e5e7eb; }}
</style></head>
<body><div class="card"><h1>{html.escape(title)}</h1>{content}</div></body></html>
"""


def approval_page(state, port):
    hidden = (f'<input type="hidden" name="state" value="{html.escape(state)}">'
              f'<input type="hidden" name="port" value="{html.escape(port)}">')
    return page("Autorizar o Tavrilo CLI",
                "<p>O <strong>Tavrilo CLI</strong> no seu computador está pedindo acesso à sua conta "
                "(tarefas, quadros e assistente de IA).</p>"
                f'<form method="post" action="/cli/authorize">{hidden}'
                '<button class="ok" name="decision" value="approve" type="submit">Autorizar</button>'
                '<button class="no" name="decision" value="deny" type="submit">Cancelar</button>'
                "</form>"
                f"<p><small>O token será entregue somente em 127.0.0.1:{html.escape(port)}.</small></p>")


def main(argv=None):
    parser = argparse.ArgumentParser(description="Serviço local que faz o papel do serviço do tavrilo.")
    parser.add_argument("--port", type=int, default=0, help="porta em 127.0.0.1 (0: qualquer livre)")
    parser.add_argument("--db", required=True, help="arquivo SQLite (criado se não existir)")
    parser.add_argument("--seed", action="store_true", help="carrega os dados de exemplo (uma vez por banco)")
    parser.add_argument("--token", default=store_mod.DEMO_TOKEN, help="token de demonstração aceito")
    parser.add_argument("--auto-approve", action="store_true", help="autoriza o login do navegador na hora")
    parser.add_argument("--download-file", help="arquivo servido em /downloads/tavrilo-latest")
    parser.add_argument("--tls-cert", help="certificado PEM (HTTPS)")
    parser.add_argument("--tls-key", help="chave PEM (HTTPS)")
    options = parser.parse_args(argv)
    if bool(options.tls_cert) != bool(options.tls_key):
        parser.error("--tls-cert e --tls-key vão juntos")

    db = store_mod.Store(options.db)
    db.ensure_user(options.token)
    if options.seed:
        with db.lock:
            store_mod.seed(db)

    try:
        server = Service(("127.0.0.1", options.port), options, db)
    except OSError as exc:
        print(f"devservice: não foi possível abrir 127.0.0.1:{options.port}: {exc}", file=sys.stderr)
        return 1
    if options.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls_cert, options.tls_key)
        # The handshake happens in the request thread, so a silent client
        # cannot stall the accept loop.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        server.tls = True

    host, port = server.server_address[:2]
    sys.stdout.write(f"{'https' if server.tls else 'http'}://{host}:{port}\n{options.token}\n")
    sys.stdout.flush()

    def stop(*_):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        db.conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
