#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runBoardSprint(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runBoardSprintClose(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
