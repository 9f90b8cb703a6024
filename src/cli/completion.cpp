/*
 * Generates completion scripts for bash, zsh, fish and PowerShell from a command tree. Collect
 * walks the tree once, depth first, and records for each command its path, the words that may
 * follow it, its flags, which of those flags take a value, and where each child word leads. Each
 * shell writer turns those nodes into lookup tables plus a small function that replays the typed
 * words through the child table to find the current path, then offers that path's words. zsh
 * reuses the bash output through its compatibility layer.
 */
#include <fmt/format.h>

#include "cli/command.h"

namespace tavrilo::cli {
namespace {

// One command of the tree as the completion scripts see it.
struct Node {
  // The root's path is the empty string.
  std::string path;  // canonical names below the root, space separated
  std::vector<std::pair<std::string, std::string>> words;  // child names and aliases, with help
  std::vector<std::pair<std::string, std::string>> flags;  // "--name" and "-x", with help
  std::vector<std::string> value_flags;                    // flags that take the next word
  // An alias maps to the same canonical path as its name, so the scripts treat both the same way.
  std::vector<std::pair<std::string, std::string>> children;  // word -> child path
};

void Collect(const Command& cmd, const std::string& path, std::vector<Node>& nodes) {
  Node node;
  node.path = path;
  for (const Command* child : cmd.SortedChildren()) {
    std::string child_path = path.empty() ? child->Name() : path + " " + child->Name();
    node.words.emplace_back(child->Name(), child->short_help);
    node.children.emplace_back(child->Name(), child_path);
    for (const auto& alias : child->aliases) {
      node.words.emplace_back(alias, child->short_help);
      node.children.emplace_back(alias, child_path);
    }
  }
  // AllFlags includes inherited persistent flags, so they complete at every depth.
  for (const auto& f : cmd.AllFlags()) {
    node.flags.emplace_back("--" + f.name, f.help);
    if (!f.shorthand.empty()) node.flags.emplace_back("-" + f.shorthand, f.help);
    // The bash script uses these to skip the following word instead of reading it as a subcommand.
    if (f.kind != FlagKind::kSwitch) {
      node.value_flags.push_back("--" + f.name);
      if (!f.shorthand.empty()) node.value_flags.push_back("-" + f.shorthand);
    }
  }
  nodes.push_back(std::move(node));
  for (const Command* child : cmd.SortedChildren()) {
    Collect(*child, path.empty() ? child->Name() : path + " " + child->Name(), nodes);
  }
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Closes the quote, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string SingleQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Bash(const std::string& prog, const std::vector<Node>& nodes) {
  std::string words, children, values;
  for (const auto& n : nodes) {
    std::vector<std::string> all;
    for (const auto& w : n.words) all.push_back(w.first);
    for (const auto& f : n.flags) all.push_back(f.first);
    // One case branch per path prints its space-joined candidates; the root's pattern is "".
    words += fmt::format("    \"{}\") echo {} ;;\n", n.path, SingleQuoted(Join(all)));
    for (const auto& [word, child] : n.children) {
      // Keys join path and word with '|', e.g. "config|set" maps to that child's path.
      children += fmt::format("    \"{}|{}\") echo \"{}\" ;;\n", n.path, word, child);
    }
    if (!n.value_flags.empty()) values += fmt::format("    \"{}\") echo \"{}\" ;;\n", n.path, Join(n.value_flags));
  }
  // At run time a value flag written without '=' makes the next word be skipped; if the cursor
  // sits right after one, no candidates are offered and -o default falls back to the shell's
  // default completion.
  return fmt::format(R"SH(# bash completion for {0}
__{0}_words() {{
  case "$1" in
{1}  esac
}}
__{0}_child() {{
  case "$1|$2" in
{2}  esac
}}
__{0}_value_flags() {{
  case "$1" in
{3}  esac
}}
_{0}() {{
  local cur="${{COMP_WORDS[COMP_CWORD]}}" path="" word next skip=0 i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="${{COMP_WORDS[i]}}"
    if [[ $skip == 1 ]]; then skip=0; continue; fi
    if [[ $word == -* ]]; then
      if [[ $word != *=* && " $(__{0}_value_flags "$path") " == *" $word "* ]]; then skip=1; fi
      continue
    fi
    next="$(__{0}_child "$path" "$word")"
    if [[ -n $next ]]; then path="$next"; fi
  done
  if [[ $skip == 1 ]]; then COMPREPLY=(); return; fi
  COMPREPLY=( $(compgen -W "$(__{0}_words "$path")" -- "$cur") )
}}
complete -o default -F _{0} {0}
)SH",
                     prog, words, children, values);
}

std::string Zsh(const std::string& prog, const std::vector<Node>& nodes) {
  // zsh runs the bash script through its bash-completion layer, which keeps
  // one walk of the tree for both shells.
  return fmt::format("#compdef {0}\n# zsh completion for {0}\nautoload -U +X bashcompinit && bashcompinit\n{1}",
                     prog, Bash(prog, nodes));
}

std::string Fish(const std::string& prog, const std::vector<Node>& nodes) {
  std::string children, entries;
  for (const auto& n : nodes) {
    for (const auto& [word, child] : n.children) {
      children += fmt::format("    case {}\n      echo {}\n", SingleQuoted(n.path + "|" + word), SingleQuoted(child));
    }
    // Each entry's condition runs __prog_at with this node's path, so it applies only when the
    // typed words lead there.
    const std::string at = fmt::format("'__{}_at \"{}\"'", prog, n.path);
    for (const auto& [word, help] : n.words) {
      entries += fmt::format("complete -c {} -f -n {} -a {} -d {}\n", prog, at, SingleQuoted(word), SingleQuoted(help));
    }
    for (const auto& [flag, help] : n.flags) {
      // Two-character flags such as -h become fish short options; longer ones drop the leading
      // "--" and become long options.
      std::string opt = flag.size() == 2 ? "-s " + flag.substr(1) : "-l " + flag.substr(2);
      entries += fmt::format("complete -c {} -n {} {} -d {}\n", prog, at, opt, SingleQuoted(help));
    }
  }
  return fmt::format(R"SH(# fish completion for {0}
function __{0}_child
  switch "$argv[1]|$argv[2]"
{1}  end
end
function __{0}_at
  set -l path ''
  for word in (commandline -opc)[2..-1]
    string match -q -- '-*' $word; and continue
    set -l next (__{0}_child "$path" $word)
    test -n "$next"; and set path $next
  end
  test "$path" = "$argv[1]"
end
{2})SH",
                     prog, children, entries);
}

std::string PowerShell(const std::string& prog, const std::vector<Node>& nodes) {
  std::string words, children;
  for (const auto& n : nodes) {
    std::vector<std::string> all;
    // Words are wrapped in single quotes without escaping.
    for (const auto& w : n.words) all.push_back("'" + w.first + "'");
    for (const auto& f : n.flags) all.push_back("'" + f.first + "'");
    std::string list;
    for (const auto& s : all) list += (list.empty() ? "" : ", ") + s;
    words += fmt::format("  '{}' = @({})\n", n.path, list);
    for (const auto& [word, child] : n.children) children += fmt::format("  '{}|{}' = '{}'\n", n.path, word, child);
  }
  // At run time flags are skipped while walking, the walk stops at the word being completed, and
  // candidates are filtered by prefix with -like.
  return fmt::format(R"SH(# powershell completion for {0}
$__{0}Words = @{{
{1}}}
$__{0}Children = @{{
{2}}}
Register-ArgumentCompleter -Native -CommandName '{0}' -ScriptBlock {{
  param($wordToComplete, $commandAst, $cursorPosition)
  $path = ''
  foreach ($element in $commandAst.CommandElements | Select-Object -Skip 1) {{
    $word = $element.ToString()
    if ($word -eq $wordToComplete) {{ break }}
    if ($word.StartsWith('-')) {{ continue }}
    $next = $__{0}Children["$path|$word"]
    if ($next) {{ $path = $next }}
  }}
  $__{0}Words[$path] | Where-Object {{ $_ -like "$wordToComplete*" }} | ForEach-Object {{
    [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
  }}
}}
)SH",
                     prog, words, children);
}

}  // namespace

// The tree is collected once whichever shell is asked for; any other shell name returns an error
// quoting it.
Result<std::string> CompletionScript(const Command& root, const std::string& shell) {
  std::vector<Node> nodes;
  Collect(root, "", nodes);
  if (shell == "bash") return Bash(root.Name(), nodes);
  if (shell == "zsh") return Zsh(root.Name(), nodes);
  if (shell == "fish") return Fish(root.Name(), nodes);
  if (shell == "powershell") return PowerShell(root.Name(), nodes);
  return Fail(fmt::format("unsupported shell type \"{}\"", shell));
}

}  // namespace tavrilo::cli
