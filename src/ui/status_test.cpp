/*
 * Pins the exact plain and coloured output of each badge and label, for every known key and for
 * near misses in case, spacing or spelling, which fall back to the muted bare key.
 */
#include "ui/status.h"

#include <gtest/gtest.h>

#include "base/strings.h"

namespace tavrilo::ui {
namespace {

// One key with its expected text, without colour and with colour.
struct Case {
  std::string key;
  std::string plain;
  std::string coloured;
};

TEST(StatusBadge, MatchesKeysExactly) {
  // The coloured strings show each style's SGR: bold styles put "1;" before the palette part. The
  // empty key yields "" both ways, because nothing is wrapped around empty text.
  const Case cases[] = {
      {"pending", "○ pending", "\x1b[38;5;244m○ pending\x1b[0m"},
      {"in_progress", "◉ in progress", "\x1b[1;38;5;33m◉ in progress\x1b[0m"},
      {"in_review", "◎ in review", "\x1b[1;38;5;214m◎ in review\x1b[0m"},
      {"done", "✓ done", "\x1b[38;5;82m✓ done\x1b[0m"},
      {"overdue", "✗ overdue", "\x1b[1;38;5;196m✗ overdue\x1b[0m"},
      {"Done", "Done", "\x1b[38;5;244mDone\x1b[0m"},
      {"DONE", "DONE", "\x1b[38;5;244mDONE\x1b[0m"},
      {"in progress", "in progress", "\x1b[38;5;244min progress\x1b[0m"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusBadge(c.key, false), c.plain) << c.key;
    EXPECT_EQ(StatusBadge(c.key, true), c.coloured) << c.key;
  }
}

TEST(PriorityBadge, MatchesKeysExactly) {
  // Priority keys behave like status keys: "urgent" and "High" are not in the table and fall back
  // to the muted key.
  const Case cases[] = {
      {"critical", "● critical", "\x1b[1;38;5;196m● critical\x1b[0m"},
      {"high", "▲ high", "\x1b[38;5;202m▲ high\x1b[0m"},
      {"medium", "■ medium", "\x1b[38;5;226m■ medium\x1b[0m"},
      {"low", "▽ low", "\x1b[38;5;244m▽ low\x1b[0m"},
      {"urgent", "urgent", "\x1b[38;5;244murgent\x1b[0m"},
      {"High", "High", "\x1b[38;5;244mHigh\x1b[0m"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PriorityBadge(c.key, false), c.plain) << c.key;
    EXPECT_EQ(PriorityBadge(c.key, true), c.coloured) << c.key;
  }
}

TEST(StatusLabel, CapitalisesKnownKeys) {
  const Case cases[] = {
      {"pending", "PENDING", "\x1b[38;5;244mPENDING\x1b[0m"},
      {"in_progress", "IN PROGRESS", "\x1b[1;38;5;33mIN PROGRESS\x1b[0m"},
      {"in_review", "IN REVIEW", "\x1b[1;38;5;214mIN REVIEW\x1b[0m"},
      {"done", "DONE", "\x1b[38;5;82mDONE\x1b[0m"},
      {"overdue", "OVERDUE", "\x1b[1;38;5;196mOVERDUE\x1b[0m"},
      {"blocked", "blocked", "\x1b[38;5;244mblocked\x1b[0m"},
  };
  // DisplayWidth must not count the escape bytes here: "in_progress" and "IN PROGRESS" are both 11
  // cells wide, and the kanban header fill counts on that.
  for (const Case& c : cases) {
    EXPECT_EQ(StatusLabel(c.key, false), c.plain) << c.key;
    EXPECT_EQ(StatusLabel(c.key, true), c.coloured) << c.key;
    // The kanban header fill counts on a label being as wide as its key.
    EXPECT_EQ(DisplayWidth(StatusLabel(c.key, true)), DisplayWidth(c.key)) << c.key;
  }
}

}  // namespace
}  // namespace tavrilo::ui
