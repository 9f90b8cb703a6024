/*
 * Turns task markdown into terminal text at a fixed width. If the renderer cannot be built, or
 * fails on the input, it falls back to the raw text with each line indented four spaces.
 */
#include "cmd/render.h"

#include "base/strings.h"

namespace tavrilo::cmd {

namespace {
constexpr int kDetailsWidth = 100;
}  // namespace

std::string renderMarkdown(std::string_view markdown, ui::MarkdownStyle style) {
  Result<ui::MarkdownRenderer> renderer = ui::MarkdownRenderer::Make(style, kDetailsWidth);
  if (!renderer) return indentLines(markdown);
  Result<std::string> rendered = renderer->Render(markdown);
  if (!rendered) return indentLines(markdown);
  return std::move(*rendered);
}

std::string indentLines(std::string_view text) {
  std::string out;
  for (const std::string& line : SplitLines(text)) {
    out += "    ";
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace tavrilo::cmd
