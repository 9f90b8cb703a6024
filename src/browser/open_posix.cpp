#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "base/strings.h"
#include "browser/open.h"

namespace tavrilo::browser {
namespace {

// The opener's argument vector. $BROWSER holds commands separated by ':';
// the first is used, split on white space, with "%s" replaced by the URL or
// the URL appended. Nothing goes through a shell.
std::vector<std::string> OpenerArgv(const std::string& url, const Env& env) {
  std::string browser(TrimSpace(env.Get("BROWSER")));
  if (!browser.empty()) {
    std::string first = browser.substr(0, browser.find(':'));
    std::vector<std::string> argv;
    bool substituted = false;
    size_t i = 0;
    while (i < first.size()) {
      while (i < first.size() && (first[i] == ' ' || first[i] == '\t')) ++i;
      size_t start = i;
      while (i < first.size() && first[i] != ' ' && first[i] != '\t') ++i;
      if (i == start) break;
      std::string word = first.substr(start, i - start);
      if (word == "%s") {
        word = url;
        substituted = true;
      }
      argv.push_back(word);
    }
    if (!argv.empty()) {
      if (!substituted) argv.push_back(url);
      return argv;
    }
  }
  if (IsTermux(env)) return {"termux-open-url", url};
  return {"xdg-open", url};
}

}  // namespace

Status Open(const std::string& url, const Env& env) {
  std::vector<std::string> argv = OpenerArgv(url, env);
  auto program = LookPath(argv[0], env);
  if (!program) return Fail(fmt::format("exec: \"{}\": executable file not found in $PATH", argv[0]));
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // The grandchild reports a failed exec through a close-on-exec pipe: EOF
  // means the opener is running. The middle child exits at once, so the
  // browser never lingers as our zombie.
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return Fail(fmt::format("pipe: {}", ErrnoText(errno)));
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return Fail(fmt::format("fork: {}", ErrnoText(err)));
  }
  if (child == 0) {
    ::close(pipefd[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(program->c_str(), cargv.data());
      int err = errno;
      ssize_t ignored = ::write(pipefd[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(pipefd[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_err = 0;
  ssize_t n;
  while ((n = ::read(pipefd[0], &exec_err, sizeof exec_err)) < 0 && errno == EINTR) {
  }
  ::close(pipefd[0]);
  if (n == static_cast<ssize_t>(sizeof exec_err)) {
    return Fail(fmt::format("exec: \"{}\": {}", argv[0], ErrnoText(exec_err)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("fork: could not start the opener");
  return {};
}

}  // namespace tavrilo::browser
