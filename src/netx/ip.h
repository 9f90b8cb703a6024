#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrilo::netx {

// An IP address: 4 bytes for an IPv4 address read off the wire or parsed from
// dotted text, 16 bytes for IPv6 (which may be an IPv4-mapped address).
class IP {
 public:
  IP() = default;
  static IP V4(std::span<const uint8_t, 4> bytes);
  static IP V6(std::span<const uint8_t, 16> bytes);

  // Four bytes, or sixteen of the IPv4-mapped form ::ffff:a.b.c.d.
  bool IsIPv4() const;
  bool IsLoopback() const;
  // Dotted text for IPv4 (mapped ones included), the canonical IPv6 text
  // otherwise.
  std::string String() const;
  std::span<const uint8_t> Bytes() const { return {bytes_.data(), len_}; }
  // The four IPv4 bytes; only meaningful when IsIPv4().
  std::array<uint8_t, 4> V4Bytes() const;

  bool operator==(const IP& other) const = default;

 private:
  std::array<uint8_t, 16> bytes_{};
  uint8_t len_ = 0;
};

// Parses dotted IPv4 or IPv6 text (no zone, no brackets, no port).
std::optional<IP> ParseIP(std::string_view text);

// An IPv6 address in square brackets, then ":" and the port.
std::string JoinHostPort(std::string_view host, std::string_view port);

struct HostPort {
  std::string host;
  std::string port;
};
// Splits "host:port" or "[v6]:port".
std::optional<HostPort> SplitHostPort(std::string_view address, std::string* why = nullptr);

// The deadline a lookup or dial runs under: the end of the request that needs
// it. Everything that blocks waits at most until then.
struct Context {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::time_point::max();

  static Context WithTimeout(Clock::duration timeout) { return Context{Clock::now() + timeout}; }
  bool Expired() const { return Clock::now() >= deadline; }
  // Milliseconds left, at most `cap`, never negative.
  std::chrono::milliseconds Remaining(std::chrono::milliseconds cap) const;
};

}  // namespace tavrilo::netx
