/*
 * Turns a command line into a run of one command in a tree. Execute first adds the completion and
 * help builtins. Find then walks down the tree: at each level it drops flags and their values to
 * find the next command word, and removes that word from the arguments. ParseFlags splits what
 * remains into FlagValues and positional arguments, using the chosen command's flags. After that,
 * help, version, builtin help, group help, the argument-count rule and the handler are tried in
 * that order, and failures come back as Status values with near-miss command names suggested.
 */
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/strings.h"
#include "cli/command.h"

namespace tavrilo::cli {
namespace {

// Returns the first spec whose long name matches exactly, or null when none does.
const FlagSpec* FindLong(const std::vector<FlagSpec>& flags, std::string_view name) {
  for (const auto& f : flags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// An empty shorthand never matches, so a flag with no one-letter form can't be reached through an
// empty letter.
const FlagSpec* FindShort(const std::vector<FlagSpec>& flags, std::string_view letter) {
  for (const auto& f : flags) {
    if (!f.shorthand.empty() && f.shorthand == letter) return &f;
  }
  return nullptr;
}

// Null counts as not a switch, which is how an unknown flag comes to be treated as taking a value.
bool IsSwitch(const FlagSpec* f) { return f != nullptr && f->kind == FlagKind::kSwitch; }

// True when `word` (at args[i]) is a flag whose value is the next argument,
// judged the way command lookup must: unknown flags are assumed to take one.
bool ConsumesNext(const std::vector<FlagSpec>& flags, const std::string& word) {
  // A word like "--limit=5" or "-l=5" carries its own value, so the next word stays free.
  if (word.find('=') != std::string::npos) return false;
  if (StartsWith(word, "--")) return !IsSwitch(FindLong(flags, word.substr(2)));
  // Only a lone "-x" can claim the next word here; a cluster such as "-al" or "-l5" never does, so
  // in "-al 5" command lookup still sees "5" as a word.
  if (StartsWith(word, "-") && word.size() == 2) return !IsSwitch(FindShort(flags, word.substr(1)));
  return false;
}

// The words that are not flags or flag values, up to a "--".
std::vector<std::string> StripFlags(const std::vector<std::string>& args, const std::vector<FlagSpec>& flags) {
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // Command words are never looked for after "--".
    if (s == "--") break;
    if (ConsumesNext(flags, s)) {
      // With the flag at the second-to-last or last position the scan stops. For {"-b", "B"} no
      // words are returned, while {"-b", "B", "list"} skips "B" and yields "list".
      if (i + 2 >= args.size()) break;  // the last word is that flag's value
      ++i;
      continue;
    }
    // Empty strings and anything starting with "-" are neither words nor values here.
    if (!s.empty() && s[0] != '-') words.push_back(s);
  }
  return words;
}

// `args` without the first occurrence of the command word `x`.
std::vector<std::string> WithoutFirst(const std::vector<std::string>& args, const std::string& x,
                                      const std::vector<FlagSpec>& flags) {
  // Uses the same flag-skipping rule as StripFlags, so the word removed is the one StripFlags
  // reported and not an equal flag value before it. In {"-b", "list", "list"} the second "list"
  // goes.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (ConsumesNext(flags, s)) {
      ++i;
      continue;
    }
    if (!StartsWith(s, "-") && s == x) {
      std::vector<std::string> out(args.begin(), args.begin() + static_cast<long>(i));
      out.insert(out.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      return out;
    }
  }
  // When no match is found the arguments come back unchanged.
  return args;
}

// Levenshtein distance kept in one row: row[j] is the distance between a's first i letters and b's
// first j, and diag holds the previous row's row[j-1]. "thigns" against "things" needs two
// substitutions, giving 2.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
      diag = above;
    }
  }
  return row[b.size()];
}

std::string Suggestions(const Command& cmd, const std::string& typed) {
  std::string lower = AsciiLower(typed);
  std::string out;
  for (const Command* c : cmd.SortedChildren()) {
    // Builtin help, and commands that neither run nor hold subcommands, are never suggested.
    if (c->builtin_help || !(c->Runnable() || !c->children.empty())) continue;
    std::string name = AsciiLower(c->Name());
    // A name within two edits of the typed word, or one that starts with it, is listed; both sides
    // go through AsciiLower first. "thigns" and "th" both suggest "things".
    if (EditDistance(lower, name) <= 2 || StartsWith(name, lower)) out += "\t" + c->Name() + "\n";
  }
  // With no candidates the suggestion block is left out entirely, so the plain message stands.
  if (out.empty()) return "";
  return "\n\nDid you mean this?\n" + out;
}

// The deepest command reached, and the arguments left once the command words leading to it are
// removed.
struct Found {
  Command* command;
  std::vector<std::string> args;
};

// Each round looks only at the first non-flag word under the current command's flags. Descent
// stops at a word that names no child, so "things bogus" ends at things with "bogus" still in
// args.
Found Find(Command& root, std::vector<std::string> args) {
  Command* cmd = &root;
  while (true) {
    auto words = StripFlags(args, cmd->AllFlags());
    if (words.empty()) break;
    auto* next = const_cast<Command*>(cmd->Child(words[0]));
    if (next == nullptr) break;
    // Only the command word is removed, so flags given before it stay for the child to parse, as
    // in {"things", "-l=5", "list", "x"}.
    args = WithoutFirst(args, words[0], cmd->AllFlags());
    cmd = next;
  }
  return {cmd, std::move(args)};
}

