#pragma once

#include <string>

#include "api/client.h"
#include "api/types.h"
#include "base/error.h"
#include "cmd/context.h"

namespace tavrilo::cmd {

// The one board that `board_text` (a whole board id, or part of a name, as
// the user typed it) names. Fetches the boards behind a spinner; an id match
// (case-folded) wins at once; otherwise every name that contains the text
// (lower-cased, surrounding space ignored) is a candidate. Several candidates
// are offered as a numbered choice when stdin is a terminal, and listed in the
// error otherwise. Callers pass the flag untrimmed and never a blank one.
Result<api::Board> resolveBoardID(Context& ctx, api::Transport& client, const std::string& board_text);

}  // namespace tavrilo::cmd
