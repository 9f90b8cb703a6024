/*
 * Sends HTTP/1.1 requests through libcurl while connection setup and redirects stay in the
 * program's hands. Stream drives one Hop at a time: it checks the scheme and picks a proxy.
 * Perform then sets up a pooled easy handle and pins the host to a placeholder address, and
 * openSocket supplies a socket from Dial. onHeader and onBody feed the StreamHandler through a
 * per-request Transfer and flag redirects. Stream follows those redirects itself, dropping
 * credential headers when the host changes.
 */
#include "netx/http.h"

#include <curl/curl.h>
#include <dirent.h>

#include <cctype>
#include <mutex>

#include <fmt/format.h>

#include "base/strings.h"
#include "netx/proxy.h"

namespace tavrilo::netx {
namespace {

// The check runs before a redirect is recorded, so ten redirects are followed and an eleventh
// fails the request.
constexpr int kMaxRedirects = 10;
constexpr const char* kCertDir = "/etc/ssl/certs";
// curl is handed this for every host we dial ourselves, so it never runs a
// resolver of its own; the socket our dial returns is what it really uses.
constexpr const char* kPlaceholderAddress = "127.0.0.1";

// The result of the single curl_global_init is kept, so a failure is returned on every later call
// too.
Status globalInit() {
  static std::once_flag once;
  static CURLcode rc = CURLE_OK;
  std::call_once(once, [] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (rc != CURLE_OK) return Fail(fmt::format("curl_global_init: {}", curl_easy_strerror(rc)));
  return {};
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// A directory of certificates under their subject hashes ("1a2b3c4d.0"), which
// OpenSSL reads one certificate at a time as needed.
bool isHashedCertDir(const char* path) {
  // One matching name is enough: "1a2b3c4d.0" has 8 hex digits, a dot and a digit, while
  // "1a2b3c4d.pem" fails at 'p'. An unreadable directory counts as not hashed.
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return false;
  bool hashed = false;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() < 10 || name[8] != '.') continue;
    bool ok = true;
    for (size_t i = 0; i < name.size() && ok; ++i) {
      char c = name[i];
      ok = i < 8 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                 : i == 8 || std::isdigit(static_cast<unsigned char>(c)) != 0;
    }
    if (ok) {
      hashed = true;
      break;
    }
  }
  ::closedir(dir);
  return hashed;
}

// Where certificates are trusted from. SSL_CERT_FILE and SSL_CERT_DIR replace
// the default file and directory as they do for other native clients; without
// them the hashed directory is used instead of the bundle file, which would
// cost a parse of every certificate on each run.
struct TrustRoots {
  bool override_defaults = false;
  std::string ca_file;
  std::string ca_path;

  static TrustRoots From(const Env& env) {
    TrustRoots roots;
    roots.ca_file = env.Get("SSL_CERT_FILE");
    roots.ca_path = env.Get("SSL_CERT_DIR");
    if (roots.ca_path.empty() && isHashedCertDir(kCertDir)) roots.ca_path = kCertDir;
    // override_defaults stays false only when neither variable is set and the default directory is
    // not hashed; curl's built-in locations are then left alone.
    roots.override_defaults = !roots.ca_file.empty() || !roots.ca_path.empty();
    return roots;
  }
};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Credentials go along on a redirect only to the same host or a subdomain.
bool keepsCredentials(std::string_view from_host, std::string_view to_host) {
  // Ports are cut at the first colon. Traced: going from svc.test:8443 to api.svc.test keeps
  // credentials, because the byte before the matching suffix is a dot. Going to xsvc.test, or from
  // a subdomain to its parent, does not.
  from_host = from_host.substr(0, from_host.find(':'));
  to_host = to_host.substr(0, to_host.find(':'));
  if (equalFold(from_host, to_host)) return true;
  return to_host.size() > from_host.size() && to_host[to_host.size() - from_host.size() - 1] == '.' &&
         equalFold(to_host.substr(to_host.size() - from_host.size()), from_host);
}

bool isSensitiveHeader(std::string_view name) {
  return equalFold(name, "Authorization") || equalFold(name, "Www-Authenticate") || equalFold(name, "Cookie") ||
         equalFold(name, "Cookie2");
}

// The scheme of a URL written with one, else empty.
std::string schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) != 0 ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
  }
  return AsciiLower(url.substr(0, colon));
}

