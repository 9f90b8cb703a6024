/*
 * Exercises Client against a local stub HTTP server: the exact encoded body, the raw request bytes
 * on the wire, how each kind of reply maps to text or error text, and failures that happen before
 * or during an exchange. Each client is given a fixed environment map, so settings of the test
 * process do not leak in. Several expectations compare whole error messages, so they break
 * whenever Call's wording changes.
 */
#include "api/client.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "base/strings.h"
#include "testing/stub_server.h"

namespace tavrilo::api {
namespace {

using nlohmann::json;
using testing::HTTPReply;
using testing::StubReply;
using testing::StubRequest;
using testing::StubServer;

// The 10-second timeout and the token "tvr_secret" are fixed here; the wire test expects that
// token in the Authorization header.
std::unique_ptr<Client> loopbackClient(const std::string& baseURL, std::map<std::string, std::string> env = {}) {
  // The environment is a fixed map so a proxy set for the test run cannot
  // interfere.
  return std::make_unique<Client>(
      "tvr_secret", baseURL,
      netx::NewHTTPClient(std::chrono::seconds(10), netx::HTTPOptions{Env::FromMap(std::move(env)), {}}));
}

TEST(EncodeToolCall, Envelope) {
  // The keys are given out of order to show that the dump sorts them. The title checks that
  // non-ASCII text is kept as is while its quotes are escaped.
  json args = {{"priority", "high"}, {"per_page", 50}, {"due", "hoje"}, {"title", "ação \"x\""}};
  EXPECT_EQ(EncodeToolCall("tasks_list_unified", args),
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"arguments":)"
            R"({"due":"hoje","per_page":50,"priority":"high","title":"ação \"x\""},"name":"tasks_list_unified"}})");
  EXPECT_EQ(EncodeToolCall("boards_list", json::object()),
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"arguments":{},"name":"boards_list"}})");
  // Null arguments and an empty object must encode the same way.
  EXPECT_EQ(EncodeToolCall("boards_list", json()), EncodeToolCall("boards_list", json::object()));
}

TEST(Call, RequestOnTheWire) {
  StubServer server([](const StubRequest&) {
    return StubReply{HTTPReply(200, R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"[]"}]}})")};
  });
  auto client = loopbackClient(server.URL());
  ASSERT_TRUE(client->Call("tasks_get", json{{"task_id", "t1"}}));
  // A base URL is used as stored: a trailing slash makes "//mcp".
  ASSERT_TRUE(loopbackClient(server.URL() + "/")->Call("boards_list", json::object()));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"arguments":{"task_id":"t1"},"name":"tasks_get"}})";
  // Pins the full request: method, path, header order, and the body with its Content-Length. Call
  // sets only Content-Type and Authorization, so Host and Accept-Encoding come from the HTTP
  // layer.
  EXPECT_EQ(seen[0].raw, fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAccept-Encoding: gzip\r\n"
                                     "Content-Type: application/json\r\nAuthorization: Bearer tvr_secret\r\n"
                                     "Content-Length: {}\r\n\r\n{}",
                                     server.port(), body.size(), body));
  EXPECT_EQ(seen[1].target, "//mcp");
}

