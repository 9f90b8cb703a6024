/*
 * Draws a one-line braille spinner on a terminal from a background thread, and builds the line
 * that replaces it. Start writes the hidden cursor and frame 0 itself, then the thread redraws
 * frames 1, 2, … each interval until Stop. Both sides write while holding mutex_, so no frame can
 * follow Stop's cleared line. When stdout is no terminal, Start returns before setting active_,
 * which makes Stop return at once as well.
 */
#include "ui/spinner.h"

#include <array>

#include "base/strings.h"
#include "ui/style.h"

namespace tavrilo::ui {
namespace {

constexpr std::array<std::string_view, 10> kFrames = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                      "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kClearLine = "\r\x1b[K";
constexpr std::string_view kFrameWhite = "\x1b[37m";

}  // namespace

Spinner::Spinner(const Io& io, std::string_view message, std::chrono::milliseconds interval)
    : out_(*io.out), draw_(io.stdout_tty), colour_(io.colour), interval_(interval) {
  // The two spaces part the frame from the message; with a 12-column terminal the suffix is cut to
  // 10 cells, so frame plus suffix use 11.
  suffix_ = "  ";
  suffix_ += message;
  // A line that wrapped could not be blanked from its start, so the suffix
  // never reaches the last column (the frame takes one cell).
  if (io.width > 2) suffix_ = std::string(WidthPrefix(suffix_, static_cast<size_t>(io.width) - 2));
}

Spinner::~Spinner() { Stop(); }

void Spinner::Start() {
  if (!draw_) return;
  std::lock_guard lock(mutex_);
  if (active_) return;
  active_ = true;
  out_.Write(std::string(kHideCursor) + frameLine(0));
  thread_ = std::thread([this] { run(); });
}

void Spinner::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    active_ = false;
    std::string text(kClearLine);
    text += kShowCursor;
    out_.Write(text);
  }
  wake_.notify_all();
  // Joined outside the lock: run must take mutex_ back to leave wait_for, so joining while holding
  // it would deadlock.
  if (thread_.joinable()) thread_.join();
}

std::string Spinner::frameLine(size_t frame) const {
  std::string line = "\r";
  if (colour_) {
    line += kFrameWhite;
    line += kFrames[frame % kFrames.size()];
    line += kSgrReset;
  } else {
    line += kFrames[frame % kFrames.size()];
  }
  line += suffix_;
  return line;
}

void Spinner::run() {
  std::unique_lock lock(mutex_);
  for (size_t frame = 1;; ++frame) {
    // The predicate ends the loop as soon as Stop clears active_, even mid-interval; a timeout
    // draws the next frame, and frame 10 wraps back to the first glyph.
    if (wake_.wait_for(lock, interval_, [this] { return !active_; })) return;
    out_.Write(frameLine(frame));
  }
}

std::string SpinnerResultLine(std::string_view message, bool ok, bool colour) {
  std::string line = ok ? SuccessStyle.Render("✓", colour) : ErrorStyle.Render("✗", colour);
  line += "  ";
  line += message;
  line += '\n';
  return line;
}

}  // namespace tavrilo::ui
