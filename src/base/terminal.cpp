/*
 * Reads one terminal line byte by byte with echo switched off, and puts the terminal's previous
 * settings back both on return and when SIGINT, SIGTERM or SIGHUP arrives mid-read. The saved
 * settings live in file-scope globals that the signal handler reads. The previous handlers are
 * reinstalled only after the terminal has been restored.
 */
#include "base/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

namespace tavrilo {
namespace {

// Only what a signal handler may touch: the saved settings and their fd.
struct termios g_saved;
// -1 means there is nothing to restore; the fd is stored only after g_saved is filled.
std::atomic<int> g_saved_fd{-1};

// Restores the saved settings, then reinstates the default action and re-raises, so the process
// ends by the same signal it would have without this handler.
void restoreAndReraise(int sig) {
  int fd = g_saved_fd.load();
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_saved);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

Result<std::string> ReadHiddenLine(int fd) {
  struct termios old {};
  if (::tcgetattr(fd, &old) != 0) return Fail(ErrnoText(errno));
  struct termios hidden = old;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ISIG keeps Ctrl-C delivering SIGINT to the handler installed below, and ICRNL turns Enter's CR
  // into the NL that ends the loop.
  hidden.c_lflag |= ICANON | ISIG;
  hidden.c_iflag |= ICRNL;

  g_saved = old;
  g_saved_fd.store(fd);
  struct sigaction action {};
  action.sa_handler = restoreAndReraise;
  sigemptyset(&action.sa_mask);
  struct sigaction old_int {}, old_term {}, old_hup {};
  ::sigaction(SIGINT, &action, &old_int);
  ::sigaction(SIGTERM, &action, &old_term);
  ::sigaction(SIGHUP, &action, &old_hup);

  Result<std::string> result;
  if (::tcsetattr(fd, TCSANOW, &hidden) != 0) {
    result = Fail(ErrnoText(errno));
  } else {
    std::string line;
    while (true) {
      char c;
      ssize_t n = ::read(fd, &c, 1);
      // A read interrupted by a signal whose handler returns is retried rather than reported.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = Fail(fmt::format("read /dev/stdin: {}", ErrnoText(errno)));
        break;
      }
      // End of input after some typed text returns that text; with nothing typed it is an error.
      if (n == 0) {
        if (line.empty()) result = Fail("EOF");
        else result = line;
        break;
      }
      if (c == '\n') {
        result = line;
        break;
      }
      // Each backspace or DEL removes one byte.
      if (c == '\b' || c == 0x7f) {
        if (!line.empty()) line.pop_back();
      } else if (c != '\r') {
        line.push_back(c);
      }
    }
  }
  ::tcsetattr(fd, TCSANOW, &old);
  // Cleared once the settings are back, so a later signal no longer resets the terminal to them.
  g_saved_fd.store(-1);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  return result;
}

}  // namespace tavrilo
