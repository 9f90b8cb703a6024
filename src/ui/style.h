#pragma once

#include <string>
#include <string_view>

namespace tavrilo::ui {

// One entry of the program's fixed style table: a 256-colour foreground,
// bold and italic. Nothing else is ever set (the title's bottom padding is 0,
// which adds nothing).
struct Style {
  int fg = -1;  // palette index, -1 for the terminal's own colour
  bool bold = false;
  bool italic = false;

  // The SGR sequence that turns this style on ("" for an empty style).
  std::string Sgr() const;
  // `text` wrapped in the style's sequences, each line on its own so a
  // style never bleeds past a line end; `text` unchanged without colour.
  std::string Render(std::string_view text, bool colour) const;
};

extern const Style BoldStyle;
extern const Style MutedStyle;
extern const Style SuccessStyle;
extern const Style ErrorStyle;
extern const Style WarningStyle;
extern const Style AccentStyle;
extern const Style TitleStyle;
extern const Style BorderStyle;
extern const Style RefStyle;

// The styles of the five status keys and the four priority keys; nullptr for
// any other key.
const Style* statusStyles(std::string_view status);
const Style* priorityStyles(std::string_view priority);

inline constexpr std::string_view kSgrReset = "\x1b[0m";

// The one SGR sequence for a set of attributes ("" when none is set); every
// styled text of the program is opened by one of these.
std::string SgrSequence(bool bold, bool italic, bool underline, bool strike, int fg, int bg);

}  // namespace tavrilo::ui
