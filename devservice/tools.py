"""The tools behind POST /mcp.

Each tool takes the caller's user id and its argument object and returns the
JSON value that travels, encoded, as the text of the first content item. A
ToolError becomes an answer with isError true and its Portuguese message.
"""

import datetime as dt
import unicodedata

from store import PRIORITIES, STATUSES, now_iso, parse_day, today


class ToolError(Exception):
    pass


# -- argument readers ----------------------------------------------------------

def _text(args, name, required=False):
    value = args.get(name)
    if value is None:
        if required:
            raise ToolError(f"argumento obrigatório ausente: {name}")
        return None
    if not isinstance(value, str):
        raise ToolError(f"argumento inválido: {name} deve ser texto")
    if required and not value.strip():
        raise ToolError(f"argumento obrigatório vazio: {name}")
    return value


def _int(args, name, default, low, high):
    value = args.get(name)
    if value is None:
        return default
    if isinstance(value, str):
        try:
            value = int(value.strip())
        except ValueError:
            pass
    if isinstance(value, bool) or not isinstance(value, int):
        raise ToolError(f"argumento inválido: {name} deve ser um número inteiro")
    if value < low:
        raise ToolError(f"argumento inválido: {name} deve ser no mínimo {low}")
    # Pages above the ceiling are served at the ceiling, as the hosted API does.
    return min(value, high)


def _choice(args, name, choices, complaint):
    value = _text(args, name)
    if value is None or value == "":
        return None
    if value not in choices:
        raise ToolError(f'{complaint}: "{value}" (use {_or_list(choices)})')
    return value


def _due(args):
    value = _text(args, "due_date")
    if value is None:
        return None, False
    if value == "":
        return None, True  # an empty date clears it
    if parse_day(value) is None:
        raise ToolError(f'data inválida: "{value}" (use AAAA-MM-DD)')
    return value, True


def _or_list(items):
    items = list(items)
    return ", ".join(items[:-1]) + " ou " + items[-1]


def fold(text):
    """Lower case without accents, so "relatorio" finds "Relatório"."""
    decomposed = unicodedata.normalize("NFKD", text.casefold())
    return "".join(c for c in decomposed if not unicodedata.combining(c))


# -- lookups -------------------------------------------------------------------

def visible_tasks_sql():
    return ("(t.kind = 'personal' AND t.owner_id = :uid) OR "
            "(t.kind = 'board' AND t.board_id IN (SELECT board_id FROM members WHERE user_id = :uid))")


def find_task(store, uid, *, task_id=None, ref=None):
    """A task the user can see, by id or by reference; a reference is matched
    without regard to case, and an id that is really a reference is accepted."""
    rows = []
    if task_id is not None:
        rows = store.conn.execute(f"SELECT t.* FROM tasks t WHERE t.id = :key AND ({visible_tasks_sql()})",
                                  {"key": task_id, "uid": uid}).fetchall()
        if not rows:
            ref = task_id
    if not rows and ref is not None:
        rows = store.conn.execute(f"SELECT t.* FROM tasks t WHERE UPPER(t.ref) = UPPER(:key)"
                                  f" AND ({visible_tasks_sql()})", {"key": ref.strip(), "uid": uid}).fetchall()
    if not rows:
        raise ToolError(f"tarefa não encontrada: {task_id if task_id is not None else ref}")
    return rows[0]


def find_board(store, uid, board_id):
    row = store.conn.execute("SELECT b.* FROM boards b JOIN members m ON m.board_id = b.id"
                             " WHERE m.user_id = ? AND b.id = ?", (uid, board_id.strip().lower())).fetchone()
    if row is None:
        raise ToolError(f"quadro não encontrado: {board_id}")
    return row


def find_board_task(store, uid, args):
    board = find_board(store, uid, _text(args, "board_id", required=True))
    task_id = _text(args, "task_id", required=True)
    row = store.conn.execute("SELECT * FROM tasks WHERE board_id = ? AND (id = ? OR UPPER(ref) = UPPER(?))",
                             (board["id"], task_id, task_id.strip())).fetchone()
    if row is None:
        raise ToolError(f"tarefa não encontrada no quadro {board['name']}: {task_id}")
    return board, row


def reload(store, task_id):
    return store.conn.execute("SELECT * FROM tasks WHERE id = ?", (task_id,)).fetchone()


# -- shared pieces -------------------------------------------------------------

