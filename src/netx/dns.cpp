/*
 * Resolves host names under Termux without the platform resolver. lookupHostMobile first runs the
 * getent program through runCapture and reads the first field of each output line as an address.
 * When that yields nothing, it gathers name servers from $PREFIX/etc/resolv.conf followed by three
 * public ones, drops loopback entries and duplicates, and queries them in turn over UDP. Each
 * query gets a fresh random identifier from buildDNSQuery and goes out on a connected socket. A
 * reply counts only if it echoes that identifier, and parseDNSResponse then takes the A and AAAA
 * records from it. Every wait is bounded by the caller's deadline.
 */
#include "netx/dns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "base/process.h"
#include "base/strings.h"

extern char** environ;

namespace tavrilo::netx {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kDNSTimeout{5000};
// A getent output line of this length or more stops parsing.
constexpr size_t kMaxGetentLine = 64 * 1024;
constexpr const char* kPublicNameservers[] = {"8.8.8.8", "1.1.1.1", "9.9.9.9"};

// A fixed ASCII whitespace test that does not depend on the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits on runs of whitespace and drops empty fields: " a\tb " gives "a" and "b".
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Owns one descriptor and closes it on Reset or destruction; it cannot be copied.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Milliseconds poll() may wait before ctx's deadline, -1 without one.
int pollTimeout(const Context& ctx) {
  if (ctx.deadline == Context::Clock::time_point::max()) return -1;
  // 1 << 30 ms is about 12.4 days, well inside the int range poll takes.
  return static_cast<int>(ctx.Remaining(milliseconds(1 << 30)).count());
}

std::string waitStatusText(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  // The signal name is lowercased to match the "signal: killed" form used below.
  if (WIFSIGNALED(status)) return "signal: " + AsciiLower(strsignal(WTERMSIG(status)));
  return "unknown wait status";
}

// Runs `path` with `args`, its standard output captured, standard input and
// error on /dev/null. The child is killed when the deadline passes.
Result<std::string> runCapture(const Context& ctx, const std::string& path, const std::vector<std::string>& args) {
  int pipe_fds[2];
  // Close-on-exec keeps the child from inheriting either pipe end; only the dup2 copy on
  // descriptor 1 stays open across exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Fail("pipe: " + ErrnoText(errno));
  Fd read_end(pipe_fds[0]);
  Fd write_end(pipe_fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(fmt::format("fork/exec {}: {}", path, ErrnoText(rc)));
  // Dropping the parent's write end lets read see end-of-file once the child exits; otherwise the
  // loop would wait until the deadline.
  write_end.Reset();

  std::string out;
  bool killed = false;
  char buf[4096];
  for (;;) {
    pollfd pfd{read_end.get(), POLLIN, 0};
    int n = ::poll(&pfd, 1, pollTimeout(ctx));
    if (n < 0 && errno == EINTR) continue;
    // A timeout or expired deadline kills the child, and any output read so far is discarded.
    if (n == 0 || ctx.Expired()) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    ssize_t got = ::read(read_end.get(), buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the child closed its output; a read error also stops reading, and the exit status
    // then decides the result.
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }

  int status = 0;
  // The child is reaped in every case, including after the kill, so no zombie remains.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed) return Fail("signal: killed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail(waitStatusText(status));
  return out;
}

uint16_t secureRandom16() {
  uint16_t value = 0;
  // Loops until getrandom fills both bytes; with flags 0 it blocks until the kernel's random
  // source is ready.
  while (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
  }
  return value;
}

uint16_t readU16(std::span<const uint8_t> b, size_t at) {
  // Reads two bytes in network (big-endian) order; the caller must make sure at + 1 is in range.
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

}  // namespace

bool needsTermuxDNS(const Env& env) { return IsTermux(env); }

// $PREFIX/bin/getent is preferred over a PATH search; the result is empty when neither finds one.
std::string getentBinary(const Env& env) {
  std::string prefix = env.Get("PREFIX");
  if (!prefix.empty()) {
    std::string candidate = prefix + "/bin/getent";
    if (fileExists(candidate)) return candidate;
  }
  return LookPath("getent", env).value_or("");
}

Result<Addresses> lookupHostGetent(const Context& ctx, const Env& env, std::string_view host) {
  std::string binary = getentBinary(env);
  if (binary.empty()) return Fail("getent not found");
  auto output = runCapture(ctx, binary, {"hosts", std::string(host)});
  if (!output) return Fail(output.error());

  Addresses found;
  std::string_view rest = *output;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    size_t line_len = nl == std::string_view::npos ? rest.size() : nl;
    // Addresses found on earlier lines are kept.
    if (line_len >= kMaxGetentLine) break;
    std::string_view line = rest.substr(0, line_len);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto parts = fields(line);
    if (parts.empty()) continue;
    // Only the first field is read, so lines that do not begin with an IP address are skipped.
    if (auto ip = ParseIP(parts[0])) found.push_back(*ip);
  }
  if (found.empty()) return Fail(fmt::format("getent returned no addresses for {}", host));
  return found;
}

Result<std::vector<std::string>> termuxNameservers(const Env& env) {
  std::string prefix = env.Get("PREFIX");
  if (prefix.empty()) return Fail("PREFIX not set");
  std::string path = prefix + "/etc/resolv.conf";
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(fmt::format("open {}: {}", path, ErrnoText(errno)));
  std::stringstream content;
  content << file.rdbuf();

  std::vector<std::string> servers;
  std::string text = content.str();
  std::string_view rest = text;
  for (;;) {
    size_t nl = rest.find('\n');
    std::string_view line = TrimSpace(rest.substr(0, nl));
    if (!line.empty() && line[0] != '#' && line[0] != ';' && StartsWith(line, "nameserver")) {
      auto parts = fields(line);
      if (parts.size() >= 2) servers.emplace_back(parts[1]);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (servers.empty()) return Fail(fmt::format("no nameservers in {}", path));
  return servers;
}

std::vector<std::string> nameserversForTermux(const Env& env) {
  std::vector<std::string> offered;
  // A missing or empty resolv.conf is no error here: the public servers are still offered.
  if (auto configured = termuxNameservers(env)) offered = std::move(*configured);
  for (const char* s : kPublicNameservers) offered.emplace_back(s);

  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const auto& raw : offered) {
    std::string_view server = TrimSpace(raw);
    // Configured servers stay ahead of the public ones and each address keeps its first position;
    // std::less<> lets the set be searched with a string_view without building a string.
    if (server.empty() || isLoopbackNameserver(server) || seen.count(server) != 0) continue;
    out.emplace_back(server);
    seen.emplace(server);
  }
  return out;
}

bool isLoopbackNameserver(std::string_view server) {
  server = TrimSpace(server);
  // Compared after trimming, so " ::1 " also counts.
  return server == "127.0.0.1" || server == "::1" || server == "0.0.0.0";
}

Result<Addresses> lookupHostMobile(const Context& ctx, const Env& env, std::string_view host, const UDPLookup& udp) {
  // A getent result wins; a getent failure is dropped silently, and only the UDP error surfaces,
  // prefixed with the host.
  if (auto found = lookupHostGetent(ctx, env, host); found && !found->empty()) return found;
  auto found = udp(ctx, nameserversForTermux(env), host);
  if (!found) return Fail(Error::Wrap(fmt::format("termux DNS lookup {}: ", host), found.error()));
  return found;
}

Result<Addresses> lookupHostUDP(const Context& ctx, const std::vector<std::string>& servers, std::string_view host) {
  std::optional<Error> last;
  for (const auto& server : servers) {
    // Loopback servers are skipped here too, since callers may pass any list.
    if (isLoopbackNameserver(server)) continue;
    auto found = queryDNS(ctx, server, host);
    if (found) {
      // A server that answered clears the previous failure, so the final error is from the most
      // recent failing server, or "no DNS answers" if none is left.
      last.reset();
      if (!found->empty()) return found;
    } else {
      last = found.error();
    }
  }
  if (last) return Fail(*last);
  return Fail(fmt::format("no DNS answers for {}", host));
}

Result<Addresses> queryDNS(const Context& ctx, std::string_view server, std::string_view host) {
  // An IPv6 server is bracketed: "::1" becomes "[::1]:53"; the string appears only in error
  // messages.
  std::string address = server.find(':') != std::string_view::npos ? "[" + std::string(server) + "]:53"
                                                                   : std::string(server) + ":53";
  // A name server given by name would need a resolver to find the resolver.
  auto ip = ParseIP(server);
  if (!ip) return Fail(fmt::format("dial udp {}: not an IP address", address));

  sockaddr_storage peer{};
  socklen_t peer_len = 0;
  if (ip->IsIPv4()) {
    auto* sin = reinterpret_cast<sockaddr_in*>(&peer);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(53);
    auto v4 = ip->V4Bytes();
    std::memcpy(&sin->sin_addr, v4.data(), 4);
    peer_len = sizeof *sin;
  } else {
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&peer);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(53);
    std::memcpy(&sin6->sin6_addr, ip->Bytes().data(), 16);
    peer_len = sizeof *sin6;
  }

  Fd sock(::socket(peer.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return Fail(fmt::format("dial udp {}: socket: {}", address, ErrnoText(errno)));
  // Connecting the UDP socket fixes its peer, so the kernel drops datagrams from other sources and
  // send and recv need no address.
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&peer), peer_len) != 0) {
    return Fail(fmt::format("dial udp {}: connect: {}", address, ErrnoText(errno)));
  }

  // Each server gets at most kDNSTimeout, less if the caller's deadline is nearer.
  auto deadline = std::min(ctx.deadline, Context::Clock::now() + kDNSTimeout);
  Context window{deadline};

  std::vector<uint8_t> query = buildDNSQuery(host);
  if (::send(sock.get(), query.data(), query.size(), MSG_NOSIGNAL) < 0) {
    return Fail(fmt::format("write udp {}: {}", address, ErrnoText(errno)));
  }

  uint8_t reply[1500];
  for (;;) {
    pollfd pfd{sock.get(), POLLIN, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(window.Remaining(kDNSTimeout).count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(fmt::format("read udp {}: {}", address, ErrnoText(errno)));
    if (n == 0) return Fail(fmt::format("read udp {}: i/o timeout", address));
    ssize_t got = ::recv(sock.get(), reply, sizeof reply, 0);
    if (got < 0) {
      // EAGAIN after poll reported readiness is treated as spurious and the wait goes on.
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail(fmt::format("read udp {}: {}", address, ErrnoText(errno)));
    }
    // A datagram that does not carry our identifier with the response bit set
    // is not the answer to this query (a stray or forged packet): wait on.
    bool ours = got >= 4 && reply[0] == query[0] && reply[1] == query[1] && (reply[2] & 0x80) != 0;
    // A rejected datagram keeps waiting within the same window, so a stream of strays cannot
    // extend it.
    if (!ours) continue;
    return parseDNSResponse(std::span<const uint8_t>(reply, static_cast<size_t>(got)), host);
  }
}

std::vector<uint8_t> buildDNSQuery(std::string_view host) {
  // A fresh identifier per query is what the reply check in queryDNS compares against.
  uint16_t id = secureRandom16();
  std::vector<uint8_t> q = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    // An empty label (a trailing or doubled dot) would end the name early and
    // shift the type and class out of place.
    if (!label.empty()) {
      // Each label is written as a length byte then its bytes, cut to 63 bytes: "a.bc" becomes 1
      // 'a' 2 'b' 'c'.
      label = label.substr(0, 63);
      q.push_back(static_cast<uint8_t>(label.size()));
      q.insert(q.end(), label.begin(), label.end());
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // The zero byte ends the name; the four bytes after it are the question's type and class.
  q.insert(q.end(), {0, 0, 1, 0, 1});
  return q;
}

Result<Addresses> parseDNSResponse(std::span<const uint8_t> reply, std::string_view host) {
  if (reply.size() < 12) return Fail("DNS response too short");
  // The answer count sits at header bytes 6 and 7.
  uint16_t answers = readU16(reply, 6);
  if (answers == 0) return Fail(fmt::format("no DNS answers for {}", host));
  // Steps past the single question sent: its name plus four bytes of type and class.
  size_t offset = skipDNSName(reply, 12) + 4;
  if (offset > reply.size()) return Fail("invalid DNS question section");

  Addresses found;
  for (uint16_t i = 0; i < answers && offset < reply.size(); ++i) {
    offset = skipDNSName(reply, offset);
    // Each record has ten fixed bytes after its name, type at 0 and data length at 8; a truncated
    // record stops parsing and keeps what was found.
    if (offset + 10 > reply.size()) break;
    uint16_t type = readU16(reply, offset);
    uint16_t length = readU16(reply, offset + 8);
    if (offset + 10 + length > reply.size()) break;
    const uint8_t* data = reply.data() + offset + 10;
    // Only type 1 with 4 bytes and type 28 with 16 bytes become addresses; any other record is
    // stepped over by its length.
    if (type == 1 && length == 4) found.push_back(IP::V4(std::span<const uint8_t, 4>(data, 4)));
    if (type == 28 && length == 16) found.push_back(IP::V6(std::span<const uint8_t, 16>(data, 16)));
    offset += 10 + length;
  }
  if (found.empty()) return Fail(fmt::format("no A/AAAA records for {}", host));
  return found;
}

// Returns the offset just past a name: a zero byte ends it, a byte with both top bits set starts a
// two-byte pointer that also ends it, and any other byte is a label length to skip. Running off
// the end returns message.size(), which the caller's bounds checks then reject.
size_t skipDNSName(std::span<const uint8_t> message, size_t offset) {
  while (offset < message.size()) {
    uint8_t b = message[offset];
    if (b == 0) return offset + 1;
    if ((b & 0xC0) == 0xC0) return offset + 2;
    offset += b + 1;
  }
  return message.size();
}

}  // namespace tavrilo::netx
