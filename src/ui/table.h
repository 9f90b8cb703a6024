#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"

namespace tavrilo::ui {

struct TableColumn {
  std::string Header;
  int Width = 0;  // terminal cells
};

// One line per record, cells in column order; cells may carry styles.
using TableRow = std::vector<std::string>;

// The header line in BoldStyle, a rule as long as it, then the rows with every
// cell filled to its column's width by display width. Cells are never cut: a
// wider one pushes the rest of its line right. Short rows get blank cells,
// extra cells are dropped.
std::string RenderTable(const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows,
                        bool colour);
void PrintTable(const Io& io, const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows);

struct KanbanColumn {
  std::string Status;               // status key; selects label and bullet
  std::vector<std::string> Tasks;   // one text per task, in display order
};

// Status columns side by side, 20 cells each, joined by "  │  ".
std::string RenderKanban(const std::vector<KanbanColumn>& columns, bool colour);
void KanbanView(const Io& io, const std::vector<KanbanColumn>& columns);

// An empty line, then the title in TitleStyle.
std::string RenderHeader(std::string_view title, bool colour);
void PrintHeader(const Io& io, std::string_view title);

// 72 "─" in BorderStyle.
std::string RenderDivider(bool colour);
void PrintDivider(const Io& io);

// The first 10 bytes of a date text (YYYY-MM-DD of a date-time), unstyled;
// a muted "—" when absent or empty. Nothing is parsed.
std::string FormatDate(std::optional<std::string_view> date, bool colour);

}  // namespace tavrilo::ui