def apply_fields(store, row, args):
    """Writes the editable fields present in args; answers whether any was given."""
    changes = {}
    title = _text(args, "title")
    if title is not None:
        if not title.strip():
            raise ToolError("o título não pode ficar vazio")
        changes["title"] = title
    status = _choice(args, "status", STATUSES, "status inválido")
    if status:
        changes["status"] = status
    priority = _choice(args, "priority", PRIORITIES, "prioridade inválida")
    if priority:
        changes["priority"] = priority
    due, given = _due(args)
    if given:
        changes["due_date"] = due
    for name in ("description", "status_summary"):
        value = _text(args, name)
        if value is not None:
            changes[name] = value
    if not changes:
        return False
    changes["updated_at"] = now_iso()
    sets = ", ".join(f"{k} = :{k}" for k in changes)
    store.conn.execute(f"UPDATE tasks SET {sets} WHERE id = :id", {**changes, "id": row["id"]})
    return True


def new_task_fields(args):
    title = _text(args, "title", required=True)
    priority = _choice(args, "priority", PRIORITIES, "prioridade inválida") or "medium"
    status = _choice(args, "status", STATUSES, "status inválido") or "pending"
    due, _ = _due(args)
    return {"title": title, "priority": priority, "status": status, "due_date": due,
            "description": _text(args, "description") or ""}


def tag_names(args):
    value = args.get("tags")
    if value is None:
        return []
    if not isinstance(value, list) or not all(isinstance(t, str) for t in value):
        raise ToolError("argumento inválido: tags deve ser uma lista de textos")
    return [t.strip() for t in value if t.strip()]


def due_matches(row, due, effective_status):
    day = parse_day(row["due_date"])
    if due == "no_date":
        return row["due_date"] in (None, "")
    if day is None:
        return False
    if due == "today":
        return day == today()
    if due == "week":
        return today() <= day <= today() + dt.timedelta(days=7)
    return effective_status == "overdue"


def sort_key(store, row):
    # Late work first, then by due date, undated last, then oldest first.
    day = parse_day(row["due_date"])
    late = store.effective_status(row) == "overdue"
    return (0 if late else 1, day or dt.date.max, row["created_at"], row["ref"])


# -- the tools -----------------------------------------------------------------

def tasks_list_unified(store, uid, args):
    per_page = _int(args, "per_page", 50, 1, 100)
    page = _int(args, "page", 1, 1, 10_000)
    priority = _choice(args, "priority", PRIORITIES, "prioridade inválida")
    due = _choice(args, "due", ("today", "week", "overdue", "no_date"), "prazo inválido")
    status = _choice(args, "status", STATUSES + ("overdue",), "status inválido")
    rows = store.conn.execute(
        f"SELECT t.* FROM tasks t WHERE t.archived_at IS NULL AND t.backlog_at IS NULL AND ({visible_tasks_sql()})",
        {"uid": uid}).fetchall()
    picked = []
    for row in sorted(rows, key=lambda r: sort_key(store, r)):
        effective = store.effective_status(row)
        if priority and row["priority"] != priority:
            continue
        if due and not due_matches(row, due, effective):
            continue
        if status and effective != status:
            continue
        picked.append(row)
    window = picked[(page - 1) * per_page: page * per_page]
    return {"items": [store.task_record(r) for r in window], "total": len(picked), "page": page,
            "per_page": per_page}


def tasks_get(store, uid, args):
    task_id = _text(args, "task_id")
    ref = _text(args, "ref")
    if not task_id and not ref:
        raise ToolError("informe task_id ou ref")
    return store.task_record(find_task(store, uid, task_id=task_id or None, ref=ref))


def tasks_create(store, uid, args):
    fields = new_task_fields(args)
    label = _text(args, "source") or "CLI"
    row = store.insert_task(owner_id=uid, source_label=label, **fields)
    return store.task_record(row)


def tasks_update(store, uid, args):
    row = find_task(store, uid, task_id=_text(args, "task_id", required=True))
    if not apply_fields(store, row, args):
        raise ToolError("nenhum campo para atualizar")
    return store.task_record(reload(store, row["id"]))


def tasks_search(store, uid, args):
    query = _text(args, "query", required=True)
    words = fold(query).split()
    rows = store.conn.execute(f"SELECT t.* FROM tasks t WHERE t.archived_at IS NULL AND ({visible_tasks_sql()})",
                              {"uid": uid}).fetchall()
    hits = []
    for row in rows:
        haystack = fold(" ".join((row["title"], row["description"], row["ref"], row["status_summary"])))
        if all(w in haystack for w in words):
            hits.append(row)
    hits.sort(key=lambda r: sort_key(store, r))
    return {"items": [store.task_record(r) for r in hits], "total": len(hits)}


def tasks_archive(store, uid, args):
    row = find_task(store, uid, task_id=_text(args, "task_id", required=True))
    if row["archived_at"]:
        raise ToolError(f"a tarefa {row['ref']} já está arquivada")
    stamp = now_iso()
    store.conn.execute("UPDATE tasks SET archived_at = ?, updated_at = ? WHERE id = ?", (stamp, stamp, row["id"]))
    return store.task_record(reload(store, row["id"]))


