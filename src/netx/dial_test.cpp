/*
 * Tests the dial path without real DNS. preferIPv4 is checked directly; Dial is driven by fixed()
 * lookups that return set addresses and by Listener sockets on loopback, so the chosen address
 * family can be read back from the peer. lookupHost is checked to answer IP literals by itself,
 * using a fake getent that leaves a mark file whenever it runs.
 */
#include "netx/dial.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/stub_server.h"

namespace tavrilo::netx {
namespace {

Addresses ips(std::initializer_list<const char*> texts) {
  Addresses out;
  for (const char* t : texts) out.push_back(*ParseIP(t));
  return out;
}

TEST(PreferIPv4, StablePartition) {
  // An IPv4-mapped IPv6 address: the expected order places it in the IPv4 group, and it prints as
  // plain IPv4.
  IP mapped = IP::V6(std::array<uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 9});
  Addresses in = ips({"::1", "10.0.0.1", "fd00::2", "10.0.0.2"});
  in.push_back(mapped);
  Addresses want = ips({"10.0.0.1", "10.0.0.2"});
  want.push_back(mapped);
  for (const auto& ip : ips({"::1", "fd00::2"})) want.push_back(ip);
  EXPECT_EQ(preferIPv4(in), want);
  EXPECT_EQ(mapped.String(), "10.0.0.9");
}

// A listening TCP socket on `address`:`port` (0: any free port).
class Listener {
 public:
  Listener(const char* address, int port) {
    // Any colon selects IPv6, since only IPv6 literals contain one.
    bool v6 = std::string_view(address).find(':') != std::string_view::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage sa{};
    socklen_t len;
    if (v6) {
      auto* s = reinterpret_cast<sockaddr_in6*>(&sa);
      s->sin6_family = AF_INET6;
      s->sin6_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET6, address, &s->sin6_addr);
      len = sizeof *s;
    } else {
      auto* s = reinterpret_cast<sockaddr_in*>(&sa);
      s->sin_family = AF_INET;
      s->sin_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET, address, &s->sin_addr);
      len = sizeof *s;
    }
    // The bind and listen outcome goes into ok_; getsockname then reads back the port the kernel
    // chose when 0 was asked for.
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) == 0 && ::listen(fd_, 4) == 0;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port : reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
  }
  ~Listener() { ::close(fd_); }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  int fd_;
  bool ok_;
  int port_;
};

int peerFamily(const Socket& s) {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  ::getpeername(s.fd(), reinterpret_cast<sockaddr*>(&sa), &len);
  return sa.ss_family;
}

// Ignores the context and host and always returns the same addresses, optionally recording each
// host it was asked for.
LookupFunc fixed(Addresses addresses, std::vector<std::string>* asked = nullptr) {
  return [addresses, asked](const Context&, std::string_view host) -> Result<Addresses> {
    if (asked != nullptr) asked->emplace_back(host);
    return addresses;
  };
}

TEST(Dial, IPv4FirstThenIPv6) {
  Listener v6("::1", 0);
  ASSERT_TRUE(v6.ok());
  std::string address = "dual.test:" + std::to_string(v6.port());
  LookupFunc dual = fixed(ips({"::1", "127.0.0.1"}));

  // Nothing on 127.0.0.1 at that port: IPv4 is refused, IPv6 answers.
  auto s = Dial(Context::WithTimeout(std::chrono::seconds(5)), address, dual);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(peerFamily(*s), AF_INET6);

  Listener v4("127.0.0.1", v6.port());
  ASSERT_TRUE(v4.ok());
  s = Dial(Context::WithTimeout(std::chrono::seconds(5)), address, dual);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(peerFamily(*s), AF_INET);
}

TEST(Dial, Errors) {
  int closed = testing::FreePort();
  std::string port = std::to_string(closed);
  // Each case expects the error text exactly: with both loopback attempts refused the IPv6 one,
  // tried last, is reported; lookup errors pass through unchanged; a missing port fails in
  // SplitHostPort before any lookup.
  struct Case {
    const char* name;
    std::string address;
    LookupFunc lookup;
    std::string error;
  } cases[] = {
      {"the last attempt's error", "dual.test:" + port, fixed(ips({"::1", "127.0.0.1"})),
       "dial tcp [::1]:" + port + ": connect: connection refused"},
      {"no address at all", "empty.test:" + port, fixed({}), "no route to empty.test"},
      {"lookup error as it is", "bad.test:1", [](const Context&, std::string_view) -> Result<Addresses> {
         return Fail("lookup bad.test: no such host");
       }, "lookup bad.test: no such host"},
      {"no port", "nohost", fixed({}), "address nohost: missing port in address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Dial(Context::WithTimeout(std::chrono::seconds(5)), c.address, c.lookup);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), c.error);
  }
}

TEST(LookupHost, LiteralsAreNeverLookedUp) {
  // Under Termux a lookup would run this getent, which leaves a mark.
  testing::TempDir prefix;
  std::filesystem::create_directories(prefix / "bin");
  std::string mark = prefix / "ran";
  std::ofstream(prefix / "bin/getent") << "#!/bin/sh\ntouch '" << mark << "'\necho 127.0.0.99 x\n";
  ::chmod((prefix / "bin/getent").c_str(), 0755);
  // PREFIX points at the fake so getentBinary finds it first, and the empty PATH leaves no other
  // getent to find.
  Env env = Env::FromMap({{"TERMUX_VERSION", "0.118"}, {"PREFIX", prefix.path()}, {"PATH", ""}});
  // The fake must answer, so a faulty literal check could never fall through
  // to the DNS client and its public servers.
  ASSERT_TRUE(lookupHostGetent(Context::WithTimeout(std::chrono::seconds(5)), env, "x"));
  // The check above ran the fake and left the mark, so it is removed before the real test.
  std::filesystem::remove(mark);

  for (const char* literal : {"127.0.0.1", "::1", "10.1.2.3", "fd00::1"}) {
    auto got = lookupHost(Context::WithTimeout(std::chrono::seconds(5)), env, literal);
    ASSERT_TRUE(got) << literal;
    EXPECT_EQ(*got, ips({literal}));
  }
  // No mark means no literal reached getent.
  EXPECT_FALSE(std::filesystem::exists(mark));
}

}  // namespace
}  // namespace tavrilo::netx