Error UnknownCommand(const Command& root, const std::string& word) {
  return Error(fmt::format("unknown command {} for {}{}", Quote(word), Quote(root.Path()), Suggestions(root, word)));
}

std::string FlagDisplay(const FlagSpec& f) {
  // Gives "-l, --limit" for a flag with a shorthand and "--limit" for one without; used in value
  // errors.
  return f.shorthand.empty() ? "--" + f.name : "-" + f.shorthand + ", --" + f.name;
}

// Checks the text against the flag's kind and records it with the changed mark on. On failure,
// values keeps what it had.
Status SetFlag(FlagValues& values, const FlagSpec& f, const std::string& value) {
  if (f.kind == FlagKind::kInt) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole text must be an integer: empty, "5x" and overflow all fail, and out-of-range is
    // reported apart from bad syntax.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
      const char* why = ec == std::errc::result_out_of_range ? "value out of range" : "invalid syntax";
      return Fail(fmt::format("invalid argument {} for {} flag: parsing {}: {}", Quote(value),
                              Quote(FlagDisplay(f)), Quote(value), why));
    }
    // The parsed number is stored rather than the text, so "007" is kept as "7".
    values.Set(f.name, std::to_string(n), true);
    return {};
  }
  if (f.kind == FlagKind::kSwitch) {
    // Only these spellings are accepted, and they are normalised to "true" or "false"; anything
    // else, like "maybe", fails.
    static const char* const kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
    static const char* const kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
    for (const char* t : kTrue) {
      if (value == t) {
        values.Set(f.name, "true", true);
        return {};
      }
    }
    for (const char* t : kFalse) {
      if (value == t) {
        values.Set(f.name, "false", true);
        return {};
      }
    }
    return Fail(fmt::format("invalid argument {} for {} flag: parsing {}: invalid syntax", Quote(value),
                            Quote(FlagDisplay(f)), Quote(value)));
  }
  // Other kinds take the text unchanged, including an empty string.
  values.Set(f.name, value, true);
  return {};
}

// Parses flags anywhere among `args`; what is left are the positional
// arguments, in order. Everything after "--" is positional.
Status ParseFlags(const std::vector<FlagSpec>& specs, const std::vector<std::string>& args, FlagValues& values,
                  std::vector<std::string>& positional) {
  // Every flag is first reset to its default with the changed mark off, so later Sets mark only
  // flags actually given; the tests read that mark through Changed.
  for (const auto& f : specs) values.Set(f.name, f.default_value, false);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      return {};
    }
    // Words shorter than two characters, such as "-" or "", and words not starting with "-" are
    // positional.
    if (s.size() < 2 || s[0] != '-') {
      positional.push_back(s);
      continue;
    }
    if (s[1] == '-') {
      std::string body = s.substr(2);
      size_t eq = body.find('=');
      std::string name = body.substr(0, eq);
      const FlagSpec* f = FindLong(specs, name);
      // An unknown long flag fails at once, and nothing after it is parsed.
      if (f == nullptr) return Fail("unknown flag: --" + name);
      if (eq != std::string::npos) {
        auto set = SetFlag(values, *f, body.substr(eq + 1));
        if (!set) return set;
      } else if (f->kind == FlagKind::kSwitch) {
        values.Set(f->name, "true", true);
      } else if (i + 1 < args.size()) {
        auto set = SetFlag(values, *f, args[++i]);
        if (!set) return set;
      } else {
        return Fail("flag needs an argument: --" + name);
      }
      continue;
    }
    // One or more one-letter flags: "-abc", "-lvalue", "-l=value", "-l value".
    std::string shorts = s.substr(1);
    // Letters are read left to right. Switches are set and the scan goes on, while the first
    // value-taking letter takes the rest of the word, or else the next argument, and ends the
    // word. "-al 5" sets all, then gives "5" to limit.
    while (!shorts.empty()) {
      std::string letter = shorts.substr(0, 1);
      const FlagSpec* f = FindShort(specs, letter);
      if (f == nullptr) return Fail(fmt::format("unknown shorthand flag: '{}' in {}", letter, s));
      std::string rest = shorts.substr(1);
      // In "-l=5" the "=" is stripped and the rest goes to this letter, even when the letter is a
      // switch.
      if (!rest.empty() && rest[0] == '=') {
        auto set = SetFlag(values, *f, rest.substr(1));
        if (!set) return set;
        break;
      }
      if (f->kind == FlagKind::kSwitch) {
        values.Set(f->name, "true", true);
        shorts = rest;
        continue;
      }
      if (!rest.empty()) {
        auto set = SetFlag(values, *f, rest);
        if (!set) return set;
      } else if (i + 1 < args.size()) {
        auto set = SetFlag(values, *f, args[++i]);
        if (!set) return set;
      } else {
        return Fail(fmt::format("flag needs an argument: '{}' in {}", letter, s));
      }
      // A value-taking letter always ends the cluster.
      break;
    }
  }
  return {};
}

