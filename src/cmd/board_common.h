#pragma once

#include <memory>
#include <string>

#include "api/client.h"
#include "api/types.h"
#include "cli/command.h"
#include "cmd/context.h"

namespace tavrilo::cmd {

// A signed-in client and the board the --board flag named.
struct BoardTarget {
  std::unique_ptr<api::Transport> client;
  api::Board board;
};

// The common start of every command that works on one board. A blank --board
// fails before the credentials are read, so the mistake is reported even to
// someone who is not signed in; the board is then resolved from the flag as
// typed.
Result<BoardTarget> openBoard(Context& ctx, const cli::Invocation& inv);

}  // namespace tavrilo::cmd