def tasks_comment_add(store, uid, args):
    row = find_task(store, uid, task_id=_text(args, "task_id", required=True))
    body = _text(args, "body", required=True)
    return store.comment_record(store.add_comment(row["id"], uid, body))


def boards_list(store, uid, args):
    rows = store.conn.execute("SELECT b.* FROM boards b JOIN members m ON m.board_id = b.id"
                              " WHERE m.user_id = ? ORDER BY b.rowid", (uid,)).fetchall()
    return {"boards": [store.board_record(r, uid) for r in rows]}


def _board_list(store, uid, args, backlog):
    board = find_board(store, uid, _text(args, "board_id", required=True))
    per_page = _int(args, "per_page", 50, 1, 200)
    priority = _choice(args, "priority", PRIORITIES, "prioridade inválida")
    status = _choice(args, "status", STATUSES + ("overdue",), "status inválido")
    search = _text(args, "search")
    where = "IS NOT NULL" if backlog else "IS NULL"
    rows = store.conn.execute(f"SELECT * FROM tasks WHERE board_id = ? AND archived_at IS NULL"
                              f" AND backlog_at {where}", (board["id"],)).fetchall()
    if backlog:
        order = {p: i for i, p in enumerate(PRIORITIES)}
        rows.sort(key=lambda r: (order.get(r["priority"], 9), r["created_at"], r["ref"]))
    else:
        rows.sort(key=lambda r: (r["created_at"], r["ref"]))
    picked = []
    for row in rows:
        if priority and row["priority"] != priority:
            continue
        if status and store.effective_status(row) != status:
            continue
        if search and search.strip() and fold(search.strip()) not in fold(row["title"] + " " + row["description"]):
            continue
        picked.append(row)
    return {"items": [store.board_task_record(r) for r in picked[:per_page]], "total": len(picked)}


def board_tasks_list(store, uid, args):
    return _board_list(store, uid, args, backlog=False)


def backlog_tasks_list(store, uid, args):
    return _board_list(store, uid, args, backlog=True)


def board_tasks_create(store, uid, args):
    board = find_board(store, uid, _text(args, "board_id", required=True))
    fields = new_task_fields(args)
    row = store.insert_task(owner_id=uid, kind="board", board_id=board["id"], tags=tag_names(args), **fields)
    return store.board_task_record(row)


def board_tasks_update(store, uid, args):
    _, row = find_board_task(store, uid, args)
    if not apply_fields(store, row, args):
        raise ToolError("nenhum campo para atualizar")
    return store.board_task_record(reload(store, row["id"]))


def board_tasks_comment_add(store, uid, args):
    _, row = find_board_task(store, uid, args)
    body = _text(args, "body", required=True)
    return store.comment_record(store.add_comment(row["id"], uid, body))


def board_tasks_checklist_add(store, uid, args):
    _, row = find_board_task(store, uid, args)
    title = _text(args, "title", required=True)
    item = store.add_checklist_item(row["id"], title)
    store.conn.execute("UPDATE tasks SET updated_at = ? WHERE id = ?", (now_iso(), row["id"]))
    return store.checklist_record(item)


def board_tasks_checklist_toggle(store, uid, args):
    board = find_board(store, uid, _text(args, "board_id", required=True))
    item_id = _text(args, "item_id", required=True)
    item = store.conn.execute("SELECT c.* FROM checklist_items c JOIN tasks t ON t.id = c.task_id"
                              " WHERE c.id = ? AND t.board_id = ?", (item_id, board["id"])).fetchone()
    if item is None:
        raise ToolError(f"item do checklist não encontrado: {item_id}")
    store.conn.execute("UPDATE checklist_items SET is_done = 1 - is_done WHERE id = ?", (item_id,))
    store.conn.execute("UPDATE tasks SET updated_at = ? WHERE id = ?", (now_iso(), item["task_id"]))
    return store.checklist_record(store.conn.execute("SELECT * FROM checklist_items WHERE id = ?",
                                                     (item_id,)).fetchone())


def _by_ref(store, uid, args):
    board = find_board(store, uid, _text(args, "board_id", required=True))
    ref = _text(args, "ref", required=True)
    row = store.conn.execute("SELECT * FROM tasks WHERE board_id = ? AND UPPER(ref) = UPPER(?)"
                             " AND archived_at IS NULL", (board["id"], ref.strip())).fetchone()
    if row is None:
        raise ToolError(f"tarefa {ref} não encontrada no quadro {board['name']}")
    return board, row


def backlog_tasks_promote(store, uid, args):
    board, row = _by_ref(store, uid, args)
    if row["backlog_at"] is None:
        raise ToolError(f"a tarefa {row['ref']} não está no backlog de {board['name']}")
    store.conn.execute("UPDATE tasks SET backlog_at = NULL, updated_at = ? WHERE id = ?", (now_iso(), row["id"]))
    return store.board_task_record(reload(store, row["id"]))


