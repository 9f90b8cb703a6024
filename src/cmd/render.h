#pragma once

#include <string>
#include <string_view>

#include "ui/markdown.h"

namespace tavrilo::cmd {

// Markdown as task details show it: rendered at a fixed width of 100
// whatever the terminal, input untrimmed and output unchanged (its newlines
// stay); indentLines of the input when the renderer fails.
std::string renderMarkdown(std::string_view markdown, ui::MarkdownStyle style);

// Every line of `text` (split at "\n", so a final newline yields an empty last
// line) as four spaces, the line and "\n".
std::string indentLines(std::string_view text);

}  // namespace tavrilo::cmd
