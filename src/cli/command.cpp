/*
 * Holds the command tree's flag value store, child lookup by name or alias, the flag sets each
 * command sees, and the help screen. Each command is owned by its parent's children vector and
 * points back through parent, so Path and InheritedFlagSet walk up toward the root. HelpText
 * builds its sections from LocalFlagSet and InheritedFlagSet, formats each through FlagUsages, and
 * lists only the children that IsListed accepts.
 */
#include "cli/command.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/strings.h"

namespace tavrilo::cli {

void FlagValues::Set(const std::string& name, std::string value, bool changed) {
  // A later Set for the same name replaces both the text and the changed mark.
  values_[name] = Value{std::move(value), changed};
}

std::string FlagValues::String(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? "" : it->second.text;
}

int64_t FlagValues::Int(const std::string& name) const {
  std::string text = String(name);
  int64_t value = 0;
  // On a parse failure value stays 0, and text after the digits is ignored: "12x" gives 12, "x"
  // gives 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Only the exact text "true" counts; "TRUE" or "1" read as false.
bool FlagValues::Bool(const std::string& name) const { return String(name) == "true"; }

bool FlagValues::Changed(const std::string& name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second.changed;
}

Command& Command::Add(std::unique_ptr<Command> child) {
  // The reference returned stays valid after later Adds, because each child lives on the heap and
  // only the owning pointer moves.
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

// The first word of use: "login [host]" gives "login"; with no space, the whole string.
std::string Command::Name() const { return use.substr(0, use.find(' ')); }

std::string Command::Path() const {
  if (parent == nullptr) return Name();
  return parent->Path() + " " + Name();
}

// Children are checked in insertion order, and the first whose name or any alias equals word wins.
const Command* Command::Child(const std::string& word) const {
  for (const auto& child : children) {
    if (child->Name() == word) return child.get();
    if (std::find(child->aliases.begin(), child->aliases.end(), word) != child->aliases.end()) {
      return child.get();
    }
  }
  return nullptr;
}

std::vector<const Command*> Command::SortedChildren() const {
  std::vector<const Command*> out;
  for (const auto& child : children) out.push_back(child.get());
  // stable_sort keeps insertion order among children that share a name.
  std::stable_sort(out.begin(), out.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return out;
}

std::vector<FlagSpec> Command::LocalFlagSet() const {
  std::vector<FlagSpec> out = flags;
  out.insert(out.end(), persistent_flags.begin(), persistent_flags.end());
  // --help and --version come after the declared flags, so a declared flag of the same name comes
  // first in the list.
  out.push_back({"help", "h", FlagKind::kSwitch, "false", "help for " + Name()});
  if (parent == nullptr && !version.empty()) {
    out.push_back({"version", "v", FlagKind::kSwitch, "false", "version for " + Name()});
  }
  return out;
}

std::vector<FlagSpec> Command::InheritedFlagSet() const {
  std::vector<FlagSpec> out;
  for (const Command* c = parent; c != nullptr; c = c->parent) {
    out.insert(out.end(), c->persistent_flags.begin(), c->persistent_flags.end());
  }
  return out;
}

std::vector<FlagSpec> Command::AllFlags() const {
  std::vector<FlagSpec> out = LocalFlagSet();
  for (auto& f : InheritedFlagSet()) {
    // A local flag hides an ancestor's persistent flag of the same name; since nearer ancestors
    // are appended first, they also win over farther ones.
    bool shadowed = std::any_of(out.begin(), out.end(), [&](const FlagSpec& g) { return g.name == f.name; });
    if (!shadowed) out.push_back(std::move(f));
  }
  return out;
}

namespace {

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) text.pop_back();
  return text;
}

// A default equal to the zero value of its kind is left out of the help line.
bool IsZeroDefault(const FlagSpec& f) {
  switch (f.kind) {
    case FlagKind::kString: return f.default_value.empty();
    case FlagKind::kInt: return f.default_value.empty() || f.default_value == "0";
    case FlagKind::kSwitch: return f.default_value.empty() || f.default_value == "false";
  }
  // Reached only by a FlagKind value outside the three listed.
  return true;
}

// One line per flag, sorted by name: names and type in a column padded to the
// widest entry, then the help text and any non-zero default.
std::string FlagUsages(std::vector<FlagSpec> specs) {
  std::sort(specs.begin(), specs.end(), [](const FlagSpec& a, const FlagSpec& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, std::string>> lines;
  size_t widest = 0;
  for (const auto& f : specs) {
    std::string left = f.shorthand.empty() ? fmt::format("      --{}", f.name)
                                           : fmt::format("  -{}, --{}", f.shorthand, f.name);
    if (f.kind == FlagKind::kString) left += " string";
    if (f.kind == FlagKind::kInt) left += " int";
    std::string right = f.help;
    if (!IsZeroDefault(f)) {
      right += f.kind == FlagKind::kString ? fmt::format(" (default {})", Quote(f.default_value))
                                           : fmt::format(" (default {})", f.default_value);
    }
    widest = std::max(widest, left.size());
    lines.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (const auto& [left, right] : lines) {
    // Every left column is padded to the widest plus three spaces: with a widest of 20, a
    // 14-character entry gets 9 spaces.
    out += left + std::string(widest - left.size() + 3, ' ') + right + "\n";
  }
  return out;
}

// Shown if the command can run, has children, or is marked built-in.
bool IsListed(const Command& c) { return c.Runnable() || !c.children.empty() || c.builtin_help; }

}  // namespace

std::string HelpText(const Command& cmd) {
  std::string out;
  std::string about = TrimRight(cmd.long_help.empty() ? cmd.short_help : cmd.long_help);
  if (!about.empty()) out += about + "\n\n";
  // A command that neither runs nor has children gets only its description.
  if (!cmd.Runnable() && cmd.children.empty()) return out;

  const bool has_subs = std::any_of(cmd.children.begin(), cmd.children.end(),
                                    [](const auto& c) { return IsListed(*c); });
  out += "Usage:";
  if (cmd.Runnable()) {
    // Uses the full use string, keeping the argument placeholder that Path drops through Name.
    std::string line = cmd.parent == nullptr ? cmd.use : cmd.parent->Path() + " " + cmd.use;
    out += "\n  " + line + " [flags]";
  }
  if (has_subs) out += "\n  " + cmd.Path() + " [command]";
  if (!cmd.aliases.empty()) {
    out += "\n\nAliases:\n  " + cmd.Name();
    for (const auto& a : cmd.aliases) out += ", " + a;
  }
  if (has_subs) {
    // Names are padded to at least 11 characters, and the width counts every child, even unlisted
    // ones.
    size_t pad = 11;
    for (const auto& c : cmd.children) pad = std::max(pad, c->Name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : cmd.SortedChildren()) {
      if (!IsListed(*c)) continue;
      out += fmt::format("\n  {:<{}} {}", c->Name(), pad, c->short_help);
    }
  }
  out += "\n\nFlags:\n" + TrimRight(FlagUsages(cmd.LocalFlagSet()));
  auto inherited = cmd.InheritedFlagSet();
  // The Global Flags section appears only when some ancestor declares persistent flags.
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + TrimRight(FlagUsages(inherited));
  if (has_subs) {
    out += fmt::format("\n\nUse \"{} [command] --help\" for more information about a command.", cmd.Path());
  }
  return out + "\n";
}

}  // namespace tavrilo::cli
