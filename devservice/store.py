"""SQLite state of the local service: schema, seed data and the JSON records.

Everything the tools answer is built here from rows, so the wire shape of a
task, a board task, a board or the profile lives in one place.
"""

import datetime as dt
import hashlib
import json
import secrets
import sqlite3
import threading

SCHEMA = """
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  username TEXT NOT NULL,
  email TEXT NOT NULL,
  plan_slug TEXT NOT NULL,
  plan_name TEXT NOT NULL,
  is_pro INTEGER NOT NULL,
  ai_limit INTEGER NOT NULL,
  ai_used INTEGER NOT NULL,
  ai_day TEXT NOT NULL,
  mcp_requests_per_day INTEGER NOT NULL,
  mcp_writes_per_day INTEGER NOT NULL,
  next_personal_number INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS tokens (
  token TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS boards (
  id TEXT PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  plan_slug TEXT NOT NULL,
  tag_style TEXT NOT NULL,
  sprint_number INTEGER NOT NULL,
  next_number INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS members (
  board_id TEXT NOT NULL REFERENCES boards(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  role TEXT NOT NULL,
  PRIMARY KEY (board_id, user_id)
);
CREATE TABLE IF NOT EXISTS tasks (
  id TEXT PRIMARY KEY,
  ref TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  board_id TEXT REFERENCES boards(id),
  owner_id INTEGER NOT NULL REFERENCES users(id),
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  status TEXT NOT NULL,
  priority TEXT NOT NULL,
  due_date TEXT,
  source_label TEXT NOT NULL,
  status_summary TEXT NOT NULL,
  tags TEXT NOT NULL,
  backlog_at TEXT,
  archived_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS task_assignees (
  task_id TEXT NOT NULL REFERENCES tasks(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (task_id, user_id)
);
CREATE TABLE IF NOT EXISTS checklist_items (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id),
  title TEXT NOT NULL,
  is_done INTEGER NOT NULL,
  position INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS comments (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id),
  body TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS conversations (
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  scope TEXT NOT NULL,
  board_id TEXT,
  messages INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
"""

DEMO_TOKEN = "tvr_demo_7f3c9a1e5b2d4c6f8a0b"
DEMO_USER_ID = 1

STATUSES = ("pending", "in_progress", "in_review", "done")
PRIORITIES = ("critical", "high", "medium", "low")

TAG_COLORS = ("#6366f1", "#10b981", "#f59e0b", "#ef4444", "#0ea5e9", "#a855f7")


def now_iso():
    return dt.datetime.now(dt.timezone.utc).replace(microsecond=0).strftime("%Y-%m-%dT%H:%M:%SZ")


def today():
    return dt.date.today()


def parse_day(text):
    """The calendar day a due date falls on; due dates may carry a time part."""
    if not text:
        return None
    try:
        return dt.date.fromisoformat(text[:10])
    except ValueError:
        return None


