/*
 * Unit tests that pin down how the string helpers treat bytes, terminal cells and letter case,
 * comparing fixed inputs against literal results. Most inputs mix one-byte and multibyte
 * characters so that a cut or a width count would land inside a character if the helpers counted
 * wrongly.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

namespace tavrilo {
namespace {

TEST(Utf8Prefix, NeverSplitsACharacter) {
  // "ação": a(1) ç(2) ã(2) o(1)
  EXPECT_EQ(Utf8Prefix("ação", 0), "");
  EXPECT_EQ(Utf8Prefix("ação", 1), "a");
  // A limit of 2 falls in the middle of ç (bytes 1–2), so the cut moves back to just "a".
  EXPECT_EQ(Utf8Prefix("ação", 2), "a");
  EXPECT_EQ(Utf8Prefix("ação", 3), "aç");
  EXPECT_EQ(Utf8Prefix("ação", 4), "aç");
  EXPECT_EQ(Utf8Prefix("ação", 6), "ação");
  EXPECT_EQ(Utf8Prefix("ação", 60), "ação");
  // The emoji takes bytes 1–4, so a limit of 4 still splits it; keeping it would need a limit of
  // 5.
  EXPECT_EQ(Utf8Prefix("a😀b", 4), "a");
}

TEST(CutBytes, AppendsEllipsisOnlyWhenLonger) {
  EXPECT_EQ(CutBytes("abcdef", 6, 3), "abcdef");
  EXPECT_EQ(CutBytes("abcdefg", 6, 3), "abc…");
  // Ten bytes exceed the limit of 6, and keep=3 ends inside the second é, so only one two-byte é
  // precedes the ellipsis.
  EXPECT_EQ(CutBytes("ééééé", 6, 3), "é…");
}

TEST(Quote, EscapesLikeTheMessagesExpect) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {"Plataforma Ação", "\"Plataforma Ação\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"\xff", "\"\\xff\""},
      {"\u200b", "\"\\u200b\""},
      {"\u00a0", "\"\\u00a0\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(TrimSpace, TrimsBothEnds) {
  EXPECT_EQ(TrimSpace("  a b \r\n"), "a b");
  EXPECT_EQ(TrimSpace("\t\n "), "");
  EXPECT_EQ(TrimSpace("\u00a0x\u3000"), "x");
}

TEST(Case, LowerAndFold) {
  EXPECT_EQ(Utf8Lower("PLATAFORMA Ação É"), "plataforma ação é");
  EXPECT_EQ(Utf8Fold("ΣΑΣ"), Utf8Fold("σας"));
  // Only ASCII letters change: the two-byte Á passes through untouched while B and C are lowered.
  EXPECT_EQ(AsciiLower("ÁBC"), "Ábc");
}

TEST(DisplayWidth, CountsCellsNotBytes) {
  EXPECT_EQ(DisplayWidth("TÍTULO"), 6u);
  EXPECT_EQ(DisplayWidth("\x1b[1;38;5;33mab\x1b[0m"), 2u);
  EXPECT_EQ(DisplayWidth("日本"), 4u);
  // The combining acute accent adds no cell to its base letter.
  EXPECT_EQ(DisplayWidth("e\u0301"), 1u);
}

TEST(WidthPrefix, StopsBeforeTheCellLimit) {
  // Í is two bytes but one cell, so three cells take four bytes.
  EXPECT_EQ(WidthPrefix("TÍTULO", 3), "TÍT");
  // The second character needs two more cells than the one left, so only the first fits.
  EXPECT_EQ(WidthPrefix("日本語", 3), "日");
  // The zero-width accent stays with its base even though e alone already fills the single cell.
  EXPECT_EQ(WidthPrefix("e\u0301x", 1), "e\u0301");
  EXPECT_EQ(WidthPrefix("abc", 0), "");
  EXPECT_EQ(WidthPrefix("abc", 9), "abc");
}

}  // namespace
}  // namespace tavrilo
