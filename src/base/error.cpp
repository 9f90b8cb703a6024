/*
 * Builds wrapped errors whose messages chain their prefixes, walks that chain to match a kind, and
 * formats errno text.
 */
#include "base/error.h"

#include <cctype>
#include <cstring>

namespace tavrilo {

Error Error::Wrap(std::string_view prefix, Error cause) {
  Error out(std::string(prefix) + cause.message_);
  // The outer error keeps kind kNone; Is still finds the cause's kind by following cause_.
  out.cause_ = std::make_shared<const Error>(std::move(cause));
  return out;
}

bool Error::Is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  // Only the first character is lowered.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace tavrilo
