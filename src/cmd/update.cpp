/*
 * Stands in for the self-update command by always failing with NotYetAvailable.
 */
#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runUpdateSelf(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
