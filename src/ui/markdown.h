#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/env.h"
#include "base/error.h"
#include "base/io.h"

namespace tavrilo::ui {

enum class MarkdownStyle { kPlain, kDark, kLight };

// The terminal background's luminance, 0 (black) to 1 (white), or nothing
// when the terminal does not say.
using BackgroundQuery = std::function<std::optional<double>()>;

// Plain when stdout is not a terminal, NO_COLOR is set (not empty) or TERM is
// "dumb"; else light when COLORFGBG names background 7 or 15 and dark for any
// other number there; else asks `query_background`: light from luminance 0.5
// up, dark below it or without an answer.
MarkdownStyle ChooseMarkdownStyle(bool stdout_tty, const Env& env, const BackgroundQuery& query_background);

// Asks the controlling terminal (/dev/tty) for its background colour, waiting
// at most 100 ms. It reads the terminal's input, so a program that already
// owns the terminal (the chat) must choose its style before taking it over.
std::optional<double> QueryTerminalBackground();

// The luminance carried by an "\e]11;rgb:RRRR/GGGG/BBBB" reply inside `reply`.
std::optional<double> ParseBackgroundReply(std::string_view reply);

// Renders GitHub-flavoured markdown for the terminal: every line at most
// `wrap_width` cells, every style closed at its end, the plain style free of
// escape sequences. The result has no leading newline and ends with one
// (empty for a document without blocks).
class MarkdownRenderer {
 public:
  // Fails when the width leaves no room for text or cmark-gfm lacks one of
  // the table, strikethrough, autolink and tasklist extensions.
  static Result<MarkdownRenderer> Make(MarkdownStyle style, int wrap_width);

  Result<std::string> Render(std::string_view markdown) const;

  MarkdownStyle style() const { return style_; }
  int wrap_width() const { return wrap_width_; }

 private:
  MarkdownRenderer(MarkdownStyle style, int wrap_width) : style_(style), wrap_width_(wrap_width) {}

  MarkdownStyle style_;
  int wrap_width_;
};

// The wrap width for a terminal of `columns` columns (0 or less when unknown
// or not a terminal): 100 when unknown, at most 120, minus 2.
int MarkdownWrapWidth(int columns);

// Markdown for the terminal as the chat shows it: the input trimmed of white
// space (blank gives the empty text), rendered at MarkdownWrapWidth(columns),
// leading and trailing newlines removed. Falls back to the trimmed input when
// the renderer cannot be built or fails.
std::string RenderMarkdown(std::string_view markdown, MarkdownStyle style, int columns);

// The same with the style chosen from `io`, `env` and the terminal itself and
// the columns of `io` (unknown when stdout is not a terminal).
std::string RenderMarkdown(std::string_view markdown, const Io& io, const Env& env);

}  // namespace tavrilo::ui
