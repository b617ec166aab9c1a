#pragma once
// A signal one thread raises and another thread's event loop watches: on POSIX the read end of a
// pipe (for a socket notifier), on Windows an event object (for an event notifier). It carries no
// data; what it announces travels elsewhere, under a lock of the caller's.

#include <cstdint>

namespace kavelo {

class TWakeSignal {
public:
#ifdef _WIN32
  using TNativeHandle = uintptr_t; // a HANDLE
#else
  using TNativeHandle = int;
#endif
  TWakeSignal();
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  bool Valid() const;
  // From any thread.
  void Raise();
  // On the watching thread, before it handles what the signal announced.
  void Clear();
  // What the watching event loop waits on.
  TNativeHandle Handle() const { return fRead; }

private:
  TNativeHandle fRead;
  TNativeHandle fWrite;
};

} // namespace kavelo
