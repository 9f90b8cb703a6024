/*
 * Lays out tables, the kanban board, headers, dividers and dates as strings; the Print and View
 * wrappers write each to io.out with io.colour. Widths are counted in terminal cells through
 * DisplayWidth, and each cell is padded with spaces after its text.
 */
#include "ui/table.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/strings.h"
#include "ui/status.h"
#include "ui/style.h"

namespace tavrilo::ui {
namespace {

// Task cells are padded to this; headers reach the same 20 through the fill formula below.
constexpr size_t kKanbanWidth = 20;
constexpr std::string_view kKanbanSeparator = "  │  ";
constexpr size_t kKanbanRulePerColumn = 27;
constexpr size_t kKanbanTaskLimit = 18;  // bytes shown whole
constexpr size_t kKanbanTaskKeep = 17;   // bytes kept before "…"
constexpr size_t kDividerLength = 72;

// Cells are measured like the terminal shows them: the widest of their lines.
size_t cellWidth(std::string_view text) {
  size_t widest = 0;
  // A multi-line cell counts as its widest line, not the sum of its lines.
  for (const std::string& line : SplitLines(text)) widest = std::max(widest, DisplayWidth(line));
  return widest;
}

void padTo(std::string& out, size_t used, size_t width) {
  if (used < width) out.append(width - used, ' ');
}

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A negative width acts as 0, so that column's cells get no padding.
size_t columnWidth(const TableColumn& column) { return static_cast<size_t>(std::max(column.Width, 0)); }

}  // namespace

std::string RenderTable(const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows,
                        bool colour) {
  std::string out;
  size_t rule = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const size_t width = columnWidth(columns[i]);
    std::string header(WidthPrefix(columns[i].Header, width));
    // A wide character that does not fit leaves a gap; fill it so the data
    // below still starts under its header.
    padTo(header, DisplayWidth(header), width);
    if (i > 0) {
      out += "  ";
      // rule follows the header's cell width: for widths 6, 10 and 4 it is 6+2+10+2+4 = 24.
      rule += 2;
    }
    out += BoldStyle.Render(header, colour);
    rule += width;
  }
  out += '\n';
  out += BorderStyle.Render(repeat("─", rule), colour);
  out += '\n';

  for (const TableRow& row : rows) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out += "  ";
      // Missing cells are empty but still padded, so later columns stay aligned; cells past the
      // last column are never read.
      std::string_view cell = i < row.size() ? std::string_view(row[i]) : std::string_view();
      out += cell;
      // Pads by display width, not bytes; a wider cell gets no padding and pushes the rest of its
      // line right. The last column is padded too.
      padTo(out, cellWidth(cell), columnWidth(columns[i]));
    }
    out += '\n';
  }
  return out;
}

void PrintTable(const Io& io, const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows) {
  io.out->Write(RenderTable(columns, rows, io.colour));
}

std::string RenderKanban(const std::vector<KanbanColumn>& columns, bool colour) {
  std::string out = "\n";
  for (size_t i = 0; i < columns.size(); ++i) {
    const KanbanColumn& column = columns[i];
    const std::string count = fmt::format("({})", column.Tasks.size());
    out += StatusLabel(column.Status, colour);
    out += ' ';
    out += MutedStyle.Render(count, colour);
    // The last column gets neither fill nor separator, so the header line ends at its count.
    if (i + 1 == columns.size()) break;
    // Labels are as wide as their keys, so this fills the header cell to 20.
    const long fill = 19 - static_cast<long>(count.size()) - static_cast<long>(DisplayWidth(column.Status));
    if (fill > 0) out.append(static_cast<size_t>(fill), ' ');
    out += kKanbanSeparator;
  }
  out += '\n';
  out += BorderStyle.Render(repeat("─", kKanbanRulePerColumn * columns.size()), colour);
  out += '\n';

  size_t rows = 0;
  for (const KanbanColumn& column : columns) rows = std::max(rows, column.Tasks.size());
  const std::string check = SuccessStyle.Render("✓", colour) + " ";
  for (size_t j = 0; j < rows; ++j) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const KanbanColumn& column = columns[i];
      std::string cell;
      if (j < column.Tasks.size()) {
        cell = column.Status == "done" ? check : std::string("• ");
        // A text of up to 18 bytes stays whole; a longer one keeps at most 17 bytes and then "…".
        cell += CutBytes(column.Tasks[j], kKanbanTaskLimit, kKanbanTaskKeep);
      }
      out += cell;
      // Rows run to the longest column; a shorter column gives empty cells padded to 20, so the
      // columns after it stay aligned.
      padTo(out, cellWidth(cell), kKanbanWidth);
      if (i + 1 < columns.size()) out += kKanbanSeparator;
    }
    out += '\n';
  }
  return out;
}

void KanbanView(const Io& io, const std::vector<KanbanColumn>& columns) {
  io.out->Write(RenderKanban(columns, io.colour));
}

std::string RenderHeader(std::string_view title, bool colour) {
  return "\n" + TitleStyle.Render(title, colour) + "\n";
}

void PrintHeader(const Io& io, std::string_view title) { io.out->Write(RenderHeader(title, io.colour)); }

std::string RenderDivider(bool colour) { return BorderStyle.Render(repeat("─", kDividerLength), colour) + "\n"; }

void PrintDivider(const Io& io) { io.out->Write(RenderDivider(io.colour)); }

std::string FormatDate(std::optional<std::string_view> date, bool colour) {
  if (!date || date->empty()) return MutedStyle.Render("—", colour);
  // Keeps at most 10 bytes without splitting a character, so shorter texts such as "2024-03" pass
  // whole.
  return std::string(Utf8Prefix(*date, 10));
}

}  // namespace tavrilo::ui
