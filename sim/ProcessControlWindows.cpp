// Windows has neither SIGTERM nor SIGUSR1. Ctrl+C, Ctrl+Break and closing
// the console stop the program; a script stops it or switches it on by
// setting one of two named events, which it can name from the simulator's
// address and port alone; at a console any key switches it on.
#include "ProcessControl.h"

#include <cstdio>
#include <vector>
#include <windows.h>

namespace kavelosim {

namespace {

HANDLE gConsoleStop = nullptr; // manual-reset, set by the console's handler

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (gConsoleStop) SetEvent(gConsoleStop);
  // Windows ends the process as soon as this returns from a close, log-off
  // or shut-down: give the main thread a moment to save the flash.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    Sleep(2000);
  return TRUE;
}

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end()); // the names are plain ASCII
}

} // namespace

struct ProcessControl::State {
  HANDLE stop = nullptr;    // auto-reset, named
  HANDLE powerOn = nullptr; // auto-reset, named
  HANDLE input = nullptr;   // the console's input, when there is a console
  DWORD error = 0;
};

ProcessControl::ProcessControl(const std::string& address, uint16_t port)
    : fState(std::make_unique<State>()) {
  if (!gConsoleStop) gConsoleStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  fState->stop = CreateEventW(nullptr, FALSE, FALSE, Wide(StopEventName(address, port)).c_str());
  if (!fState->stop) fState->error = GetLastError();
  fState->powerOn =
      CreateEventW(nullptr, FALSE, FALSE, Wide(PowerOnEventName(address, port)).c_str());
  if (!fState->powerOn && fState->error == 0) fState->error = GetLastError();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) fState->input = input;
}

ProcessControl::~ProcessControl() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  if (fState->stop) CloseHandle(fState->stop);
  if (fState->powerOn) CloseHandle(fState->powerOn);
}

bool ProcessControl::Ok(std::string* error) const {
  if (fState->error == 0 && gConsoleStop) return true;
  if (error) *error = "CreateEvent failed with error " + std::to_string(fState->error);
  return false;
}

ControlRequest ProcessControl::Wait(long timeoutMs) {
  std::vector<HANDLE> handles;
  for (HANDLE h : {gConsoleStop, fState->stop, fState->powerOn, fState->input})
    if (h) handles.push_back(h);
  const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                             FALSE, static_cast<DWORD>(timeoutMs));
  if (which < WAIT_OBJECT_0 || which >= WAIT_OBJECT_0 + handles.size()) return ControlRequest::None;
  const HANDLE signalled = handles[which - WAIT_OBJECT_0];
  if (signalled == gConsoleStop || signalled == fState->stop) return ControlRequest::Stop;
  if (signalled == fState->powerOn) return ControlRequest::PowerOn;
  // Console input: a key that goes down switches on; everything else (key
  // releases, mouse, resizing) is read away.
  bool keyDown = false;
  INPUT_RECORD records[16];
  DWORD pending = 0;
  for (int round = 0;
       round < 64 && GetNumberOfConsoleInputEvents(fState->input, &pending) && pending > 0;
       ++round) {
    DWORD read = 0;
    if (!ReadConsoleInputW(fState->input, records, 16, &read)) break;
    for (DWORD i = 0; i < read; ++i)
      if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) keyDown = true;
  }
  return keyDown ? ControlRequest::PowerOn : ControlRequest::None;
}

std::string ControlHelpText() {
  return "Ctrl+C, Ctrl+Break or the event Local\\kavelo-sim-ADDRESS-PORT-stop ends the\n"
         "program; a key or the event Local\\kavelo-sim-ADDRESS-PORT-power-on switches a\n"
         "powered-off device on.\n";
}

std::string TimeStamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds);
  return buf;
}

} // namespace kavelosim
