/*
 * Builds the CLI's command tree once and runs it. BuildTree assembles the groups and leaves with
 * their flags and help, and Root keeps the result in a function-local static. SetVersion rewrites
 * the version text. Execute normalises the arguments, hands them to the cli parser with the
 * Context as the invocation's context, and turns any failure into one red-cross line and exit code
 * 1. Each leaf casts that context back to Context, so whatever runs the tree must pass a Context
 * pointer.
 */
#include "cmd/root.h"

#include <memory>

#include "build_settings.h"
#include "cmd/args.h"
#include "cmd/handlers.h"
#include "config/config.h"
#include "ui/style.h"

namespace tavrilo::cmd {

namespace {

using cli::ArgRule;
using cli::Command;
using cli::FlagKind;
using cli::FlagSpec;

// Used here only in the login help and in the --token flag's help.
constexpr const char* kTokenPrefix = TAVRILO_TOKEN_PREFIX;

// Takes help before the default so the default can be left out; the braces still follow FlagSpec's
// order: name, shorthand, kind, default, help.
FlagSpec String(std::string name, std::string shorthand, std::string help, std::string def = "") {
  return {std::move(name), std::move(shorthand), FlagKind::kString, std::move(def), std::move(help)};
}

// A command with no handler, such as auth or board; Leaf builds on it.
std::unique_ptr<Command> Group(std::string use, std::string short_help) {
  auto c = std::make_unique<Command>();
  c->use = std::move(use);
  c->short_help = std::move(short_help);
  return c;
}

// rule and n become the parser's argument-count check. With kExactly and 1, "tasks get" with no
// argument fails with "accepts 1 arg(s), received 0"; the default kFree lets "tasks list extra
// words" through.
std::unique_ptr<Command> Leaf(std::string use, std::string short_help, HandlerFn fn,
                              ArgRule rule = ArgRule::kFree, int n = 0) {
  auto c = Group(std::move(use), std::move(short_help));
  c->rule = rule;
  c->rule_n = n;
  // The parser carries only an untyped context pointer, which is cast back here to the Context
  // that Execute passed.
  c->handler = [fn](const cli::Invocation& inv) { return fn(*static_cast<Context*>(inv.context), inv); };
  return c;
}

std::string HostOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find('/')));
}

