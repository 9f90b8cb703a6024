/*
 * Exercises HTTPClient end to end against local stub servers. Every test builds its client through
 * `client`, which injects a FakeResolver and an environment map, so name resolution, certificate
 * and proxy settings never come from the real machine. The assertions check which names were
 * resolved, how many connections the server saw, and the exact requests it received. The TLS suite
 * makes certificates once in a temporary directory. Proxy extends TLS, so its suite setup first
 * makes those certificates and then starts tinyproxy; each test skips when either step failed.
 */
#include "netx/http.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "testing/stub_server.h"

namespace tavrilo::netx {
namespace {

using std::chrono::milliseconds;
using testing::HTTPReply;
using testing::StubReply;
using testing::StubRequest;
using testing::StubServer;
using testing::TempDir;

// Resolves every name to 127.0.0.1 and remembers the names (not the IP
// literals) it was asked for; tests never reach a real resolver.
struct FakeResolver {
  // Held through a shared_ptr so every function returned by func() appends to the one vector the
  // test reads through *asked.
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
  LookupFunc func() const {
    auto log = asked;
    return [log](const Context&, std::string_view host) -> Result<Addresses> {
      if (auto ip = ParseIP(host)) return Addresses{*ip};
      log->emplace_back(host);
      // Any other name gets loopback, so names like "svc.test" or "proxy.test" reach the stub
      // server or tinyproxy on this machine.
      return Addresses{*ParseIP("127.0.0.1")};
    };
  }
};

HTTPClient client(const FakeResolver& resolver, std::map<std::string, std::string> env = {},
                  milliseconds timeout = milliseconds(10000)) {
  // The map stands in for the process environment through HTTPOptions::env, so proxy or
  // certificate variables set on the machine cannot reach a test.
  return NewHTTPClient(timeout, HTTPOptions{Env::FromMap(std::move(env)), resolver.func()});
}

StubServer::Handler always(std::string bytes) {
  return [bytes](const StubRequest&) { return StubReply{bytes}; };
}

std::string hostURL(const StubServer& s, std::string_view host, std::string_view path = "/") {
  return fmt::format("http://{}:{}{}", host, s.port(), path);
}

TEST(HTTPClient, DialsThroughOurResolverAndReusesTheConnection) {
  StubServer server(always(HTTPReply(200, "ok")));
  FakeResolver resolver;
  HTTPClient http = client(resolver);
  for (int i = 0; i < 3; ++i) {
    auto got = http.Do(Request{"GET", hostURL(server, "svc.test", "/a")});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "ok");
  }
  // Three requests but one logged name and one server connection: the pooled connection was reused
  // rather than re-resolved and re-dialled.
  EXPECT_EQ(*resolver.asked, std::vector<std::string>{"svc.test"});
  EXPECT_EQ(server.connections(), 1);
  // The port is not the scheme's default, so the Host header has to carry it.
  EXPECT_EQ(server.requests()[0].Header("Host"), "svc.test:" + std::to_string(server.port()));
}

TEST(HTTPClient, SendsOnlyWhatIsAskedAndDecodesGzip) {
  // A gzip-compressed body; the expected text below is what the client must produce after decoding
  // it.
  const char gz[] = {'\x1f', '\x8b', '\x08', 0, 0, 0, 0, 0, '\x02', '\x03', '\xcb', '\x48', '\xcd', '\xc9', '\xc9',
                     '\xd7', '\x51', '\x48', '\xaf', '\xca', '\x2c', 0, 0, '\x4a', '\x9b', '\xb1', '\x5c', '\x0b', 0, 0, 0};
  StubServer server(always(HTTPReply(200, std::string(gz, sizeof gz), "Content-Encoding: gzip\r\n")));
  FakeResolver resolver;
  Request request{"POST", hostURL(server, "svc.test", "/mcp"), {{"Content-Type", "application/json"}},
                  std::string(2000, 'x')};
  auto got = client(resolver).Do(request);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->body, "hello, gzip");

