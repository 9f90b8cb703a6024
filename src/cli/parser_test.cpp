/*
 * Drives Execute end to end through a small fixture tree whose leaf handlers record the command
 * path, positional arguments and flag values they received. The tests cover equal flag spellings
 * and positions, defaults, switches and "--", errors returned as values with suggestions, help and
 * version output, the help layout, and completion scripts. Where one Tree serves several runs, the
 * guard in AddBuiltins keeps the builtins from being added twice.
 */
#include <gtest/gtest.h>

#include "cli/command.h"

namespace tavrilo::cli {
namespace {

// A small tree with every kind of rule and flag the parser must handle.
struct Tree {
  std::unique_ptr<Command> root;
  // These three are filled by the last leaf handler that ran; ran stays empty when none did.
  std::vector<std::string> seen_args;
  FlagValues seen_flags;
  std::string ran;

  Tree() {
    root = std::make_unique<Command>();
    root->use = "prog";
    root->short_help = "The program";
    root->version = "9.9";
    root->version_template = "prog 9.9\n";
    auto group = std::make_unique<Command>();
    group->use = "things";
    group->aliases = {"thing"};
    group->short_help = "Things";
    // board is persistent on the group, so list, get and search all accept -b, and list's help
    // shows it under Global Flags.
    group->persistent_flags = {{"board", "b", FlagKind::kString, "", "Board"}};
    group->Add(leaf("list", ArgRule::kFree, 0,
                    {{"limit", "l", FlagKind::kInt, "100", "Limit"},
                     {"all", "a", FlagKind::kSwitch, "false", "All"},
                     {"filter", "f", FlagKind::kString, "", "Filter"}}));
    group->Add(leaf("get <id>", ArgRule::kExactly, 1, {}));
    group->Add(leaf("search <q>", ArgRule::kAtLeast, 1, {}));
    root->Add(std::move(group));
  }

  std::unique_ptr<Command> leaf(std::string use, ArgRule rule, int n, std::vector<FlagSpec> flags) {
    auto c = std::make_unique<Command>();
    c->use = std::move(use);
    c->short_help = "Leaf " + c->use;
    c->rule = rule;
    c->rule_n = n;
    c->flags = std::move(flags);
    // The handler captures this, so a Tree must stay where it was built while its commands run.
    c->handler = [this](const Invocation& inv) -> Status {
      ran = inv.command.Path();
      seen_args = inv.args;
      seen_flags = inv.flags;
      return {};
    };
    return c;
  }

  // Each run writes to a fresh StringWriter, and the text is copied out only when a destination is
  // given.
  Status run(std::vector<std::string> args, std::string* out_text = nullptr) {
    StringWriter out;
    auto status = Execute(*root, args, out, nullptr);
    if (out_text) *out_text = out.str();
    return status;
  }
};

TEST(Parser, FlagFormsAndPositionsGiveTheSameValues) {
  // Each form must give limit 5 and the one positional "x". They cover a separate value, the "="
  // forms, an attached value, the alias, a flag before the command word, and a switch cluster
  // ending in a value-taking letter.
  const std::vector<std::vector<std::string>> forms = {
      {"things", "list", "-l", "5", "x"},   {"things", "list", "--limit=5", "x"}, {"things", "list", "x", "--limit", "5"},
      {"thing", "list", "-l5", "x"},        {"things", "-l=5", "list", "x"},     {"things", "list", "x", "-al", "5"},
  };
  for (const auto& args : forms) {
    Tree t;
    ASSERT_TRUE(t.run(args)) << ::testing::PrintToString(args);
    EXPECT_EQ(t.ran, "prog things list");
    EXPECT_EQ(t.seen_flags.Int("limit"), 5);
    EXPECT_EQ(t.seen_args, std::vector<std::string>{"x"});
  }
}

TEST(Parser, DefaultsSwitchesAndDoubleDash) {
  Tree t;
  ASSERT_TRUE(t.run({"things", "list"}));
  EXPECT_EQ(t.seen_flags.Int("limit"), 100);
  EXPECT_FALSE(t.seen_flags.Bool("all"));
  EXPECT_FALSE(t.seen_flags.Changed("limit"));

  // After "--", "-l" and "--all" are positional; "--all=false" keeps all false but marks it as
  // changed.
  ASSERT_TRUE(t.run({"things", "list", "--all=false", "-b", "B", "--", "-l", "--all"}));
  EXPECT_FALSE(t.seen_flags.Bool("all"));
  EXPECT_TRUE(t.seen_flags.Changed("all"));
  EXPECT_EQ(t.seen_flags.String("board"), "B");
  EXPECT_EQ(t.seen_args, (std::vector<std::string>{"-l", "--all"}));

  // An empty string is a valid string-flag value, and a lone "-" is positional.
  ASSERT_TRUE(t.run({"things", "list", "-f", "", "-"}));
  EXPECT_EQ(t.seen_flags.String("filter"), "");
  EXPECT_EQ(t.seen_args, std::vector<std::string>{"-"});
}

TEST(Parser, ErrorsComeBackAsValues) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"things", "get"}, "accepts 1 arg(s), received 0"},
      {{"things", "get", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"things", "search"}, "requires at least 1 arg(s), only received 0"},
      {{"things", "list", "-l", "x"}, "invalid argument \"x\" for \"-l, --limit\" flag: parsing \"x\": invalid syntax"},
      {{"things", "list", "--limit"}, "flag needs an argument: --limit"},
      {{"things", "list", "-l"}, "flag needs an argument: 'l' in -l"},
      {{"things", "list", "--nope"}, "unknown flag: --nope"},
      {{"things", "list", "-z"}, "unknown shorthand flag: 'z' in -z"},
      {{"things", "list", "--all=maybe"}, "invalid argument \"maybe\" for \"-a, --all\" flag: parsing \"maybe\": invalid syntax"},
      {{"things", "--version"}, "unknown flag: --version"},
      {{"thigns"}, "unknown command \"thigns\" for \"prog\"\n\nDid you mean this?\n\tthings\n"},
      {{"th"}, "unknown command \"th\" for \"prog\"\n\nDid you mean this?\n\tthings\n"},
      {{"zzzzzz"}, "unknown command \"zzzzzz\" for \"prog\""},
  };
  // Each case gets a fresh tree, and ran staying empty shows no handler ran. "zzzzzz" is more than
  // two edits from every name and a prefix of none, so its message has no suggestion.
  for (const auto& c : cases) {
    Tree t;
    auto status = t.run(c.args);
    ASSERT_FALSE(status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(status.error().message(), c.message);
    EXPECT_EQ(t.ran, "");
  }
}