Result<std::string> resolveReference(const std::string& base, const std::string& location) {
  // A relative Location is resolved against the current URL by setting it on a handle that already
  // holds the base; the handle is freed on every path.
  CURLU* u = curl_url();
  std::string out;
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_OK) rc = curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME);
  char* text = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(u, CURLUPART_URL, &text, 0);
  if (rc == CURLUE_OK) {
    out = text;
    curl_free(text);
  }
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) {
    return Fail(fmt::format("failed to parse Location header {}: {}", Quote(location), curl_url_strerror(rc)));
  }
  return out;
}

class SList {
 public:
  SList() = default;
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;
  ~SList() { curl_slist_free_all(list_); }
  void Add(const std::string& line) { list_ = curl_slist_append(list_, line.c_str()); }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// One request of a redirect chain.
struct Hop {
  // Stream rewrites these fields between redirects: the URL, the method and body on 301 to 303,
  // and the headers when credentials are dropped.
  std::string method;
  std::string url;
  Headers headers;
  std::string body;
};

// State shared with curl's callbacks during one perform.
struct Transfer {
  const StreamHandler* handler = nullptr;
  const LookupFunc* lookup = nullptr;
  Context ctx;
  std::string dial_address;
  std::optional<Error> dial_error;

  ResponseHead head;
  // A head has gone to the handler; later header lines are trailers, and body bytes pass through
  // only from then on.
  bool delivered = false;
  bool redirecting = false;
  // The handler returned false, and the transfer ends without an error.
  bool stopped = false;
  bool too_many_redirects = false;
  std::optional<Error> handler_error;
  int redirects = 0;
  std::string location;
  char error_text[CURL_ERROR_SIZE] = {};

  // Per-hop state is cleared before each Perform, while redirects, stopped and handler_error carry
  // across the chain.
  void StartHop() {
    dial_error.reset();
    head = {};
    redirecting = false;
    location.clear();
    error_text[0] = '\0';
  }
};

curl_socket_t openSocket(void* data, curlsocktype purpose, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(data);
  // Only the main connection is replaced; any other socket curl asks for is opened as requested.
  if (purpose != CURLSOCKTYPE_IPCXN) return ::socket(address->family, address->socktype, address->protocol);
  // curl's address is the placeholder and is ignored. The real target, origin or proxy, is dialed
  // with the client's lookup, and a failure is kept so Perform reports it instead of curl's
  // connect error.
  auto sock = Dial(t->ctx, t->dial_address, *t->lookup);
  if (!sock) {
    t->dial_error = sock.error();
    return CURL_SOCKET_BAD;
  }
  return sock->Release();
}

// The socket from Dial is already connected, so curl must not connect it to the placeholder.
int socketReady(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

// Runs a caller's handler inside a curl callback, where no exception may
// pass; false ends the transfer.
template <class F>
bool handOver(Transfer* t, F&& call) {
  // false makes the calling callback return 0, which aborts curl's transfer; Perform checks
  // handler_error and stopped before curl's code.
  try {
    if (call()) return true;
    t->stopped = true;
  } catch (const std::exception& e) {
    t->handler_error = Error(std::string("response handler failed: ") + e.what());
  } catch (...) {
    t->handler_error = Error("response handler failed");
  }
  return false;
}

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  size_t len = size * count;
  if (t->delivered) return len;  // trailers
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  // Each status line starts a fresh head, so interim and redirect headers never mix into the final
  // one. "HTTP/1.1 302 Found" gives 302 from the three characters after the first space.
  if (StartsWith(line, "HTTP/")) {
    t->head = {};
    size_t space = line.find(' ');
    if (space != std::string_view::npos) t->head.status = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    return len;
  }
  if (!line.empty()) {
    size_t colon = line.find(':');
    // Lines without a colon are skipped, and repeated names are all kept in order.
    if (colon == std::string_view::npos) return len;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return len;
  }

  // The blank line: this response's head is complete.
  if (t->head.status >= 100 && t->head.status < 200) return len;
  // A redirect without a Location is delivered like any other response.
  if (isRedirect(t->head.status) && !t->head.Header("Location").empty()) {
    if (t->redirects >= kMaxRedirects) {
      t->too_many_redirects = true;
      return 0;
    }
    t->redirecting = true;
    t->location = t->head.Header("Location");
    return len;
  }
  t->delivered = true;
  return handOver(t, [&] { return !t->handler->on_head || t->handler->on_head(t->head); }) ? len : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
  auto* t = static_cast<Transfer*>(userdata);
  size_t len = size * count;
  // Bytes before a delivered head, or of a redirect response, are accepted and dropped so curl
  // keeps going.
  if (!t->delivered || t->redirecting) return len;
  return handOver(t, [&] { return !t->handler->on_body || t->handler->on_body(std::string_view(data, len)); }) ? len
                                                                                                                : 0;
}

}  // namespace

