/*
 * Locates, reads, writes and deletes the JSON config file that holds a token and a base URL.
 * configPath chooses the file from APPDATA, then an absolute XDG_CONFIG_HOME, then HOME. Load
 * reads the file and Decode parses it, with defaultBaseURL filling a missing file or an empty URL.
 * Save creates the directory tree with mode 0700 and writes Encode's text owner-only. MustLoad
 * turns any Load failure into that same default Config.
 */
#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "build_settings.h"

namespace tavrilo::config {

// Fixed at build time by TAVRILO_DEFAULT_BASE_URL.
const char* const defaultBaseURL = TAVRILO_DEFAULT_BASE_URL;

namespace {

// For example "open <path>: <errno text>"; op names the failed call.
Error PathError(std::string_view op, const std::string& path, int err) {
  return Error(fmt::format("{} {}: {}", op, path, ErrnoText(err)));
}

std::string JsonString(const std::string& s) {
  // Invalid UTF-8 is replaced rather than refused: the file must stay JSON.
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Creates parents first, recursing on the part before the last slash. An existing non-directory
// fails, and EEXIST is tolerated in case the directory appears in between. For "/a/b", the
// recursion stops at "/a" because its slash is at index 0.
Status MkdirAll(const std::string& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(fmt::format("mkdir {}: not a directory", dir));
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    auto parent = MkdirAll(dir.substr(0, slash));
    if (!parent) return parent;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(PathError("mkdir", dir, errno));
  return {};
}

// Integer, unsigned and float kinds all report "number" through the default branch.
const char* JsonTypeName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::string: return "string";
    default: return "number";
  }
}

}  // namespace

// APPDATA wins whenever set, and a relative XDG_CONFIG_HOME is ignored. For example,
// XDG_CONFIG_HOME="/x" gives "/x/tavrilo/config.json". With none of the three set, the result is a
// failure.
Result<std::string> configPath(const Env& env) {
  std::string appdata = env.Get("APPDATA");
  if (!appdata.empty()) return appdata + "/tavrilo/config.json";
  std::string xdg = env.Get("XDG_CONFIG_HOME");
  if (StartsWith(xdg, "/")) return xdg + "/tavrilo/config.json";
  std::string home = env.Get("HOME");
  if (!home.empty()) return home + "/.config/tavrilo/config.json";
  return Fail("APPDATA not set");
}

// Always the same two-key layout, token first, each value JSON-escaped.
std::string Encode(const Config& cfg) {
  return "{\n  \"token\": " + JsonString(cfg.Token) + ",\n  \"url\": " + JsonString(cfg.URL) + "\n}";
}

Result<Config> Decode(const std::string& content) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(content);
  } catch (const nlohmann::json::exception& e) {
    // A parse error's text is returned as the failure; an empty file fails here too.
    return Fail(e.what());
  }
  if (!doc.is_object()) {
    return Fail(fmt::format("json: cannot unmarshal {} into Go value of type config.Config", JsonTypeName(doc)));
  }
  Config cfg;
  // Keys match the field names in any letter case; as with any decoder that
  // assigns in document order, a later duplicate wins.
  for (const auto& [key, value] : doc.items()) {
    std::string lower = AsciiLower(key);
    // Unknown keys are ignored, and a null value leaves the field as it was.
    std::string* field = lower == "token" ? &cfg.Token : lower == "url" ? &cfg.URL : nullptr;
    if (field == nullptr || value.is_null()) continue;
    if (!value.is_string()) {
      return Fail(fmt::format("json: cannot unmarshal {} into Go struct field Config.{} of type string",
                              JsonTypeName(value), lower));
    }
    *field = value.get<std::string>();
  }
  return cfg;
}

Result<Config> Load(const Env& env) {
  auto path = configPath(env);
  if (!path) return Fail(path.error());
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file, or a path component that is not a directory, is not an error: it yields an
    // empty token and the default URL.
    if (errno == ENOENT || errno == ENOTDIR) return Config{"", defaultBaseURL};
    return Fail(PathError("open", *path, errno));
  }
  std::string content;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved before close, which may overwrite it.
      int err = errno;
      ::close(fd);
      return Fail(PathError("read", *path, err));
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  auto cfg = Decode(content);
  if (!cfg) return cfg;
  // Only the URL gets a default; an empty token stays empty.
  if (cfg->URL.empty()) cfg->URL = defaultBaseURL;
  return cfg;
}

Config MustLoad(const Env& env) {
  auto cfg = Load(env);
  // The error is dropped, so callers cannot tell a bad file from a missing one.
  if (!cfg) return Config{"", defaultBaseURL};
  return *cfg;
}

Status Save(const Env& env, const Config& cfg) {
  auto path = configPath(env);
  if (!path) return Fail(path.error());
  // configPath always ends in "/tavrilo/config.json", so the last slash is always found.
  auto made = MkdirAll(path->substr(0, path->find_last_of('/')));
  if (!made) return made;
  std::string bytes = Encode(cfg);
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(PathError("open", *path, errno));
  // The file holds a secret: owner-only even when an older file was looser.
  if (::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(PathError("chmod", *path, err));
  }
  size_t done = 0;
  // write may accept fewer bytes than asked, so the loop continues from the count written until
  // all bytes are out.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Fail(PathError("write", *path, err));
    }
    done += static_cast<size_t>(n);
  }
  // A failing close is reported, since a deferred write error can surface only there.
  if (::close(fd) != 0) return Fail(PathError("close", *path, errno));
  return {};
}

Status Delete(const Env& env) {
  auto path = configPath(env);
  if (!path) return Fail(path.error());
  // Removing a file that is already gone counts as success.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) return Fail(PathError("remove", *path, errno));
  return {};
}

}  // namespace tavrilo::config
