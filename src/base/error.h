#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavrilo {

// Errors that callers match by identity rather than by text.
enum class ErrorKind {
  kNone,
  kNotFound,
  kNoImage,
  kNoTool,
  kNoDisplay,
};

// An error value: the full text the user sees, an optional kind, and an
// optional wrapped cause so "erro ao salvar config: <inner>" keeps the inner
// error inspectable.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::kNone)
      : message_(std::move(message)), kind_(kind) {}

  // Wraps `cause` under a prefix: the message becomes prefix + cause's text.
  static Error Wrap(std::string_view prefix, Error cause);

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps has `kind`.
  bool Is(ErrorKind kind) const;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::kNone;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::kNone) {
  return tl::unexpected<Error>(Error(std::move(message), kind));
}
inline tl::unexpected<Error> Fail(Error error) { return tl::unexpected<Error>(std::move(error)); }

// The text of an errno value in the lower-case wording the program shows
// inside its messages ("no such file or directory").
std::string ErrnoText(int err);

}  // namespace tavrilo
