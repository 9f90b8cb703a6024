/*
 * Exercises the Termux resolution path from the bytes up. It covers query building, reply parsing
 * and name skipping on hand-made messages, the resolv.conf rules, and a getent child process
 * played by shell scripts written into a temporary PREFIX. It also runs the getent-then-UDP chain
 * with the UDP step replaced by a recording lambda. The last group sends real datagrams over
 * loopback, either to FakeDNSServer or to one dnsmasq process shared by a suite, and those tests
 * skip when port 53 cannot be bound or served.
 */
#include "netx/dns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "testing/stub_server.h"

namespace tavrilo::netx {
namespace {

using std::chrono::milliseconds;
using testing::TempDir;

// Addresses become their text form so that results compare as plain string lists.
std::vector<std::string> texts(const Addresses& addresses) {
  std::vector<std::string> out;
  for (const auto& ip : addresses) out.push_back(ip.String());
  return out;
}

// --- message bytes -------------------------------------------------------

std::vector<uint8_t> replyHeader(uint16_t id, uint16_t flags, uint16_t answers) {
  // Twelve big-endian header bytes: identifier, flags, a question count fixed at 1, the answer
  // count, and zero authority and additional counts.
  return {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), static_cast<uint8_t>(flags >> 8),
          static_cast<uint8_t>(flags), 0, 1, static_cast<uint8_t>(answers >> 8), static_cast<uint8_t>(answers), 0, 0, 0, 0};
}

void appendQuestion(std::vector<uint8_t>& m) {
  // This is the abc.example question: labels of length 3 and 7, the root terminator, then type 1
  // and class 1. It starts at offset 12, right after the header, which is where the 0xC0 0x0C
  // pointers of appendRecord lead.
  const uint8_t q[] = {3, 'a', 'b', 'c', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0, 0, 1, 0, 1};
  m.insert(m.end(), std::begin(q), std::end(q));
}

// A record whose name is a compression pointer back to the question.
void appendRecord(std::vector<uint8_t>& m, uint16_t type, std::vector<uint8_t> data, int claimed_length = -1) {
  // claimed_length lets the record's length field disagree with the bytes really appended, so a
  // test can build data that runs past the end of the message.
  uint16_t length = claimed_length < 0 ? static_cast<uint16_t>(data.size()) : static_cast<uint16_t>(claimed_length);
  const uint8_t fixed[] = {0xC0, 0x0C, static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1, 0, 0, 0x0E, 0x10,
                           static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  m.insert(m.end(), std::begin(fixed), std::end(fixed));
  m.insert(m.end(), data.begin(), data.end());
}

std::vector<uint8_t> v6Loopback() {
  std::vector<uint8_t> b(16, 0);
  b[15] = 1;
  return b;
}

TEST(BuildDNSQuery, TwoLabels) {
  // The two random identifier bytes are skipped, and the rest is fixed: 12 header bytes, 4+8+1
  // name bytes and 4 for type and class give 29.
  auto q = buildDNSQuery("abc.example");
  const std::vector<uint8_t> after_id = {0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0,
                                         3, 'a', 'b', 'c', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0,
                                         0, 1, 0, 1};
  ASSERT_EQ(q.size(), 29u);
  EXPECT_EQ(std::vector<uint8_t>(q.begin() + 2, q.end()), after_id);
}

TEST(BuildDNSQuery, IdentifierIsRandom) {
  std::set<uint16_t> ids;
  // Eight queries sharing one identifier fail this test, so the identifier must vary between
  // calls.
  for (int i = 0; i < 8; ++i) {
    auto q = buildDNSQuery("abc.example");
    ids.insert(static_cast<uint16_t>(q[0] << 8 | q[1]));
  }
  EXPECT_GT(ids.size(), 1u);
}

TEST(BuildDNSQuery, LongLabelIsCutAndEmptyLabelsDropped) {
  // Traced: the 70-byte label is cut to 63, "io" follows as a 2-byte label, and the empty label
  // after the trailing dot is dropped. That gives 12 + 64 + 3 + 1 + 4 = 84 bytes, with length
  // bytes at 12 and 76 and the terminator at 79.
  auto q = buildDNSQuery(std::string(70, 'x') + ".io.");
  ASSERT_EQ(q.size(), 12u + 1 + 63 + 1 + 2 + 1 + 4);
  EXPECT_EQ(q[12], 63);
  EXPECT_EQ(q[12 + 64], 2);
  EXPECT_EQ(q[12 + 67], 0);
}

TEST(ParseDNSResponse, Replies) {
  std::vector<uint8_t> both = replyHeader(7, 0x8180, 2);
  appendQuestion(both);
  appendRecord(both, 1, {127, 0, 0, 7});
  appendRecord(both, 28, v6Loopback());

  std::vector<uint8_t> cname_only = replyHeader(7, 0x8180, 1);
  appendQuestion(cname_only);
  // The CNAME data is itself a name ending in a pointer, which the parser must skip rather than
  // read as an address.
  appendRecord(cname_only, 5, {3, 'w', 'w', 'w', 0xC0, 0x0C});

  std::vector<uint8_t> cname_then_a = replyHeader(7, 0x8180, 2);
  appendQuestion(cname_then_a);
  appendRecord(cname_then_a, 5, {3, 'w', 'w', 'w', 0xC0, 0x0C});
  appendRecord(cname_then_a, 1, {10, 1, 2, 3});

  std::vector<uint8_t> no_answers = replyHeader(7, 0x8183, 0);
  appendQuestion(no_answers);

  std::vector<uint8_t> runs_past_end = replyHeader(7, 0x8180, 2);
  appendQuestion(runs_past_end);
  appendRecord(runs_past_end, 1, {127, 0, 0, 8});
  // The second record claims 4 data bytes but only 2 follow; the address already read is still
  // returned instead of the whole reply failing.
  appendRecord(runs_past_end, 1, {127, 0}, 4);

  std::vector<uint8_t> cut_question = replyHeader(7, 0x8180, 1);
  // The name ends, but only one of the four type and class bytes follows it.
  cut_question.insert(cut_question.end(), {3, 'a', 'b', 'c', 0, 0});

  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    std::vector<std::string> want;
    std::string error;
  } cases[] = {
      {"pointers, A and AAAA", both, {"127.0.0.7", "::1"}, ""},
      {"CNAME only", cname_only, {}, "no A/AAAA records for abc.example"},
      {"CNAME then A", cname_then_a, {"10.1.2.3"}, ""},
      {"zero answers", no_answers, {}, "no DNS answers for abc.example"},
      {"eleven bytes", std::vector<uint8_t>(11, 0), {}, "DNS response too short"},
      {"record past the end", runs_past_end, {"127.0.0.8"}, ""},
      {"question past the end", cut_question, {}, "invalid DNS question section"},
  };
  // Eleven bytes are one short of the 12-byte header, and that check comes before any other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parseDNSResponse(c.reply, "abc.example");
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(texts(*got), c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(SkipDNSName, LabelsPointersAndTheEnd) {
  // Traced: from offset 0, 1+3 label bytes plus the terminator end at 5, and the two-byte pointer
  // at 5 ends the name at 7. The label at 7 claims 5 bytes with one left, and offset 9 is already
  // the end, so both give the message size.
  const std::vector<uint8_t> m = {3, 'a', 'b', 'c', 0, 0xC0, 0x0C, 5, 'x'};
  EXPECT_EQ(skipDNSName(m, 0), 5u);
  EXPECT_EQ(skipDNSName(m, 5), 7u);
  EXPECT_EQ(skipDNSName(m, 7), m.size());
  EXPECT_EQ(skipDNSName(m, 9), m.size());
}

// --- name servers ----------------------------------------------------------

TEST(NameServers, ListRules) {
  const std::vector<std::string> fallbacks = {"8.8.8.8", "1.1.1.1", "9.9.9.9"};
  struct Case {
    const char* name;
    std::optional<std::string> resolv_conf;  // nullopt: no file
    bool prefix = true;
    std::vector<std::string> want;
  } cases[] = {
      {"loopback dropped", "nameserver 127.0.0.1\nnameserver ::1\nnameserver 10.0.0.1\n", true,
       {"10.0.0.1", "8.8.8.8", "1.1.1.1", "9.9.9.9"}},
      {"comments, blanks, repeats, other keys",
       "# nameserver 10.9.9.9\n; nameserver 10.8.8.8\n\n  search lan\n nameserver\t10.0.0.2 \r\nnameserver 10.0.0.2\n"
       "nameserver 0.0.0.0\nnameserver fd00::53\nnameserver\n",
       true, {"10.0.0.2", "fd00::53", "8.8.8.8", "1.1.1.1", "9.9.9.9"}},
      {"configured public server keeps its place", "nameserver 1.1.1.1\nnameserver 10.0.0.3\n", true,
       {"1.1.1.1", "10.0.0.3", "8.8.8.8", "9.9.9.9"}},
      {"no file", std::nullopt, true, fallbacks},
      {"no PREFIX", "nameserver 10.0.0.1\n", false, fallbacks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir / "etc");
    if (c.resolv_conf) std::ofstream(dir / "etc/resolv.conf") << *c.resolv_conf;
    Env env = Env::FromMap(c.prefix ? std::map<std::string, std::string>{{"PREFIX", dir.path()}}
                                    : std::map<std::string, std::string>{});
    EXPECT_EQ(nameserversForTermux(env), c.want);
  }
}

TEST(NameServers, TermuxNameserversErrors) {
  // A file with no nameserver lines is an error naming its path, not an empty list.
  EXPECT_EQ(termuxNameservers(Env::FromMap({})).error().message(), "PREFIX not set");
  TempDir dir;
  std::filesystem::create_directories(dir / "etc");
  std::ofstream(dir / "etc/resolv.conf") << "# nothing here\nsearch lan\n";
  EXPECT_EQ(termuxNameservers(Env::FromMap({{"PREFIX", dir.path()}})).error().message(),
            "no nameservers in " + dir.path() + "/etc/resolv.conf");
}

TEST(NameServers, IsLoopbackNameserver) {
  for (const char* s : {"127.0.0.1", " ::1\t", "0.0.0.0"}) EXPECT_TRUE(isLoopbackNameserver(s)) << s;
  for (const char* s : {"127.0.0.53", "::2", "", "10.0.0.1"}) EXPECT_FALSE(isLoopbackNameserver(s)) << s;
}

// --- getent ----------------------------------------------------------------

void writeScript(const std::string& path, const std::string& body) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

TEST(Getent, OutputLines) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> want;
    std::string error;
  } cases[] = {
      {"good lines",
       "[ \"$1\" = hosts ] && [ \"$2\" = svc.test ] || exit 3\n"
       "printf '127.0.0.5       svc.test\\n::1 svc.test\\r\\n'\n",
       {"127.0.0.5", "::1"}, ""},
      {"junk among them", "printf 'not-an-ip svc\\n\\n   \\n999.1.1.1 x\\n\\t10.0.0.1\\n127.000.0.1 y\\n'\n",
       {"10.0.0.1"}, ""},
      {"a line over 64 KiB ends the reading",
       "echo 127.0.0.2 a\nhead -c 70000 /dev/zero | tr '\\000' a\necho\necho 127.0.0.3 b\n", {"127.0.0.2"}, ""},
      {"nothing", "exit 0\n", {}, "getent returned no addresses for svc.test"},
      {"failure", "echo 127.0.0.1 x\nexit 2\n", {}, "exit status 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir prefix;
    writeScript(prefix / "bin/getent", c.script);
    auto got = lookupHostGetent(Context::WithTimeout(milliseconds(5000)),
                                Env::FromMap({{"PREFIX", prefix.path()}, {"PATH", ""}}), "svc.test");
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(texts(*got), c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(Getent, FoundThroughPrefixThenPath) {
  TempDir prefix, other;
  writeScript(other / "bin/getent", "echo 127.0.0.6 x\n");
  std::string on_path = other / "bin/getent";

  // PREFIX without bin/getent falls through to PATH; empty PATH entries are
  // never the current directory.
  Env path_only = Env::FromMap({{"PREFIX", prefix.path()}, {"PATH", "::/nonexistent:" + other / "bin"}});
  EXPECT_EQ(getentBinary(path_only), on_path);
  auto got = lookupHostGetent(Context::WithTimeout(milliseconds(5000)), path_only, "x");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(texts(*got), std::vector<std::string>{"127.0.0.6"});

  // Once PREFIX/bin/getent exists, it wins over the copy on PATH.
  writeScript(prefix / "bin/getent", "echo 127.0.0.7 x\n");
  EXPECT_EQ(getentBinary(path_only), prefix / "bin/getent");

  Env none = Env::FromMap({{"PATH", "/nonexistent"}});
  EXPECT_EQ(getentBinary(none), "");
  // With no copy under PREFIX or on PATH, the lookup fails before any process starts.
  EXPECT_EQ(lookupHostGetent(Context{}, none, "x").error().message(), "getent not found");
}

TEST(Getent, KilledAtTheDeadline) {
  TempDir prefix;
  writeScript(prefix / "bin/getent", "exec sleep 10\n");
  auto start = std::chrono::steady_clock::now();
  auto got = lookupHostGetent(Context::WithTimeout(milliseconds(200)), Env::FromMap({{"PREFIX", prefix.path()}}), "x");
  EXPECT_FALSE(got);
  // Three seconds is far below the script's ten, so passing shows that the 200 ms deadline ended
  // the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// --- the Termux chain, with the UDP step replaced so nothing leaves the host --

TEST(LookupHostMobile, GetentFirstThenNameServers) {
  TempDir prefix;
  std::filesystem::create_directories(prefix / "etc");
  std::ofstream(prefix / "etc/resolv.conf") << "nameserver 127.0.0.1\nnameserver 10.0.0.1\n";
  Env env = Env::FromMap({{"PREFIX", prefix.path()}, {"PATH", ""}, {"TERMUX_VERSION", "0.118"}});
  ASSERT_TRUE(needsTermuxDNS(env));

  std::vector<std::vector<std::string>> asked;
  Result<Addresses> udp_answer = Addresses{*ParseIP("127.0.0.9")};
  // Each server list handed to the UDP step is recorded, and udp_answer, which later steps change,
  // is returned without sending anything.
  UDPLookup udp = [&](const Context&, const std::vector<std::string>& servers, std::string_view) {
    asked.push_back(servers);
    return udp_answer;
  };

  writeScript(prefix / "bin/getent", "echo 127.0.0.8 svc.test\n");
  // getent answers, so the UDP step is never called.
  auto got = lookupHostMobile(Context{}, env, "svc.test", udp);
  ASSERT_TRUE(got);
  EXPECT_EQ(texts(*got), std::vector<std::string>{"127.0.0.8"});
  EXPECT_TRUE(asked.empty());

  // Output with no address counts as nothing from getent, so the chain moves on to the name
  // servers.
  writeScript(prefix / "bin/getent", "echo garbage\n");
  got = lookupHostMobile(Context{}, env, "svc.test", udp);
  ASSERT_TRUE(got);
  EXPECT_EQ(texts(*got), std::vector<std::string>{"127.0.0.9"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<std::string>{"10.0.0.1", "8.8.8.8", "1.1.1.1", "9.9.9.9"}));

  udp_answer = Fail("read udp 9.9.9.9:53: i/o timeout");
  got = lookupHostMobile(Context{}, env, "svc.test", udp);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "termux DNS lookup svc.test: read udp 9.9.9.9:53: i/o timeout");
}

TEST(NeedsTermuxDNS, TheTermuxTest) {
  EXPECT_TRUE(needsTermuxDNS(Env::FromMap({{"TERMUX_VERSION", "0.118"}})));
  EXPECT_TRUE(needsTermuxDNS(Env::FromMap({{"PREFIX", "/data/data/com.termux/files/usr"}})));
  // An empty TERMUX_VERSION does not count, and neither does a PREFIX without com.termux.
  EXPECT_FALSE(needsTermuxDNS(Env::FromMap({{"TERMUX_VERSION", ""}, {"PREFIX", "/usr"}})));
}

// --- real exchanges over loopback ------------------------------------------

// A UDP responder on <address>:53 that answers each query with the datagrams
// `respond` makes from it.
class FakeDNSServer {
 public:
  using Respond = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>& query)>;

  // An address containing a colon is taken as IPv6. A failed bind to port 53 is not fatal: bound()
  // reports it and the test skips.
  FakeDNSServer(const std::string& address, Respond respond) : respond_(std::move(respond)) {
    bool v6 = address.find(':') != std::string::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage sa{};
    socklen_t len;
    if (v6) {
      auto* s = reinterpret_cast<sockaddr_in6*>(&sa);
      s->sin6_family = AF_INET6;
      s->sin6_port = htons(53);
      inet_pton(AF_INET6, address.c_str(), &s->sin6_addr);
      len = sizeof *s;
    } else {
      auto* s = reinterpret_cast<sockaddr_in*>(&sa);
      s->sin_family = AF_INET;
      s->sin_port = htons(53);
      inet_pton(AF_INET, address.c_str(), &s->sin_addr);
      len = sizeof *s;
    }
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), len) == 0;
    // The thread starts only after a successful bind, so the destructor joins only a running loop.
    if (bound_) thread_ = std::thread([this] { Loop(); });
  }
  ~FakeDNSServer() {
    ::shutdown(fd_, SHUT_RDWR);
    // shutdown is what wakes the loop's blocking recvfrom so the join can finish; the descriptor
    // is closed only after the thread is gone.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  void Loop() {
    uint8_t buf[1500];
    sockaddr_storage from;
    for (;;) {
      socklen_t from_len = sizeof from;
      ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n <= 0) return;
      // Every datagram the test built is sent back, in order, to the sender's address.
      for (const auto& d : respond_(std::vector<uint8_t>(buf, buf + n))) {
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
      }
    }
  }
  Respond respond_;
  int fd_;
  bool bound_;
  std::thread thread_;
};

// The query's header and question are reused, so the identifier already matches. The flags are
// replaced, the low byte of the answer count at offset 7 is set to 1, and one A record is
// appended.
std::vector<uint8_t> answerTo(const std::vector<uint8_t>& query, uint16_t flags, std::vector<uint8_t> a) {
  std::vector<uint8_t> r = query;
  r[2] = static_cast<uint8_t>(flags >> 8);
  r[3] = static_cast<uint8_t>(flags);
  r[7] = 1;
  appendRecord(r, 1, std::move(a));
  return r;
}

TEST(QueryDNS, IgnoresRepliesThatAreNotOurs) {
  // Four datagrams answer each query: one with a flipped identifier bit, one whose flags lack the
  // response bit, a one-byte fragment, and finally the real answer. queryDNS must read past the
  // first three.
  FakeDNSServer server("127.0.0.54", [](const std::vector<uint8_t>& q) {
    auto wrong_id = answerTo(q, 0x8180, {127, 0, 0, 66});
    wrong_id[1] ^= 1;
    auto not_a_response = answerTo(q, 0x0100, {127, 0, 0, 67});
    return std::vector<std::vector<uint8_t>>{wrong_id, not_a_response, {0x12}, answerTo(q, 0x8180, {127, 0, 0, 10})};
  });
  if (!server.bound()) GTEST_SKIP() << "cannot bind 127.0.0.54:53";
  auto got = queryDNS(Context::WithTimeout(milliseconds(3000)), "127.0.0.54", "abc.example");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(texts(*got), std::vector<std::string>{"127.0.0.10"});
}

TEST(QueryDNS, ForgedRepliesOnlyEndInATimeout) {
  FakeDNSServer server("127.0.0.54", [](const std::vector<uint8_t>& q) {
    auto wrong_id = answerTo(q, 0x8180, {127, 0, 0, 66});
    // Flipping the identifier's top bit leaves an otherwise valid reply that must be discarded, so
    // only the deadline can end the query.
    wrong_id[0] ^= 0x80;
    return std::vector<std::vector<uint8_t>>{wrong_id};
  });
  if (!server.bound()) GTEST_SKIP() << "cannot bind 127.0.0.54:53";
  auto start = std::chrono::steady_clock::now();
  auto got = queryDNS(Context::WithTimeout(milliseconds(300)), "127.0.0.54", "abc.example");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "read udp 127.0.0.54:53: i/o timeout");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(QueryDNS, IPv6ServerInBrackets) {
  FakeDNSServer server("::1", [](const std::vector<uint8_t>& q) {
    return std::vector<std::vector<uint8_t>>{answerTo(q, 0x8180, {127, 0, 0, 11})};
  });
  if (!server.bound()) GTEST_SKIP() << "cannot bind [::1]:53";
  // The server is given without brackets, and queryDNS forms the IPv6 address with port itself.
  auto got = queryDNS(Context::WithTimeout(milliseconds(3000)), "::1", "abc.example");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(texts(*got), std::vector<std::string>{"127.0.0.11"});
}

// dnsmasq on 127.0.0.53:53 with local records only: it forwards nothing.
class Dnsmasq : public ::testing::Test {
 protected:
  // Each sbin directory is tried in turn, and the first dnsmasq that is executable and starts is
  // kept.
  static void SetUpTestSuite() {
    std::vector<std::string> args = {"dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts",
                                     "--port=53", "--listen-address=127.0.0.53", "--bind-interfaces",
                                     "--conf-file=/dev/null", "--pid-file=", "--user=root",
                                     "--address=/one.test/127.0.0.7", "--host-record=two.test,127.0.0.8",
                                     "--cname=alias.test,one.test"};
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/local/sbin"}) {
      args[0] = std::string(dir) + "/dnsmasq";
      if (::access(args[0].c_str(), X_OK) == 0 && (pid_ = testing::StartProgram(args)) != 0) break;
    }
    if (pid_ == 0) return;
    // There are up to 100 probes 50 ms apart, about five seconds. A child that has exited clears
    // pid_ so TearDown signals no reaped process. A successful lookup of one.test marks the server
    // ready.
    for (int i = 0; i < 100; ++i) {
      if (i > 0) std::this_thread::sleep_for(milliseconds(50));
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      if (lookupHostUDP(Context::WithTimeout(milliseconds(100)), {"127.0.0.53"}, "one.test")) {
        ready_ = true;
        return;
      }
    }
  }
  static void TearDownTestSuite() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "dnsmasq could not serve 127.0.0.53:53";
  }
  static inline pid_t pid_ = 0;
  static inline bool ready_ = false;
};

