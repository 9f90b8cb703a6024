#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ui/markdown.h"

namespace tavrilo::ui {
namespace {

// The background colour query, then Primary Device Attributes: every
// terminal answers the second, and answers in order, so its reply marks the
// end of the wait whether or not the first was understood.
constexpr std::string_view kQuery = "\x1b]11;?\x1b\\\x1b[c";
constexpr std::chrono::milliseconds kWait{100};

bool hasDeviceAttributes(std::string_view reply) {
  size_t at = reply.find("\x1b[?");
  return at != std::string_view::npos && reply.find('c', at) != std::string_view::npos;
}

}  // namespace

std::optional<double> QueryTerminalBackground() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct termios saved {};
  if (::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  std::string reply;
  if (::tcsetattr(fd, TCSANOW, &raw) == 0 && ::write(fd, kQuery.data(), kQuery.size()) ==
                                                    static_cast<ssize_t>(kQuery.size())) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!hasDeviceAttributes(reply)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      struct pollfd pfd {fd, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      reply.append(buf, static_cast<size_t>(n));
    }
  }
  ::tcsetattr(fd, TCSANOW, &saved);
  ::close(fd);
  return ParseBackgroundReply(reply);
}

}  // namespace tavrilo::ui
