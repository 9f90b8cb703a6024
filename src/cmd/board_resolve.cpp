/*
 * Turns the text of a --board flag into one board. It lists the boards behind a spinner and takes
 * an id match first, otherwise collecting name matches. When several names match, pick asks on a
 * terminal; without a terminal the call fails with their names.
 */
#include "cmd/board_resolve.h"

#include <vector>

#include <fmt/format.h>

#include "api/mcp.h"
#include "base/number.h"
#include "base/strings.h"
#include "ui/spinner.h"
#include "ui/style.h"

namespace tavrilo::cmd {
namespace {

// Prints the candidates numbered from 1, with the role in parentheses only when it is not blank,
// then reads one answer line. No line at all cancels the choice.
Result<api::Board> pick(Context& ctx, const std::vector<api::Board>& candidates, const std::string& query) {
  const Io& io = ctx.io;
  const size_t count = candidates.size();
  std::string text = "\n";
  text += ui::BoldStyle.Render(fmt::format("{} quadros encontrados para {}:", count, Quote(query)), io.colour);
  text += "\n\n";
  for (size_t k = 0; k < count; ++k) {
    const api::Board& board = candidates[k];
    std::string role(TrimSpace(board.Role));
    std::string suffix = role.empty() ? "" : ui::MutedStyle.Render("  (" + role + ")", io.colour);
    text += fmt::format("  {} {}{}\n", ui::AccentStyle.Render(fmt::format("{}.", k + 1), io.colour), board.Name,
                        suffix);
  }
  text += "\n";
  text += ui::BoldStyle.Render(fmt::format("Escolha um quadro (1-{}): ", count), io.colour);
  io.out->Write(text);

  std::optional<std::string> line = ReadAnswerLine(io.in);
  if (!line) return Fail("seleção cancelada");

  std::optional<int64_t> choice = ParseDecimal(TrimSpace(*line));
  // The lower bound is checked before the cast to unsigned, so 0, negatives and anything above the
  // count fail. An answer of 2 picks candidates[1].
  if (!choice || *choice < 1 || static_cast<uint64_t>(*choice) > count) return Fail("escolha inválida");
  return candidates[static_cast<size_t>(*choice - 1)];
}

}  // namespace

Result<api::Board> resolveBoardID(Context& ctx, api::Transport& client, const std::string& board_text) {
  Result<std::vector<api::Board>> boards =
      ui::WithSpinner(ctx.io, "Buscando quadros...", [&] { return api::BoardsList(client); });
  if (!boards) return Fail(boards.error());

  const std::string key = Utf8Lower(TrimSpace(board_text));
  const std::string folded_key = Utf8Fold(key);
  for (const api::Board& board : *boards) {
    // The first board whose folded id equals the folded text wins, even when that text also
    // appears in some name.
    if (Utf8Fold(board.ID) == folded_key) return board;
  }

  std::vector<api::Board> candidates;
  for (const api::Board& board : *boards) {
    // Names are lower-cased rather than folded and matched anywhere, so "web" finds "Plataforma
    // Web" but accents must match.
    if (Utf8Lower(board.Name).find(key) != std::string::npos) candidates.push_back(board);
  }

  if (candidates.empty()) return Fail("nenhum quadro encontrado para " + Quote(board_text));
  if (candidates.size() == 1) return candidates.front();
  if (!ctx.io.stdin_tty) {
    std::string names;
    for (const api::Board& board : candidates) {
      if (!names.empty()) names += '\n';
      names += "  • " + board.Name;
    }
    return Fail(fmt::format("{} quadros encontrados para {} — refine a busca ou informe o UUID:\n{}",
                            candidates.size(), Quote(board_text), names));
  }
  return pick(ctx, candidates, board_text);
}

}  // namespace tavrilo::cmd
