#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runBacklogList(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runBacklogPromote(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runBacklogMove(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
