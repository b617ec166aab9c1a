#include "cli/Interrupt.h"

#include "platform/WakeSignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace kavelo::cli::interrupt {

namespace {

// A signal handler may touch no more than lock-free atomics and write(2).
std::atomic<int> gSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Wakes a thread which waits for typed input; set before the handlers are. Raising it is a
// write(2) to a pipe, which a handler may do.
std::atomic<TWakeSignal*> gWake{nullptr};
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
  if (TWakeSignal* wake = gWake.load()) wake->Raise();
  errno = saved;
}

} // namespace

bool Install(bool errIsTerminal) {
  gErrIsTerminal = errIsTerminal;
  // Kept for the rest of the process, never destroyed: a handler may run until its very end.
  static TWakeSignal* const wake = new TWakeSignal;
  if (wake->Valid()) gWake = wake;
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
    const TWakeSignal* wake = gWake.load();
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake ? wake->Handle() : -1, POLLIN, 0}};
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
