/*
 * Turns a cmark-gfm document tree into terminal lines no wider than a given cell count, styled by
 * one of three palettes. LayOut picks a palette and hands the root to Layout::Blocks. Blocks
 * dispatches each child to a per-kind renderer, and containers recurse back into Blocks at a
 * reduced width. Inline content is gathered into SpanLines by collect and link, then wrapped and
 * emitted through the helpers in markdown_text. Tables fall back to records when their columns
 * cannot shrink enough.
 */
#include "ui/markdown_layout.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>

#include "base/strings.h"
#include "ui/markdown_text.h"

namespace tavrilo::ui::md {
namespace {

using Lines = std::vector<std::string>;

// Below this many cells of text a container stops indenting its content.
constexpr size_t kMinText = 8;
// A table column shrinks no further than its longest word, so words are not
// cut apart, unless that word is longer than kWordKeep; and never below
// kMinColumn. A table that cannot fit so becomes records.
constexpr size_t kMinColumn = 5;
constexpr size_t kWordKeep = 16;
// Tabs in code blocks advance to the next multiple of this column.
constexpr size_t kTabStop = 4;

// What a style looks like. The plain style sets no attribute and spells out
// in text what colour would otherwise show (code ticks, strike tildes).
struct Palette {
  // When false, the renderers take their plain branches: backticks around code, tildes around
  // strikethrough, and indented code blocks instead of a panel.
  bool colour = false;
  // Indexed by heading level minus one; heading() clamps the level to 1..6 so the index stays in
  // range.
  std::array<Attr, 6> heading;
  Attr emph, strong, strike, code, link, url, html;
  Attr quote_bar, quote_text;
  Attr bullet, task_done, task_open;
  Attr code_block;
  Attr rule;
  Attr table_header;
};

// Sets only foreground and bold; every other field keeps Attr's defaults.
Attr fg(int colour, bool bold = false) { return Attr{.fg = colour, .bold = bold}; }

Palette darkPalette() {
  Palette p;
  p.colour = true;
  p.heading = {fg(105, true), fg(75, true), fg(114, true), Attr{.bold = true}, Attr{.bold = true},
               Attr{.bold = true}};
  p.emph = Attr{.italic = true};
  p.strong = Attr{.bold = true};
  p.strike = Attr{.fg = 245, .strike = true};
  p.code = Attr{.fg = 203, .bg = 236};
  p.link = Attr{.fg = 39, .underline = true};
  p.url = fg(244);
  p.html = fg(244);
  p.quote_bar = fg(103);
  p.quote_text = Attr{.fg = 250, .italic = true};
  p.bullet = fg(105);
  p.task_done = fg(82, true);
  p.task_open = fg(244);
  p.code_block = Attr{.fg = 252, .bg = 236};
  p.rule = fg(240);
  p.table_header = Attr{.bold = true};
  return p;
}

Palette lightPalette() {
  Palette p;
  p.colour = true;
  p.heading = {fg(55, true), fg(25, true), fg(29, true), Attr{.bold = true}, Attr{.bold = true},
               Attr{.bold = true}};
  p.emph = Attr{.italic = true};
  p.strong = Attr{.bold = true};
  p.strike = Attr{.fg = 245, .strike = true};
  p.code = Attr{.fg = 160, .bg = 254};
  p.link = Attr{.fg = 26, .underline = true};
  p.url = fg(243);
  p.html = fg(243);
  p.quote_bar = fg(97);
  p.quote_text = Attr{.fg = 238, .italic = true};
  p.bullet = fg(91);
  p.task_done = fg(28, true);
  p.task_open = fg(243);
  p.code_block = Attr{.fg = 236, .bg = 254};
  p.rule = fg(250);
  p.table_header = Attr{.bold = true};
  return p;
}

// Each palette is built once, on the first call, and lives for the rest of the program, which
// Layout's reference member relies on. An enum value with no case of its own falls through to
// plain.
const Palette& paletteFor(MarkdownStyle style) {
  static const Palette kPlain;
  static const Palette kDark = darkPalette();
  static const Palette kLight = lightPalette();
  switch (style) {
    case MarkdownStyle::kDark: return kDark;
    case MarkdownStyle::kLight: return kLight;
    case MarkdownStyle::kPlain: break;
  }
  return kPlain;
}

// cmark may return null here; an empty view lets callers compare directly, as with "table", an
// extension node that has no core enum value.
std::string_view typeString(cmark_node* node) {
  const char* name = cmark_node_get_type_string(node);
  return name != nullptr ? name : "";
}

std::string_view literal(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text != nullptr ? text : "";
}

// The reserve counts bytes, not cells: "─" is several bytes in UTF-8 but one cell wide.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Drops the blanks a padded table line would end with.
void trimRight(SpanLine& line) {
  while (!line.empty()) {
    std::string& text = line.back().text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) return;
    // A span left empty by trimming is dropped, and the loop goes on into the span before it.
    line.pop_back();
  }
}

// Plain text of an inline subtree, for comparing a link's text with its URL.
void plainText(cmark_node* node, std::string& out) {
  // Container nodes have empty literals, so the recursion gathers only the text leaves, in
  // document order.
  for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
    out += literal(child);
    plainText(child, out);
  }
}

