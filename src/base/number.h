#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrilo {

// `text` read whole as a decimal integer with an optional sign ("+2", "-2",
// "2"); nothing when anything else is in it (spaces included) or the value
// does not fit.
std::optional<int64_t> ParseDecimal(std::string_view text);

}  // namespace tavrilo
