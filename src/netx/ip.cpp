#include "netx/ip.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tavrilo::netx {
namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace

IP IP::V4(std::span<const uint8_t, 4> bytes) {
  IP ip;
  std::copy(bytes.begin(), bytes.end(), ip.bytes_.begin());
  ip.len_ = 4;
  return ip;
}

IP IP::V6(std::span<const uint8_t, 16> bytes) {
  IP ip;
  std::copy(bytes.begin(), bytes.end(), ip.bytes_.begin());
  ip.len_ = 16;
  return ip;
}

bool IP::IsIPv4() const {
  return len_ == 4 || (len_ == 16 && std::memcmp(bytes_.data(), kMappedPrefix, 12) == 0);
}

std::array<uint8_t, 4> IP::V4Bytes() const {
  // Mapped addresses keep the IPv4 part in their last four bytes, at offset 12.
  const uint8_t* p = bytes_.data() + (len_ == 16 ? 12 : 0);
  return {p[0], p[1], p[2], p[3]};
}

bool IP::IsLoopback() const {
  if (IsIPv4()) return V4Bytes()[0] == 127;
  static constexpr uint8_t kOne[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return len_ == 16 && std::memcmp(bytes_.data(), kOne, 16) == 0;
}

std::string IP::String() const {
  char text[INET6_ADDRSTRLEN] = {};
  // A default-constructed IP has length 0.
  if (len_ == 0) return "<nil>";
  if (IsIPv4()) {
    auto v4 = V4Bytes();
    inet_ntop(AF_INET, v4.data(), text, sizeof text);
  } else {
    inet_ntop(AF_INET6, bytes_.data(), text, sizeof text);
  }
  return text;
}

std::optional<IP> ParseIP(std::string_view text) {
  // Text that long cannot be a valid address, so it is rejected before the copy.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  std::string s(text);
  uint8_t buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return IP::V4(std::span<const uint8_t, 4>(buf, 4));
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) return IP::V6(std::span<const uint8_t, 16>(buf, 16));
  return std::nullopt;
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  // Any colon marks an IPv6 literal: ("::1", "443") gives "[::1]:443".
  if (host.find(':') != std::string_view::npos) {
    out.append("[").append(host).append("]");
  } else {
    out.append(host);
  }
  return out.append(":").append(port);
}

std::optional<HostPort> SplitHostPort(std::string_view address, std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<HostPort> {
    if (why != nullptr) *why = "address " + std::string(address) + ": " + reason;
    return std::nullopt;
  };
  // The last colon separates the port, so "[::1]:443" splits into "[::1]" and "443". The port
  // itself is not checked, and "host:" yields an empty one.
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host = address.substr(0, colon);
  std::string_view port = address.substr(colon + 1);
  if (!host.empty() && host.front() == '[') {
    if (host.back() != ']') return fail("missing ']' in address");
    // Drops the brackets: "[::1]" becomes "::1".
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return fail("too many colons in address");
  }
  return HostPort{std::string(host), std::string(port)};
}

std::chrono::milliseconds Context::Remaining(std::chrono::milliseconds cap) const {
  if (deadline == Clock::time_point::max()) return cap;
  // Rounded up, so 0.4 ms left counts as 1 ms rather than 0.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() < 0) return std::chrono::milliseconds(0);
  return std::min(left, cap);
}

}  // namespace tavrilo::netx
