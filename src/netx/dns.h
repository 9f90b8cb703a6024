#pragma once

// Host resolution for Termux, where the platform resolver does not work: the
// `getent` utility first, then a small DNS client over UDP.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "base/error.h"
#include "netx/ip.h"

namespace tavrilo::netx {

using Addresses = std::vector<IP>;

// The Termux test: TERMUX_VERSION set and not empty, or PREFIX containing
// "com.termux".
bool needsTermuxDNS(const Env& env);

using UDPLookup = std::function<Result<Addresses>(const Context&, const std::vector<std::string>& servers,
                                                  std::string_view host)>;

Result<Addresses> lookupHostUDP(const Context& ctx, const std::vector<std::string>& servers,
                                std::string_view host);

// getent first; when it gives nothing, the name servers of nameserversForTermux
// through `udp` (lookupHostUDP unless a test replaces it).
Result<Addresses> lookupHostMobile(const Context& ctx, const Env& env, std::string_view host,
                                   const UDPLookup& udp = lookupHostUDP);

// PREFIX/bin/getent when it exists, else "getent" on PATH, else empty.
std::string getentBinary(const Env& env);

// Runs `getent hosts <host>`; the process is killed when ctx's deadline passes.
Result<Addresses> lookupHostGetent(const Context& ctx, const Env& env, std::string_view host);

// The "nameserver" entries of PREFIX/etc/resolv.conf.
Result<std::vector<std::string>> termuxNameservers(const Env& env);

// The configured servers (loopback ones and repeats dropped), then the three
// public fallbacks.
std::vector<std::string> nameserversForTermux(const Env& env);

bool isLoopbackNameserver(std::string_view server);

// One A query over UDP to server:53, one attempt, at most 5 seconds.
Result<Addresses> queryDNS(const Context& ctx, std::string_view server, std::string_view host);

// A standard recursive A query for `host` under a random identifier.
std::vector<uint8_t> buildDNSQuery(std::string_view host);

Result<Addresses> parseDNSResponse(std::span<const uint8_t> reply, std::string_view host);

// The offset just past the name at `offset`; a compression pointer ends the
// name and is not followed.
size_t skipDNSName(std::span<const uint8_t> message, size_t offset);

}  // namespace tavrilo::netx
