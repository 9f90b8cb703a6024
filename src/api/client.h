#pragma once

// The service client: one JSON-RPC "tools/call" POST to <base URL>/mcp per
// tool call, authenticated with the API token.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/env.h"
#include "base/error.h"
#include "netx/http.h"

namespace tavrilo::api {

// What the typed operations and the commands call. Tests substitute
// FakeTransport (api/fake_transport.h).
class Transport {
 public:
  virtual ~Transport() = default;
  // Calls tool `name` with `arguments` (a JSON object; null counts as empty)
  // and returns the text of the tool's first content item.
  virtual Result<std::string> Call(std::string_view name, const nlohmann::json& arguments) = 0;
};

class Client final : public Transport {
 public:
  Client(std::string token, std::string baseURL, netx::HTTPClient http);

  Result<std::string> Call(std::string_view name, const nlohmann::json& arguments) override;

  const std::string& token() const { return token_; }
  // As stored: nothing trimmed or added; paths are appended to it.
  const std::string& baseURL() const { return baseURL_; }

 private:
  std::string token_;
  std::string baseURL_;
  netx::HTTPClient http_;
};

// A client with its own HTTP client of 30-second overall timeout, reading
// proxy, certificate and Termux settings from `env`.
std::unique_ptr<Client> New(std::string token, std::string baseURL, const Env& env);
// The same with the process environment.
std::unique_ptr<Client> New(std::string token, std::string baseURL);

// The request body of a tool call: compact, members in envelope order, the
// arguments in sorted key order ("{}" when empty).
std::string EncodeToolCall(std::string_view name, const nlohmann::json& arguments);

}  // namespace tavrilo::api
