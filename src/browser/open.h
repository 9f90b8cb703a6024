#pragma once

#include <string>

#include "base/env.h"
#include "base/error.h"

namespace tavrilo::browser {

// Starts the user's browser on `url` without waiting for it. An error means
// no opener could be started at all.
Status Open(const std::string& url, const Env& env);

}  // namespace tavrilo::browser
