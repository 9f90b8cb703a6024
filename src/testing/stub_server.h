/*
 * Holds test helpers for network code. StubServer binds a listener in its constructor and runs an
 * acceptor thread that hands each connection to its own worker thread. Each worker parses HTTP/1.1
 * requests, records them under mu_, and writes back the handler's StubReply. Its destructor must
 * stop the acceptor first, then shut down every open socket so blocked workers wake, then join
 * them. MakeTestCertificates runs openssl through RunProgram inside a TempDir, and the resulting
 * files can feed StubServer::TLS.
 */
#pragma once

// Test helpers: a loopback HTTP/1.1 server that records every request byte for
// byte and answers with whatever raw bytes a test hands it (optionally over
// TLS), and a runner for helper programs such as openssl.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <strings.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

// posix_spawnp below passes this so children inherit the test's environment.
extern char** environ;

namespace tavrilo::testing {

struct StubRequest {
  std::string raw;  // head and body as received
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order received
  std::string body;

  // Matches names case-insensitively and returns the first value. A missing header and a header
  // with an empty value both give "".
  std::string Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
    }
    return "";
  }
};

struct StubReply {
  std::string bytes;  // written as they are
  bool close = false;  // close the connection after writing
  std::chrono::milliseconds delay{0};  // wait before writing
};

// "HTTP/1.1 <status>" with Content-Length and the given extra header lines.
inline std::string HTTPReply(int status, std::string_view body, std::string_view extra_headers = "") {
  // The reason phrase is always "X", and each extra header line must bring its own "\r\n". For
  // example, HTTPReply(404, "no") gives "HTTP/1.1 404 X\r\nContent-Length: 2\r\n\r\nno".
  return fmt::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\n{}\r\n{}", status, body.size(), extra_headers, body);
}

class StubServer {
 public:
  using Handler = std::function<StubReply(const StubRequest&)>;

  struct TLS {
    std::string cert_file;
    std::string key_file;
  };

  explicit StubServer(Handler handler, std::string address = "127.0.0.1", std::optional<TLS> tls = std::nullopt)
      : handler_(std::move(handler)) {
    if (tls) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_chain_file(ctx_, tls->cert_file.c_str());
      SSL_CTX_use_PrivateKey_file(ctx_, tls->key_file.c_str(), SSL_FILETYPE_PEM);
    }
    // An address containing a colon is taken as IPv6.
    bool v6 = address.find(':') != std::string::npos;
    listener_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Zeroed so the port is 0 and the kernel picks one, which getsockname then reads back. A
    // failed bind or listen aborts the test process.
    sockaddr_storage sa{};
    socklen_t len;
    if (v6) {
      auto* s = reinterpret_cast<sockaddr_in6*>(&sa);
      s->sin6_family = AF_INET6;
      inet_pton(AF_INET6, address.c_str(), &s->sin6_addr);
      len = sizeof *s;
    } else {
      auto* s = reinterpret_cast<sockaddr_in*>(&sa);
      s->sin_family = AF_INET;
      inet_pton(AF_INET, address.c_str(), &s->sin_addr);
      len = sizeof *s;
    }
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(listener_, 16) != 0) {
      std::abort();
    }
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port : reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
    // Brackets make an IPv6 host usable in URL().
    host_ = v6 ? "[" + address + "]" : address;
    // Starts last, once every field AcceptLoop reads has been set.
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  ~StubServer() {
    // Set before the shutdown so AcceptLoop treats the woken, failing accept as a stop rather than
    // a retry.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before reading workers_, which the acceptor appends to.
    acceptor_.join();
    ::close(listener_);
    {
      std::lock_guard lock(mu_);
      // Shutdown wakes workers blocked in Read. The descriptors are closed only after the joins,
      // so no worker can use a number that has been reused.
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
    for (int fd : open_) ::close(fd);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }

  int port() const { return port_; }
  // scheme://host:port, without a trailing slash.
  std::string URL() const { return fmt::format("{}://{}:{}", ctx_ ? "https" : "http", host_, port_); }
  // Returns a copy taken under mu_, so tests can read it while workers are still appending.
  std::vector<StubRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // Counts every accepted connection, including ones whose TLS handshake then fails.
  int connections() const { return connections_.load(); }

 private:
  struct Conn {
    int fd;
    SSL* ssl;
    ssize_t Read(char* buf, size_t n) {
      if (ssl == nullptr) return ::recv(fd, buf, n, 0);
      int got = SSL_read(ssl, buf, static_cast<int>(n));
      // Any SSL_read failure or close becomes -1, so callers treat end and error alike as n <= 0.
      return got <= 0 ? -1 : got;
    }
    // Writes until every byte is sent and stops quietly at the first error. MSG_NOSIGNAL turns a
    // peer that has gone into an error instead of SIGPIPE.
    void Write(const std::string& bytes) {
      size_t off = 0;
      while (off < bytes.size()) {
        ssize_t n = ssl != nullptr ? SSL_write(ssl, bytes.data() + off, static_cast<int>(bytes.size() - off))
                                   : ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
      }
    }
  };

  void AcceptLoop() {
    while (!stopping_) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      // Small writes (TLS tickets, then the answer) must not wait for ACKs.
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ++connections_;
      // The lock covers open_ and workers_, which the destructor also reads.
      std::lock_guard lock(mu_);
      open_.push_back(fd);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Serves several requests on one connection in turn. `pending` keeps bytes already read past one
  // request, and they start the next.
  void Serve(int fd) {
    Conn conn{fd, nullptr};
    if (ctx_ != nullptr) {
      conn.ssl = SSL_new(ctx_);
      SSL_set_fd(conn.ssl, fd);
      // A failed handshake skips Finish; the descriptor stays in open_ and the destructor closes
      // it.
      if (SSL_accept(conn.ssl) != 1) {
        SSL_free(conn.ssl);
        conn.ssl = nullptr;
        ::shutdown(fd, SHUT_RDWR);
        return;
      }
    }
    std::string pending;
    char buf[16384];
    for (;;) {
      size_t head_end;
      while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = conn.Read(buf, sizeof buf);
        if (n <= 0) return Finish(conn);
        pending.append(buf, static_cast<size_t>(n));
      }
      StubRequest req;
      std::string head = pending.substr(0, head_end);
      size_t line_end = head.find("\r\n");
      std::string request_line = head.substr(0, line_end);
      // For "GET /x HTTP/1.1", the method runs up to the first space and the target lies between
      // the first and last spaces, giving "/x".
      req.method = request_line.substr(0, request_line.find(' '));
      size_t t0 = request_line.find(' ') + 1;
      req.target = request_line.substr(t0, request_line.rfind(' ') - t0);
      size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
      while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        // The name runs up to the first colon, and leading spaces are cut from the value, so
        // "Host:  a" gives ("Host", "a").
        size_t colon = line.find(':');
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers.emplace_back(line.substr(0, colon), value);
        pos = e + 2;
      }
      // A missing or non-numeric Content-Length gives an empty body; chunked bodies are not
      // decoded.
      size_t body_len = std::strtoul(req.Header("Content-Length").c_str(), nullptr, 10);
      // head_end+4 is the first byte after the blank line. With head_end 30 and Content-Length 5,
      // reading goes on until pending holds 39 bytes.
      while (pending.size() < head_end + 4 + body_len) {
        ssize_t n = conn.Read(buf, sizeof buf);
        if (n <= 0) return Finish(conn);
        pending.append(buf, static_cast<size_t>(n));
      }
      req.body = pending.substr(head_end + 4, body_len);
      req.raw = pending.substr(0, head_end + 4 + body_len);
      pending.erase(0, head_end + 4 + body_len);
      {
        std::lock_guard lock(mu_);
        // Recorded before the handler runs, so tests see the request even when its reply is
        // delayed.
        requests_.push_back(req);
      }
      StubReply reply = handler_(req);
      // Sleeps in this worker only, so other connections are not held up.
      if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
      conn.Write(reply.bytes);
      if (reply.close) return Finish(conn);
    }
  }

  // Shuts the socket down but does not close it; the destructor closes it after joining the
  // workers.
  void Finish(Conn& conn) {
    if (conn.ssl != nullptr) {
      SSL_shutdown(conn.ssl);
      SSL_free(conn.ssl);
    }
    ::shutdown(conn.fd, SHUT_RDWR);
  }

  Handler handler_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::string host_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::vector<StubRequest> requests_;
};

