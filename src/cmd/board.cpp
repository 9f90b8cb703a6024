#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runBoardList(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