class Store:
    """One connection shared by every request thread, serialised by a lock:
    the service is tiny and a single writer keeps each tool call atomic."""

    def __init__(self, path):
        self.conn = sqlite3.connect(path, check_same_thread=False)
        self.conn.row_factory = sqlite3.Row
        self.conn.execute("PRAGMA foreign_keys = ON")
        self.lock = threading.RLock()
        with self.lock:
            self.conn.executescript(SCHEMA)
            self.conn.commit()

    # -- meta and ids -----------------------------------------------------

    def meta(self, key, default=None):
        row = self.conn.execute("SELECT value FROM meta WHERE key = ?", (key,)).fetchone()
        return row["value"] if row else default

    def set_meta(self, key, value):
        self.conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", (key, str(value)))

    def new_id(self, prefix, table):
        # Short ids keep the task list readable; the letter prefix keeps them
        # from ever looking like a checklist position.
        while True:
            candidate = prefix + secrets.token_hex(3)
            if not self.conn.execute(f"SELECT 1 FROM {table} WHERE id = ?", (candidate,)).fetchone():
                return candidate

    # -- users and tokens ---------------------------------------------------

    def ensure_user(self, token):
        if not self.conn.execute("SELECT 1 FROM users WHERE id = ?", (DEMO_USER_ID,)).fetchone():
            self.conn.execute(
                "INSERT INTO users (id, name, username, email, plan_slug, plan_name, is_pro, ai_limit,"
                " ai_used, ai_day, mcp_requests_per_day, mcp_writes_per_day)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (DEMO_USER_ID, "Marina Conceição", "marina", "marina.conceicao@exemplo.com.br",
                 "free", "Gratuito", 0, 50, 0, today().isoformat(), 1000, 200))
        self.add_token(token, DEMO_USER_ID)
        self.conn.commit()

    def add_token(self, token, user_id):
        self.conn.execute("INSERT OR IGNORE INTO tokens (token, user_id, created_at) VALUES (?, ?, ?)",
                          (token, user_id, now_iso()))

    def issue_token(self, user_id=DEMO_USER_ID):
        token = "tvr_" + secrets.token_hex(16)
        with self.lock:
            self.add_token(token, user_id)
            self.conn.commit()
        return token

    def user_for_token(self, token):
        if not token:
            return None
        with self.lock:
            row = self.conn.execute("SELECT user_id FROM tokens WHERE token = ?", (token,)).fetchone()
        return row["user_id"] if row else None

    def user(self, user_id):
        row = self.conn.execute("SELECT * FROM users WHERE id = ?", (user_id,)).fetchone()
        if row and row["ai_day"] != today().isoformat():
            # Quotas are daily: the first look of a new day starts from zero.
            self.conn.execute("UPDATE users SET ai_used = 0, ai_day = ? WHERE id = ?",
                              (today().isoformat(), user_id))
            row = self.conn.execute("SELECT * FROM users WHERE id = ?", (user_id,)).fetchone()
        return row

    def tokens_of(self, user_id):
        with self.lock:
            return [r["token"] for r in self.conn.execute(
                "SELECT token FROM tokens WHERE user_id = ? ORDER BY created_at", (user_id,))]

    # -- records ------------------------------------------------------------

    def effective_status(self, row):
        if row["status"] != "done":
            due = parse_day(row["due_date"])
            if due is not None and due < today():
                return "overdue"
        return row["status"]

    def assignees(self, task_id):
        return [{"id": r["id"], "name": r["name"]} for r in self.conn.execute(
            "SELECT u.id, u.name FROM task_assignees a JOIN users u ON u.id = a.user_id"
            " WHERE a.task_id = ? ORDER BY u.id", (task_id,))]

    def checklist(self, task_id):
        return [self.checklist_record(r) for r in self.conn.execute(
            "SELECT * FROM checklist_items WHERE task_id = ? ORDER BY position, rowid", (task_id,))]

    @staticmethod
    def checklist_record(row):
        return {"id": row["id"], "title": row["title"], "is_done": bool(row["is_done"]),
                "position": row["position"]}

    def comments(self, task_id):
        return [self.comment_record(r) for r in self.conn.execute(
            "SELECT c.*, u.name AS user_name FROM comments c JOIN users u ON u.id = c.user_id"
            " WHERE c.task_id = ? ORDER BY c.created_at, c.rowid", (task_id,))]

    def comment_record(self, row):
        name = row["user_name"] if "user_name" in row.keys() else self.conn.execute(
            "SELECT name FROM users WHERE id = ?", (row["user_id"],)).fetchone()["name"]
        return {"id": row["id"], "body": row["body"], "user_name": name, "created_at": row["created_at"]}

    def board(self, board_id):
        return self.conn.execute("SELECT * FROM boards WHERE id = ?", (board_id,)).fetchone()

    def tags(self, row):
        names = json.loads(row["tags"])
        if row["board_id"] is None:
            return names
        board = self.board(row["board_id"])
        if board is not None and board["tag_style"] == "objects":
            # Some boards keep tags as entities with colours; their API sends those.
            return [{"id": _stable_int(board["id"] + n), "name": n,
                     "color": TAG_COLORS[_stable_int(n) % len(TAG_COLORS)]} for n in names]
        return names

    def task_record(self, row):
        """The unified task: personal or of a board, with everything it holds."""
        record = {
            "id": row["id"],
            "ref": row["ref"],
            "kind": row["kind"],
        }
        if row["kind"] == "board":
            record["board_id"] = row["board_id"]
            board = self.board(row["board_id"])
            source = {"type": "board", "label": board["name"] if board else ""}
        else:
            source = {"type": "personal", "label": row["source_label"]}
        record.update({
            "title": row["title"],
            "description": row["description"],
            "status": self.effective_status(row),
            "priority": row["priority"],
            "due_date": row["due_date"],
            "source": source,
            "assignees": self.assignees(row["id"]),
            "status_summary": row["status_summary"],
            "checklist_items": self.checklist(row["id"]),
            "comments": self.comments(row["id"]),
            "archived_at": row["archived_at"],
            "created_at": row["created_at"],
            "updated_at": row["updated_at"],
        })
        return record

    def board_task_record(self, row):
        return {
            "id": row["id"],
            "ref": row["ref"],
            "board_id": row["board_id"],
            "title": row["title"],
            "description": row["description"],
            "status": self.effective_status(row),
            "priority": row["priority"],
            "due_date": row["due_date"],
            "assignees": self.assignees(row["id"]),
            "tags": self.tags(row),
            "status_summary": row["status_summary"],
            "checklist_items": self.checklist(row["id"]),
            "backlog_at": row["backlog_at"],
            "archived_at": row["archived_at"],
            "created_at": row["created_at"],
            "updated_at": row["updated_at"],
        }

    def board_record(self, row, user_id):
        count = self.conn.execute("SELECT COUNT(*) AS n FROM members WHERE board_id = ?",
                                  (row["id"],)).fetchone()["n"]
        member = self.conn.execute("SELECT role FROM members WHERE board_id = ? AND user_id = ?",
                                   (row["id"], user_id)).fetchone()
        return {
            "id": row["id"],
            "name": row["name"],
            "description": row["description"],
            "plan_slug": row["plan_slug"],
            "member_count": count,
            "role": member["role"] if member else "",
            "sprint": {"number": row["sprint_number"], "name": f"Sprint {row['sprint_number']}"},
        }

    def profile_record(self, user_id):
        u = self.user(user_id)
        return {
            "id": u["id"],
            "name": u["name"],
            "username": u["username"],
            "email": u["email"],
            "plan": {"slug": u["plan_slug"], "name": u["plan_name"], "is_pro": bool(u["is_pro"])},
            "ai_quota": {"limit": u["ai_limit"], "used": u["ai_used"],
                         "remaining": max(u["ai_limit"] - u["ai_used"], 0)},
            "mcp_quota": {"requests_per_day": u["mcp_requests_per_day"],
                          "writes_per_day": u["mcp_writes_per_day"]},
        }

    # -- writes used by the seed and the tools ----------------------------

    def insert_task(self, *, owner_id, title, kind="personal", board_id=None, description="",
                    status="pending", priority="medium", due_date=None, source_label="",
                    status_summary="", tags=(), backlog=False, archived=False, created_at=None,
                    task_id=None, assignees=()):
        stamp = created_at or now_iso()
        if kind == "board":
            board = self.board(board_id)
            number = board["next_number"]
            self.conn.execute("UPDATE boards SET next_number = next_number + 1 WHERE id = ?", (board_id,))
            ref = f"{board['key']}:{number}"
        else:
            number = self.conn.execute("SELECT next_personal_number FROM users WHERE id = ?",
                                       (owner_id,)).fetchone()[0]
            self.conn.execute("UPDATE users SET next_personal_number = next_personal_number + 1 WHERE id = ?",
                              (owner_id,))
            ref = f"EU:{number}"
        task_id = task_id or self.new_id("tk", "tasks")
        self.conn.execute(
            "INSERT INTO tasks (id, ref, kind, board_id, owner_id, title, description, status, priority,"
            " due_date, source_label, status_summary, tags, backlog_at, archived_at, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (task_id, ref, kind, board_id, owner_id, title, description, status, priority, due_date,
             source_label, status_summary, json.dumps(list(tags), ensure_ascii=False),
             stamp if backlog else None, stamp if archived else None, stamp, stamp))
        for user_id in assignees:
            self.conn.execute("INSERT OR IGNORE INTO task_assignees (task_id, user_id) VALUES (?, ?)",
                              (task_id, user_id))
        return self.conn.execute("SELECT * FROM tasks WHERE id = ?", (task_id,)).fetchone()

    def add_checklist_item(self, task_id, title, is_done=False, item_id=None):
        position = self.conn.execute("SELECT COALESCE(MAX(position), 0) + 1 FROM checklist_items"
                                     " WHERE task_id = ?", (task_id,)).fetchone()[0]
        item_id = item_id or self.new_id("ck", "checklist_items")
        self.conn.execute("INSERT INTO checklist_items (id, task_id, title, is_done, position)"
                          " VALUES (?, ?, ?, ?, ?)", (item_id, task_id, title, int(is_done), position))
        return self.conn.execute("SELECT * FROM checklist_items WHERE id = ?", (item_id,)).fetchone()

    def add_comment(self, task_id, user_id, body, created_at=None, comment_id=None):
        comment_id = comment_id or self.new_id("cm", "comments")
        self.conn.execute("INSERT INTO comments (id, task_id, body, user_id, created_at) VALUES (?, ?, ?, ?, ?)",
                          (comment_id, task_id, body, user_id, created_at or now_iso()))
        self.conn.execute("UPDATE tasks SET updated_at = ? WHERE id = ?", (now_iso(), task_id))
        return self.conn.execute("SELECT * FROM comments WHERE id = ?", (comment_id,)).fetchone()