std::unique_ptr<Command> BuildTree() {
  // Feeds the documentation line, the login help's authorize address (through HostOf) and the
  // --url flag's help.
  const std::string base_url = config::defaultBaseURL;
  const std::string board_help = "Nome ou ID do board (busca parcial)";

  auto root = Group("tavrilo", "Tavrilo CLI — gerencie tarefas e boards pelo terminal");
  root->long_help =
      "Tavrilo CLI é uma interface de linha de comando para a plataforma Tavrilo.\n\n"
      "  Gerencie tarefas pessoais, boards, sprints e backlogs diretamente\n"
      "  do terminal — em Windows e Linux, sem precisar abrir o navegador.\n\n"
      "  Para começar:\n"
      "    tavrilo auth login\n\n"
      "  Documentação: " + base_url;
  // Stays "dev" unless SetVersion runs; the template is the exact text that --version writes.
  root->version = "dev";
  root->version_template = "tavrilo dev\n";

  auto auth = Group("auth", "Gerenciar autenticação");
  auto login = Leaf("login", "Autenticar com Tavrilo (abre navegador por padrão)", runAuthLogin);
  login->long_help =
      "Autentica o CLI via navegador (padrão) ou token manual.\n\n"
      "  Fluxo padrão:\n"
      "    1. Abre o navegador em " + HostOf(base_url) + "/cli/authorize\n"
      "    2. Você aprova o acesso no navegador\n"
      "    3. O CLI recebe o token automaticamente\n\n"
      "  Alternativa (--token):\n"
      "    tavrilo auth login --token\n"
      "    Cole seu token " + std::string(kTokenPrefix) + "... quando solicitado";
  // --token is a switch defaulting to "false"; --url has no default here, and its help only names
  // the base URL.
  login->flags = {
      {"token", "", FlagKind::kSwitch, "false",
       "Autenticar colando um token manualmente (" + std::string(kTokenPrefix) + "...)"},
      String("url", "", "URL da instância Tavrilo (padrão: " + base_url + ")"),
  };
  auth->Add(std::move(login));
  auth->Add(Leaf("logout", "Remover token salvo", runAuthLogout));
  auth->Add(Leaf("status", "Exibir conta autenticada", runAuthStatus));

  auto ai = Leaf("ai", "Abrir um chat interativo com a Tavrilo AI no terminal", runAI);
  ai->long_help =
      "Abre um chat interativo com a Tavrilo AI direto no terminal.\n\n"
      "  Converse em linguagem natural para consultar e manipular suas tarefas e quadros:\n"
      "  criar, atualizar, arquivar tarefas, adicionar comentários, anexar imagens e mais.\n\n"
      "  Sem flags, o chat foca nas suas tarefas pessoais.\n"
      "  Com --board, foca em um quadro específico (busca por nome).\n\n"
      "  Exemplos:\n"
      "    tavrilo ai\n"
      "    tavrilo ai --board \"Plataforma Tavrilo\"\n\n"
      "  Dentro do chat: Enter envia · Shift+Enter (ou Ctrl+J) quebra linha ·\n"
      "  /anexar <imagem> anexa uma imagem · /novo reinicia · /sair (Ctrl+D) encerra.";
  ai->flags = {String("board", "", "Focar o chat em um quadro específico (busca por nome)")};

  auto tasks = Group("tasks", "Gerenciar tarefas (pessoais e de boards)");
  // Lets "task list" reach the same leaves as "tasks list".
  tasks->aliases = {"task"};
  auto list = Leaf("list", "Listar tarefas pessoais", runTasksList);
  // limit is the only integer flag; runTasksList sends its value as per_page.
  list->flags = {
      String("filter", "f", "Filtrar por status: p(ending) i(n_progress) r(eview) d(one) o(verdue)"),
      String("priority", "", "Filtrar por prioridade: low, medium, high, critical"),
      String("due", "", "Filtrar por prazo: today, week, overdue, no_date"),
      String("board", "", "Filtrar por nome do board (parcial ou completo)"),
      {"limit", "l", FlagKind::kInt, "100", "Número máximo de tarefas exibidas (máx: 100)"},
  };
  tasks->Add(std::move(list));
  // Exactly one argument is enforced before runTasksGet runs, which is why that handler can read
  // args.at(0) directly.
  tasks->Add(Leaf("get <id|ref>", "Ver detalhes de uma tarefa (pessoal ou de board)", runTasksGet,
                  ArgRule::kExactly, 1));
  auto create = Leaf("create", "Criar nova tarefa (pessoal ou de board com --board)", runTasksCreate);
  create->flags = {
      String("title", "", "Título da tarefa (obrigatório)"),
      String("priority", "", "Prioridade: low, medium, high, critical", "medium"),
      String("due-date", "", "Prazo (YYYY-MM-DD)"),
      String("description", "", "Descrição da tarefa"),
      String("board", "", "Nome ou ID do board (cria task no sprint do board)"),
  };
  tasks->Add(std::move(create));
  auto update = Leaf("update <id|ref>", "Atualizar tarefa (campos, progresso, comentário, checklist)",
                     runTasksUpdate, ArgRule::kExactly, 1);
  update->flags = {
      String("title", "", "Novo título"),
      String("status", "", "Novo status: pending, in_progress, in_review, done"),
      String("priority", "", "Nova prioridade: low, medium, high, critical"),
      String("due-date", "", "Novo prazo (YYYY-MM-DD)"),
      String("status-summary", "", "Atualizar resumo de progresso (markdown, board tasks)"),
      String("comment", "c", "Adicionar comentário à tarefa"),
      String("checklist-add", "", "Adicionar item ao checklist (board tasks)"),
      String("checklist-toggle", "", "Marcar/desmarcar item do checklist pelo ID (board tasks)"),
  };
  tasks->Add(std::move(update));
  tasks->Add(Leaf("archive <ref>", "Arquivar tarefa concluída", runTasksArchive, ArgRule::kExactly, 1));
  // At least one word is required; runTasksSearch joins all the words with spaces.
  tasks->Add(Leaf("search <query>", "Buscar tarefas pessoais e de boards", runTasksSearch, ArgRule::kAtLeast, 1));

  auto board = Group("board", "Listar boards e gerenciar sprint/backlog");
  board->Add(Leaf("list", "Listar todos os boards", runBoardList));
  // sprint is a leaf that also has a child: "board sprint" runs runBoardSprint and "board sprint
  // close" runs runBoardSprintClose, each with its own local -b/--board.
  auto sprint = Leaf("sprint", "Visualizar sprint ativo do board", runBoardSprint);
  sprint->flags = {String("board", "b", board_help)};
  auto close = Leaf("close", "Fechar sprint atual (arquiva done, mantém overdue)", runBoardSprintClose);
  close->flags = {String("board", "b", board_help)};
  sprint->Add(std::move(close));
  board->Add(std::move(sprint));
  auto backlog = Group("backlog", "Gerenciar backlog do board");
  // Declared once on the group, -b/--board reaches list, promote and move; "board list", outside
  // this group, rejects -b as an unknown shorthand.
  backlog->persistent_flags = {String("board", "b", board_help)};
  auto backlog_list = Leaf("list", "Listar tarefas no backlog", runBacklogList);
  backlog_list->flags = {
      String("priority", "", "Filtrar por prioridade"),
      String("search", "", "Buscar por título"),
  };
  backlog->Add(std::move(backlog_list));
  backlog->Add(Leaf("promote <ref>", "Mover tarefa do backlog para o sprint ativo", runBacklogPromote,
                    ArgRule::kExactly, 1));
  backlog->Add(Leaf("move <ref>", "Mover tarefa do sprint para o backlog", runBacklogMove, ArgRule::kExactly, 1));
  board->Add(std::move(backlog));

  // A leaf with no flags and no argument rule, so any extra words still reach runProfile.
  auto profile = Leaf("profile", "Exibir perfil e uso de quotas", runProfile);

  auto upd = Group("update", "Atualiza o Tavrilo CLI");
  upd->long_help = "Verifica e instala a versão mais recente do Tavrilo CLI.";
  upd->Add(Leaf("self", "Baixa e substitui o binário atual pela versão mais recente", runUpdateSelf));

  root->Add(std::move(auth));
  root->Add(std::move(ai));
  root->Add(std::move(tasks));
  root->Add(std::move(board));
  root->Add(std::move(profile));
  root->Add(std::move(upd));
  return root;
}

}  // namespace

cli::Command& Root() {
  // Built on the first call (initialised once even across threads, as C++11 statics are) and kept
  // for the rest of the program, so every caller and SetVersion share one tree.
  static std::unique_ptr<Command> root = BuildTree();
  return *root;
}

void SetVersion(const std::string& version) {
  // Both fields are set because the template is what --version prints: "1.3.2" gives "tavrilo
  // 1.3.2\n".
  Root().version = version;
  Root().version_template = "tavrilo " + version + "\n";
}

int Execute(Context& ctx, std::vector<std::string> args) {
  // Normalised first with the environment, so executable paths injected into the arguments are
  // dropped before the parser sees them.
  args = normalizeCLIArgs(std::move(args), ctx.env);
  auto status = cli::Execute(Root(), args, *ctx.io.out, &ctx);
  if (status) return 0;
  // With colour off the line reads "✗ " plus the message, for example "✗ accepts 1 arg(s),
  // received 0", always on the error stream.
  ctx.io.err->Write(ui::ErrorStyle.Render("✗", ctx.io.colour) + " " + status.error().message() + "\n");
  return 1;
}

}  // namespace tavrilo::cmd
