#include "cmd/handlers.h"

namespace tavrilo::cmd {

Status runProfile(Context&, const cli::Invocation&) { return Fail(NotYetAvailable()); }

}  // namespace tavrilo::cmd