  auto seen = server.requests().at(0);
  std::vector<std::string> names;
  for (const auto& h : seen.headers) names.push_back(h.first);
  // Exact names in exact order: any header beyond these four fails the comparison. Content-Length
  // is here because of the 2000-byte body.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept-Encoding", "Content-Type", "Content-Length"}));
  EXPECT_EQ(seen.Header("Accept-Encoding"), "gzip");
  EXPECT_EQ(seen.body, std::string(2000, 'x'));
  EXPECT_TRUE(StartsWith(seen.raw, "POST /mcp HTTP/1.1\r\n"));

  Request stream{"GET", hostURL(server, "svc.test", "/s"), {{"Accept", "text/event-stream"}}};
  ASSERT_TRUE(client(resolver).Do(stream));
  seen = server.requests().at(1);
  EXPECT_EQ(seen.Header("Accept"), "text/event-stream");
  // A GET without a body sends no Content-Length, and the caller's Accept is the only header added
  // to the client's two.
  EXPECT_EQ(seen.headers.size(), 3u);  // Host, Accept-Encoding, Accept
}

TEST(HTTPClient, Redirects) {
  int port = 0;
  // The handler reads `port` by reference; it is set only after the server is listening, and the
  // cross-host Location needs it.
  StubServer server([&](const StubRequest& r) {
    std::string other = fmt::format("http://other.test:{}", port);
    if (r.target == "/303") return StubReply{HTTPReply(303, "", "Location: /final\r\n")};
    if (r.target == "/307") return StubReply{HTTPReply(307, "", "Location: /final\r\n")};
    if (r.target == "/away") return StubReply{HTTPReply(302, "", "Location: " + other + "/final\r\n")};
    if (r.target == "/loop") return StubReply{HTTPReply(302, "", "Location: /loop\r\n")};
    // Echoes method, body and Authorization separated by spaces, so an empty field leaves a double
    // space: "GET  Bearer t" is a GET with no body that kept the token.
    return StubReply{HTTPReply(200, r.method + " " + r.body + " " + r.Header("Authorization"))};
  });
  port = server.port();
  FakeResolver resolver;
  HTTPClient http = client(resolver);
  Headers auth = {{"Authorization", "Bearer t"}};

  // 303 turns the POST into a body-less GET, 307 keeps both method and body, and a redirect to
  // another host drops Authorization.
  struct Case {
    const char* path;
    std::string want;
  } cases[] = {
      {"/303", "GET  Bearer t"},
      {"/307", "POST body Bearer t"},
      {"/away", "GET  "},  // credentials stay with the original host
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = http.Do(Request{"POST", hostURL(server, "svc.test", c.path), auth, "body"});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, c.want);
  }

  size_t before = server.requests().size();
  auto got = http.Do(Request{"GET", hostURL(server, "svc.test", "/loop")});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "stopped after 10 redirects");
  // Eleven requests: the original plus the ten redirects followed before the client gives up.
  EXPECT_EQ(server.requests().size() - before, 11u);
}

TEST(HTTPClient, OverallTimeout) {
  StubServer server([](const StubRequest&) { return StubReply{HTTPReply(200, "late"), false, milliseconds(700)}; });
  FakeResolver resolver;
  auto start = std::chrono::steady_clock::now();
  auto got = client(resolver, {}, milliseconds(200)).Do(Request{"GET", server.URL() + "/"});
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("timed out"), std::string::npos) << got.error().message();
  // Below 600 ms shows the 200 ms timeout ended the wait before the 700 ms delayed reply could
  // arrive.
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(600));
}

