#pragma once

#include <string>

#include "cmd/context.h"
#include "config/config.h"

namespace tavrilo::cmd {

// The sign-in flows, and the step they share: validate the token against the
// service, then store it with the settled URL.
Status loginWithToken(Context& ctx, config::Config cfg);
Status loginWithBrowser(Context& ctx, config::Config cfg);
Status saveAndValidate(Context& ctx, config::Config cfg, const std::string& token);

// The credentials path as shown to the user ("~" for the home directory).
std::string DisplayConfigPath(const Env& env);

}  // namespace tavrilo::cmd