// Lays a parsed document out as terminal lines. Containers render their
// children at their own width minus their indentation and prefix the result,
// so every width rule holds by construction.
class Layout {
 public:
  // p_ is a reference, so the palette must outlive this Layout.
  explicit Layout(const Palette& palette) : p_(palette), plain_(!palette.colour) {}

  // A child that renders to nothing adds no blank line. Between the other children a blank line
  // goes in unless tight is set, which list items pass for tight lists.
  Lines Blocks(cmark_node* parent, size_t width, const Attr& base, bool tight, int depth) {
    Lines out;
    for (cmark_node* child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
      Lines lines = block(child, width, base, depth);
      if (lines.empty()) continue;
      if (!out.empty() && !tight) out.emplace_back();
      std::move(lines.begin(), lines.end(), std::back_inserter(out));
    }
    return out;
  }

 private:
  Lines block(cmark_node* node, size_t width, const Attr& base, int depth) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH: return wrapped(inlines(node, base), width);
      case CMARK_NODE_HEADING: return heading(node, width, base);
      case CMARK_NODE_CODE_BLOCK: return codeBlock(literal(node), width);
      case CMARK_NODE_HTML_BLOCK: return rawBlock(literal(node), width, base.Over(p_.html));
      case CMARK_NODE_BLOCK_QUOTE: return quote(node, width, base, depth);
      case CMARK_NODE_LIST: return list(node, width, base, depth);
      // One rule glyph per cell, so the rule spans exactly the width.
      case CMARK_NODE_THEMATIC_BREAK: return {emit(repeat("─", width), p_.rule)};
      default: break;
    }
    // Any other unhandled node is laid out as a container of its children at the same width.
    if (typeString(node) == "table") return table(node, width, base);
    return Blocks(node, width, base, false, depth);
  }

  std::string emit(std::string_view text, const Attr& attr) const { return Emit(text, attr, p_.colour); }

  Lines wrapped(const SpanLine& spans, size_t width) const {
    Lines out;
    for (const SpanLine& line : Wrap(spans, width)) out.push_back(Emit(line, p_.colour));
    return out;
  }

  SpanLine inlines(cmark_node* parent, const Attr& base) const {
    SpanLine out;
    collect(parent, base, out);
    return out;
  }

  // Nested styles build up by layering each node's attribute over the inherited one with Over, so
  // emphasis inside strong text comes out both bold and italic. Every piece of text goes through
  // Sanitize before it is stored.
  void collect(cmark_node* parent, const Attr& base, SpanLine& out) const {
    auto add = [&](std::string_view text, const Attr& attr) { out.push_back(Span{Sanitize(text), attr}); };
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT: add(literal(node), base); break;
        // A soft break becomes a space that Wrap may reflow, while a hard break becomes "\n",
        // which Wrap turns into a forced line break.
        case CMARK_NODE_SOFTBREAK: add(" ", base); break;
        case CMARK_NODE_LINEBREAK: add("\n", base); break;
        case CMARK_NODE_CODE:
          if (plain_) {
            add("`" + std::string(literal(node)) + "`", base);
          } else {
            add(literal(node), base.Over(p_.code));
          }
          break;
        case CMARK_NODE_HTML_INLINE: add(literal(node), base.Over(p_.html)); break;
        case CMARK_NODE_EMPH: collect(node, base.Over(p_.emph), out); break;
        case CMARK_NODE_STRONG: collect(node, base.Over(p_.strong), out); break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: link(node, base, out); break;
        // An unhandled inline node keeps the inherited style, but its children still render.
        default:
          if (typeString(node) == "strikethrough") {
            if (plain_) add("~~", base);
            collect(node, base.Over(p_.strike), out);
            if (plain_) add("~~", base);
          } else {
            collect(node, base, out);
          }
      }
    }
  }

  // The link text, then its address in parentheses unless the text already
  // says it (autolinks).
  void link(cmark_node* node, const Attr& base, SpanLine& out) const {
    // The URL is sanitized here because it is pushed as a span directly, bypassing add.
    const char* raw_url = cmark_node_get_url(node);
    std::string url = Sanitize(raw_url != nullptr ? raw_url : "");
    std::string text;
    plainText(node, text);
    // A link or image with no visible text shows its address in the link style instead.
    if (text.empty()) {
      out.push_back(Span{url, base.Over(p_.link)});
      return;
    }
    collect(node, base.Over(p_.link), out);
    if (url.empty() || url == text || url == "http://" + text || url == "mailto:" + text) return;
    out.push_back(Span{" (", base.Over(p_.url)});
    out.push_back(Span{url, base.Over(p_.url)});
    out.push_back(Span{")", base.Over(p_.url)});
  }

  // The level's marks, then the text under a hanging indent.
  Lines heading(cmark_node* node, size_t width, const Attr& base) const {
    const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
    const Attr attr = base.Over(p_.heading[static_cast<size_t>(level - 1)]);
    Attr mark_attr = attr;
    // The # marks take the heading's colour but not its bold weight.
    mark_attr.bold = false;
    const std::string marks(static_cast<size_t>(level), '#');
    const size_t indent = marks.size() + 1;
    SpanLine spans = inlines(node, attr);
    // Example: a level-2 heading at width 10 has indent 3, and 3 + 8 exceeds 10. The marks then
    // lead the first line and the text wraps under them at full width, with no hanging indent.
    if (width < indent + kMinText) {
      spans.insert(spans.begin(), Span{marks + " ", mark_attr});
      return wrapped(spans, width);
    }
    // The text wraps at the width left after the marks and one space, and later lines are indented
    // by that same amount.
    Lines out = wrapped(spans, width - indent);
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = (i == 0 ? emit(marks, mark_attr) + " " : std::string(indent, ' ')) + out[i];
    }
    return out;
  }

  static std::vector<std::string> codeLines(std::string_view text) {
    // A code literal ends in a newline; dropping it keeps the block from ending in an empty line.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::string> lines;
    for (const std::string& raw : SplitLines(text)) {
      std::string line;
      size_t column = 0;
      const std::string clean = Sanitize(raw);
      for (size_t i = 0, len = 0; i < clean.size(); i += len) {
        if (clean[i] == '\t') {
          len = 1;
          // Example: in "a\tb", the a leaves the column at 1, so the tab adds 4 - 1 = 3 spaces and
          // b lands at column 4.
          const size_t spaces = kTabStop - column % kTabStop;
          line.append(spaces, ' ');
          column += spaces;
          continue;
        }
        // Characters that take zero cells do not advance the column, so later tab stops stay
        // aligned with what the terminal shows.
        column += CharAt(clean, i, &len);
        line.append(clean, i, len);
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }

  // Code keeps its lines: nothing is reflowed, and a line too long for the
  // block is cut into pieces rather than pushed past the width. With colour
  // the block is a padded panel; plain it is indented.
  Lines codeBlock(std::string_view text, size_t width) const {
    // Two cells are kept for the panel's side padding or the plain indent. At width 2 or less,
    // pieces are cut one cell wide.
    const size_t inner = width > 2 ? width - 2 : 1;
    std::vector<std::string> pieces;
    size_t widest = 0;
    for (const std::string& line : codeLines(text)) {
      for (std::string& piece : SplitByWidth(line, inner)) {
        // The widest piece is measured after splitting, so the panel is never wider than inner +
        // 2.
        widest = std::max(widest, DisplayWidth(piece));
        pieces.push_back(std::move(piece));
      }
    }
    Lines out;
    for (const std::string& piece : pieces) {
      if (plain_) {
        // Empty code lines stay empty rather than carrying the indent as trailing spaces.
        out.push_back(piece.empty() ? std::string() : "  " + piece);
      } else {
        std::string padded = " " + piece;
        // Every panel row is padded to widest + 2 cells, one space before and the rest after, so
        // the background forms an even rectangle. An empty line still gets two cells.
        padded.append(widest - DisplayWidth(piece) + 1, ' ');
        out.push_back(emit(padded, p_.code_block));
      }
    }
    return out;
  }

  // HTML blocks keep their lines the way code does, cut at the width without reflowing, but they
  // get no panel or indent.
  Lines rawBlock(std::string_view text, size_t width, const Attr& attr) const {
    Lines out;
    for (const std::string& line : codeLines(text)) {
      for (const std::string& piece : SplitByWidth(line, width)) out.push_back(emit(piece, attr));
    }
    return out;
  }

  Lines quote(cmark_node* node, size_t width, const Attr& base, int depth) {
    const Attr text_attr = base.Over(p_.quote_text);
    // Below 10 cells there is no room for the bar, so the quote keeps only its text style.
    if (width < 2 + kMinText) return Blocks(node, width, text_attr, false, depth);
    Lines out = Blocks(node, width - 2, text_attr, false, depth);
    const std::string bar = emit("│", p_.quote_bar);
    // Empty lines get the bar alone, so the bar runs unbroken through the blank lines between
    // paragraphs.
    for (std::string& line : out) line = line.empty() ? bar : bar + " " + line;
    return out;
  }

  std::string bullet(int depth) const {
    static constexpr std::array<std::string_view, 3> kBullets = {"•", "◦", "▪"};
    // Glyphs cycle every three nesting levels.
    return std::string(kBullets[static_cast<size_t>(depth) % kBullets.size()]);
  }

  Lines list(cmark_node* node, size_t width, const Attr& base, int depth) {
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    const bool tight = cmark_node_get_list_tight(node) != 0;
    const char delim = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ')' : '.';
    const int start = cmark_node_get_list_start(node);

    struct Item {
      cmark_node* node;
      std::string marker;  // rendered
      size_t marker_width;
    };
    std::vector<Item> items;
    size_t number_width = 0;
    int number = start;
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++number) {
      // The label width is the widest number plus its delimiter. Example: items 8, 9 and 10 give
      // 3, so "8." is padded to " 8.".
      number_width = std::max(number_width, std::to_string(number).size() + 1);
    }
    number = start;
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++number) {
      std::string marker;
      size_t marker_width = 0;
      if (ordered) {
        std::string label = std::to_string(number) + delim;
        label.insert(0, number_width - label.size(), ' ');
        marker = emit(label, p_.bullet);
        marker_width = number_width;
      }
      // A task box replaces the bullet glyph. In an ordered list it follows the number after one
      // space, adding 4 to the marker width.
      if (typeString(item) == "tasklist") {
        const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
        if (ordered) {
          marker += ' ';
          ++marker_width;
        }
        marker += checked ? emit("[✓]", p_.task_done) : emit("[ ]", p_.task_open);
        marker_width += 3;
      } else if (!ordered) {
        marker = emit(bullet(depth), p_.bullet);
        marker_width = 1;
      }
      items.push_back(Item{item, std::move(marker), marker_width});
    }
    // Numbers line up on their right edge, so an ordered list indents all its
    // items alike; a bullet list hangs each item after its own marker.
    size_t widest = 0;
    for (const Item& item : items) widest = std::max(widest, item.marker_width);

    // Only bullet lists step the glyph depth, so bullets nested in an ordered list keep the glyph
    // of the level around it.
    const int inner_depth = ordered ? depth : depth + 1;
    Lines out;
    for (const Item& item : items) {
      // The content starts one space after the marker; ordered items share the widest marker so
      // their text lines up.
      const size_t indent = (ordered ? widest : item.marker_width) + 1;
      // When the text would get fewer than 8 cells, the item does not hang: the marker takes its
      // own line and the content uses the full width.
      const bool hang = width >= indent + kMinText;
      Lines content = Blocks(item.node, hang ? width - indent : width, base, tight, inner_depth);
      if (!out.empty() && !tight) out.emplace_back();
      if (!hang) {
        // Too narrow to indent: the marker gets a line of its own.
        out.push_back(item.marker);
        std::move(content.begin(), content.end(), std::back_inserter(out));
        continue;
      }
      // An item with no content still emits its marker line.
      if (content.empty()) content.emplace_back();
      for (size_t i = 0; i < content.size(); ++i) {
        if (i == 0) {
          std::string first = item.marker;
          // If the first content line is blank, the marker stands alone with no trailing padding.
          if (!content[0].empty()) first += std::string(indent - item.marker_width, ' ') + content[0];
          out.push_back(std::move(first));
        } else {
          // Blank content lines stay empty rather than carrying indent spaces.
          out.push_back(content[i].empty() ? std::string() : std::string(indent, ' ') + content[i]);
        }
      }
    }
    return out;
  }

  // cells always holds exactly one SpanLine per column after table() fills it.
  struct TableRow {
    std::vector<SpanLine> cells;
    bool header = false;
  };
  Lines table(cmark_node* node, size_t width, const Attr& base);
  Lines records(const std::vector<TableRow>& rows, size_t width, const Attr& base) const;

  const Palette& p_;
  bool plain_;
};

