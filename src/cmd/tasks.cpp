#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runTasksList(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runTasksGet(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runTasksCreate(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runTasksUpdate(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runTasksArchive(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runTasksSearch(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