// The first case-insensitive match is returned; an absent header and an empty value both give "".
std::string ResponseHead::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalFold(key, name)) return value;
  }
  return "";
}

Result<Request> NewRequest(std::string method, std::string url, std::string body) {
  // Only URLs containing "://" are checked here; others are stored as given and rejected by
  // Stream's scheme check.
  if (url.find("://") != std::string::npos) {
    if (auto parts = ParseURL(url); !parts) return Fail(parts.error());
  }
  Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  return request;
}

struct HTTPClient::Impl {
  std::chrono::milliseconds timeout;
  Env env;
  LookupFunc lookup;

  std::once_flag settings_once;
  ProxyConfig proxy;
  TrustRoots roots;

  std::mutex pool_mu;
  std::vector<CURL*> idle;

  Impl(std::chrono::milliseconds t, Env e, LookupFunc l) : timeout(t), env(std::move(e)), lookup(std::move(l)) {}
  ~Impl() {
    for (CURL* h : idle) curl_easy_cleanup(h);
  }

  // Settings read from the environment once per client, on its first request.
  void LoadSettings() {
    std::call_once(settings_once, [this] {
      proxy = ProxyConfigFromEnv(env);
      roots = TrustRoots::From(env);
    });
  }

  // An easy handle keeps its connections open between requests; concurrent
  // requests each get their own.
  CURL* Take() {
    std::lock_guard lock(pool_mu);
    if (!idle.empty()) {
      CURL* h = idle.back();
      idle.pop_back();
      return h;
    }
    return curl_easy_init();
  }
  void Give(CURL* h) {
    std::lock_guard lock(pool_mu);
    idle.push_back(h);
  }

  Status Perform(CURL* h, Transfer& t, const Hop& hop, const URLParts& target, const std::string& proxy_url);
};

Status HTTPClient::Impl::Perform(CURL* h, Transfer& t, const Hop& hop, const URLParts& target,
                                 const std::string& proxy_url) {
  // Every option from the previous hop is cleared, while the handle keeps its open connections.
  curl_easy_reset(h);
  // ctx is made once per Stream, so the whole redirect chain shares one time budget and each hop
  // gets what is left.
  auto remaining = t.ctx.Remaining(timeout);
  if (remaining.count() <= 0) return Fail("context deadline exceeded");

  curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error_text);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, openSocket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, socketReady);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // The proxy decision is ours; curl must not add its own from the process
  // environment.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy_url.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // Both origin and proxy TLS get these settings; an empty field passes null, clearing that
  // option.
  if (roots.override_defaults) {
    const char* file = roots.ca_file.empty() ? nullptr : roots.ca_file.c_str();
    const char* path = roots.ca_path.empty() ? nullptr : roots.ca_path.c_str();
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
    curl_easy_setopt(h, CURLOPT_CAPATH, path);
    curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, file);
    curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, path);
  }

  SList resolve;
  if (!ParseIP(target.host)) resolve.Add(fmt::format("{}:{}:{}", target.host, target.port, kPlaceholderAddress));
  curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());

  SList headers;
  bool has_accept = false;
  for (const auto& [name, value] : hop.headers) {
    // An empty value is written as "Name;", curl's form for a header sent with no value.
    headers.Add(value.empty() ? name + ";" : name + ": " + value);
    has_accept = has_accept || equalFold(name, "Accept");
  }
  // Only what the caller asked for: no "Accept: */*" of curl's, and no
  // "Expect: 100-continue" wait before large bodies.
  if (!has_accept) headers.Add("Accept:");
  headers.Add("Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  if (hop.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // Methods other than GET, HEAD and POST go as custom verbs. A body goes with POST even when
    // empty, and with other methods only when present; the explicit size keeps bytes after an
    // embedded zero.
    if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    if (hop.method == "POST" || !hop.body.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body.data());
    }
  }

  CURLcode rc = curl_easy_perform(h);
  // The order matters: a handler failure or stop explains an aborted transfer better than curl's
  // code, and a stop counts as success.
  if (t.handler_error) return Fail(*t.handler_error);
  if (t.stopped) return {};
  if (t.too_many_redirects) return Fail(fmt::format("stopped after {} redirects", kMaxRedirects));
  if (t.dial_error) return Fail(*t.dial_error);
  if (rc != CURLE_OK) {
    std::string text = t.error_text[0] != '\0' ? t.error_text : curl_easy_strerror(rc);
    return Fail(std::move(text));
  }
  // When no head reached the handler, it still gets one built from curl's response code.
  if (!t.delivered && !t.redirecting) {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    t.head.status = static_cast<int>(code);
    t.delivered = true;
    handOver(&t, [&] { return !t.handler->on_head || t.handler->on_head(t.head); });
    if (t.handler_error) return Fail(*t.handler_error);
  }
  return {};
}