Lines Layout::table(cmark_node* node, size_t width, const Attr& base) {
  // A table with no columns renders nothing.
  const size_t columns = cmark_gfm_extensions_get_table_columns(node);
  if (columns == 0) return {};
  // May be null, in which case every column is left aligned. Each entry is read as a char: 'r'
  // right, 'c' centre, anything else left.
  const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);

  std::vector<TableRow> rows;
  for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
    TableRow r;
    r.header = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
    const Attr attr = r.header ? base.Over(p_.table_header) : base;
    // Cells beyond the column count are dropped, and the resize below fills missing ones with
    // empty cells.
    for (cmark_node* cell = cmark_node_first_child(row); cell && r.cells.size() < columns;
         cell = cmark_node_next(cell)) {
      r.cells.push_back(inlines(cell, attr));
    }
    r.cells.resize(columns);
    rows.push_back(std::move(r));
  }

  // Natural widths first; then the widest column gives up a cell at a time
  // until the table fits. A table that cannot fit becomes one record per row.
  std::vector<size_t> natural(columns, 1);
  // Example: a column whose longest word is 3 cells gets a floor of 5, and one of 30 cells gets
  // 16. The min with natural afterwards keeps a short column at its own width.
  std::vector<size_t> least(columns, 1);
  for (const TableRow& row : rows) {
    for (size_t c = 0; c < columns; ++c) {
      natural[c] = std::max(natural[c], Width(row.cells[c]));
      least[c] = std::max(least[c], std::clamp(LongestWord(row.cells[c]), kMinColumn, kWordKeep));
    }
  }
  for (size_t c = 0; c < columns; ++c) least[c] = std::min(least[c], natural[c]);
  std::vector<size_t> widths = natural;
  // Each " │ " separator takes 3 cells.
  size_t total = 3 * (columns - 1);
  for (size_t w : widths) total += w;
  // Example: natural widths 10 and 4 at width 15 give a total of 17, so the first column gives up
  // 2 cells and becomes 8. Ties go to the leftmost column.
  while (total > width) {
    size_t pick = columns;
    for (size_t c = 0; c < columns; ++c) {
      if (widths[c] > least[c] && (pick == columns || widths[c] > widths[pick])) pick = c;
    }
    // Every column is at its floor and the table is still too wide.
    if (pick == columns) return records(rows, width, base);
    --widths[pick];
    --total;
  }

  Lines out;
  for (const TableRow& row : rows) {
    std::vector<std::vector<SpanLine>> cells(columns);
    size_t height = 1;
    for (size_t c = 0; c < columns; ++c) {
      // Each cell wraps within its own column; the row is as tall as its tallest cell, and shorter
      // cells are padded with blank lines.
      cells[c] = Wrap(row.cells[c], widths[c]);
      height = std::max(height, cells[c].size());
    }
    for (size_t k = 0; k < height; ++k) {
      SpanLine line;
      for (size_t c = 0; c < columns; ++c) {
        if (c > 0) line.push_back(Span{" │ ", p_.rule});
        SpanLine text = k < cells[c].size() ? cells[c][k] : SpanLine{};
        const size_t used = Width(text);
        const size_t pad = used < widths[c] ? widths[c] - used : 0;
        const char align = aligns != nullptr ? static_cast<char>(aligns[c]) : 0;
        // Centred text puts the odd cell on the right: a pad of 5 gives 2 spaces before and 3
        // after.
        const size_t left = align == 'r' ? pad : align == 'c' ? pad / 2 : 0;
        line.push_back(Span{std::string(left, ' '), Attr{}});
        std::move(text.begin(), text.end(), std::back_inserter(line));
        line.push_back(Span{std::string(pad - left, ' '), Attr{}});
      }
      // The last column's padding would only add trailing blanks.
      trimRight(line);
      out.push_back(Emit(line, p_.colour));
    }
    if (row.header) {
      SpanLine rule;
      for (size_t c = 0; c < columns; ++c) {
        // "─┼─" has the same 3-cell width as " │ ", so the cross lines up under each separator.
        rule.push_back(Span{(c > 0 ? "─┼─" : "") + repeat("─", widths[c]), p_.rule});
      }
      out.push_back(Emit(rule, p_.colour));
    }
  }
  return out;
}

