/*
 * Chooses a terminal style and renders GitHub-flavoured markdown with cmark-gfm.
 * ChooseMarkdownStyle tries the environment, then COLORFGBG, then a live terminal query whose
 * reply ParseBackgroundReply turns into luminance. MarkdownRenderer::Make checks the width and the
 * extensions; Render builds a new parser each call, lays the tree out with md::LayOut and adds a
 * margin. RenderMarkdown trims the input and falls back to the trimmed text when either step
 * fails.
 */
#include "ui/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>

#include "base/strings.h"
#include "ui/markdown_layout.h"

namespace tavrilo::ui {
namespace {

constexpr std::array<const char*, 4> kExtensions = {"table", "strikethrough", "autolink", "tasklist"};
// Documents this narrow drop the left margin.
constexpr int kMarginFrom = 20;
constexpr std::string_view kMargin = "  ";

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};

}  // namespace

MarkdownStyle ChooseMarkdownStyle(bool stdout_tty, const Env& env, const BackgroundQuery& query_background) {
  if (!stdout_tty || !env.Get("NO_COLOR").empty() || env.Get("TERM") == "dumb") return MarkdownStyle::kPlain;
  if (std::string colorfgbg = env.Get("COLORFGBG"); !colorfgbg.empty()) {
    std::string_view background = colorfgbg;
    // The background is the field after the last semicolon, so "0;15" gives 15 and the light
    // style. A non-numeric field falls through to the query.
    if (size_t semi = background.rfind(';'); semi != std::string_view::npos) background.remove_prefix(semi + 1);
    int value = 0;
    auto [end, err] = std::from_chars(background.data(), background.data() + background.size(), value);
    if (err == std::errc() && end == background.data() + background.size()) {
      return value == 7 || value == 15 ? MarkdownStyle::kLight : MarkdownStyle::kDark;
    }
  }
  // An empty query function counts as no answer, which gives the dark style.
  std::optional<double> luminance = query_background ? query_background() : std::nullopt;
  return luminance && *luminance >= 0.5 ? MarkdownStyle::kLight : MarkdownStyle::kDark;
}

std::optional<double> ParseBackgroundReply(std::string_view reply) {
  size_t at = reply.find("]11;rgb");
  if (at == std::string_view::npos) return std::nullopt;
  at = reply.find(':', at);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = reply.substr(at + 1);
  std::array<double, 3> rgb{};
  for (size_t c = 0; c < rgb.size(); ++c) {
    size_t digits = 0;
    unsigned value = 0;
    // Reads at most 4 hex digits per channel, so a fifth digit fails the '/' check below.
    while (digits < rest.size() && digits < 4 && std::isxdigit(static_cast<unsigned char>(rest[digits]))) {
      const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[digits])));
      value = value * 16 + static_cast<unsigned>(ch <= '9' ? ch - '0' : ch - 'a' + 10);
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    // Scales by the largest value that digit count can hold: "ff" gives 255/255 = 1, and "8000"
    // gives 32768/65535, about 0.5.
    rgb[c] = value / static_cast<double>((1u << (4 * digits)) - 1);
    rest.remove_prefix(digits);
    if (c + 1 < rgb.size()) {
      if (rest.empty() || rest[0] != '/') return std::nullopt;
      rest.remove_prefix(1);
    }
  }
  // The weights sum to 1, so "ffff/ffff/ffff" gives 1.0 and black gives 0.
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

Result<MarkdownRenderer> MarkdownRenderer::Make(MarkdownStyle style, int wrap_width) {
  if (wrap_width < 1) return Fail("largura de quebra inválida");
  cmark_gfm_core_extensions_ensure_registered();
  for (const char* name : kExtensions) {
    if (cmark_find_syntax_extension(name) == nullptr) return Fail(std::string("extensão ausente: ") + name);
  }
  return MarkdownRenderer(style, wrap_width);
}

Result<std::string> MarkdownRenderer::Render(std::string_view markdown) const {
  // A fresh parser for each call keeps Render const, with no state shared between calls.
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  if (!parser) return Fail("markdown: sem memória");
  for (const char* name : kExtensions) {
    cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
    if (extension == nullptr || cmark_parser_attach_syntax_extension(parser.get(), extension) == 0) {
      return Fail(std::string("extensão ausente: ") + name);
    }
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
  if (!document) return Fail("markdown: documento inválido");

  const bool margin = wrap_width_ >= kMarginFrom;
  // The margin's width comes off the text width, so lines still fit wrap_width; for example, 98
  // leaves 96 for text. Empty lines get no margin.
  const size_t width = static_cast<size_t>(wrap_width_) - (margin ? kMargin.size() : 0);
  std::string out;
  for (const std::string& line : md::LayOut(document.get(), style_, width)) {
    if (margin && !line.empty()) out += kMargin;
    out += line;
    out += '\n';
  }
  return out;
}

int MarkdownWrapWidth(int columns) {
  // Unknown columns give 98, 200 give 118 and 80 give 78. One or two columns give a width Make
  // rejects, so RenderMarkdown returns the trimmed text.
  const int width = columns <= 0 ? 100 : std::min(columns, 120);
  return width - 2;
}

std::string RenderMarkdown(std::string_view markdown, MarkdownStyle style, int columns) {
  const std::string_view trimmed = TrimSpace(markdown);
  if (trimmed.empty()) return "";
  Result<MarkdownRenderer> renderer = MarkdownRenderer::Make(style, MarkdownWrapWidth(columns));
  if (!renderer) return std::string(trimmed);
  Result<std::string> rendered = renderer->Render(trimmed);
  if (!rendered) return std::string(trimmed);
  std::string_view out = *rendered;
  while (!out.empty() && out.front() == '\n') out.remove_prefix(1);
  while (!out.empty() && out.back() == '\n') out.remove_suffix(1);
  return std::string(out);
}

std::string RenderMarkdown(std::string_view markdown, const Io& io, const Env& env) {
  // Blank input needs neither a style nor the terminal's answer.
  if (TrimSpace(markdown).empty()) return "";
  const MarkdownStyle style = ChooseMarkdownStyle(io.stdout_tty, env, QueryTerminalBackground);
  // A non-terminal passes 0 columns, which gives a wrap width of 98.
  return RenderMarkdown(markdown, style, io.stdout_tty ? io.width : 0);
}

}  // namespace tavrilo::ui
