/*
 * Measures, wraps and emits styled text for the markdown layout. Input arrives as SpanLines, runs
 * of text that each carry an Attr. tokenize breaks a SpanLine into words, collapsed spaces and
 * forced breaks. Wrap packs those tokens greedily into lines of a given cell width, splitting a
 * word only when it is longer than a whole line. Emit then turns each line into text with SGR
 * sequences, each run closed by a reset. All widths are counted in terminal cells through
 * utf8proc.
 */
#include "ui/markdown_text.h"

#include <utf8proc.h>

#include <algorithm>

#include <fmt/format.h>

#include "ui/style.h"

namespace tavrilo::ui::md {
namespace {

constexpr std::string_view kReplacement = "\uFFFD";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Neighbouring text with the same style merges into one span, and empty text adds nothing.
void append(SpanLine& line, std::string_view text, const Attr& attr) {
  if (text.empty()) return;
  if (!line.empty() && line.back().attr == attr) {
    line.back().text += text;
  } else {
    line.push_back(Span{std::string(text), attr});
  }
}

struct Word {
  SpanLine parts;
  size_t width = 0;
};

enum class TokenKind { kWord, kSpace, kBreak };

// space_attr is the style of the first blank in a run, used when Wrap prints that gap as a single
// space.
struct Token {
  TokenKind kind;
  Word word;
  Attr space_attr;
};

// A word may cross spans with different styles, as in "**ne**gr", because only blanks and newlines
// end it. Runs of blanks, even across spans, become one space token.
std::vector<Token> tokenize(const SpanLine& spans) {
  std::vector<Token> tokens;
  Word word;
  auto flush = [&] {
    if (word.parts.empty()) return;
    tokens.push_back(Token{TokenKind::kWord, std::move(word), {}});
    word = Word{};
  };
  for (const Span& span : spans) {
    std::string_view text = span.text;
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '\n') {
        flush();
        tokens.push_back(Token{TokenKind::kBreak, {}, {}});
        ++i;
      } else if (isBlank(text[i])) {
        flush();
        if (tokens.empty() || tokens.back().kind != TokenKind::kSpace) {
          tokens.push_back(Token{TokenKind::kSpace, {}, span.attr});
        }
        while (i < text.size() && isBlank(text[i])) ++i;
      } else {
        size_t end = i;
        while (end < text.size() && text[end] != '\n' && !isBlank(text[end])) ++end;
        std::string_view piece = text.substr(i, end - i);
        append(word.parts, piece, span.attr);
        for (size_t k = 0, len = 0; k < piece.size(); k += len) word.width += CharAt(piece, k, &len);
        i = end;
      }
    }
  }
  flush();
  return tokens;
}

}  // namespace

// A negative fg or bg means unset and keeps the lower colour; the flags are ORed together, so
// nested styles add up and never cancel.
Attr Attr::Over(const Attr& top) const {
  Attr out = *this;
  if (top.fg >= 0) out.fg = top.fg;
  if (top.bg >= 0) out.bg = top.bg;
  out.bold |= top.bold;
  out.italic |= top.italic;
  out.underline |= top.underline;
  out.strike |= top.strike;
  return out;
}

std::string Attr::Sgr() const { return SgrSequence(bold, italic, underline, strike, fg, bg); }

std::string Sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // C0 controls other than newline and tab, and DEL, become U+FFFD, so text cannot carry its own
    // escape sequences.
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
      out += kReplacement;
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += kReplacement;  // C1 controls: U+009B alone is a CSI to some terminals
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

size_t CharAt(std::string_view text, size_t i, size_t* len) {
  utf8proc_int32_t cp;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
  // An invalid or truncated UTF-8 byte counts as one byte and one cell, so loops always advance.
  if (n <= 0) {
    *len = 1;
    return 1;
  }
  *len = static_cast<size_t>(n);
  int w = utf8proc_charwidth(cp);
  // Negative widths, such as those of control characters, count as zero cells.
  return w > 0 ? static_cast<size_t>(w) : 0;
}

