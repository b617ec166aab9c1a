#include "cli/Interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kavelo::cli::interrupt {

namespace {

// A signal handler may touch no more than lock-free atomics and write(2).
std::atomic<int> gSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The self-pipe that wakes a thread which waits for typed input; set before the handlers are.
std::atomic<int> gWakeRead{-1};
std::atomic<int> gWakeWrite{-1};
std::atomic<bool> gErrIsTerminal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnSignal(int) {
  const int saved = errno;
  if (gSignals.fetch_add(1) > 0) {
    // The second: at once, past every lock and wait of the run.
    if (gErrIsTerminal.load()) {
      const char newline = '\n';
      [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &newline, 1);
    }
    _exit(130);
  }
  const int fd = gWakeWrite.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
  errno = saved;
}

} // namespace

bool Install(bool errIsTerminal) {
  gErrIsTerminal = errIsTerminal;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Calls under way go on: a write to a pipe must not lose its bytes to a signal.
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool Requested() { return gSignals.load() > 0; }

std::optional<QString> ReadLine(int fd) {
  QByteArray line;
  for (;;) {
    if (Requested()) return std::nullopt;
    pollfd fds[2] = {{fd, POLLIN, 0}, {gWakeRead.load(), POLLIN, 0}};
    const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (Requested()) return std::nullopt;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return line.isEmpty() ? std::nullopt : std::optional(QString::fromLocal8Bit(line));
    line += c;
    if (c == '\n') return QString::fromLocal8Bit(line);
  }
}

} // namespace kavelo::cli::interrupt