def backlog_tasks_move(store, uid, args):
    board, row = _by_ref(store, uid, args)
    if row["backlog_at"] is not None:
        raise ToolError(f"a tarefa {row['ref']} já está no backlog de {board['name']}")
    stamp = now_iso()
    store.conn.execute("UPDATE tasks SET backlog_at = ?, updated_at = ? WHERE id = ?", (stamp, stamp, row["id"]))
    return store.board_task_record(reload(store, row["id"]))


def sprint_close(store, uid, args):
    board = find_board(store, uid, _text(args, "board_id", required=True))
    rows = store.conn.execute("SELECT * FROM tasks WHERE board_id = ? AND archived_at IS NULL"
                              " AND backlog_at IS NULL", (board["id"],)).fetchall()
    stamp = now_iso()
    archived = [r["ref"] for r in rows if r["status"] == "done"]
    kept = [r for r in rows if r["status"] != "done"]
    store.conn.execute("UPDATE tasks SET archived_at = ?, updated_at = ? WHERE board_id = ? AND status = 'done'"
                       " AND archived_at IS NULL AND backlog_at IS NULL", (stamp, stamp, board["id"]))
    store.conn.execute("UPDATE boards SET sprint_number = sprint_number + 1 WHERE id = ?", (board["id"],))
    overdue = [r["ref"] for r in kept if store.effective_status(r) == "overdue"]
    return {
        "board_id": board["id"],
        "closed_sprint": f"Sprint {board['sprint_number']}",
        "new_sprint": f"Sprint {board['sprint_number'] + 1}",
        "archived": archived,
        "kept": [r["ref"] for r in kept],
        "kept_overdue": overdue,
        "message": f"Sprint {board['sprint_number']} fechado: {len(archived)} tarefa(s) arquivada(s), "
                   f"{len(kept)} mantida(s) ({len(overdue)} atrasada(s)).",
    }


def profile_get(store, uid, args):
    return store.profile_record(uid)


TOOLS = {
    "tasks_list_unified": (tasks_list_unified, "Lista tarefas pessoais e de quadros (per_page, priority, due)."),
    "tasks_get": (tasks_get, "Detalhes de uma tarefa por task_id ou ref."),
    "tasks_create": (tasks_create, "Cria uma tarefa pessoal (title, priority, due_date, description)."),
    "tasks_update": (tasks_update, "Atualiza uma tarefa (task_id e campos)."),
    "tasks_search": (tasks_search, "Busca tarefas por texto (query)."),
    "tasks_archive": (tasks_archive, "Arquiva uma tarefa (task_id)."),
    "tasks_comment_add": (tasks_comment_add, "Comenta uma tarefa (task_id, body)."),
    "boards_list": (boards_list, "Lista os quadros do usuário."),
    "board_tasks_list": (board_tasks_list, "Tarefas do sprint ativo (board_id, per_page)."),
    "board_tasks_create": (board_tasks_create, "Cria uma tarefa no sprint ativo (board_id, title, ...)."),
    "board_tasks_update": (board_tasks_update, "Atualiza uma tarefa de quadro (board_id, task_id, campos)."),
    "board_tasks_comment_add": (board_tasks_comment_add, "Comenta uma tarefa de quadro (board_id, task_id, body)."),
    "board_tasks_checklist_add": (board_tasks_checklist_add, "Adiciona item ao checklist (board_id, task_id, title)."),
    "board_tasks_checklist_toggle": (board_tasks_checklist_toggle, "Alterna um item do checklist (board_id, item_id)."),
    "backlog_tasks_list": (backlog_tasks_list, "Lista o backlog (board_id, per_page, priority, search)."),
    "backlog_tasks_promote": (backlog_tasks_promote, "Move do backlog para o sprint (board_id, ref)."),
    "backlog_tasks_move": (backlog_tasks_move, "Move do sprint para o backlog (board_id, ref)."),
    "sprint_close": (sprint_close, "Fecha o sprint: arquiva as concluídas e mantém as atrasadas (board_id)."),
    "profile_get": (profile_get, "Perfil, plano e quotas do usuário."),
}


def call(store, uid, name, args):
    """Runs one tool atomically; returns (value, None) or (None, message)."""
    entry = TOOLS.get(name)
    if entry is None:
        return None, f"ferramenta desconhecida: {name}"
    with store.lock:
        try:
            value = entry[0](store, uid, args)
            store.conn.commit()
            return value, None
        except ToolError as exc:
            store.conn.rollback()
            return None, str(exc)
        except Exception:
            store.conn.rollback()
            raise
