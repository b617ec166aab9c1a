// set-event.exe NAME: sets the named event NAME, as a Windows script does to stop kavelo-sim.exe
// or to switch it on. Exit status 0 when the event was set, 1 when there is no such event.
#include <cstdio>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: set-event NAME\n");
    return 2;
  }
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (!event) {
    std::fprintf(stderr, "set-event: no event %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  const bool set = SetEvent(event) != 0;
  CloseHandle(event);
  return set ? 0 : 1;
}
