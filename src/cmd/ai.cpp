/*
 * Fails every call with the error NotYetAvailable gives.
 */
#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runAI(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