// Starts `args[0]` (a path, or a name looked up on PATH) with standard output
// and error discarded; returns its pid, or 0 when it could not start.
inline pid_t StartProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers stay valid only while `args` lives, which covers the spawn call. Standard input
  // is inherited.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// Runs a program to its end (see StartProgram); returns its exit status, or
// -1 when it could not start.
inline int RunProgram(const std::vector<std::string>& args) {
  pid_t pid = StartProgram(args);
  if (pid == 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal gives -1, the same as a failure to start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh directory under the system temporary directory, removed with the
// object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrilo-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the writable buffer in place.
    path_ = ::mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // For example, dir / "ca.pem" gives path() + "/ca.pem".
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

struct TestCertificates {
  std::string ca;    // the throwaway CA, PEM
  std::string cert;  // server certificate for "svc.test" and 127.0.0.1, signed by the CA
  std::string key;
  // True only when all three openssl runs exit with status 0.
  bool ok = false;
};

// Makes a CA and a server certificate with openssl(1) in `dir`.
inline TestCertificates MakeTestCertificates(const TempDir& dir) {
  // Fills ca, cert and key in declaration order.
  TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  std::string ca_key = dir / "ca.key", csr = dir / "server.csr", ext = dir / "ext.cnf";
  {
    FILE* f = std::fopen(ext.c_str(), "w");
    std::fputs("subjectAltName=DNS:svc.test,IP:127.0.0.1\n", f);
    std::fclose(f);
  }
  const std::string ec = "ec", curve = "ec_paramgen_curve:prime256v1";
  // Makes a self-signed P-256 CA, then a server key and CSR, then signs the CSR with the CA,
  // adding ext.cnf. && stops at the first failing step.
  c.ok = RunProgram({"openssl", "req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", ca_key,
                     "-out", c.ca, "-days", "2", "-subj", "/CN=tavrilo test CA"}) == 0 &&
         RunProgram({"openssl", "req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", c.key, "-out", csr,
                     "-subj", "/CN=svc.test"}) == 0 &&
         RunProgram({"openssl", "x509", "-req", "-in", csr, "-CA", c.ca, "-CAkey", ca_key, "-CAcreateserial",
                     "-out", c.cert, "-days", "2", "-extfile", ext}) == 0;
  return c;
}

// A TCP port on 127.0.0.1 that was free a moment ago.
inline int FreePort() {
  // Binding port 0 lets the kernel choose a port. After the close another process may take it
  // before the test binds it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

}  // namespace tavrilo::testing
