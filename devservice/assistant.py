"""A small rule-based assistant behind POST /cli/ai/stream.

It reads the message in Portuguese, acts on the tasks in the request's scope
(personal or one board) and answers in markdown, reporting what it changed
with the action keys the client summarises.
"""

import base64
import binascii
import re

from store import now_iso
from tools import fold

MAX_MESSAGE = 5000
MAX_ATTACHMENTS = 5
MAX_IMAGE = 10 * 1024 * 1024

REF = r"([A-Za-z]{1,12}:\d+)"
STATUS_PT = {"pending": "pendente", "in_progress": "em andamento", "in_review": "em revisão",
             "done": "concluída", "overdue": "atrasada"}
PRIORITY_WORDS = {"critica": "critical", "urgente": "critical", "alta": "high", "media": "medium", "baixa": "low"}


class Rejected(Exception):
    """The request is refused before any answer starts: (status, message)."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class QuotaExhausted(Exception):
    pass


def validate(store, uid, body):
    """Checks the request body; returns the board row (or None) and the decoded images."""
    if not isinstance(body, dict):
        raise Rejected(422, "corpo deve ser um objeto JSON")
    scope = body.get("scope")
    if scope not in ("personal", "board"):
        raise Rejected(422, "scope deve ser \"personal\" ou \"board\"")
    message = body.get("message")
    if not isinstance(message, str) or not message.strip():
        raise Rejected(422, "message é obrigatório")
    if len(message) > MAX_MESSAGE:
        raise Rejected(422, f"message excede {MAX_MESSAGE} caracteres")
    conversation = body.get("conversation_id")
    if conversation is not None and not isinstance(conversation, str):
        raise Rejected(422, "conversation_id deve ser texto")
    board = None
    if scope == "board":
        board_id = body.get("board_id")
        if not isinstance(board_id, str) or not board_id:
            raise Rejected(422, "board_id é obrigatório no escopo board")
        with store.lock:
            board = store.conn.execute("SELECT b.* FROM boards b JOIN members m ON m.board_id = b.id"
                                       " WHERE m.user_id = ? AND b.id = ?", (uid, board_id.lower())).fetchone()
        if board is None:
            raise Rejected(422, f"quadro não encontrado: {board_id}")
    images = []
    attachments = body.get("attachments")
    if attachments is not None:
        if not isinstance(attachments, list):
            raise Rejected(422, "attachments deve ser uma lista")
        if len(attachments) > MAX_ATTACHMENTS:
            raise Rejected(422, f"no máximo {MAX_ATTACHMENTS} imagens por mensagem")
        for item in attachments:
            if not isinstance(item, dict) or not all(isinstance(item.get(k), str) for k in ("mime", "data", "name")):
                raise Rejected(422, "cada anexo precisa de mime, data e name (textos)")
            if not item["mime"].startswith("image/"):
                raise Rejected(422, f"tipo não suportado: {item['mime']}")
            try:
                raw = base64.b64decode(item["data"], validate=True)
            except (binascii.Error, ValueError):
                raise Rejected(422, f"base64 inválido no anexo {item['name']}")
            if not raw or len(raw) > MAX_IMAGE:
                raise Rejected(422, f"tamanho inválido no anexo {item['name']}")
            images.append((item["name"], item["mime"], len(raw)))
    return board, images


def answer(store, uid, body, board, images):
    """Runs the assistant; returns (markdown, actions, conversation_id)."""
    with store.lock:
        try:
            result = _answer(store, uid, body, board, images)
            store.conn.commit()
            return result
        except Exception:
            store.conn.rollback()
            raise


def _answer(store, uid, body, board, images):
    user = store.user(uid)
    if user["ai_limit"] > 0 and user["ai_used"] >= user["ai_limit"]:
        raise QuotaExhausted(f"Limite diário de {user['ai_limit']} mensagens de IA atingido. "
                             "Tente novamente amanhã ou assine o plano Pro.")
    conversation_id = body.get("conversation_id") or ""
    stamp = now_iso()
    if conversation_id:
        row = store.conn.execute("SELECT * FROM conversations WHERE id = ? AND user_id = ?",
                                 (conversation_id, uid)).fetchone()
        if row is None:
            raise Rejected(404, f"conversa não encontrada: {conversation_id}")
        store.conn.execute("UPDATE conversations SET messages = messages + 1, updated_at = ? WHERE id = ?",
                           (stamp, conversation_id))
        turn = row["messages"] + 1
    else:
        conversation_id = store.new_id("conv_", "conversations")
        store.conn.execute("INSERT INTO conversations (id, user_id, scope, board_id, messages, created_at,"
                           " updated_at) VALUES (?, ?, ?, ?, 1, ?, ?)",
                           (conversation_id, uid, body["scope"], board["id"] if board else None, stamp, stamp))
        turn = 1
    store.conn.execute("UPDATE users SET ai_used = ai_used + 1 WHERE id = ?", (uid,))

    scope = Scope(store, uid, board)
    text, actions = _dispatch(scope, body["message"].strip(), user)
    parts = []
    if images:
        names = ", ".join(f"`{n}` ({m}, {size} bytes)" for n, m, size in images)
        noun = "imagem" if len(images) == 1 else "imagens"
        parts.append(f"📎 Recebi {len(images)} {noun}: {names}. "
                     "A análise de imagens não está disponível no serviço local.")
    parts.append(text)
    if turn > 1:
        parts.append(f"_Mensagem {turn} desta conversa._")
    return "\n\n".join(parts), actions, conversation_id


class Scope:
    def __init__(self, store, uid, board):
        self.store, self.uid, self.board = store, uid, board

    @property
    def label(self):
        return f"Quadro: {self.board['name']}" if self.board else "Tarefas pessoais"

    def open_tasks(self):
        if self.board:
            sql = ("SELECT * FROM tasks WHERE board_id = ? AND archived_at IS NULL AND backlog_at IS NULL"
                   " ORDER BY created_at, ref")
            rows = self.store.conn.execute(sql, (self.board["id"],)).fetchall()
        else:
            sql = ("SELECT * FROM tasks WHERE kind = 'personal' AND owner_id = ? AND archived_at IS NULL"
                   " ORDER BY created_at, ref")
            rows = self.store.conn.execute(sql, (self.uid,)).fetchall()
        return rows

    def task(self, ref):
        sql = "SELECT * FROM tasks WHERE UPPER(ref) = UPPER(?) AND archived_at IS NULL"
        params = [ref]
        if self.board:
            sql += " AND board_id = ?"
            params.append(self.board["id"])
        else:
            sql += (" AND ((kind = 'personal' AND owner_id = ?) OR board_id IN"
                    " (SELECT board_id FROM members WHERE user_id = ?))")
            params += [self.uid, self.uid]
        return self.store.conn.execute(sql, params).fetchone()


def _dispatch(scope, message, user):
    folded = fold(message)
    create = re.match(r"\s*(?:por favor,?\s*)?(?:crie|criar|cria|adicione|adicionar|anote)\s+(?:uma\s+|a\s+)?"
                      r"(?:nova\s+)?tarefa\b\s*[:\-—]?\s*(.*)", message, re.IGNORECASE | re.DOTALL)
    if create:
        return _create(scope, create.group(1))
    ref = re.search(REF, message)
    if ref and re.search(r"\b(comente|comentar|comentario|comenta)\b", folded):
        return _comment(scope, ref.group(1), message[ref.end():])
    if ref and re.search(r"\b(conclua|concluir|conclui|complete|completar|finalize|finalizar|feita|pronta)\b",
                         folded):
        return _complete(scope, ref.group(1))
    if re.search(r"\b(liste|listar|lista|mostre|mostrar|quais|pendencias)\b", folded) or "o que tenho" in folded:
        return _list(scope), {}
    return _help(scope, user), {}


def _create(scope, rest):
    store = scope.store
    title = rest.strip()
    priority = "medium"
    found = re.search(r"\s*,?\s*(?:com\s+)?prioridade\s+(\w+)\s*$", title, re.IGNORECASE)
    if found and fold(found.group(1)) in PRIORITY_WORDS:
        priority = PRIORITY_WORDS[fold(found.group(1))]
        title = title[:found.start()]
    mentions = re.findall(r"@([\w.]+)", title)
    title = re.sub(r"\s*@[\w.]+", "", title)
    title = title.strip().strip("\"'“”‘’").strip().rstrip(".")
    if not title:
        return ("Qual deve ser o título da tarefa? Por exemplo: `crie a tarefa Revisar contrato`.", {})

    assignees, warnings = [], []
    for handle in mentions:
        if scope.board:
            row = store.conn.execute("SELECT u.id FROM users u JOIN members m ON m.user_id = u.id"
                                     " WHERE m.board_id = ? AND LOWER(u.username) = LOWER(?)",
                                     (scope.board["id"], handle)).fetchone()
            if row:
                assignees.append(row["id"])
            else:
                warnings.append(f"@{handle} não é membro do quadro {scope.board['name']}; "
                                "a tarefa ficou sem esse responsável.")
        else:
            warnings.append(f"Tarefas pessoais não têm responsáveis; ignorei @{handle}.")

    if scope.board:
        row = store.insert_task(owner_id=scope.uid, kind="board", board_id=scope.board["id"], title=title,
                                priority=priority, assignees=assignees)
        where = f"no sprint ativo de **{scope.board['name']}**"
    else:
        row = store.insert_task(owner_id=scope.uid, title=title, priority=priority, source_label="Assistente IA")
        where = "nas suas tarefas pessoais"
    actions = {"tasks_created": [row["ref"]]}
    if warnings:
        actions["assignee_warnings"] = warnings
    return (f"Pronto! Criei a tarefa **{row['ref']}** — {title} {where}, "
            f"com prioridade `{priority}`.", actions)


def _complete(scope, ref):
    row = scope.task(ref)
    if row is None:
        return f"Não encontrei a tarefa `{ref}` em **{scope.label}**.", {}
    if row["status"] == "done":
        return f"A tarefa **{row['ref']}** — {row['title']} já estava concluída. 👍", {}
    scope.store.conn.execute("UPDATE tasks SET status = 'done', updated_at = ? WHERE id = ?",
                             (now_iso(), row["id"]))
    return f"Feito! Marquei **{row['ref']}** — {row['title']} como concluída. ✅", {"tasks_updated": [row["ref"]]}


def _comment(scope, ref, rest):
    row = scope.task(ref)
    if row is None:
        return f"Não encontrei a tarefa `{ref}` em **{scope.label}**.", {}
    body = re.sub(r"^\s*[:\-—,]?\s*(?:dizendo|com o texto|com)?\s*[:\-—]?\s*", "", rest).strip()
    body = body.strip("\"'“”")
    if not body:
        return f"O que devo comentar em **{row['ref']}**? Ex.: `comente {row['ref']}: texto`.", {}
    scope.store.add_comment(row["id"], scope.uid, body)
    return f"Comentei em **{row['ref']}** — {row['title']}:\n\n> {body}", {"comments_added": 1}


def _list(scope):
    rows = scope.open_tasks()
    if not rows:
        return f"Não há tarefas abertas em **{scope.label}**."
    lines = [f"### {scope.label}", "", "| Ref | Tarefa | Status | Prazo |", "|---|---|---|---|"]
    for row in rows:
        status = scope.store.effective_status(row)
        due = (row["due_date"] or "—")[:10]
        title = row["title"].replace("|", "\\|")
        lines.append(f"| `{row['ref']}` | {title} | {STATUS_PT.get(status, status)} | {due} |")
    done = sum(1 for r in rows if r["status"] == "done")
    lines += ["", f"**{done}/{len(rows)}** concluídas."]
    return "\n".join(lines)


def _help(scope, user):
    rows = scope.open_tasks()
    late = [r for r in rows if scope.store.effective_status(r) == "overdue"]
    first = user["name"].split()[0]
    lines = [f"Olá, {first}! Estou focado em **{scope.label}**: "
             f"{sum(1 for r in rows if r['status'] != 'done')} tarefa(s) aberta(s), {len(late)} atrasada(s)."]
    if late:
        lines += ["", "**Atrasadas:**", ""]
        lines += [f"- `{r['ref']}` {r['title']} (prazo {r['due_date'][:10]})" for r in late]
    lines += ["", "Posso ajudar com:", "",
              "- `crie a tarefa Revisar contrato` — cria uma tarefa" + (" no sprint" if scope.board else ""),
              "- `liste as tarefas` — mostra o que está aberto",
              "- `conclua REF` — marca uma tarefa como concluída",
              "- `comente REF: texto` — adiciona um comentário"]
    return "\n".join(lines)


def chunks(text, size=48):
    """Cuts the answer into word-aligned pieces, as a model streams tokens."""
    pieces, current = [], ""
    for word in re.split(r"(\s+)", text):
        current += word
        if len(current) >= size:
            pieces.append(current)
            current = ""
    if current:
        pieces.append(current)
    return pieces or [""]

