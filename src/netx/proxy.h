#pragma once

// Proxy choice from the environment, decided by us for every request so the
// proxy's host goes through our own dial like any other.

#include <string>
#include <string_view>

#include "base/env.h"
#include "base/error.h"

namespace tavrilo::netx {

struct URLParts {
  std::string scheme;  // lower case
  std::string host;    // without the brackets of an IPv6 literal
  std::string port;    // the scheme's default when the URL gives none
};

// Its error is the URL parser's, naming the URL.
Result<URLParts> ParseURL(std::string_view url);

struct ProxyConfig {
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;
};

// HTTP_PROXY/http_proxy, HTTPS_PROXY/https_proxy and NO_PROXY/no_proxy, the
// upper-case name first; HTTP_PROXY is ignored when running as a CGI script,
// where a request header could have set it.
ProxyConfig ProxyConfigFromEnv(const Env& env);

// The proxy URL, with scheme and port spelled out, for a request to `url`; empty
// for a direct connection. no_proxy entries: "*", IP addresses, CIDR ranges
// and domain names ("example.com" covers its subdomains, ".example.com" only
// them), each optionally with ":port".
Result<std::string> ProxyFor(const ProxyConfig& config, const URLParts& url);

}  // namespace tavrilo::netx
