/*
 * Lists every board the signed-in user can see as a table, from one boards call through a fresh
 * client. The table is followed by usage hints for the commands that take --board. An empty list
 * prints a single muted line and skips the header, the table and the hints.
 */
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/mcp.h"
#include "base/strings.h"
#include "cmd/handlers.h"
#include "ui/style.h"
#include "ui/table.h"

namespace tavrilo::cmd {
namespace {

// Names of up to 46 bytes print whole. A longer name keeps at most 45 bytes, moved back to a
// character start when needed, then gets "…". For example, a 47-byte name whose 45th byte falls
// inside é keeps 44 bytes.
constexpr size_t kNameLimit = 46;  // bytes shown whole
constexpr size_t kNameKeep = 45;   // bytes kept before "…"

constexpr const char* kHints[] = {
    "Use --board com nome parcial ou ID:",
    "  tavrilo board sprint --board \"Plataforma\"",
    "  tavrilo board backlog list --board \"Tavrilo\"",
    "  tavrilo tasks list              (todas as tasks, pessoais e de boards)",
    "  tavrilo tasks create --board \"Meu Board\" --title \"...\"",
};

}  // namespace

Status runBoardList(Context& ctx, const cli::Invocation&) {
  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  auto boards = api::BoardsList(**client);
  if (!boards) return Fail(boards.error());

  const Io& io = ctx.io;
  if (boards->empty()) {
    io.out->Write(ui::MutedStyle.Render("Nenhum board encontrado.", io.colour) + "\n");
    return {};
  }

  ui::PrintHeader(io, fmt::format("BOARDS — {} encontrados", boards->size()));
  ui::PrintDivider(io);
  io.out->Write("\n");
  std::vector<ui::TableRow> rows;
  rows.reserve(boards->size());
  for (const api::Board& board : *boards) {
    rows.push_back({
        CutBytes(board.Name, kNameLimit, kNameKeep),
        ui::MutedStyle.Render(board.PlanSlug, io.colour),
        std::to_string(board.MemberCount),
        ui::MutedStyle.Render(board.Role, io.colour),
        ui::RefStyle.Render(board.ID, io.colour),
    });
  }
  ui::PrintTable(io,
                 {{"NOME", 30}, {"PLANO", 12}, {"MEMBROS", 9}, {"SEU PAPEL", 12}, {"ID", 38}},
                 rows);
  io.out->Write("\n");
  for (const char* hint : kHints) io.out->Write(ui::MutedStyle.Render(hint, io.colour) + "\n");
  io.out->Write("\n");
  return {};
}

}  // namespace tavrilo::cmd
