#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runAuthLogin(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runAuthLogout(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

Status runAuthStatus(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
