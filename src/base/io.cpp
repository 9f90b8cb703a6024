#include "base/io.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "base/env.h"

namespace tavrilo {

void FdWriter::Write(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed pipe or full disk: nothing useful left to do here
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::optional<std::string> FdReader::ReadLine() {
  // Reads byte-wise past the buffer only as far as the line's end, so a child
  // or a later reader of the same descriptor sees the rest untouched.
  while (true) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    if (eof_) {
      if (pending_.empty()) return std::nullopt;
      std::string line = std::move(pending_);
      pending_.clear();
      return line;
    }
    char c;
    ssize_t n = ::read(fd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    pending_.push_back(c);
  }
}

std::optional<std::string> StringReader::ReadLine() {
  if (pos_ >= text_.size()) return std::nullopt;
  size_t nl = text_.find('\n', pos_);
  if (nl == std::string::npos) {
    std::string line = text_.substr(pos_);
    pos_ = text_.size();
    return line;
  }
  std::string line = text_.substr(pos_, nl - pos_);
  pos_ = nl + 1;
  return line;
}

std::optional<std::string> ReadAnswerLine(Reader* in) {
  constexpr size_t kMaxAnswerLine = 64 * 1024 - 1;
  if (in == nullptr) return std::nullopt;
  auto line = in->ReadLine();
  if (!line || line->size() > kMaxAnswerLine) return std::nullopt;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return line;
}

bool ColourEnabled(bool stdout_tty, const Env& env) {
  if (env.Get("CLICOLOR_FORCE") == "1") return true;
  if (!stdout_tty) return false;
  if (!env.Get("NO_COLOR").empty()) return false;
  return env.Get("TERM") != "dumb";
}

int TerminalWidth(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 0;
  return ws.ws_col;
}

}  // namespace tavrilo