TEST(HTTPClient, StreamHandsOverHeadThenBody) {
  // Large enough that it may arrive over several on_body calls. "body" is logged only on the first
  // call, so events records order, not chunk count.
  std::string body(300000, 'b');
  StubServer server([&](const StubRequest& r) {
    // Promises 100 bytes but sends only ten.
    if (r.target == "/cut") return StubReply{"HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\nonly ten..", true};
    return StubReply{HTTPReply(201, body, "X-Kind: stream\r\n")};
  });
  FakeResolver resolver;
  HTTPClient http = client(resolver);

  std::vector<std::string> events;
  size_t received = 0;
  StreamHandler handler;
  handler.on_head = [&](const ResponseHead& head) {
    // The lowercase name checks that header lookup ignores case against the server's "X-Kind".
    events.push_back(fmt::format("head {} {}", head.status, head.Header("x-kind")));
    return true;
  };
  handler.on_body = [&](std::string_view bytes) {
    if (received == 0) events.push_back("body");
    received += bytes.size();
    return true;
  };
  ASSERT_TRUE(http.Stream(Request{"GET", server.URL() + "/"}, handler));
  EXPECT_EQ(events, (std::vector<std::string>{"head 201 stream", "body"}));
  EXPECT_EQ(received, body.size());

  // Stopping early is not an error.
  handler.on_body = [&](std::string_view) { return false; };
  // Declining the body ends the exchange, and Stream still reports success.
  EXPECT_TRUE(http.Stream(Request{"GET", server.URL() + "/"}, handler));

  // A body cut short fails after the head was handed over.
  events.clear();
  handler.on_body = [](std::string_view) { return true; };
  // /cut has no X-Kind, hence the trailing space in "head 200 ". This on_body logs nothing, so
  // events shows only that the head came before the failure.
  auto cut = http.Stream(Request{"GET", server.URL() + "/cut"}, handler);
  ASSERT_FALSE(cut);
  EXPECT_EQ(events, std::vector<std::string>{"head 200 "});
}

TEST(HTTPClient, RequestsThatCannotBeSent) {
  FakeResolver resolver;
  HTTPClient http = client(resolver);
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {"ftp://svc.test/x", "unsupported protocol scheme \"ftp\""},
      {"svc.test/mcp", "unsupported protocol scheme \"\""},
      {fmt::format("http://127.0.0.1:{}/", testing::FreePort()), "connect: connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto got = http.Do(Request{"GET", c.url});
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message().find(c.error), std::string::npos) << got.error().message();
  }
  // A space in the host is rejected by NewRequest itself, with the parser's error prefixed by the
  // quoted URL.
  auto bad = NewRequest("POST", "http://svc test/mcp");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(StartsWith(bad.error().message(), "parse \"http://svc test/mcp\": ")) << bad.error().message();
}

// --- TLS ---------------------------------------------------------------------

class TLS : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created once for the suite and deleted in TearDownTestSuite, so the certificate files last
    // through every test that uses them.
    dir_ = new TempDir();
    certs_ = testing::MakeTestCertificates(*dir_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // Skips rather than fails, because the certificates depend on an openssl binary being
    // available.
    if (!certs_.ok) GTEST_SKIP() << "openssl could not make the test certificates";
  }
  static inline TempDir* dir_ = nullptr;
  static inline testing::TestCertificates certs_;
};

TEST_F(TLS, TrustsOnlyWhatTheEnvironmentNames) {
  StubServer server(always(HTTPReply(200, "secret")), "127.0.0.1", StubServer::TLS{certs_.cert, certs_.key});
  std::string url = fmt::format("https://svc.test:{}/", server.port());
  TempDir hashed;
  std::filesystem::copy_file(certs_.ca, hashed / "ca.pem");
  // Directory lookup through SSL_CERT_DIR finds certificates by hash-named links, which rehash
  // creates; a plain copy alone would not be found.
  ASSERT_EQ(testing::RunProgram({"openssl", "rehash", hashed.path()}), 0);

  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool trusted;
  } cases[] = {
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", certs_.ca}}, true},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", hashed.path()}}, true},
      {"platform certificates only", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeResolver resolver;
    auto got = client(resolver, c.env).Do(Request{"GET", url});
    if (c.trusted) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(got->body, "secret");
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().message().find("certificate"), std::string::npos) << got.error().message();
    }
  }
}

// --- proxies -------------------------------------------------------------------