TEST_F(Dnsmasq, LookupHostUDP) {
  struct Case {
    std::vector<std::string> servers;
    std::string host;
    std::vector<std::string> want;
    std::string error;
  } cases[] = {
      // Loopback entries are skipped: nothing listens on 127.0.0.1:53 here.
      {{"127.0.0.1", "::1", "0.0.0.0", "127.0.0.53"}, "one.test", {"127.0.0.7"}, ""},
      {{"127.0.0.53"}, "two.test", {"127.0.0.8"}, ""},
      {{"127.0.0.53"}, "alias.test", {}, "no A/AAAA records for alias.test"},
      {{"127.0.0.53"}, "nothing.test", {}, "no DNS answers for nothing.test"},
      // A refusing server, then a good one; the other way round the last
      // error is the refusing server's.
      {{"127.0.0.56", "127.0.0.53"}, "one.test", {"127.0.0.7"}, ""},
      {{"127.0.0.53", "127.0.0.56"}, "nothing.test", {}, "read udp 127.0.0.56:53: connection refused"},
      {{"127.0.0.1"}, "one.test", {}, "no DNS answers for one.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " via " + c.servers.back());
    auto got = lookupHostUDP(Context::WithTimeout(milliseconds(3000)), c.servers, c.host);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(texts(*got), c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace tavrilo::netx
