/*
 * Sends one tool call as a JSON-RPC POST and turns the reply into text or an error. EncodeToolCall
 * builds the request body, and Client::Call posts it to the base URL plus "/mcp" with a bearer
 * token. Call collects the status and body through streaming callbacks, then reads the body into
 * the private RPCResponse records with the json_read readers. Replies are judged in a fixed order:
 * transport failure, HTTP 401, other HTTP errors, unreadable JSON, an RPC error, a tool error, and
 * finally the text of the first content item.
 */
#include "api/client.h"

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/json_read.h"

namespace tavrilo::api {
namespace {

using json_read::Fields;
using json_read::json;

// Handed to each HTTP client that New makes; clients built directly through the constructor get
// whatever timeout their HTTP client was given.
constexpr std::chrono::seconds kToolCallTimeout{30};

struct RPCContent {
  std::string Type;
  std::string Text;
};

struct RPCResult {
  std::vector<RPCContent> Content;
  bool IsError = false;
};

struct RPCError {
  int64_t Code = 0;
  std::string Message;
};

// Result and Error stay empty unless the reply holds a non-null member of that name, which is how
// Call tells them apart.
struct RPCResponse {
  std::string JSONRPC;
  int64_t ID = 0;
  std::optional<RPCResult> Result;
  std::optional<RPCError> Error;
};

// Beside the records so the readers of json_read find them.
Status Read(const json& v, RPCContent& out, std::string_view where) {
  Fields f(v, "rpcContent", where);
  if (f.Begin()) f.Field("type", out.Type).Field("text", out.Text);
  return f.status();
}

// A null or absent result leaves `out` empty; `out` is assigned only after every field was read
// without error, so a partly read result is not kept.
Status Read(const json& v, std::optional<RPCResult>& out, std::string_view where) {
  if (v.is_null()) return {};
  RPCResult result;
  Fields f(v, "rpcResult", where);
  if (f.Begin()) f.Field("content", result.Content).Field("isError", result.IsError);
  if (f.status()) out = std::move(result);
  return f.status();
}

Status Read(const json& v, std::optional<RPCError>& out, std::string_view where) {
  if (v.is_null()) return {};
  RPCError error;
  Fields f(v, "rpcError", where);
  if (f.Begin()) f.Field("code", error.Code).Field("message", error.Message);
  if (f.status()) out = std::move(error);
  return f.status();
}

// Members that are missing keep their defaults, so the body "{}" reads as a response with neither
// a result nor an error.
Status Read(const json& v, RPCResponse& out, std::string_view where) {
  Fields f(v, "rpcResponse", where);
  if (f.Begin()) {
    f.Field("jsonrpc", out.JSONRPC).Field("id", out.ID).Field("result", out.Result).Field("error", out.Error);
  }
  return f.status();
}

}  // namespace

std::string EncodeToolCall(std::string_view name, const nlohmann::json& arguments) {
  // nlohmann::json keeps object members sorted, which is the order the
  // arguments go out in; the envelope's own order is fixed here.
  constexpr auto kReplace = json::error_handler_t::replace;
  // Null arguments go out as "{}". The replace handler substitutes invalid UTF-8 instead of
  // throwing while dumping.
  std::string args = arguments.is_null() ? "{}" : arguments.dump(-1, ' ', false, kReplace);
  // The id is always 1. The name is dumped as a JSON string, so any quotes or backslashes in it
  // are escaped.
  return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"arguments":)" + args +
         R"(,"name":)" + json(std::string(name)).dump(-1, ' ', false, kReplace) + "}}";
}

Client::Client(std::string token, std::string baseURL, netx::HTTPClient http)
    : token_(std::move(token)), baseURL_(std::move(baseURL)), http_(std::move(http)) {}

Result<std::string> Client::Call(std::string_view name, const nlohmann::json& arguments) {
  // The path is appended to baseURL_ exactly as stored, so a trailing slash yields "//mcp". A URL
  // that no request can be built from fails here, before any network traffic.
  auto request = netx::NewRequest("POST", baseURL_ + "/mcp", EncodeToolCall(name, arguments));
  if (!request) return Fail(request.error());
  request->headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token_}};

  // Records whether the status line arrived, so that a failed stream can be told apart as a
  // body-read error rather than a network error.
  bool answered = false;
  int status = 0;
  std::string body;
  netx::StreamHandler handler;
  handler.on_head = [&](const netx::ResponseHead& head) {
    answered = true;
    status = head.status;
    return true;
  };
  // The whole body is buffered because both the HTTP error messages and the parser need it.
  handler.on_body = [&](std::string_view bytes) {
    body.append(bytes);
    return true;
  };
  if (auto sent = http_.Stream(*request, handler); !sent) {
    // Once the status line is in, what fails is reading the body.
    if (answered) return Fail(sent.error());
    return Fail(Error::Wrap("network error: ", sent.error()));
  }

  // 401 is checked before the general rule and ignores the body. Other statuses from 400 up put
  // the raw body in the message, e.g. 500 with "<html>x</html>" gives "erro HTTP 500:
  // <html>x</html>".
  if (status == 401) return Fail("token inválido ou expirado — rode: tavrilo auth login");
  if (status >= 400) return Fail(fmt::format("erro HTTP {}: {}", status, body));

  // A body that parses but does not fit the records (e.g. "id":"1") joins the parse-failure path,
  // so both come back prefixed "resposta inválida: ".
  auto parsed = json_read::Parse(body);
  RPCResponse response;
  if (parsed) {
    if (auto ok = Read(*parsed, response, ""); !ok) parsed = tl::unexpected(ok.error());
  }
  if (!parsed) return Fail(Error::Wrap("resposta inválida: ", parsed.error()));

  // An RPC error wins even when a result is also present. Only the first content item is used,
  // whatever its type; with isError set, its text becomes the error.
  if (response.Error) return Fail(fmt::format("erro da API ({}): {}", response.Error->Code, response.Error->Message));
  if (response.Result && !response.Result->Content.empty()) {
    const std::string& text = response.Result->Content.front().Text;
    if (response.Result->IsError) return Fail("erro do tool: " + text);
    return text;
  }
  // Reached for a null or absent result and for empty content, including isError with no content.
  return Fail("resposta vazia");
}

// The env overload lets a caller supply settings in place of the process environment; the
// two-argument overload reads the process environment.
std::unique_ptr<Client> New(std::string token, std::string baseURL, const Env& env) {
  return std::make_unique<Client>(std::move(token), std::move(baseURL),
                                  netx::NewHTTPClient(kToolCallTimeout, netx::HTTPOptions{env, {}}));
}

std::unique_ptr<Client> New(std::string token, std::string baseURL) {
  return New(std::move(token), std::move(baseURL), Env::Process());
}

}  // namespace tavrilo::api