// tinyproxy on 127.0.0.1, started for this suite.
class Proxy : public TLS {
 protected:
  static void SetUpTestSuite() {
    // Runs first because the HTTPS cases need the CA and the config file goes into dir_.
    TLS::SetUpTestSuite();
    port_ = testing::FreePort();
    std::string conf = *dir_ / "tinyproxy.conf";
    // Listens on loopback only and accepts only local clients.
    std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                        << "MaxClients 8\nLogLevel Critical\n";
    pid_ = testing::StartProgram({"tinyproxy", "-d", "-c", conf});
    // Polls every 20 ms, at most 100 times, until a TCP dial to the proxy port succeeds. A pid_ of
    // 0 means the program never started, and the loop is skipped.
    for (int i = 0; pid_ != 0 && i < 100 && !ready_; ++i) {
      std::this_thread::sleep_for(milliseconds(20));
      auto s = Dial(Context::WithTimeout(milliseconds(500)), fmt::format("127.0.0.1:{}", port_),
                    [](const Context&, std::string_view h) -> Result<Addresses> { return Addresses{*ParseIP(h)}; });
      ready_ = s.has_value();
    }
  }
  static void TearDownTestSuite() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    TLS::TearDownTestSuite();
  }
  void SetUp() override {
    TLS::SetUp();
    if (!ready_) GTEST_SKIP() << "tinyproxy did not start";
  }
  // Named by a host, not an IP, so a proxied case shows "proxy.test" in the resolver log.
  static std::string proxyURL() { return fmt::format("http://proxy.test:{}", port_); }
  static inline pid_t pid_ = 0;
  static inline int port_ = 0;
  static inline bool ready_ = false;
};

TEST_F(Proxy, FromTheEnvironment) {
  StubServer plain(always(HTTPReply(200, "plain")));
  StubServer secure(always(HTTPReply(200, "secure")), "127.0.0.1", StubServer::TLS{certs_.cert, certs_.key});
  // Targets are IP literals: the proxy must not need a resolver either.
  std::string http_url = plain.URL() + "/";
  std::string https_url = secure.URL() + "/";

  // Variable names in either case, a proxy given without a scheme, comma-and-space no_proxy lists,
  // CIDR ranges, and entries bound to another port, which leave the request proxied.
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string url;
    bool proxied;
  } cases[] = {
      {"http_proxy", {{"http_proxy", proxyURL()}}, http_url, true},
      {"HTTP_PROXY", {{"HTTP_PROXY", proxyURL()}}, http_url, true},
      {"https_proxy", {{"https_proxy", proxyURL()}}, https_url, true},
      {"HTTPS_PROXY without scheme", {{"HTTPS_PROXY", fmt::format("proxy.test:{}", port_)}}, https_url, true},
      {"https_proxy is not for http", {{"https_proxy", proxyURL()}}, http_url, false},
      {"no_proxy address", {{"http_proxy", proxyURL()}, {"no_proxy", "example.com, 127.0.0.1"}}, http_url, false},
      {"NO_PROXY range", {{"https_proxy", proxyURL()}, {"NO_PROXY", "127.0.0.0/8"}}, https_url, false},
      {"no_proxy other port", {{"http_proxy", proxyURL()}, {"no_proxy", "127.0.0.1:1"}}, http_url, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case trusts the test CA, so HTTPS through the proxy is still verified.
    c.env["SSL_CERT_FILE"] = certs_.ca;
    FakeResolver resolver;
    size_t before = plain.requests().size();
    auto got = client(resolver, c.env).Do(Request{"GET", c.url});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->status, 200);
    // The proxy's own host went through our resolver, or nothing did.
    EXPECT_EQ(*resolver.asked, c.proxied ? std::vector<std::string>{"proxy.test"} : std::vector<std::string>{});
    if (c.url == http_url) {
      ASSERT_EQ(plain.requests().size(), before + 1);
      // Only plain HTTP is checked: that request passes through tinyproxy, which adds a Via
      // header, while HTTPS is tunnelled and the server never sees proxy headers.
      EXPECT_EQ(plain.requests().back().Header("Via").find("tinyproxy") != std::string::npos, c.proxied);
    }
  }
}

}  // namespace
}  // namespace tavrilo::netx
