/*
 * Tests browser::Open on POSIX by pointing it at a shell script that writes each argument it
 * receives on its own line. The script writes args.tmp and then renames it to args, so the fixture
 * sees the file only once it is complete. The tests cover the argument list built from $BROWSER,
 * the PATH lookup of the default openers, and the error when nothing can start.
 */
#include "browser/open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace tavrilo::browser {
namespace {

namespace fs = std::filesystem;

class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavrilo-open-XXXXXX";
    dir_ = mkdtemp(tmpl);
    script_ = dir_ + "/fake-browser";
    std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir_
                           << "/args.tmp\nmv " << dir_ << "/args.tmp " << dir_ << "/args\n";
    chmod(script_.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The arguments the opener received, once it has run.
  std::string received() {
    // Open does not wait for the opener, so the file is polled up to 200 times at 10 ms, about two
    // seconds in all.
    for (int i = 0; i < 200 && !fs::exists(dir_ + "/args"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(dir_ + "/args");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_, script_;
};

TEST_F(Opener, BrowserVariableGetsTheUrlAsOneArgument) {
  const std::string url = "http://127.0.0.1:1/cli/authorize?state=ab&port=9 'x'";
  // Only the part before ':' is used, and the URL arrives as a single argument despite its spaces,
  // quotes and '&', since no shell splits it.
  ASSERT_TRUE(Open(url, Env::FromMap({{"BROWSER", script_ + " --new-tab:other"}})));
  EXPECT_EQ(received(), "--new-tab\n" + url + "\n");
}

TEST_F(Opener, PercentSPlaceholderIsReplaced) {
  ASSERT_TRUE(Open("http://x/", Env::FromMap({{"BROWSER", script_ + " %s --after"}})));
  EXPECT_EQ(received(), "http://x/\n--after\n");
}

TEST_F(Opener, DefaultOpenerComesFromPathAndTermuxHasItsOwn) {
  fs::copy_file(script_, dir_ + "/xdg-open");
  ASSERT_TRUE(Open("http://a/", Env::FromMap({{"PATH", dir_}})));
  EXPECT_EQ(received(), "http://a/\n");
  // Removed so the second call's wait cannot pick up the first call's output.
  fs::remove(dir_ + "/args");
  fs::copy_file(script_, dir_ + "/termux-open-url");
  fs::remove(dir_ + "/xdg-open");
  // With TERMUX_VERSION set, the expected opener is termux-open-url; xdg-open is deleted first so
  // only that script could write the file.
  ASSERT_TRUE(Open("http://b/", Env::FromMap({{"PATH", dir_}, {"TERMUX_VERSION", "1"}})));
  EXPECT_EQ(received(), "http://b/\n");
}

TEST_F(Opener, FailsOnlyWhenNothingCanStart) {
  auto status = Open("http://a/", Env::FromMap({{"BROWSER", dir_ + "/missing"}}));
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().message().find("executable file not found"), std::string::npos);
}

}  // namespace
}  // namespace tavrilo::browser
