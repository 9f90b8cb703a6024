/*
 * Pins the exact output of each renderer in table.cpp, plain and coloured. It traces padding by
 * display width, truncation, blank and extra cells, empty inputs, and how the printers use
 * io.colour.
 */
#include "ui/table.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "ui/status.h"

namespace tavrilo::ui {
namespace {

// n copies of "─", three bytes each.
std::string rule(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "─";
  return out;
}

std::string spaces(size_t n) { return std::string(n, ' '); }

// Expected SGR sequences: BoldStyle has no colour, and BorderStyle and MutedStyle no bold.
const std::string kBold = "\x1b[1m";
const std::string kBorder = "\x1b[38;5;237m";
const std::string kMuted = "\x1b[38;5;244m";
const std::string kReset = "\x1b[0m";

TEST(RenderTable, PlainLayout) {
  const std::vector<TableColumn> columns = {{"REF", 6}, {"TÍTULO", 10}, {"STATUS", 4}};
  const std::vector<TableRow> rows = {
      {"#1", "Corrigir", "done"},
      {"#2"},                                           // short: blank cells, still filled
      {"#3", "Um título bem longo", "x", "ignorada"},   // wide cell pushes; extra text dropped
      {"日本", "ação", ""},                              // filled by cells, not bytes
  };
  // "STATUS" is cut to "STAT" for width 4. "日本" is 4 cells in a 6-cell column, so 2 spaces follow,
  // and "ação" is 4 cells in 10, so 6 follow.
  const std::string want =
      "REF     TÍTULO      STAT\n" +
      rule(24) + "\n" +
      "#1      Corrigir    done\n" +
      "#2" + spaces(4) + "  " + spaces(10) + "  " + spaces(4) + "\n" +
      "#3      Um título bem longo  x   \n" +
      "日本    ação        " + spaces(4) + "\n";
  EXPECT_EQ(RenderTable(columns, rows, false), want);
}

TEST(RenderTable, ColourFillsByDisplayWidth) {
  const std::vector<TableColumn> columns = {{"STATUS", 12}, {"P", 3}};
  const std::vector<TableRow> rows = {{StatusBadge("done", true), "x"}};
  // "✓ done" is 6 cells in a 12-cell column, so 6 spaces follow despite its escape bytes; the rule
  // is 12+2+3 = 17.
  const std::string want = kBold + "STATUS      " + kReset + "  " + kBold + "P  " + kReset + "\n" +
                           kBorder + rule(17) + kReset + "\n" +
                           "\x1b[38;5;82m✓ done\x1b[0m" + spaces(6) + "  " + "x  \n";
  EXPECT_EQ(RenderTable(columns, rows, true), want);
}

TEST(RenderTable, EdgeShapes) {
  // Widths 2 and 3 give "A " plus the gap plus "B  ", rule 7. Without columns the header, the
  // empty rule and each row are bare newlines, with or without colour.
  EXPECT_EQ(RenderTable({{"A", 2}, {"B", 3}}, {}, false), "A   B  \n" + rule(7) + "\n");
  EXPECT_EQ(RenderTable({}, {{"x"}, {}}, false), "\n\n\n\n");
  EXPECT_EQ(RenderTable({}, {}, true), "\n\n");
}

TEST(RenderTable, TasksListWidths) {
  // Widths sum to 106, plus five 2-cell gaps, 116. STATUS starts at 12+2+36+2 = 52. "Título"
  // starts at 14: the 3 bytes of "#12", 9 spaces and the 2-cell gap.
  const std::vector<TableColumn> columns = {{"REF", 12},       {"TÍTULO", 36}, {"STATUS", 16},
                                            {"PRIORIDADE", 16}, {"PRAZO", 14},  {"ORIGEM", 12}};
  const std::string text = RenderTable(columns, {{"#12", "Título"}}, false);
  const std::vector<std::string> lines = SplitLines(text);
  // Four pieces: header, rule, row, and the empty text after the final newline.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], rule(116));
  EXPECT_EQ(DisplayWidth(lines[0]), 116u);
  // Headers start at the same cell as the data under them.
  EXPECT_EQ(DisplayWidth(lines[0].substr(0, lines[0].find("STATUS"))), 52u);
  EXPECT_EQ(lines[2].find("Título"), 14u);
  EXPECT_EQ(DisplayWidth(lines[2].substr(0, lines[2].find("Título"))), 14u);
}

TEST(RenderKanban, PlainLayout) {
  const std::vector<KanbanColumn> columns = {
      {"done", {"Migrar banco", "123456789012345678", "1234567890123456789"}},
      {"pending", {}},
      {"in_progress", {"abcdefghijklmnopção"}},
  };
  const std::string sep = "  │  ";
  // "DONE (3)" is 8 cells plus 12 of fill. The 18-byte task stays whole and the 19-byte one keeps
  // 17 bytes and "…". The "ção" task keeps only 16 bytes so "ç" is not split, leaving a 19-cell
  // cell and one space.
  const std::string want =
      "\n"
      "DONE (3)" + spaces(12) + sep + "PENDING (0)" + spaces(9) + sep + "IN PROGRESS (1)\n" +
      rule(81) + "\n" +
      "✓ Migrar banco" + spaces(6) + sep + spaces(20) + sep + "• abcdefghijklmnop…" + spaces(1) + "\n" +
      "✓ 123456789012345678" + sep + spaces(20) + sep + spaces(20) + "\n" +
      "✓ 12345678901234567…" + sep + spaces(20) + sep + spaces(20) + "\n";
  EXPECT_EQ(RenderKanban(columns, false), want);
}

TEST(RenderKanban, OneColumnColoured) {
  // One column has no fill or separator after its count; "✓ Feito" is 7 cells, padded by 13.
  const std::string want = "\n\x1b[38;5;82mDONE\x1b[0m " + kMuted + "(1)" + kReset + "\n" +
                           kBorder + rule(27) + kReset + "\n" +
                           "\x1b[1;38;5;82m✓\x1b[0m Feito" + spaces(13) + "\n";
  EXPECT_EQ(RenderKanban({{"done", {"Feito"}}}, true), want);
}

TEST(RenderKanban, FiveColumnsFillEveryHeaderCell) {
  const std::vector<KanbanColumn> columns = {
      {"pending", {"a"}}, {"in_progress", {}}, {"in_review", {}}, {"done", {}}, {"overdue", {"b"}}};
  const std::vector<std::string> lines = SplitLines(RenderKanban(columns, true));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  // 135 = 27 × 5; a row is five 20-cell cells and four 5-cell separators, 120, with the last cell
  // padded as well.
  EXPECT_EQ(lines[2], kBorder + rule(135) + kReset);
  // Every header cell but the last is 20 cells plus the separator.
  EXPECT_EQ(DisplayWidth(lines[1]), 4 * 25 + DisplayWidth("OVERDUE (1)"));
  EXPECT_EQ(DisplayWidth(lines[3]), 25u * 5 - 5);
  EXPECT_TRUE(EndsWith(lines[3], "  │  • b" + spaces(17))) << lines[3];
}

TEST(RenderKanban, NothingToShow) {
  EXPECT_EQ(RenderKanban({{"done", {}}}, false), "\nDONE (0)\n" + rule(27) + "\n");
  // No tasks means no rows; no columns gives the opening newline, an empty header line and an
  // empty rule.
  EXPECT_EQ(RenderKanban({}, false), "\n\n\n");
}

TEST(HeaderAndDivider, Layout) {
  EXPECT_EQ(RenderHeader("TAREFAS — 3 encontradas", false), "\nTAREFAS — 3 encontradas\n");
  EXPECT_EQ(RenderHeader("Quadros", true), "\n\x1b[1;38;5;105mQuadros\x1b[0m\n");
  const std::string divider = RenderDivider(false);
  EXPECT_EQ(divider, rule(72) + "\n");
  // 72 three-byte "─" make 216 bytes, plus the newline.
  EXPECT_EQ(divider.size(), 216u + 1);
  EXPECT_EQ(RenderDivider(true), kBorder + rule(72) + kReset + "\n");
}

TEST(FormatDate, KeepsTheCalendarDate) {
  // "aação ação" keeps 9 bytes: a, a, ç, ã, o, space and a add up to 9, and the next "ç" would
  // make 11.
  const struct {
    std::optional<std::string_view> date;
    std::string plain, coloured;
  } cases[] = {
      {"2024-03-15T10:30:00Z", "2024-03-15", "2024-03-15"},
      {"2024-03", "2024-03", "2024-03"},
      {"2024-03-15", "2024-03-15", "2024-03-15"},
      {"", "—", kMuted + "—" + kReset},
      {std::nullopt, "—", kMuted + "—" + kReset},
      {"aação ação", "aação a", "aação a"},  // the cut never splits "ç"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDate(c.date, false), c.plain);
    EXPECT_EQ(FormatDate(c.date, true), c.coloured);
  }
}

TEST(Printers, WriteWhatTheRenderersReturn) {
  StringWriter out;
  // Only out and colour are set, the only Io fields the printers read.
  Io io{.out = &out, .colour = true};
  PrintHeader(io, "T");
  PrintDivider(io);
  PrintTable(io, {{"A", 1}}, {{"x"}});
  KanbanView(io, {{"done", {"x"}}});
  EXPECT_EQ(out.str(), RenderHeader("T", true) + RenderDivider(true) + RenderTable({{"A", 1}}, {{"x"}}, true) +
                           RenderKanban({{"done", {"x"}}}, true));
}

}  // namespace
}  // namespace tavrilo::ui
