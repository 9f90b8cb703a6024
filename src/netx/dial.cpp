/*
 * Opens outgoing TCP connections on its own resolution path. Dial splits and checks "host:port",
 * asks a LookupFunc for addresses, reorders them IPv4 first and hands each to dialOne, which does
 * a non-blocking connect bounded both by kDialTimeout and by the caller's deadline; the first
 * Socket that connects is returned. lookupHost is the usual LookupFunc: IP literals pass straight
 * through, Termux goes to the mobile resolver, and everything else goes to getaddrinfo, which runs
 * on a detached thread whenever a deadline exists so the wait can stop in time.
 */
#include "netx/dial.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace tavrilo::netx {
namespace {

// Held through a shared_ptr by both the waiting caller and the lookup thread, so a thread that
// finishes after the caller gave up still writes into live memory; mu guards done and result.
struct PendingLookup {
  std::mutex mu;
  std::condition_variable done_cv;
  bool done = false;
  // The placeholder is never handed out, since the caller reads result only once done is true.
  Result<Addresses> result = Fail("lookup did not run");
};

Result<Addresses> getAddrInfo(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) {
    // With EAI_SYSTEM the real cause is in errno; every other code uses the resolver's own
    // message.
    std::string why = rc == EAI_NONAME ? "no such host" : rc == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(rc);
    return Fail(fmt::format("lookup {}: {}", host, why));
  }
  Addresses out;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    IP ip;
    if (a->ai_family == AF_INET) {
      auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      ip = IP::V4(std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(&sin->sin_addr), 4));
    } else if (a->ai_family == AF_INET6) {
      auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      ip = IP::V6(std::span<const uint8_t, 16>(reinterpret_cast<const uint8_t*>(&sin6->sin6_addr), 16));
    } else {
      continue;
    }
    // The linear search keeps the first occurrence and the resolver's order, so Dial tries each
    // address once.
    if (std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(ip);
  }
  ::freeaddrinfo(list);
  // A name that yields only non-IP families is reported like an unknown host.
  if (out.empty()) return Fail(fmt::format("lookup {}: no such host", host));
  return out;
}

// getaddrinfo cannot be interrupted, so it runs on its own thread and the
// caller stops waiting at the deadline; a late answer is dropped.
Result<Addresses> platformLookup(const Context& ctx, std::string_view host) {
  // Without a deadline there is nothing to time out, so the lookup runs inline on the caller's
  // thread.
  if (ctx.deadline == Context::Clock::time_point::max()) return getAddrInfo(std::string(host));
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, name = std::string(host)] {
      auto result = getAddrInfo(name);
      std::lock_guard lock(pending->mu);
      pending->result = std::move(result);
      pending->done = true;
      pending->done_cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // If no thread can be started, the lookup runs blocking on this thread and ignores the
    // deadline.
    return getAddrInfo(std::string(host));
  }
  std::unique_lock lock(pending->mu);
  // The predicate guards against spurious wakeups; false means the deadline passed with the thread
  // still running, and that thread is left to finish on its own.
  if (!pending->done_cv.wait_until(lock, ctx.deadline, [&] { return pending->done; })) {
    return Fail(fmt::format("lookup {}: i/o timeout", host));
  }
  return pending->result;
}

socklen_t toSockaddr(const IP& ip, uint16_t port, sockaddr_storage* out) {
  *out = {};
  if (ip.IsIPv4()) {
    auto* sin = reinterpret_cast<sockaddr_in*>(out);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(port);
    auto v4 = ip.V4Bytes();
    std::memcpy(&sin->sin_addr, v4.data(), 4);
    return sizeof *sin;
  }
  auto* sin6 = reinterpret_cast<sockaddr_in6*>(out);
  sin6->sin6_family = AF_INET6;
  sin6->sin6_port = htons(port);
  std::memcpy(&sin6->sin6_addr, ip.Bytes().data(), 16);
  return sizeof *sin6;
}