size_t Width(const SpanLine& line) {
  size_t width = 0;
  for (const Span& span : line) {
    for (size_t i = 0, len = 0; i < span.text.size(); i += len) width += CharAt(span.text, i, &len);
  }
  return width;
}

size_t LongestWord(const SpanLine& line) {
  size_t longest = 0;
  size_t current = 0;
  for (const Span& span : line) {
    for (size_t i = 0, len = 0; i < span.text.size(); i += len) {
      const size_t w = CharAt(span.text, i, &len);
      const char c = span.text[i];
      // The count resets at each blank or newline, giving the widest run of non-blank characters
      // even when it crosses spans.
      current = isBlank(c) || c == '\n' ? 0 : current + w;
      longest = std::max(longest, current);
    }
  }
  return longest;
}

std::vector<SpanLine> Wrap(const SpanLine& spans, size_t width) {
  // A width of 0 is treated as 1, so every character still lands on a line.
  if (width == 0) width = 1;
  std::vector<SpanLine> lines;
  SpanLine line;
  size_t used = 0;
  const Attr* space = nullptr;
  auto newLine = [&] {
    lines.push_back(std::move(line));
    line.clear();
    used = 0;
  };

  std::vector<Token> tokens = tokenize(spans);
  for (const Token& token : tokens) {
    switch (token.kind) {
      case TokenKind::kBreak:
        newLine();
        space = nullptr;
        break;
      case TokenKind::kSpace:
        // Spaces at the start of a line are dropped, and a run of them counts as one gap.
        if (used > 0 && space == nullptr) space = &token.space_attr;
        break;
      case TokenKind::kWord: {
        const Word& word = token.word;
        const size_t gap = space != nullptr ? 1 : 0;
        if (used + gap + word.width <= width) {
          if (space != nullptr) append(line, " ", *space);
          for (const Span& part : word.parts) append(line, part.text, part.attr);
          used += gap + word.width;
        } else if (word.width <= width) {
          newLine();
          for (const Span& part : word.parts) append(line, part.text, part.attr);
          used = word.width;
        } else {
          // A word longer than the width is cut character by character; a character wider than the
          // room left starts a new line unless the line is empty.
          if (used > 0) newLine();
          for (const Span& part : word.parts) {
            std::string_view text = part.text;
            for (size_t i = 0, len = 0; i < text.size(); i += len) {
              const size_t w = CharAt(text, i, &len);
              if (used > 0 && used + w > width) newLine();
              append(line, text.substr(i, len), part.attr);
              used += w;
            }
          }
        }
        space = nullptr;
        break;
      }
    }
  }
  // The last line is always pushed, so empty input gives one empty line.
  lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> SplitByWidth(std::string_view text, size_t width) {
  if (width == 0) width = 1;
  std::vector<std::string> pieces(1);
  size_t used = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    const size_t w = CharAt(text, i, &len);
    // A character is never split: one wider than the width still goes alone on a line, and an
    // empty text yields a single empty piece.
    if (used > 0 && used + w > width) {
      pieces.emplace_back();
      used = 0;
    }
    pieces.back().append(text.substr(i, len));
    used += w;
  }
  return pieces;
}

std::string Emit(std::string_view text, const Attr& attr, bool colour) {
  // Plain output, an empty style or empty text gets no escape sequences at all.
  if (!colour || attr.Empty() || text.empty()) return std::string(text);
  std::string out = attr.Sgr();
  out += text;
  out += kSgrReset;
  return out;
}

std::string Emit(const SpanLine& line, bool colour) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    // Neighbouring runs of one style share a single pair of sequences.
    std::string text = line[i].text;
    size_t next = i + 1;
    while (next < line.size() && line[next].attr == line[i].attr) text += line[next++].text;
    out += Emit(text, line[i].attr, colour);
    i = next;
  }
  return out;
}

}  // namespace tavrilo::ui::md
