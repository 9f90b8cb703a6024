#include "netx/proxy.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/strings.h"
#include "netx/ip.h"

namespace tavrilo::netx {
namespace {

// Get copies one URL part into a std::string and frees curl's buffer, giving nullopt whenever curl
// reports an error for that part.
struct URLHandle {
  CURLU* h = curl_url();
  ~URLHandle() { curl_url_cleanup(h); }
  std::optional<std::string> Get(CURLUPart part, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(h, part, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  }
};

// The lower-case name is read only when the upper-case value is empty, so an upper-case variable
// set to "" still falls through to the lower-case one.
std::string firstSet(const Env& env, std::string_view upper, std::string_view lower) {
  std::string value = env.Get(upper);
  return value.empty() ? env.Get(lower) : value;
}

// Only spaces and tabs are stripped, so " Example.COM\t" becomes "example.com".
std::string trimmedLower(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return AsciiLower(s);
}

bool inCIDR(const IP& ip, std::string_view cidr) {
  size_t slash = cidr.find('/');
  auto net = ParseIP(cidr.substr(0, slash));
  if (!net) return false;
  char* end = nullptr;
  std::string bits_text(cidr.substr(slash + 1));
  long bits = std::strtol(bits_text.c_str(), &end, 10);
  if (bits_text.empty() || *end != '\0' || bits < 0) return false;
  std::span<const uint8_t> a, b;
  std::array<uint8_t, 4> a4, b4;
  if (net->IsIPv4() && net->Bytes().size() == 4) {
    if (!ip.IsIPv4() || bits > 32) return false;
    a4 = ip.V4Bytes();
    b4 = net->V4Bytes();
    a = a4;
    b = b4;
  } else {
    if (ip.Bytes().size() != 16 || bits > 128) return false;
    a = ip.Bytes();
    b = net->Bytes();
  }
  for (long i = 0; i < bits; ++i) {
    // Bit i lives in byte i/8 under mask 0x80>>(i%8); for example, i=9 tests byte 1 with mask
    // 0x40.
    int mask = 0x80 >> (i % 8);
    if ((a[i / 8] & mask) != (b[i / 8] & mask)) return false;
  }
  return true;
}

// True when a no_proxy entry sends `host`:`port` past the proxy.
bool bypasses(std::string_view entry, const std::string& host, const std::string& port) {
  const auto host_ip = ParseIP(host);
  // Only a host that parses as an IP can fall in a range; a host name never matches a CIDR entry.
  if (entry.find('/') != std::string_view::npos) return host_ip && inCIDR(*host_ip, entry);

  std::string entry_host(entry);
  std::string entry_port;
  // An entry like ":80" has an empty host and matches nothing; otherwise an entry port must equal
  // the request port exactly.
  if (auto split = SplitHostPort(entry)) {
    if (split->host.empty()) return false;
    entry_host = split->host;
    entry_port = split->port;
  }
  if (!entry_port.empty() && entry_port != port) return false;
  // An IP entry matches only the same address, never a name that might resolve to it.
  if (auto entry_ip = ParseIP(entry_host)) return host_ip && *host_ip == *entry_ip;

  // "*.example.com" is treated as ".example.com", which covers subdomains only. A dotless entry
  // gets a dot for the suffix test and also matches its exact name, so "example.com" matches
  // "a.example.com" and "example.com" but not "badexample.com".
  if (StartsWith(entry_host, "*.")) entry_host.erase(0, 1);
  bool match_host = entry_host[0] != '.';
  if (match_host) entry_host.insert(0, ".");
  return EndsWith(host, entry_host) || (match_host && host == std::string_view(entry_host).substr(1));
}

bool useProxy(const std::string& no_proxy, const URLParts& url) {
  std::string host = AsciiLower(url.host);
  size_t start = 0;
  // The <= lets the segment after the last comma be read. For "a.com,,*" this gives "a.com", "",
  // then "*", which returns false. Empty segments are skipped.
  while (start <= no_proxy.size()) {
    size_t comma = no_proxy.find(',', start);
    if (comma == std::string::npos) comma = no_proxy.size();
    std::string entry = trimmedLower(std::string_view(no_proxy).substr(start, comma - start));
    start = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return false;
    if (bypasses(entry, host, url.port)) return false;
  }
  return true;
}

// Gives 1080 for socks5h, the only other scheme ProxyFor accepts.
std::string_view defaultProxyPort(std::string_view scheme) {
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  return "1080";
}

}  // namespace

Result<URLParts> ParseURL(std::string_view url) {
  URLHandle u;
  std::string text(url);
  // CURLU_NON_SUPPORT_SCHEME lets schemes curl does not know parse too. CURLU_DEFAULT_PORT below
  // fills in a known scheme's port when the URL gives none.
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return Fail(fmt::format("parse {}: {}", Quote(url), AsciiLower(curl_url_strerror(rc))));
  URLParts out;
  out.scheme = u.Get(CURLUPART_SCHEME).value_or("");
  out.host = u.Get(CURLUPART_HOST).value_or("");
  if (out.host.size() >= 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
  out.port = u.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  return out;
}

ProxyConfig ProxyConfigFromEnv(const Env& env) {
  ProxyConfig config;
  config.http_proxy = firstSet(env, "HTTP_PROXY", "http_proxy");
  // Only the HTTP proxy is dropped under CGI; HTTPS_PROXY and NO_PROXY are still read.
  if (!env.Get("REQUEST_METHOD").empty()) config.http_proxy.clear();
  config.https_proxy = firstSet(env, "HTTPS_PROXY", "https_proxy");
  config.no_proxy = firstSet(env, "NO_PROXY", "no_proxy");
  return config;
}

Result<std::string> ProxyFor(const ProxyConfig& config, const URLParts& url) {
  const std::string& raw = url.scheme == "https" ? config.https_proxy
                           : url.scheme == "http" ? config.http_proxy
                                                  : std::string();
  // An empty string means a direct connection, either because no proxy is set for the scheme or
  // because a no_proxy entry matched.
  if (raw.empty() || !useProxy(config.no_proxy, url)) return std::string();

  std::string text = raw.find("://") == std::string::npos ? "http://" + raw : raw;
  URLHandle u;
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    return Fail(fmt::format("invalid proxy address {}: {}", Quote(raw), AsciiLower(curl_url_strerror(rc))));
  }
  std::string scheme = u.Get(CURLUPART_SCHEME).value_or("");
  // A SOCKS5 proxy that is handed addresses would need us to resolve the
  // target for it; let the proxy resolve instead.
  if (scheme == "socks5") scheme = "socks5h";
  if (scheme != "http" && scheme != "https" && scheme != "socks5h") {
    return Fail(fmt::format("invalid proxy address {}: unsupported scheme {}", Quote(raw), Quote(scheme)));
  }
  std::string host = u.Get(CURLUPART_HOST).value_or("");
  std::string port = u.Get(CURLUPART_PORT).value_or(std::string(defaultProxyPort(scheme)));
  std::string out = scheme + "://";
  if (auto user = u.Get(CURLUPART_USER)) {
    out += *user;
    if (auto password = u.Get(CURLUPART_PASSWORD)) out += ":" + *password;
    out += "@";
  }
  return out + host + ":" + port;
}

}  // namespace tavrilo::netx
