#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tavrilo {

// Where a command writes. The real one writes to a file descriptor without
// buffering (every write reaches the terminal at once, which the spinner and
// prompts rely on); tests use a string.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Write(std::string_view text) = 0;
};

// Where a command reads its one-line answers from.
class Reader {
 public:
  virtual ~Reader() = default;
  // The next line without its "\n" (a final line without one counts too), or
  // nothing at end of input.
  virtual std::optional<std::string> ReadLine() = 0;
  // The descriptor behind the reader, or -1 (needed for hidden input).
  virtual int Fd() const { return -1; }
};

class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void Write(std::string_view text) override;

 private:
  int fd_;
};

class FdReader final : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  std::optional<std::string> ReadLine() override;
  int Fd() const override { return fd_; }

 private:
  int fd_;
  std::string pending_;
  bool eof_ = false;
};

class StringWriter final : public Writer {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& str() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

class StringReader final : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  std::optional<std::string> ReadLine() override;

 private:
  std::string text_;
  size_t pos_ = 0;
};

// The streams and terminal facts a command works with.
struct Io {
  Reader* in = nullptr;
  Writer* out = nullptr;
  Writer* err = nullptr;
  bool stdin_tty = false;
  bool stdout_tty = false;
  int width = 0;  // terminal columns of stdout, 0 when unknown
  bool colour = false;

  template <class... Args>
  void Out(fmt::format_string<Args...> format, Args&&... args) const {
    out->Write(fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void Err(fmt::format_string<Args...> format, Args&&... args) const {
    err->Write(fmt::format(format, std::forward<Args>(args)...));
  }
};

// A one-line answer typed or piped to a prompt: the line without a trailing
// "\r", or nothing at end of input, without a reader, or when the line is
// longer than the 64 KiB a line reader holds.
std::optional<std::string> ReadAnswerLine(Reader* in);

class Env;

// Colour is on when stdout is a terminal, NO_COLOR is unset or empty and TERM
// is not "dumb"; CLICOLOR_FORCE=1 turns it on regardless.
bool ColourEnabled(bool stdout_tty, const Env& env);

// Columns of the terminal behind fd, or 0 when it is not one.
int TerminalWidth(int fd);

}  // namespace tavrilo
