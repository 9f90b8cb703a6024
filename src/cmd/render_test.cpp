/*
 * Checks that indentLines indents every line, including the empty one after a final newline. Also
 * checks that renderMarkdown wraps to exactly 100 columns in both the plain and the dark style.
 */
#include "cmd/render.h"

#include <gtest/gtest.h>

#include "base/strings.h"

namespace tavrilo::cmd {
namespace {

TEST(IndentLines, EveryLineIncludingTheLast) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", "    \n"},
      {"um", "    um\n"},
      {"um\ndois\n", "    um\n    dois\n    \n"},
      {"\n\n", "    \n    \n    \n"},
      {"  já recuado", "      já recuado\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(indentLines(c.in), c.want) << c.in;
}

TEST(RenderMarkdownForDetails, WrapsAtOneHundredAndKeepsNewlines) {
  // A 250-character word has no spaces to break at, so the test expects the widest rendered line
  // to reach exactly the fixed width.
  const std::string word(250, 'x');
  for (ui::MarkdownStyle style : {ui::MarkdownStyle::kPlain, ui::MarkdownStyle::kDark}) {
    const std::string out = renderMarkdown("\n" + word + "\n", style);
    ASSERT_TRUE(EndsWith(out, "\n"));
    size_t widest = 0;
    for (const std::string& line : SplitLines(out)) widest = std::max(widest, DisplayWidth(line));
    EXPECT_EQ(widest, 100u);
  }
}

}  // namespace
}  // namespace tavrilo::cmd
