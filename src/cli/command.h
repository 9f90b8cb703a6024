#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace tavrilo::cli {

enum class FlagKind { kString, kInt, kSwitch };

struct FlagSpec {
  std::string name;
  std::string shorthand;  // one letter or empty
  FlagKind kind = FlagKind::kString;
  std::string default_value;  // as text: "" / "0" / "false" when unset
  std::string help;
};

enum class ArgRule { kFree, kExactly, kAtLeast };

// The flag values of one run: every flag the command knows, with its default
// unless the command line set it.
class FlagValues {
 public:
  void Set(const std::string& name, std::string value, bool changed);
  std::string String(const std::string& name) const;
  int64_t Int(const std::string& name) const;
  bool Bool(const std::string& name) const;
  bool Changed(const std::string& name) const;

 private:
  struct Value {
    std::string text;
    bool changed = false;
  };
  std::map<std::string, Value> values_;
};

struct Command;

// What a handler receives: its command, positional arguments, flag values
// and the caller's context (opaque to this library).
struct Invocation {
  const Command& command;
  std::vector<std::string> args;
  FlagValues flags;
  Writer* out = nullptr;  // where the parser writes help and built-in output
  void* context = nullptr;
};

using Handler = std::function<Status(const Invocation&)>;

struct Command {
  std::string use;  // name, optionally followed by an argument placeholder
  std::vector<std::string> aliases;
  std::string short_help;
  std::string long_help;
  ArgRule rule = ArgRule::kFree;
  int rule_n = 0;
  Handler handler;
  std::vector<FlagSpec> flags;             // local
  std::vector<FlagSpec> persistent_flags;  // inherited by every descendant
  std::vector<std::unique_ptr<Command>> children;
  Command* parent = nullptr;
  // Root only: when set, --version/-v prints version_template.
  std::string version;
  std::string version_template;
  // Built-in commands (help, completion) are shown but never suggested.
  bool builtin_help = false;

  Command& Add(std::unique_ptr<Command> child);

  std::string Name() const;
  std::string Path() const;
  bool Runnable() const { return static_cast<bool>(handler); }
  const Command* Child(const std::string& word) const;  // by name or alias
  std::vector<const Command*> SortedChildren() const;

  // Flags as the parser sees them on this command: its local and own
  // persistent flags plus the built-in --help (and --version on a root with
  // a version); and the persistent flags of its ancestors.
  std::vector<FlagSpec> LocalFlagSet() const;
  std::vector<FlagSpec> InheritedFlagSet() const;
  std::vector<FlagSpec> AllFlags() const;
};

// The help screen of `cmd`.
std::string HelpText(const Command& cmd);

// Parses `args` against the tree under `root` and runs what they name: a
// handler, a help screen or the version line (written to `out`). Errors are
// returned, never printed. Adds the built-in help and completion commands to
// the root the first time.
Status Execute(Command& root, const std::vector<std::string>& args, Writer& out, void* context);

// Shell completion scripts generated from the tree.
Result<std::string> CompletionScript(const Command& root, const std::string& shell);

}  // namespace tavrilo::cli