def _stable_int(text):
    return int(hashlib.sha1(text.encode()).hexdigest()[:6], 16)


def _seed_id(prefix, label):
    return prefix + hashlib.sha1(("seed:" + label).encode()).hexdigest()[:6]


def _board_uuid(label):
    h = hashlib.sha1(("board:" + label).encode()).hexdigest()
    return f"{h[:8]}-{h[8:12]}-4{h[13:16]}-a{h[17:20]}-{h[20:32]}"


def seed(store):
    """Realistic Portuguese data, laid down once per database."""
    s = store
    if s.meta("seeded"):
        return
    d = lambda days: (today() + dt.timedelta(days=days)).isoformat()
    ago = lambda days, hour=10: (dt.datetime.now(dt.timezone.utc) - dt.timedelta(days=days)).replace(
        hour=hour, minute=15, second=0, microsecond=0).strftime("%Y-%m-%dT%H:%M:%SZ")

    s.conn.execute("UPDATE users SET ai_used = 12, ai_day = ? WHERE id = ?", (today().isoformat(), DEMO_USER_ID))
    people = [
        (2, "João Pereira", "joao", "joao.pereira@exemplo.com.br"),
        (3, "Ana Luíza Souza", "analuiza", "ana.souza@exemplo.com.br"),
        (4, "Carlos Eduardo Lima", "cadu", "carlos.lima@exemplo.com.br"),
        (5, "Beatriz Gonçalves", "bia", "beatriz.goncalves@exemplo.com.br"),
    ]
    for uid, name, username, email in people:
        s.conn.execute(
            "INSERT OR IGNORE INTO users (id, name, username, email, plan_slug, plan_name, is_pro, ai_limit,"
            " ai_used, ai_day, mcp_requests_per_day, mcp_writes_per_day) VALUES"
            " (?, ?, ?, ?, 'pro', 'Pro', 1, 500, 0, ?, 10000, 2000)",
            (uid, name, username, email, today().isoformat()))

    boards = [
        ("PLAT", "Plataforma", "Backend, infraestrutura e APIs do produto.", "team", "strings", 14,
         [(1, "owner"), (2, "admin"), (3, "member"), (4, "member")]),
        ("WEB", "Plataforma Web", "Aplicação web, site e design system.", "team", "objects", 7,
         [(1, "admin"), (3, "owner"), (5, "member")]),
        ("MKT", "Marketing", "Campanhas, conteúdo e lançamentos.", "free", "strings", 3,
         [(1, "member"), (5, "owner")]),
    ]
    ids = {}
    for key, name, desc, plan, style, sprint, members in boards:
        board_id = _board_uuid(key)
        ids[key] = board_id
        s.conn.execute("INSERT INTO boards (id, key, name, description, plan_slug, tag_style, sprint_number,"
                       " next_number, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?)",
                       (board_id, key, name, desc, plan, style, sprint, ago(120)))
        for uid, role in members:
            s.conn.execute("INSERT INTO members (board_id, user_id, role) VALUES (?, ?, ?)", (board_id, uid, role))

    def board_task(key, title, status, priority, due=None, tags=(), assignees=(), backlog=False,
                   description="", summary="", created=20, checklist=(), comments=()):
        label = f"{key}:{title}"
        row = s.insert_task(owner_id=DEMO_USER_ID, kind="board", board_id=ids[key], title=title,
                            description=description, status=status, priority=priority, due_date=due,
                            status_summary=summary, tags=tags, backlog=backlog, created_at=ago(created),
                            task_id=_seed_id("tk", label), assignees=assignees)
        for i, (item, done) in enumerate(checklist):
            s.add_checklist_item(row["id"], item, done, item_id=_seed_id("ck", f"{label}:{i}"))
        for i, (uid, body, days) in enumerate(comments):
            s.add_comment(row["id"], uid, body, created_at=ago(days, 9 + i), comment_id=_seed_id("cm", f"{label}:{i}"))
        return row

    # Plataforma: the active sprint has every status, two of them late.
    board_task("PLAT", "Migrar autenticação para OAuth 2.1 com PKCE", "in_progress", "high", d(3),
               ["backend", "segurança"], [2],
               description="Substituir o fluxo *implicit* pelo **authorization code + PKCE**.\n\n"
                           "- Atualizar o SDK móvel\n- Revogar tokens antigos após 30 dias",
               summary="Fluxo novo em homologação; falta a revogação dos tokens antigos.",
               checklist=[("Mapear clientes que usam o fluxo implicit", True),
                          ("Implementar PKCE no servidor de autorização", True),
                          ("Atualizar SDK móvel", False)],
               comments=[(2, "Subi a branch `feat/pkce` com o servidor pronto.", 4),
                         (1, "Ótimo! Vou revisar hoje à tarde.\nDepois sigo com o SDK.", 3)])
    board_task("PLAT", "Corrigir vazamento de memória no serviço de notificações", "pending", "critical",
               d(-2), ["bug", "backend"], [4],
               description="O consumo sobe ~200 MB por hora até o pod ser reiniciado.")
    board_task("PLAT", "Revisar política de retenção de logs (LGPD)", "in_review", "medium", d(1),
               ["compliance"], [3],
               checklist=[("Levantar prazos legais", True), ("Validar com o jurídico", False)])
    board_task("PLAT", "Configurar alertas de latência no Grafana", "done", "low", d(-1), ["observabilidade"], [2])
    board_task("PLAT", "Atualizar dependências do gateway de pagamentos", "done", "medium", None, [], [4])
    board_task("PLAT", "Implantar réplica de leitura do PostgreSQL", "in_progress", "high", d(-4),
               ["infra", "banco de dados"], [2, 4],
               summary="Réplica criada; falta apontar os relatórios para ela.")
    board_task("PLAT", "Documentar a API pública v2 — endpoints de faturamento, relatórios e exportação",
               "pending", "medium", None, ["docs"], [])
    # Plataforma backlog.
    board_task("PLAT", "Avaliar migração do cache para Valkey", "pending", "low", None, ["infra"], backlog=True)
    board_task("PLAT", "Criar painel de métricas de negócio", "pending", "high", None, ["dados", "produto"],
               backlog=True)
    board_task("PLAT", "Refatorar importação de planilhas (CSV e XLSX) com validação linha a linha",
               "pending", "medium", None, [], backlog=True)
    board_task("PLAT", "Suporte a webhooks assinados", "pending", "critical", d(20), ["api", "segurança"],
               backlog=True)

    # Plataforma Web: tags travel as objects on this board.
    board_task("WEB", "Redesenhar a página de preços", "in_progress", "high", d(5), ["design", "frontend"], [3, 5],
               checklist=[("Wireframes aprovados", True), ("Protótipo no Figma", False),
                          ("Teste A/B", False)])
    board_task("WEB", "Corrigir contraste do modo escuro", "pending", "medium", d(2), ["acessibilidade"], [5])
    board_task("WEB", "Ajustar SEO das páginas de ajuda", "done", "low", None, ["seo"], [1])
    board_task("WEB", "Migrar componentes para Web Components", "pending", "low", None, ["frontend"], backlog=True)
    board_task("WEB", "Otimizar carregamento de imagens (lazy loading)", "pending", "high", None,
               ["performance", "frontend"], backlog=True)

    # Marketing.
    board_task("MKT", "Campanha de lançamento — e-mail marketing", "pending", "high", d(6), ["campanha"], [5],
               comments=[(5, "Rascunho do texto no drive compartilhado.", 2)])
    board_task("MKT", "Calendário editorial de março", "in_review", "medium", d(0), ["conteúdo"], [1, 5])
    board_task("MKT", "Vídeo tutorial do CLI", "pending", "medium", None, ["vídeo"], backlog=True)

    # Personal tasks: free-text sources, long and accented titles.
    def personal(title, status, priority, due=None, label="Pessoal", description="", archived=False,
                 comments=(), created=10):
        row = s.insert_task(owner_id=DEMO_USER_ID, title=title, status=status, priority=priority, due_date=due,
                            source_label=label, description=description, archived=archived,
                            created_at=ago(created), task_id=_seed_id("tk", "EU:" + title))
        for i, (body, days) in enumerate(comments):
            s.add_comment(row["id"], DEMO_USER_ID, body, created_at=ago(days, 8 + i),
                          comment_id=_seed_id("cm", f"EU:{title}:{i}"))
        return row

    personal("Fechar relatório mensal de despesas da equipe", "pending", "high", d(0),
             description="Conferir notas fiscais e **reembolsos** pendentes antes de enviar ao financeiro.",
             comments=[("Faltam as notas do almoço com o cliente.", 1)])
    personal("Renovar a certificação de segurança da informação antes do vencimento em março", "in_progress",
             "medium", d(10), label="E-mail")
    personal("Ligar para o contador sobre a declaração do imposto de renda", "pending", "medium", d(-1),
             label="WhatsApp")
    personal("Comprar presente de aniversário da Luíza", "done", "low", d(-3), label="")
    personal("Ler “Domain-Driven Design” — capítulos 5 a 8", "pending", "low", None)
    personal("Agendar revisão do carro", "pending", "low", d(12) + "T18:00:00Z", label="Agenda")
    personal("Organizar fotos das férias em Fernando de Noronha", "pending", "low", None, archived=True)

    s.set_meta("seeded", "1")
    s.conn.commit()
