/*
 * Exercises the credentials file through its public functions against a real temporary directory.
 * Each fixture test points APPDATA at a fresh directory so configPath resolves inside it, then
 * writes or reads the file directly to set up or inspect state around Load, MustLoad, Save and
 * Delete. The ConfigPath test uses only in-memory environments: it checks the location rules, and
 * that every function fails, or MustLoad falls back, when no directory is known.
 */
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tavrilo::config {
namespace {

namespace fs = std::filesystem;

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavrilo-config-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array rather than
    // a string literal.
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only APPDATA is set, so configPath takes its first branch and resolves to path().
  Env env() const { return Env::FromMap({{"APPDATA", dir_}}); }
  std::string path() const { return dir_ + "/tavrilo/config.json"; }
  void write(const std::string& content) {
    fs::create_directories(dir_ + "/tavrilo");
    std::ofstream(path(), std::ios::binary) << content;
  }
  std::string read() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Masks to the permission bits so 0600 compares regardless of file-type bits; a failed stat
  // leaves the zeroed struct and gives 0.
  static unsigned mode(const std::string& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }

  std::string dir_;
};

TEST_F(ConfigFile, MissingFileReadsAsSignedOut) {
  auto cfg = Load(env());
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->Token, "");
  EXPECT_EQ(cfg->URL, defaultBaseURL);
  // Deleting a file that was never there still reports success.
  EXPECT_TRUE(Delete(env()));
}

TEST_F(ConfigFile, ReadRules) {
  // An empty url falls back to defaultBaseURL, keys match in any case, unknown keys are skipped,
  // and values are kept byte for byte, surrounding spaces and a trailing slash included.
  struct Case {
    std::string content, token, url;
  } cases[] = {
      {"{}", "", defaultBaseURL},
      {R"({"url": ""})", "", defaultBaseURL},
      {R"({"url": "http://x"})", "", "http://x"},
      {R"({"TOKEN": "tvr_a", "Url": "http://y", "other": 5})", "tvr_a", "http://y"},
      {R"({"token": "  tvr_b  ", "url": "http://z/"})", "  tvr_b  ", "http://z/"},
  };
  for (const auto& c : cases) {
    write(c.content);
    auto cfg = Load(env());
    ASSERT_TRUE(cfg) << c.content;
    EXPECT_EQ(cfg->Token, c.token) << c.content;
    EXPECT_EQ(cfg->URL, c.url) << c.content;
  }
}

TEST_F(ConfigFile, BrokenFileFailsLoadButNotMustLoad) {
  // Empty content, non-JSON, a non-object top level and a token of the wrong type each make Load
  // fail, while MustLoad turns every one into a signed-out config with the default URL.
  for (const char* content : {"", "not json", "[]", R"({"token": 5})"}) {
    write(content);
    EXPECT_FALSE(Load(env())) << content;
    auto cfg = MustLoad(env());
    EXPECT_EQ(cfg.Token, "");
    EXPECT_EQ(cfg.URL, defaultBaseURL);
  }
}

TEST_F(ConfigFile, SaveWritesTheExactFormOwnerOnly) {
  // This first save only makes sure the second one has to overwrite an existing file.
  ASSERT_TRUE(Save(env(), {"tvr_one", "https://a.example"}));
  ASSERT_TRUE(Save(env(), {"tvr_\"q\\\"", ""}));
  // The quote and backslashes in the token come out escaped, and the empty URL is written as given
  // even though Load reads it back as defaultBaseURL.
  EXPECT_EQ(read(), "{\n  \"token\": \"tvr_\\\"q\\\\\\\"\",\n  \"url\": \"\"\n}");
  EXPECT_EQ(mode(path()), 0600u);
  EXPECT_EQ(mode(dir_ + "/tavrilo"), 0700u);
  auto back = Load(env());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Token, "tvr_\"q\\\"");
  EXPECT_EQ(back->URL, defaultBaseURL);
}

TEST_F(ConfigFile, SaveTightensALooseExistingFile) {
  write("{}");
  // Starting from a group- and world-readable file shows that Save tightens the mode of a file it
  // did not create.
  chmod(path().c_str(), 0644);
  ASSERT_TRUE(Save(env(), {"tvr_x", "u"}));
  EXPECT_EQ(mode(path()), 0600u);
}

TEST_F(ConfigFile, DeleteRemovesTheFile) {
  ASSERT_TRUE(Save(env(), {"tvr_x", "u"}));
  ASSERT_TRUE(Delete(env()));
  EXPECT_FALSE(fs::exists(path()));
}

TEST(ConfigPath, Locations) {
  EXPECT_EQ(*configPath(Env::FromMap({{"APPDATA", "/a"}, {"HOME", "/h"}})), "/a/tavrilo/config.json");
  // An empty APPDATA counts as unset, so XDG_CONFIG_HOME is used.
  EXPECT_EQ(*configPath(Env::FromMap({{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}})),
            "/x/tavrilo/config.json");
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME/.config.
  EXPECT_EQ(*configPath(Env::FromMap({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
            "/h/.config/tavrilo/config.json");
  auto none = configPath(Env::FromMap({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "APPDATA not set");
  EXPECT_FALSE(Load(Env::FromMap({})));
  EXPECT_FALSE(Save(Env::FromMap({}), {}));
  EXPECT_FALSE(Delete(Env::FromMap({})));
  EXPECT_EQ(MustLoad(Env::FromMap({})).URL, defaultBaseURL);
}

}  // namespace
}  // namespace tavrilo::config
