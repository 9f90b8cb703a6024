/*
 * Handles UTF-8 text for display: cutting on character boundaries, quoting with escapes, trimming
 * Unicode spaces, mapping case and measuring terminal columns. Each helper walks the bytes with
 * DecodeAt, which hands back a malformed byte on its own. Such bytes are therefore carried along,
 * escaped or counted as one column rather than rejected. Character classes, case maps and widths
 * all come from utf8proc.
 */
#include "base/strings.h"

#include <utf8proc.h>

#include <fmt/format.h>

namespace tavrilo {
namespace {

// Decodes one character at text[i]; returns its length, or -1 for an invalid
// sequence (then `cp` is the raw byte).
int DecodeAt(std::string_view text, size_t i, utf8proc_int32_t* cp) {
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), cp);
  // utf8proc_iterate answers a negative code for a malformed sequence; callers then advance a
  // single byte.
  if (n <= 0) {
    *cp = static_cast<unsigned char>(text[i]);
    return -1;
  }
  return static_cast<int>(n);
}

bool IsPrintable(utf8proc_int32_t cp) {
  // Space is the only separator counted as printable; other separators, controls, format
  // characters and unassigned code points fall to the default.
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO: case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS: case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF: case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

template <class Map>
std::string MapRunes(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    utf8proc_int32_t cp;
    int n = DecodeAt(text, i, &cp);
    if (n < 0) {
      // Malformed bytes pass through unmapped.
      out.push_back(text[i]);
      ++i;
      continue;
    }
    utf8proc_uint8_t buf[4];
    // Four bytes hold the longest UTF-8 encoding. A mapped character may encode to a different
    // length than its source, so the output size can differ from the input.
    auto len = utf8proc_encode_char(map(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    i += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace

std::string_view Utf8Prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // With "aé" (bytes 61 C3 A9) and max_bytes 2, text[2] is a continuation byte, so cut steps back
  // to 1 and the result is "a".
  size_t cut = max_bytes;
  // Continuation bytes are 10xxxxxx; step back to the lead byte.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string CutBytes(std::string_view text, size_t limit, size_t keep) {
  if (text.size() <= limit) return std::string(text);
  // The result can run to keep bytes plus the three-byte ellipsis, while limit only decides
  // whether a cut happens: 12 ASCII bytes with limit 10 and keep 7 give 7 bytes and "…".
  std::string out(Utf8Prefix(text, keep));
  out += "…";
  return out;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    utf8proc_int32_t cp;
    int n = DecodeAt(text, i, &cp);
    if (n < 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (IsPrintable(cp)) {
          // Printable characters are copied as their original bytes rather than re-encoded.
          out.append(text.substr(i, static_cast<size_t>(n)));
        } else if (cp < 0x80) {
          out += fmt::format("\\x{:02x}", cp);
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", cp);
        } else {
          out += fmt::format("\\U{:08x}", cp);
        }
    }
    i += static_cast<size_t>(n);
  }
  out += "\"";
  return out;
}

std::string_view TrimSpace(std::string_view text) {
  auto is_space_at = [&](size_t i, int* len) {
    utf8proc_int32_t cp;
    int n = DecodeAt(text, i, &cp);
    *len = n < 0 ? 1 : n;
    // A malformed byte is one byte long and never a space, so it stops the trimming.
    if (n < 0) return false;
    // 0x85 is a control character outside the Z categories, so it has to be listed by hand.
    if (cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r' || cp == ' ' ||
        cp == 0x85 || cp == 0xA0)
      return true;
    return utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS ||
           utf8proc_category(cp) == UTF8PROC_CATEGORY_ZL ||
           utf8proc_category(cp) == UTF8PROC_CATEGORY_ZP;
  };
  size_t start = 0;
  while (start < text.size()) {
    int len;
    if (!is_space_at(start, &len)) break;
    start += static_cast<size_t>(len);
  }
  // end is the byte just past the last non-space, so " ab \n" gives start 1 and end 3, hence "ab".
  size_t end = start;
  for (size_t i = start; i < text.size();) {
    int len;
    bool space = is_space_at(i, &len);
    i += static_cast<size_t>(len);
    if (!space) end = i;
  }
  return text.substr(start, end - start);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change; the bytes of multibyte characters are left as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Utf8Lower(std::string_view text) {
  return MapRunes(text, [](utf8proc_int32_t cp) { return utf8proc_tolower(cp); });
}

std::string Utf8Fold(std::string_view text) {
  // Simple folding maps each character to one character; lower-casing the
  // upper-case form covers the cases where the two differ (final sigma, the
  // Kelvin sign and friends).
  return MapRunes(text, [](utf8proc_int32_t cp) { return utf8proc_tolower(utf8proc_toupper(cp)); });
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b') {
      // CSI: ESC [ params final(0x40-0x7e); OSC: ESC ] ... BEL or ST.
      if (i + 1 < text.size() && text[i + 1] == '[') {
        i += 2;
        while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
        // Skips the final byte; an unterminated CSI pushes i past the end, which simply ends the
        // loop.
        ++i;
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == ']') {
        i += 2;
        while (i < text.size() && text[i] != '\a' && !(text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\')) ++i;
        i += (i < text.size() && text[i] == '\a') ? 1 : 2;
        continue;
      }
      // Any other ESC is skipped alone, and the bytes after it are measured as ordinary text.
      ++i;
      continue;
    }
    utf8proc_int32_t cp;
    int n = DecodeAt(text, i, &cp);
    if (n < 0) {
      // A malformed byte counts as one column.
      ++width;
      ++i;
      continue;
    }
    int w = utf8proc_charwidth(cp);
    // Zero or negative widths, as for combining marks, add nothing, so "\x1b[31m日\x1b[0m" measures
    // 2.
    if (w > 0) width += static_cast<size_t>(w);
    i += static_cast<size_t>(n);
  }
  return width;
}

std::string_view WidthPrefix(std::string_view text, size_t cells) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    utf8proc_int32_t cp;
    int n = DecodeAt(text, i, &cp);
    int w = n < 0 ? 1 : utf8proc_charwidth(cp);
    size_t len = n < 0 ? 1 : static_cast<size_t>(n);
    // Stops before the character that would overflow, so "日本" with 3 cells gives "日". Zero-width
    // characters after the last one that fits are kept, and escape sequences are measured byte by
    // byte like any other text.
    if (w > 0 && width + static_cast<size_t>(w) > cells) return text.substr(0, i);
    if (w > 0) width += static_cast<size_t>(w);
    i += len;
  }
  return text;
}

// The result always has at least one element: "" gives {""} and "a\n" gives {"a", ""}. A "\r"
// stays at the end of its line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Thin wrappers over the C++20 members of string_view.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

}  // namespace tavrilo