void setKeepAlive(int fd) {
  int on = 1;
  // A single period serves both as the idle time before the first probe and as the gap between
  // probes.
  int period = static_cast<int>(kKeepAlive.count());
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &period, sizeof period);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &period, sizeof period);
}

Result<Socket> dialOne(const Context& ctx, const IP& ip, uint16_t port, const std::string& address) {
  auto fail = [&](std::string_view why) { return Fail(fmt::format("dial tcp {}: {}", address, why)); };
  sockaddr_storage sa;
  socklen_t sa_len = toSockaddr(ip, port, &sa);
  // Non-blocking so connect returns at once and the wait below can be bounded; on every early
  // return the Socket destructor closes the descriptor.
  Socket sock(::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (sock.fd() < 0) return fail("socket: " + ErrnoText(errno));
  if (ctx.Expired()) return fail("i/o timeout");

  if (::connect(sock.fd(), reinterpret_cast<sockaddr*>(&sa), sa_len) != 0) {
    if (errno != EINPROGRESS) return fail("connect: " + ErrnoText(errno));
    // Each address gets at most kDialTimeout but never more than the caller has left: with 5 s
    // left, this attempt ends after 5 s, not 30.
    auto limit = Context::Clock::now() + kDialTimeout;
    Context attempt{std::min(limit, ctx.deadline)};
    for (;;) {
      pollfd pfd{sock.fd(), POLLOUT, 0};
      int n = ::poll(&pfd, 1, static_cast<int>(attempt.Remaining(kDialTimeout).count()));
      // A signal interrupting poll restarts it with the time then remaining.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("connect: " + ErrnoText(errno));
      // Writability only says the attempt finished; whether it succeeded is read from SO_ERROR
      // below.
      if (n == 0) return fail("i/o timeout");
      break;
    }
    // Confirmed through SO_ERROR, never a second connect(): some libcurl
    // releases (7.88 among them) call connect() once more on a socket handed
    // over as already connected, and the kernel answers that with success
    // only while it still counts the socket as connecting.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return fail("connect: " + ErrnoText(err));
  }
  setKeepAlive(sock.fd());
  return sock;
}

}  // namespace

// Closes the descriptor already held before taking the other's; the self check stops it from
// closing the one it would keep.
Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Addresses> lookupHost(const Context& ctx, const Env& env, std::string_view host) {
  if (auto ip = ParseIP(host)) return Addresses{*ip};
  if (needsTermuxDNS(env)) return lookupHostMobile(ctx, env, host);
  return platformLookup(ctx, host);
}

Addresses preferIPv4(Addresses addresses) {
  std::stable_partition(addresses.begin(), addresses.end(), [](const IP& ip) { return ip.IsIPv4(); });
  return addresses;
}

Result<Socket> Dial(const Context& ctx, std::string_view address, const LookupFunc& lookup) {
  std::string why;
  auto split = SplitHostPort(address, &why);
  if (!split) return Fail(why);
  char* end = nullptr;
  // The end check rejects trailing text, so for "80x" strtoul stops at 'x' and the port is
  // refused; "70000" fails the range check.
  unsigned long port = std::strtoul(split->port.c_str(), &end, 10);
  if (split->port.empty() || *end != '\0' || port > 65535) {
    return Fail(fmt::format("dial tcp {}: unknown port", address));
  }

  auto found = lookup(ctx, split->host);
  if (!found) return Fail(found.error());

  std::optional<Error> last;
  for (const IP& ip : preferIPv4(std::move(*found))) {
    // The error names the address actually tried, with IPv6 bracketed, e.g. "dial tcp [::1]:8080:
    // connect: ...".
    auto sock = dialOne(ctx, ip, static_cast<uint16_t>(port), JoinHostPort(ip.String(), split->port));
    if (sock) return sock;
    last = sock.error();
  }
  // Only the last failure is reported; an empty address list gives "no route to" plus the host.
  if (last) return Fail(*last);
  return Fail(fmt::format("no route to {}", split->host));
}

}  // namespace tavrilo::netx
