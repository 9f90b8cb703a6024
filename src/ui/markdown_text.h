#pragma once

// Styled text runs and greedy wrapping for the markdown renderer. Internal to
// src/ui: other code renders markdown through ui/markdown.h.

#include <string>
#include <string_view>
#include <vector>

namespace tavrilo::ui::md {

// Everything a markdown style may set on a run of text.
struct Attr {
  int fg = -1;  // 256-palette indices, -1 for the terminal's own
  int bg = -1;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;

  // `top` nested inside this: its colours win where set, flags accumulate.
  Attr Over(const Attr& top) const;
  bool Empty() const { return *this == Attr{}; }
  std::string Sgr() const;
  bool operator==(const Attr&) const = default;
};

struct Span {
  std::string text;
  Attr attr;
};
using SpanLine = std::vector<Span>;

// Replaces control characters (other than "\n" and "\t") with U+FFFD, so text
// from the service can never smuggle an escape sequence to the terminal.
std::string Sanitize(std::string_view text);

// Terminal cells of the character at text[i]; `len` gets its byte length.
size_t CharAt(std::string_view text, size_t i, size_t* len);

size_t Width(const SpanLine& line);
// Cells of the widest run between blanks.
size_t LongestWord(const SpanLine& line);

// Greedy word wrap at `width` cells: runs of spaces or tabs separate words and
// vanish at line ends, "\n" forces a break, a word wider than a line starts a
// line of its own and is split by character. Always at least one line.
std::vector<SpanLine> Wrap(const SpanLine& spans, size_t width);

// Cuts unwrappable text (code) into pieces of at most `width` cells.
std::vector<std::string> SplitByWidth(std::string_view text, size_t width);

// The line with each run in its style and closed again, so nothing stays on
// at the line end; without colour the bare text.
std::string Emit(const SpanLine& line, bool colour);
std::string Emit(std::string_view text, const Attr& attr, bool colour);

}  // namespace tavrilo::ui::md
