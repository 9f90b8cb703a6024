#pragma once

#include <string>
#include <string_view>

#include "base/io.h"

namespace tavrilo::cmd {

// The status key a --filter word names ("ip" → "in_progress", "o" →
// "overdue", ...), after trimming and lower-casing; "" for any other word.
std::string expandStatusShorthand(std::string_view filter);

// Lines shared by the task commands: "  <label>  <value>" with the label in
// BoldStyle, and a green "✓" followed by `text` (which brings its own two
// leading spaces).
void writeField(const Io& io, std::string_view label, std::string_view value);
void writeSuccess(const Io& io, std::string_view text);

}  // namespace tavrilo::cmd
