/*
 * Shared start of the board commands. It refuses a blank --board first, then makes a client and
 * resolves the board from the untrimmed flag, returning both together so the client lives on past
 * the lookup.
 */
#include "cmd/board_common.h"

#include "base/strings.h"
#include "cmd/board_resolve.h"

namespace tavrilo::cmd {

Result<BoardTarget> openBoard(Context& ctx, const cli::Invocation& inv) {
  const std::string board_text = inv.flags.String("board");
  if (TrimSpace(board_text).empty()) return Fail("--board é obrigatório");

  auto client = newClient(ctx);
  if (!client) return Fail(client.error());
  auto board = resolveBoardID(ctx, **client, board_text);
  if (!board) return Fail(board.error());
  return BoardTarget{std::move(*client), std::move(*board)};
}

}  // namespace tavrilo::cmd
