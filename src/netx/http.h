#pragma once

// The program's only HTTP client: libcurl driven through our own dial
// procedure (our resolution, IPv4 first, Termux included), proxies from the
// environment, TLS verified against the platform's certificates.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/error.h"
#include "netx/dial.h"

namespace tavrilo::netx {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  std::string url{};
  Headers headers{};
  std::string body{};
};

// Checks the URL the way building a request does; the error is the URL
// parser's. A URL without a scheme passes here and fails when sent.
Result<Request> NewRequest(std::string method, std::string url, std::string body = "");

struct ResponseHead {
  int status = 0;
  Headers headers;
  // The first value of header `name` (any case), or empty.
  std::string Header(std::string_view name) const;
};

struct Response : ResponseHead {
  std::string body;
};

// How a streamed response is handed over, on the calling thread.
struct StreamHandler {
  // Once, with the final response's status and headers, before any body byte.
  // Returning false ends the exchange without reading the body.
  std::function<bool(const ResponseHead&)> on_head;
  // Body bytes as they arrive (gzip already decoded). Returning false stops
  // reading; the exchange then ends without an error.
  std::function<bool(std::string_view)> on_body;
};

struct HTTPOptions {
  // Where proxy, certificate and Termux settings are read; the process
  // environment when unset.
  std::optional<Env> env;
  // Resolves the hosts the client dials; lookupHost when unset.
  LookupFunc lookup;
};

class HTTPClient {
 public:
  HTTPClient(HTTPClient&&) noexcept;
  HTTPClient& operator=(HTTPClient&&) noexcept;
  ~HTTPClient();

  // The whole exchange. Any failure, including one while reading the body, is
  // the error.
  Result<Response> Do(const Request& request);

  // Sends `request` and hands the response over as it arrives. A failure
  // before on_head ran means the request did not get an answer (resolution,
  // connection, TLS, proxy, timeout, redirects); after it, the body could not
  // be read to its end.
  Status Stream(const Request& request, const StreamHandler& handler);

 private:
  struct Impl;
  explicit HTTPClient(std::unique_ptr<Impl> impl);
  friend HTTPClient NewHTTPClient(std::chrono::milliseconds timeout, HTTPOptions options);
  std::unique_ptr<Impl> impl_;
};

// A new client with its own connection pool. `timeout` bounds each request
// from the start of the connection to the last body byte, redirects included.
// Connections are dialled with a 30-second connect timeout and a 30-second
// TCP keep-alive whatever `timeout` is. HTTP/1.1, gzip, at most 10 redirects.
HTTPClient NewHTTPClient(std::chrono::milliseconds timeout, HTTPOptions options = {});

}  // namespace tavrilo::netx