TEST(Call, AnswersInPrecedenceOrder) {
  std::string canned;
  // The handler reads `canned` at request time, so each case swaps the reply before calling. The
  // reply is raw HTTP text, which lets the last case send a body shorter than its Content-Length.
  StubServer server([&](const StubRequest&) { return StubReply{canned, true}; });
  auto client = loopbackClient(server.URL());
  const std::string ok_body = R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"ok"}]}})";

  // A case succeeds when both error and error_prefix are empty. Otherwise error is compared whole,
  // or, if error is empty, error_prefix must begin the message.
  struct Case {
    const char* name;
    std::string reply;
    std::string want;       // the text on success
    std::string error;      // or the whole error text
    std::string error_prefix = "";  // or how the error text begins
  } cases[] = {
      {"text of the first item", HTTPReply(200, ok_body), "ok", ""},
      {"first item whatever its type",
       HTTPReply(200, R"({"result":{"content":[{"type":"image","text":"a"},{"type":"text","text":"b"}]}})"), "a", ""},
      {"401 wins over the body", HTTPReply(401, ok_body), "", "token inválido ou expirado — rode: tavrilo auth login"},
      {"500 with a page", HTTPReply(500, "<html>quebrou</html>"), "", "erro HTTP 500: <html>quebrou</html>"},
      {"404 empty", HTTPReply(404, ""), "", "erro HTTP 404: "},
      {"not JSON", HTTPReply(200, "olá"), "", "", "resposta inválida: "},
      {"id not an integer", HTTPReply(200, R"({"id":"1","result":{"content":[{"text":"x"}]}})"), "", "",
       "resposta inválida: json: cannot unmarshal string"},
      {"content of the wrong type", HTTPReply(200, R"({"result":{"content":{}}})"), "", "", "resposta inválida: "},
      {"error wins over result",
       HTTPReply(200, R"({"error":{"code":-32602,"message":"argumento inválido"},"result":{"content":[{"text":"x"}]}})"),
       "", "erro da API (-32602): argumento inválido"},
      {"tool error", HTTPReply(200, R"({"result":{"content":[{"type":"text","text":"x"}],"isError":true}})"), "",
       "erro do tool: x"},
      {"tool error without content", HTTPReply(200, R"({"result":{"content":[],"isError":true}})"), "", "resposta vazia"},
      {"empty object", HTTPReply(200, "{}"), "", "resposta vazia"},
      {"null result", HTTPReply(200, R"({"jsonrpc":"2.0","id":1,"result":null})"), "", "resposta vazia"},
      {"body cut short", "HTTP/1.1 200 X\r\nContent-Length: 500\r\n\r\n{\"result\":", "", "", "transfer closed"},
  };
  // One client serves every case in turn, so the cases also check that nothing from an earlier
  // reply carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    canned = c.reply;
    auto got = client->Call("tasks_get", json::object());
    if (c.error.empty() && c.error_prefix.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    } else {
      ASSERT_FALSE(got);
      EXPECT_TRUE(StartsWith(got.error().message(), c.error_prefix)) << got.error().message();
    }
  }
}

// Covers a port with nothing listening, a host containing a space, and a TLS server whose
// certificate is untrusted until SSL_CERT_FILE names the test CA.
TEST(Call, TransportFailures) {
  // Nothing is expected to listen on this port, so the dial is refused and Call wraps the failure
  // with "network error: ".
  int closed = testing::FreePort();
  auto refused = loopbackClient(fmt::format("http://127.0.0.1:{}", closed))->Call("x", json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), fmt::format("network error: dial tcp 127.0.0.1:{}: connect: connection refused", closed));
  // The wrapped error keeps the transport error as its cause.
  ASSERT_NE(refused.error().cause(), nullptr);

  // A URL that cannot make a request is reported as it is.
  auto malformed = loopbackClient("http://svc test")->Call("x", json::object());
  ASSERT_FALSE(malformed);
  EXPECT_TRUE(StartsWith(malformed.error().message(), "parse \"http://svc test/mcp\": ")) << malformed.error().message();

  testing::TempDir dir;
  auto certs = testing::MakeTestCertificates(dir);
  // Skips the TLS part instead of failing when the certificates cannot be made.
  if (!certs.ok) GTEST_SKIP() << "openssl could not make the test certificates";
  StubServer tls([](const StubRequest&) { return StubReply{HTTPReply(200, R"({"result":{"content":[{"text":"ok"}]}})")}; },
                 "127.0.0.1", StubServer::TLS{certs.cert, certs.key});
  // With no certificate settings in the environment map, the test CA is not trusted.
  auto untrusted = loopbackClient(tls.URL())->Call("x", json::object());
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(StartsWith(untrusted.error().message(), "network error: SSL certificate problem"))
      << untrusted.error().message();
  // The same server succeeds once SSL_CERT_FILE points at the test CA, which shows that the env
  // map reaches the HTTP client.
  auto trusted = loopbackClient(tls.URL(), {{"SSL_CERT_FILE", certs.ca}})->Call("x", json::object());
  ASSERT_TRUE(trusted) << trusted.error().message();
  EXPECT_EQ(*trusted, "ok");
}

}  // namespace
}  // namespace tavrilo::api
