#include "cmd/root.h"

#include <gtest/gtest.h>

#include "cmd/args.h"
#include "termux_args.h"

namespace tavrilo::cmd {
namespace {

struct Run {
  int code;
  std::string out, err;
};

Run Tavrilo(std::vector<std::string> args, bool colour = false) {
  StringReader in("");
  StringWriter out, err;
  Context ctx;
  ctx.io = Io{.in = &in, .out = &out, .err = &err, .colour = colour};
  int code = Execute(ctx, std::move(args));
  return {code, out.str(), err.str()};
}

TEST(Tree, ReachesHandlersThroughAliasesAndPersistentFlags) {
  // Handlers not built yet answer with a fixed error, and built ones, with
  // nobody signed in, with the signed-out line: either shows they ran.
  auto ran = [](const std::string& err) {
    return err == "✗ comando ainda não disponível\n" || err == "✗ Não autenticado. Execute: tavrilo auth login\n";
  };
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"task", "list"},
           {"tasks", "list", "extra", "words"},
           {"tasks", "search", "foo", "bar"},
           {"tasks", "update", "T:1", "-c", "oi", "--checklist-toggle", "2"},
       }) {
    auto r = Tavrilo(args);
    EXPECT_EQ(r.code, 1) << ::testing::PrintToString(args);
    EXPECT_TRUE(ran(r.err)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Board handlers get past their --board check only when the flag reached
  // them, persistent or local, short or long; then they ask for credentials.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"board", "backlog", "list", "-b", "X"},
           {"board", "backlog", "promote", "R", "-b", "X"},
           {"board", "sprint", "close", "--board=X"},
       }) {
    auto r = Tavrilo(args);
    EXPECT_EQ(r.code, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, "✗ Não autenticado. Execute: tavrilo auth login\n");
  }
  auto r = Tavrilo({"board", "list", "-b", "X"});
  EXPECT_EQ(r.err, "✗ unknown shorthand flag: 'b' in -b\n");
}

TEST(Tree, ErrorLineIsRedCrossWhenColoured) {
  auto r = Tavrilo({"tasks", "get"}, true);
  EXPECT_EQ(r.err, "\x1b[1;38;5;196m✗\x1b[0m accepts 1 arg(s), received 0\n");
  EXPECT_EQ(r.code, 1);
}

TEST(Tree, VersionAfterSetVersion) {
  SetVersion("1.3.2");
  auto r = Tavrilo({"--version"});
  EXPECT_EQ(r.out, "tavrilo 1.3.2\n");
  EXPECT_EQ(r.code, 0);
}

TEST(Tree, BoardBacklogHelpShowsItsPersistentFlagAsLocal) {
  auto r = Tavrilo({"board", "backlog"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Flags:\n  -b, --board string   Nome ou ID do board (busca parcial)\n  -h, --help           help for backlog\n"),
            std::string::npos)
      << r.out;
}

TEST(TermuxArgs, DropsInjectedPathsOnlyUnderTermux) {
  const std::string injected = "/data/data/com.termux/files/usr/bin/tavrilo";
  Env termux = Env::FromMap({{"PREFIX", "/data/data/com.termux/files/usr"}});
  Env plain = Env::FromMap({});

  std::vector<std::string> argv = {"tavrilo", injected, injected, "tasks", injected};
  fixTermuxArgv(argv, termux);
  EXPECT_EQ(argv, (std::vector<std::string>{"tavrilo", "tasks", injected}));

  argv = {"tavrilo", injected, "tasks"};
  fixTermuxArgv(argv, plain);
  EXPECT_EQ(argv.size(), 3u);

  // Elsewhere a path with com.termux in it is still dropped by the CLI pass;
  // any other absolute tavrilo path is dropped only under Termux.
  EXPECT_EQ(normalizeCLIArgs({injected, "tasks"}, plain), std::vector<std::string>{"tasks"});
  EXPECT_EQ(normalizeCLIArgs({"/opt/tavrilo", "tasks"}, plain), (std::vector<std::string>{"/opt/tavrilo", "tasks"}));
  EXPECT_EQ(normalizeCLIArgs({"/opt/tavrilo.exe", "/x/tavrilo/", "tasks"}, Env::FromMap({{"TERMUX_VERSION", "0.118"}})),
            std::vector<std::string>{"tasks"});
  EXPECT_EQ(normalizeCLIArgs({"bin/tavrilo", "tasks"}, termux), (std::vector<std::string>{"bin/tavrilo", "tasks"}));
  EXPECT_EQ(normalizeCLIArgs({"/opt/Tavrilo", "tasks"}, termux), (std::vector<std::string>{"/opt/Tavrilo", "tasks"}));
  EXPECT_FALSE(isInjectedTavriloPath("/opt/tavrilo"));  // not the running program
}

}  // namespace
}  // namespace tavrilo::cmd
