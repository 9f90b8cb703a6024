/*
 * Defines the program's fixed styles and turns them into terminal text. SgrSequence builds one
 * escape sequence from flags and palette indices. Style::Sgr feeds it a style's fields, and Render
 * wraps each line of a text in that sequence and a reset. statusStyles and priorityStyles map
 * service keys to file-local styles by exact comparison.
 */
#include "ui/style.h"

#include <fmt/format.h>

namespace tavrilo::ui {

const Style BoldStyle{.fg = -1, .bold = true};
const Style MutedStyle{.fg = 244};
const Style SuccessStyle{.fg = 82, .bold = true};
const Style ErrorStyle{.fg = 196, .bold = true};
const Style WarningStyle{.fg = 226};
const Style AccentStyle{.fg = 105, .bold = true};
const Style TitleStyle{.fg = 105, .bold = true};
const Style BorderStyle{.fg = 237};
const Style RefStyle{.fg = 244, .italic = true};

namespace {

const Style kPending{.fg = 244};
const Style kInProgress{.fg = 33, .bold = true};
const Style kInReview{.fg = 214, .bold = true};
const Style kDone{.fg = 82};
const Style kOverdue{.fg = 196, .bold = true};

const Style kCritical{.fg = 196, .bold = true};
const Style kHigh{.fg = 202};
const Style kMedium{.fg = 226};
const Style kLow{.fg = 244};

}  // namespace

// Returns the address of a namespace-scope constant, so the pointer stays valid for the whole run;
// nullptr marks an unknown key.
const Style* statusStyles(std::string_view status) {
  if (status == "pending") return &kPending;
  if (status == "in_progress") return &kInProgress;
  if (status == "in_review") return &kInReview;
  if (status == "done") return &kDone;
  if (status == "overdue") return &kOverdue;
  return nullptr;
}

const Style* priorityStyles(std::string_view priority) {
  if (priority == "critical") return &kCritical;
  if (priority == "high") return &kHigh;
  if (priority == "medium") return &kMedium;
  if (priority == "low") return &kLow;
  return nullptr;
}

// Parameters follow a fixed order joined by ";": bold with fg 82 gives "\x1b[1;38;5;82m", and
// nothing set gives "" instead of an empty sequence.
std::string SgrSequence(bool bold, bool italic, bool underline, bool strike, int fg, int bg) {
  std::string params;
  auto add = [&](std::string_view p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (bold) add("1");
  if (italic) add("3");
  if (underline) add("4");
  if (strike) add("9");
  if (fg >= 0) add(fmt::format("38;5;{}", fg));
  if (bg >= 0) add(fmt::format("48;5;{}", bg));
  if (params.empty()) return "";
  return "\x1b[" + params + "m";
}

// Style has no underline, strike or background, so those stay off.
std::string Style::Sgr() const { return SgrSequence(bold, italic, false, false, fg, -1); }

std::string Style::Render(std::string_view text, bool colour) const {
  std::string on = colour ? Sgr() : "";
  if (on.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Empty lines get no sequences: "a\n\nb" becomes on, a, reset, two newlines, then on, b,
    // reset, and an empty text stays empty.
    if (!line.empty()) {
      out += on;
      out += line;
      out += kSgrReset;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

}  // namespace tavrilo::ui
