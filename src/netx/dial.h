#pragma once

// Our own dial procedure: resolve the host ourselves, IPv4 first, then
// connect address by address.

#include <chrono>
#include <functional>
#include <string_view>

#include "base/env.h"
#include "base/error.h"
#include "netx/dns.h"
#include "netx/ip.h"

namespace tavrilo::netx {

inline constexpr std::chrono::milliseconds kDialTimeout{30000};
inline constexpr std::chrono::seconds kKeepAlive{30};

// An owned socket descriptor.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

using LookupFunc = std::function<Result<Addresses>(const Context&, std::string_view host)>;

// An IP literal as itself; under Termux lookupHostMobile; otherwise the
// platform resolver (IPv4 and IPv6).
Result<Addresses> lookupHost(const Context& ctx, const Env& env, std::string_view host);

// IPv4 addresses first, each group in the order given.
Addresses preferIPv4(Addresses addresses);

// Connects TCP to "host:port" through `lookup`, trying the addresses in
// preferIPv4 order, each for at most kDialTimeout and never past ctx's
// deadline. Returns the first connection made, or the last attempt's error.
Result<Socket> Dial(const Context& ctx, std::string_view address, const LookupFunc& lookup);

}  // namespace tavrilo::netx