TEST(Parser, GroupsHelpAndVersionPrintInsteadOfRunning) {
  Tree t;
  std::string out;
  ASSERT_TRUE(t.run({}, &out));
  // With no arguments the root, being a group, prints its help.
  EXPECT_EQ(out.rfind("The program\n\nUsage:\n  prog [command]\n", 0), 0u) << out;
  // A group name, an unknown word under the group, -h, a help topic and the alias with --help all
  // print the group's help.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"things"}, {"things", "bogus"}, {"things", "-h"}, {"help", "things"}, {"thing", "--help"}}) {
    ASSERT_TRUE(t.run(args, &out));
    EXPECT_EQ(out.rfind("Things\n\nUsage:\n  prog things [command]\n\nAliases:\n  things, thing\n", 0), 0u) << out;
  }
  ASSERT_TRUE(t.run({"things", "get", "-h"}, &out));  // help wins over the argument count
  EXPECT_NE(out.find("prog things get <id> [flags]"), std::string::npos);
  // -v at the root prints the version template verbatim.
  ASSERT_TRUE(t.run({"-v"}, &out));
  EXPECT_EQ(out, "prog 9.9\n");
  EXPECT_EQ(t.ran, "");
}

TEST(Help, LayoutOfALeafWithInheritedFlags) {
  Tree t;
  std::string out;
  ASSERT_TRUE(t.run({"things", "list", "--help"}, &out));
  // Flags are listed by long name with the help flag included, and flags inherited from the group
  // are set apart.
  EXPECT_EQ(out,
            "Leaf list\n\n"
            "Usage:\n"
            "  prog things list [flags]\n\n"
            "Flags:\n"
            "  -a, --all             All\n"
            "  -f, --filter string   Filter\n"
            "  -h, --help            help for list\n"
            "  -l, --limit int       Limit (default 100)\n\n"
            "Global Flags:\n"
            "  -b, --board string   Board\n");
}

TEST(Completion, ScriptsForEveryShellAndAnError) {
  Tree t;
  std::string out;
  ASSERT_TRUE(t.run({"completion", "bash"}, &out));
  EXPECT_NE(out.find("complete -o default -F _prog prog"), std::string::npos);
  for (const char* shell : {"zsh", "fish", "powershell"}) {
    ASSERT_TRUE(t.run({"completion", shell}, &out));
    EXPECT_NE(out.find("things"), std::string::npos) << shell;
  }
  // A shell name outside the four supported ones is an error.
  EXPECT_FALSE(CompletionScript(*t.root, "tcsh"));
}

}  // namespace
}  // namespace tavrilo::cli
