#pragma once
// Every wait of the system goes through one waiter: the polling waits of the handheld code, the
// plain delays, the blocking waits of the link's requests and the clock they are measured on. The
// real waiter keeps the calling thread's deliveries (and, on a thread with one, its Qt event loop)
// running; tests install a virtual clock that advances time at once. A thread may install a waiter
// of its own (a workshop worker); otherwise the process's waiter serves it.

#include "net/AutoResetEvent.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kavelo {

inline constexpr uint32_t kWaitStepMs = 10;

class IWaiter {
public:
  virtual ~IWaiter() = default;
  // Returns the last value of Condition; true as soon as it holds, false after TimeoutMs. The
  // thread's deliveries run meanwhile, so a reply can make the condition true.
  virtual bool WaitUntil(uint32_t TimeoutMs, const std::function<bool()>& Condition) = 0;
  // Waits the full time while the thread's deliveries (and the user interface) keep running.
  virtual void Delay(uint32_t Milliseconds) = 0;
  // Blocks the calling thread, running none of its deliveries or events, until Event is
  // signalled (true, the signal taken) or TimeoutMs have passed on this waiter's clock. A
  // timeout of 0 only looks.
  virtual bool WaitForEvent(TAutoResetEvent& Event, uint32_t TimeoutMs) = 0;
  // Milliseconds on this waiter's clock.
  virtual uint64_t NowMs() = 0;
};

// Real time. On a thread with a Qt event loop it runs that loop (a hand-over of a received
// datagram wakes it), on any other thread it runs the thread's delivery queue; either way a wait
// wakes as soon as a frame was delivered, and at least every 10 ms otherwise.
class TEventLoopWaiter : public IWaiter {
public:
  bool WaitUntil(uint32_t TimeoutMs, const std::function<bool()>& Condition) override;
  void Delay(uint32_t Milliseconds) override;
  bool WaitForEvent(TAutoResetEvent& Event, uint32_t TimeoutMs) override;
  uint64_t NowMs() override;
};

// The calling thread's waiter: its own if it installed one, else the process's.
IWaiter& Waiter();
// Installs the process's waiter (nullptr restores the event-loop waiter); returns the previous one.
std::shared_ptr<IWaiter> SetWaiter(std::shared_ptr<IWaiter> waiter);
// Installs a waiter for the calling thread only, for the object's lifetime.
class TScopedThreadWaiter {
public:
  explicit TScopedThreadWaiter(std::shared_ptr<IWaiter> waiter);
  ~TScopedThreadWaiter();
  TScopedThreadWaiter(const TScopedThreadWaiter&) = delete;
  TScopedThreadWaiter& operator=(const TScopedThreadWaiter&) = delete;

private:
  std::shared_ptr<IWaiter> fWaiter;
  std::shared_ptr<IWaiter> fPrevious;
};

bool WaitUntil(uint32_t TimeoutMs, const std::function<bool()>& Condition);
void Delay(uint32_t Milliseconds);

} // namespace kavelo