// Each body row as "Header: value" lines, for tables too wide to lay out.
Lines Layout::records(const std::vector<TableRow>& rows, size_t width, const Attr& base) const {
  // Only the first header row names the fields, as plain text without its styling.
  std::vector<std::string> names;
  for (const TableRow& row : rows) {
    if (!row.header) continue;
    for (const SpanLine& cell : row.cells) {
      std::string name;
      for (const Span& span : cell) name += span.text;
      names.push_back(std::move(name));
    }
    break;
  }
  Lines out;
  for (const TableRow& row : rows) {
    if (row.header) continue;
    // Records are separated by one blank line.
    if (!out.empty()) out.emplace_back();
    for (size_t c = 0; c < row.cells.size(); ++c) {
      SpanLine spans;
      // A column with an empty or missing header prints its value without a label.
      if (c < names.size() && !names[c].empty()) {
        spans.push_back(Span{names[c] + ":", base.Over(p_.table_header)});
        spans.push_back(Span{" ", base});
      }
      spans.insert(spans.end(), row.cells[c].begin(), row.cells[c].end());
      // The label and value wrap together, so continuation lines start at the margin rather than
      // under the value.
      Lines lines = wrapped(spans, width);
      std::move(lines.begin(), lines.end(), std::back_inserter(out));
    }
  }
  return out;
}

}  // namespace

// Top-level blocks are laid out loose, at depth 0 and with no inherited style.
Lines LayOut(cmark_node* document, MarkdownStyle style, size_t width) {
  Layout layout(paletteFor(style));
  return layout.Blocks(document, width, Attr{}, false, 0);
}

}  // namespace tavrilo::ui::md
