#pragma once

#include <string>

#include "base/env.h"
#include "base/error.h"

namespace tavrilo::config {

// The saved credentials: the API token and the base URL of the service that
// issued it. An empty token means nobody is signed in.
struct Config {
  std::string Token;
  std::string URL;
};

// The service's built-in base URL, used whenever the file gives none.
extern const char* const defaultBaseURL;

// Where the credentials file lives: $APPDATA/tavrilo/config.json when APPDATA
// is set; elsewhere the usual per-user configuration directory
// ($XDG_CONFIG_HOME, then ~/.config). "APPDATA not set" when none is known.
Result<std::string> configPath(const Env& env);

Result<Config> Load(const Env& env);
// Load, with any failure read as "nobody signed in".
Config MustLoad(const Env& env);
Status Save(const Env& env, const Config& cfg);
Status Delete(const Env& env);

// The exact four-line file form Save writes.
std::string Encode(const Config& cfg);
// Decodes a file's content (keys matched regardless of case).
Result<Config> Decode(const std::string& content);

}  // namespace tavrilo::config
