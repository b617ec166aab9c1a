/*
 * Backs the signal with a non-blocking, close-on-exec pipe: Raise writes one byte, the watcher
 * polls the read end, and Clear reads it empty. If pipe2 fails, both ends stay -1, so Valid is
 * false and Raise and Clear do nothing.
 */
#include "WakeSignal.h"

#include <fcntl.h>
#include <unistd.h>

namespace kavelo {

TWakeSignal::TWakeSignal() : fRead(-1), fWrite(-1) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    fRead = fds[0];
    fWrite = fds[1];
  }
}

TWakeSignal::~TWakeSignal() {
  if (fRead >= 0) close(fRead);
  if (fWrite >= 0) close(fWrite);
}

bool TWakeSignal::Valid() const { return fRead >= 0; }

void TWakeSignal::Raise() {
  if (fWrite < 0) return;
  const char one = 1;
  // A full pipe already says what one more byte would.
  [[maybe_unused]] const ssize_t ignored = write(fWrite, &one, 1);
}

void TWakeSignal::Clear() {
  if (fRead < 0) return;
  char drain[64];
  // The read end is non-blocking, so the loop stops with -1 once the pipe is empty instead of
  // waiting; many raises before one Clear are drained 64 bytes per read.
  while (read(fRead, drain, sizeof drain) > 0) {
  }
}

} // namespace kavelo
