// How the kavelo-sim program is told to stop or to switch a powered-off
// handheld on: POSIX signals on Linux (ProcessControlPosix.cpp); on Windows
// the console's Ctrl+C and Ctrl+Break, a key press and two named events
// (ProcessControlWindows.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kavelosim {

enum class ControlRequest { None, Stop, PowerOn };

class ProcessControl {
public:
  // Takes over the stop and power-on requests of this process. Construct it
  // before any thread starts: POSIX threads inherit the blocked signals.
  ProcessControl(const std::string& address, uint16_t port);
  ~ProcessControl();
  ProcessControl(const ProcessControl&) = delete;
  ProcessControl& operator=(const ProcessControl&) = delete;

  // False with *error set when the requests cannot be taken over.
  bool Ok(std::string* error) const;
  // The next request within timeoutMs, or None.
  ControlRequest Wait(long timeoutMs);

private:
  struct State;
  std::unique_ptr<State> fState;
};

// How a script stops the program and switches it on, for the usage text.
std::string ControlHelpText();

// The names of the two events that stop a simulator on Windows and switch it
// on. Address and port name the simulator, as only one can hold them.
inline std::string StopEventName(const std::string& address, uint16_t port) {
  return "Local\\kavelo-sim-" + address + "-" + std::to_string(port) + "-stop";
}
inline std::string PowerOnEventName(const std::string& address, uint16_t port) {
  return "Local\\kavelo-sim-" + address + "-" + std::to_string(port) + "-power-on";
}

// The local time of day, HH:MM:SS.mmm, for verbose lines.
std::string TimeStamp();

} // namespace kavelosim
