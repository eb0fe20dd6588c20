// The console writer: whole writes under one lock, and the end of the run
// when standard output is lost.
#include "io/console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace qv {

namespace {
// Standard output refused a write: the script's output is lost from here on,
// so the run ends now rather than going on as if it had been written. A
// reader that went away (a broken pipe, `qvlang s.qvc | head -1`) ends the
// run quietly, as the signal for it would when it is not ignored; any other
// failure (a full disk, an I/O error) is said once on standard error and
// ends the run with status 1. Called with the console lock held, so no other
// thread writes or reports meanwhile.
[[noreturn]] void end_on_lost_output(int error) {
  if (error == EPIPE) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(1);  // only when the signal is blocked
  }
  const std::string message =
      "qvlang: cannot write to standard output: " + std::system_category().message(error) + "\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  std::_Exit(1);
}
}  // namespace

int write_fully(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

void console_write(const std::string& text) {
  // A pipe takes a long text in several writes; the lock keeps another
  // thread's output from landing between them.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (int error = write_fully(STDOUT_FILENO, text)) end_on_lost_output(error);
}

}  // namespace qv