HTTPClient::HTTPClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HTTPClient::HTTPClient(HTTPClient&&) noexcept = default;
HTTPClient& HTTPClient::operator=(HTTPClient&&) noexcept = default;
HTTPClient::~HTTPClient() = default;

Result<Response> HTTPClient::Do(const Request& request) {
  Response response;
  StreamHandler handler;
  handler.on_head = [&](const ResponseHead& head) {
    static_cast<ResponseHead&>(response) = head;
    return true;
  };
  handler.on_body = [&](std::string_view bytes) {
    response.body.append(bytes);
    return true;
  };
  if (auto sent = Stream(request, handler); !sent) return Fail(sent.error());
  return response;
}

Status HTTPClient::Stream(const Request& request, const StreamHandler& handler) {
  if (auto ready = globalInit(); !ready) return ready;
  impl_->LoadSettings();

  Transfer t;
  t.handler = &handler;
  t.lookup = &impl_->lookup;
  t.ctx = Context::WithTimeout(impl_->timeout);

  CURL* h = impl_->Take();
  if (h == nullptr) return Fail("curl_easy_init failed");
  // The handle returns to the pool on every exit from Stream, error or not.
  struct Lease {
    Impl* impl;
    CURL* h;
    ~Lease() { impl->Give(h); }
  } lease{impl_.get(), h};

  Hop hop{request.method, request.url, request.headers, request.body};
  for (;;) {
    std::string scheme = schemeOf(hop.url);
    if (scheme != "http" && scheme != "https") return Fail(fmt::format("unsupported protocol scheme {}", Quote(scheme)));
    auto parts = ParseURL(hop.url);
    if (!parts) return Fail(parts.error());
    auto proxy_url = ProxyFor(impl_->proxy, *parts);
    if (!proxy_url) return Fail(proxy_url.error());

    URLParts target = *parts;
    // With a proxy, the dial goes to the proxy while the URL stays the origin's.
    if (!proxy_url->empty()) {
      auto proxy_parts = ParseURL(*proxy_url);
      if (!proxy_parts) return Fail(proxy_parts.error());
      target = *proxy_parts;
    }
    t.dial_address = JoinHostPort(target.host, target.port);
    t.StartHop();

    if (auto done = impl_->Perform(h, t, hop, target, *proxy_url); !done) return done;
    if (!t.redirecting) return {};

    auto next = resolveReference(hop.url, t.location);
    if (!next) return Fail(next.error());
    auto next_parts = ParseURL(*next);
    // Credentials are compared with the previous hop's host, and they are dropped when the new URL
    // fails to parse.
    bool keep_credentials = next_parts && keepsCredentials(parts->host, next_parts->host);
    Headers headers;
    for (auto& header : hop.headers) {
      if (keep_credentials || !isSensitiveHeader(header.first)) headers.push_back(std::move(header));
    }
    hop.headers = std::move(headers);
    int status = t.head.status;
    // 301, 302 and 303 turn other methods into a GET without a body, while 307 and 308 repeat the
    // method and body.
    if ((status == 301 || status == 302 || status == 303) && hop.method != "GET" && hop.method != "HEAD") {
      hop.method = "GET";
      hop.body.clear();
    }
    hop.url = std::move(*next);
    ++t.redirects;
  }
}

HTTPClient NewHTTPClient(std::chrono::milliseconds timeout, HTTPOptions options) {
  // Without an explicit environment the process's own is used, and the default lookup keeps its
  // own copy of it.
  Env env = options.env ? *options.env : Env::Process();
  LookupFunc lookup = options.lookup;
  if (!lookup) {
    lookup = [env](const Context& ctx, std::string_view host) { return lookupHost(ctx, env, host); };
  }
  return HTTPClient(std::make_unique<HTTPClient::Impl>(timeout, std::move(env), std::move(lookup)));
}

}  // namespace tavrilo::netx
