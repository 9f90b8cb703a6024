/*
 * Signs in through the browser. A random state is generated and a loopback HTTP server is bound to
 * a free port. The browser is pointed at the authorize page with the state and port. The callback
 * checks the state and token on any method and offers its outcome to a one-slot ResultSlot, which
 * the main thread waits on for ctx.login_timeout. A received token then goes through
 * saveAndValidate, and a Closer stops the server and joins its thread on every return.
 */
#include <sys/random.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <httplib.h>

#include "cmd/auth.h"
#include "ui/style.h"

namespace tavrilo::cmd {
namespace {

// What one callback request decided.
struct result {
  // Empty whenever err is set.
  std::string token;
  std::optional<Error> err;
};

// A queue with room for one result: the first request's result is kept, any
// later one is dropped at once so no handler ever waits on the reader.
class ResultSlot {
 public:
  // Called from the server thread; a value already present makes later offers return without
  // waiting.
  void Offer(result r) {
    std::lock_guard lock(mutex_);
    if (value_) return;
    value_ = std::move(r);
    ready_.notify_one();
  }
  // Returns nullopt when nothing arrived within the timeout; otherwise a copy, with the slot left
  // filled.
  std::optional<result> WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<result> value_;
};

constexpr const char* kSuccessPage = R"(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Autenticado — Tavrilo CLI</title>
<style>
  * { margin: 0; padding: 0; box-sizing: border-box; }
  body {
    background: #0a0a0f;
    color: #e5e7eb;
    font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif;
    min-height: 100vh;
    padding: 2rem;
    display: flex;
    align-items: center;
    justify-content: center;
  }
  .card { max-width: 340px; width: 100%; text-align: center; }
  .icon {
    width: 64px;
    height: 64px;
    border-radius: 16px;
    background: rgba(16, 185, 129, 0.12);
    border: 1px solid rgba(16, 185, 129, 0.25);
    display: flex;
    align-items: center;
    justify-content: center;
    margin: 0 auto 1.5rem;
  }
  h1 { font-size: 1.25rem; font-weight: 700; color: #ffffff; margin-bottom: 0.5rem; }
  p { font-size: 0.875rem; color: #9ca3af; }
  small { display: block; font-size: 0.75rem; color: #4b5563; margin-top: 0.5rem; }
</style>
</head>
<body>
<div class="card">
  <div class="icon">
    <svg width="32" height="32" viewBox="0 0 24 24" fill="none" stroke="#34d399" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M5 13l4 4L19 7"/></svg>
  </div>
  <h1>Autenticado com sucesso!</h1>
  <p>Volte ao terminal — o Tavrilo CLI está pronto.</p>
  <small>Esta aba pode ser fechada.</small>
</div>
</body>
</html>
)";

// Fills 16 bytes from getrandom, retrying on EINTR and looping over short reads, then hex-encodes
// them into 32 lowercase characters; byte 0xa7 becomes "a7".
Result<std::string> newState() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::Wrap("erro ao gerar state: ", Error(ErrnoText(errno))));
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string state;
  for (unsigned char b : bytes) {
    state.push_back(kHex[b >> 4]);
    state.push_back(kHex[b & 0x0f]);
  }
  return state;
}

// Failures answer 400 with plain text, and nosniff keeps the browser from reinterpreting it.
void plainError(httplib::Response& res, std::string_view message) {
  res.status = 400;
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(std::string(message) + "\n", "text/plain; charset=utf-8");
}

}  // namespace

Status loginWithBrowser(Context& ctx, config::Config cfg) {
  const Io& io = ctx.io;
  auto state = newState();
  if (!state) return Fail(state.error());

  httplib::Server server;
  ResultSlot results;
  // Runs on the server thread and captures state and results by reference. That is sound because
  // Closer, declared after them, joins the thread before they are destroyed.
  auto callback = [&](const httplib::Request& req, httplib::Response& res) {
    // A repeated key counts with its first value; a missing one is empty.
    std::string token = req.has_param("token") ? req.get_param_value("token") : "";
    std::string got_state = req.has_param("state") ? req.get_param_value("state") : "";
    // The state is checked before the token, and the first offer wins, so a first request with a
    // wrong state ends the login with an error.
    if (got_state != *state) {
      plainError(res, "Estado inválido.");
      results.Offer({"", Error("state inválido — possível ataque CSRF")});
      return;
    }
    if (token.empty()) {
      plainError(res, "Token ausente.");
      results.Offer({"", Error("token não recebido na callback")});
      return;
    }
    res.set_content(kSuccessPage, "text/html; charset=utf-8");
    results.Offer({token, std::nullopt});
  };
  // One request per connection: a browser's idle keep-alive connection must
  // not hold the program after the result is in.
  server.set_keep_alive_max_count(1);
  // The same callback serves every method on /callback.
  server.Get("/callback", callback);
  server.Post("/callback", callback);
  server.Put("/callback", callback);
  server.Patch("/callback", callback);
  server.Delete("/callback", callback);
  server.Options("/callback", callback);

  // Binds loopback only, on a free port; a negative result is failure, and a zero errno is
  // reported as EADDRNOTAVAIL.
  int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    return Fail(Error::Wrap("não foi possível abrir porta local: ", Error(ErrnoText(errno ? errno : EADDRNOTAVAIL))));
  }
  // Listening starts only after the bind, so the port is known before the URL is built.
  std::thread serving([&server] { server.listen_after_bind(); });
  // The server closes on every way out, so the port stops accepting at once.
  struct Closer {
    httplib::Server& server;
    std::thread& thread;
    ~Closer() {
      server.stop();
      if (thread.joinable()) thread.join();
    }
  } closer{server, serving};

  std::string auth_url = fmt::format("{}/cli/authorize?state={}&port={}", cfg.URL, *state, port);
  io.Out("\n");
  io.Out("{}\n", ui::TitleStyle.Render("Tavrilo CLI — Login via navegador", io.colour));
  io.Out("\n");
  io.Out("{}\n", ui::BoldStyle.Render("Abrindo navegador...", io.colour));
  io.Out("{}\n", ui::MutedStyle.Render("Se o navegador não abrir, acesse manualmente:", io.colour));
  io.Out("{}\n", ui::MutedStyle.Render("  " + auth_url, io.colour));
  io.Out("\n");
  io.Out("{}\n", ui::MutedStyle.Render("Aguardando autorização no navegador (timeout: 5 min)...", io.colour));

  // An absent or failing open_browser only prints a warning, since the URL is already on screen.
  if (!ctx.open_browser || !ctx.open_browser(auth_url)) {
    io.Out("{}  Não foi possível abrir o navegador automaticamente.\n", ui::WarningStyle.Render("⚠", io.colour));
  }

  auto got = results.WaitFor(ctx.login_timeout);
  // Stopping here means no callback runs during saveAndValidate; Closer's later stop just repeats
  // it.
  server.stop();
  if (!got) return Fail("timeout — autorização não concluída em 5 minutos");
  if (got->err) return Fail(*got->err);
  return saveAndValidate(ctx, std::move(cfg), got->token);
}

}  // namespace tavrilo::cmd