// Compares the count of positional arguments with the command's rule and rule_n; kFree accepts any
// count.
Status ValidateArgs(const Command& cmd, const std::vector<std::string>& args) {
  int n = static_cast<int>(args.size());
  switch (cmd.rule) {
    case ArgRule::kExactly:
      if (n != cmd.rule_n) return Fail(fmt::format("accepts {} arg(s), received {}", cmd.rule_n, n));
      return {};
    case ArgRule::kAtLeast:
      if (n < cmd.rule_n) {
        return Fail(fmt::format("requires at least {} arg(s), only received {}", cmd.rule_n, n));
      }
      return {};
    case ArgRule::kFree:
      return {};
  }
  return {};
}

void AddBuiltins(Command& root) {
  // A root that already has a help child is left as is, so Execute can run repeatedly on one tree
  // without duplicating builtins.
  if (root.Child("help") != nullptr) return;

  auto completion = std::make_unique<Command>();
  completion->use = "completion";
  completion->short_help = "Generate the autocompletion script for the specified shell";
  completion->long_help = fmt::format(
      "Generate the autocompletion script for {} for the specified shell.\n"
      "See each sub-command's help for details on how to use the generated script.",
      root.Name());
  // Each pair is a shell name and a load-instruction template whose {0} becomes the program name.
  const std::pair<const char*, const char*> shells[] = {
      {"bash", "source <({0} completion bash)"},
      {"zsh", "source <({0} completion zsh)"},
      {"fish", "{0} completion fish | source"},
      {"powershell", "{0} completion powershell | Out-String | Invoke-Expression"},
  };
  for (const auto& [shell, how] : shells) {
    auto sub = std::make_unique<Command>();
    sub->use = shell;
    sub->short_help = fmt::format("Generate the autocompletion script for {}", shell);
    sub->long_help = fmt::format(
        "Generate the autocompletion script for the {} shell.\n\n"
        "To load completions in your current shell session:\n\n\t{}\n",
        shell, fmt::format(fmt::runtime(how), root.Name()));
    std::string name = shell;
    const Command* tree = &root;
    // The handler keeps a pointer to root, so the tree must outlive every call to it; a shell
    // CompletionScript can't serve comes back as a failure.
    sub->handler = [name, tree](const Invocation& inv) -> Status {
      auto script = CompletionScript(*tree, name);
      if (!script) return Fail(script.error());
      inv.out->Write(*script);
      return {};
    };
    completion->Add(std::move(sub));
  }
  root.Add(std::move(completion));

  auto help = std::make_unique<Command>();
  help->use = "help [command]";
  help->short_help = "Help about any command";
  help->long_help = fmt::format(
      "Help provides help for any command in the application.\n"
      "Simply type {} help [path to command] for full details.",
      root.Name());
  // The mark makes Execute treat this command as help instead of calling a handler, and makes
  // Suggestions skip it.
  help->builtin_help = true;
  root.Add(std::move(help));
}

}  // namespace

Status Execute(Command& root, const std::vector<std::string>& args, Writer& out, void* context) {
  // Builtins are added before lookup so "help" and "completion" can be found as children.
  AddBuiltins(root);
  Found found = Find(root, args);
  Command& cmd = *found.command;

  // Unknown commands are reported only at the root; under a group a leftover word like "bogus"
  // falls through to the group's help.
  if (&cmd == &root && !cmd.children.empty()) {
    auto words = StripFlags(found.args, cmd.AllFlags());
    if (!words.empty()) return Fail(UnknownCommand(root, words[0]));
  }

  FlagValues values;
  std::vector<std::string> positional;
  auto parsed = ParseFlags(cmd.AllFlags(), found.args, values, positional);
  if (!parsed) return parsed;

  // Help is checked before builtin help, group help and the argument rule, so "things get -h"
  // prints help despite the missing id.
  if (values.Bool("help")) {
    out.Write(HelpText(cmd));
    return {};
  }
  // Version applies only at the root, and only when a version string is set.
  if (&cmd == &root && !root.version.empty() && values.Bool("version")) {
    out.Write(root.version_template);
    return {};
  }
  if (cmd.builtin_help) {
    // The positional arguments name the topic and are resolved by the same lookup; "help" alone
    // reaches the root and prints its help.
    Found target = Find(root, positional);
    if (target.command == &root && !StripFlags(target.args, root.AllFlags()).empty()) {
      return Fail(fmt::format("unknown help topic {}", Quote(positional.front())));
    }
    out.Write(HelpText(*target.command));
    return {};
  }
  // A command that can't run, such as a group, prints its help and succeeds.
  if (!cmd.Runnable()) {
    out.Write(HelpText(cmd));
    return {};
  }
  auto valid = ValidateArgs(cmd, positional);
  if (!valid) return valid;

  // Positional arguments and flag values are moved into the invocation; context is passed through
  // as given.
  Invocation inv{cmd, std::move(positional), std::move(values), &out, context};
  return cmd.handler(inv);
}

}  // namespace tavrilo::cli
