#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrilo {

// The longest prefix of `text` that is at most `max_bytes` long and does not
// end inside a UTF-8 character: a cut that would split one moves back to the
// start of that character.
std::string_view Utf8Prefix(std::string_view text, size_t max_bytes);

// When `text` is longer than `limit` bytes, its first `keep` bytes (never
// splitting a character) followed by "…"; otherwise `text` unchanged.
std::string CutBytes(std::string_view text, size_t limit, size_t keep);

// `text` in double quotes with backslash escapes, the way the program quotes
// user input inside its messages: `"` and `\` escaped, \a \b \f \n \r \t \v,
// other control or non-printable characters as \xNN, \uNNNN or \UNNNNNNNN,
// and bytes that are not valid UTF-8 as \xNN.
std::string Quote(std::string_view text);

// Trims ASCII/Unicode white space the way line answers are trimmed.
std::string_view TrimSpace(std::string_view text);

// ASCII lower-casing (for keys and shell words, not for user text).
std::string AsciiLower(std::string_view text);

// Unicode lower-casing and simple case folding of UTF-8 text; invalid bytes
// pass through unchanged.
std::string Utf8Lower(std::string_view text);
std::string Utf8Fold(std::string_view text);

// Terminal cells `text` takes: escape sequences count zero, wide characters
// two, combining marks zero.
size_t DisplayWidth(std::string_view text);

// The longest prefix of unstyled `text` that takes at most `cells` terminal
// cells, never splitting a character (zero-width marks stay with their base).
std::string_view WidthPrefix(std::string_view text, size_t cells);

std::vector<std::string> SplitLines(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

}  // namespace tavrilo
