// Linux: SIGINT and SIGTERM stop the program, SIGUSR1 switches it on. The
// signals are taken synchronously by the main thread with sigtimedwait.
#include "ProcessControl.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>

namespace kavelosim {

struct ProcessControl::State {
  sigset_t signals;
  int error = 0;
};

ProcessControl::ProcessControl(const std::string&, uint16_t) : fState(std::make_unique<State>()) {
  sigemptyset(&fState->signals);
  sigaddset(&fState->signals, SIGINT);
  sigaddset(&fState->signals, SIGTERM);
  sigaddset(&fState->signals, SIGUSR1);
  // Blocked before the simulator's thread starts, which keeps them away from it.
  fState->error = pthread_sigmask(SIG_BLOCK, &fState->signals, nullptr);
}

ProcessControl::~ProcessControl() = default;

bool ProcessControl::Ok(std::string* error) const {
  if (fState->error == 0) return true;
  if (error) *error = std::string("pthread_sigmask: ") + std::strerror(fState->error);
  return false;
}

ControlRequest ProcessControl::Wait(long timeoutMs) {
  const timespec slice{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  siginfo_t info{};
  const int sig = sigtimedwait(&fState->signals, &info, &slice);
  if (sig == SIGINT || sig == SIGTERM) return ControlRequest::Stop;
  if (sig == SIGUSR1) return ControlRequest::PowerOn;
  return ControlRequest::None;
}

std::string ControlHelpText() {
  return "Ctrl+C or SIGTERM ends the program; SIGUSR1 switches a powered-off device on.\n";
}

std::string TimeStamp() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                ts.tv_nsec / 1000000);
  return buf;
}

} // namespace kavelosim
