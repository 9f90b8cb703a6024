/*
 * Checks the spinner through a StringWriter. Redirected output gets only the result line. A
 * terminal gets frames, then a cleared line and the cursor back, even when the work throws. Long
 * messages are cut to one line. The timing checks rest on sleeps longer than the interval.
 */
#include "ui/spinner.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/error.h"
#include "base/strings.h"

namespace tavrilo::ui {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kShowCursor = "\x1b[?25h";

// Width 80 leaves every message here uncut; tty decides whether the spinner draws at all.
Io ioFor(StringWriter& out, bool tty, bool colour) {
  return Io{.out = &out, .stdout_tty = tty, .width = 80, .colour = colour};
}

TEST(WithSpinner, RedirectedOutputGetsOnlyTheResultLine) {
  struct Case {
    bool ok;
    bool colour;
    std::string want;
  } cases[] = {
      {true, false, "✓  Carregando tarefas\n"},
      {false, false, "✗  Carregando tarefas\n"},
      {true, true, "\x1b[1;38;5;82m✓\x1b[0m  Carregando tarefas\n"},
      {false, true, "\x1b[1;38;5;196m✗\x1b[0m  Carregando tarefas\n"},
  };
  for (const Case& c : cases) {
    StringWriter out;
    Result<int> got = WithSpinner(ioFor(out, false, c.colour), "Carregando tarefas", [&]() -> Result<int> {
      std::this_thread::sleep_for(85ms);  // past one interval: a frame would show
      if (!c.ok) return Fail("tarefa não encontrada", ErrorKind::kNotFound);
      return 42;
    });
    EXPECT_EQ(out.str(), c.want);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, 42);
    } else {
      EXPECT_EQ(got.error().message(), "tarefa não encontrada");
      EXPECT_TRUE(got.error().Is(ErrorKind::kNotFound));
    }
  }
}

TEST(WithSpinner, TerminalSeesFramesThenAClearedLine) {
  StringWriter out;
  Status got = WithSpinner(ioFor(out, true, true), "Salvando", [] {
    std::this_thread::sleep_for(200ms);
    return Status{};
  });
  ASSERT_TRUE(got.has_value());
  const std::string& text = out.str();
  // Frame 0 comes from Start itself; 200 ms spans at least two 80 ms intervals, so the thread has
  // drawn frame 1 by then.
  ASSERT_TRUE(StartsWith(text, "\x1b[?25l\r\x1b[37m⠋\x1b[0m  Salvando")) << text;
  const size_t second = text.find("\r\x1b[37m⠙\x1b[0m  Salvando");
  EXPECT_NE(second, std::string::npos) << text;
  // Stop blanks the line and gives the cursor back; nothing is drawn after.
  EXPECT_TRUE(EndsWith(text, "\r\x1b[K\x1b[?25h\x1b[1;38;5;82m✓\x1b[0m  Salvando\n")) << text;
  // find equals rfind only when the show-cursor sequence occurs exactly once.
  EXPECT_EQ(text.find(kShowCursor), text.rfind(kShowCursor));
}

TEST(WithSpinner, FramesFollowTheBrailleCycle) {
  StringWriter out;
  Spinner spinner(ioFor(out, true, false), "x", 1ms);
  spinner.Start();
  std::this_thread::sleep_for(60ms);
  spinner.Stop();
  // Frames 0 to 9, then frame 10 wrapping to the first glyph; this needs at least ten redraws
  // within the 60 ms sleep.
  const std::string want_cycle = "\r⠋  x\r⠙  x\r⠹  x\r⠸  x\r⠼  x\r⠴  x\r⠦  x\r⠧  x\r⠇  x\r⠏  x\r⠋  x";
  EXPECT_NE(out.str().find(want_cycle), std::string::npos) << out.str();
}

TEST(WithSpinner, CursorComesBackWhenTheWorkThrows) {
  StringWriter out;
  EXPECT_THROW(WithSpinner(ioFor(out, true, false), "x", []() -> Status { throw std::runtime_error("boom"); }),
               std::runtime_error);
  // No result line follows: the throw skips it, and the spinner's destructor has already cleared
  // the line during unwinding.
  EXPECT_TRUE(EndsWith(out.str(), "\r\x1b[K\x1b[?25h")) << out.str();
}

TEST(WithSpinner, LongMessagesStayOnOneLine) {
  StringWriter out;
  Io io = ioFor(out, true, false);
  io.width = 12;
  // With a one-hour interval only Start's frame is drawn; Stop still returns at once because it
  // wakes the waiting thread.
  Spinner spinner(io, "Sincronizando quadros", 1h);
  spinner.Start();
  spinner.Stop();
  EXPECT_EQ(out.str(), "\x1b[?25l\r⠋  Sincroni\r\x1b[K\x1b[?25h");  // 11 of 12 columns
}

}  // namespace
}  // namespace tavrilo::ui
