#pragma once
// A waiter on virtual time: waits and delays advance the clock at once, scheduled deliveries run
// when their time comes. It also records the boxes of the views the tests give it to, and answers
// them from a script.
//
// Over real sockets (SetSettleMs), the clock first gives the network a short real time to answer:
// after a wait begins, and after each delivery, the thread's deliveries run for up to that many
// real milliseconds; only once nothing has come for that long does virtual time move on. So a
// reply that comes is taken as on the real clock, and a timeout that nothing ends costs a few
// real milliseconds instead of its full length.

#include "common/BoxRecorder.h"
#include "net/DeliveryQueue.h"
#include "net/Waiting.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace kavelo::test {

class TVirtualClock : public IWaiter, public TBoxRecorder {
public:

  // Real milliseconds the network gets to answer before virtual time moves on; 0 (the default):
  // nothing arrives but what the clock schedules itself.
  void SetSettleMs(uint32_t ms) { fSettleMs = ms; }

  bool WaitUntil(uint32_t TimeoutMs, const std::function<bool()>& Condition) override {
    const uint64_t start = NowMs();
    MarkActivity();
    for (;;) {
      Advance(kWaitStepMs);
      if (Settle(Condition)) return true;
      if (Condition()) return true;
      if (NowMs() - start >= TimeoutMs) return false;
    }
  }
  void Delay(uint32_t Milliseconds) override {
    const uint64_t end = NowMs() + std::max<uint32_t>(Milliseconds, kWaitStepMs);
    MarkActivity();
    while (NowMs() < end) {
      Advance(std::min<uint64_t>(kWaitStepMs, end - NowMs()));
      Settle([] { return false; });
    }
  }
  bool WaitForEvent(TAutoResetEvent& Event, uint32_t TimeoutMs) override {
    const uint64_t start = NowMs();
    MarkActivity();
    for (;;) {
      // The listener thread signals the event itself; this thread runs nothing meanwhile.
      while (fSettleMs > 0) {
        const uint64_t since = RealMsSinceActivity();
        if (since >= fSettleMs) break;
        if (Event.Wait(static_cast<uint32_t>(fSettleMs - since))) return true;
      }
      if (Event.Wait(0)) return true;
      const uint64_t elapsed = NowMs() - start;
      if (elapsed >= TimeoutMs) return false;
      Advance(std::min<uint64_t>(kWaitStepMs, TimeoutMs - elapsed));
    }
  }
  uint64_t NowMs() override {
    std::lock_guard lock(fMutex);
    return fNow;
  }

  // Runs fn when the clock reaches now + delayMs (during a later wait or delay). Any thread may
  // schedule (a scripted peer's late reply); fn runs on the thread that waits.
  void Schedule(uint64_t delayMs, std::function<void()> fn) {
    std::lock_guard lock(fMutex);
    fScheduled.emplace(fNow + delayMs, std::move(fn));
  }
  void Advance(uint64_t ms) {
    uint64_t target = 0;
    {
      std::lock_guard lock(fMutex);
      target = fNow + ms;
    }
    for (;;) {
      std::function<void()> due;
      {
        std::lock_guard lock(fMutex);
        if (fScheduled.empty() || fScheduled.begin()->first > target) break;
        auto node = fScheduled.extract(fScheduled.begin());
        fNow = std::max(fNow, node.key());
        due = std::move(node.mapped());
      }
      due();
      MarkActivity(); // what it sent may be answered over the network
    }
    std::lock_guard lock(fMutex);
    fNow = std::max(fNow, target);
  }

private:
  using TRealClock = std::chrono::steady_clock;

  void MarkActivity() { fLastActivity = TRealClock::now(); }
  uint64_t RealMsSinceActivity() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(TRealClock::now() - fLastActivity)
            .count());
  }
  // Runs the thread's deliveries until nothing has come for the settle time; true as soon as
  // condition holds.
  bool Settle(const std::function<bool()>& condition) {
    if (fSettleMs == 0) return false;
    const auto queue = TDeliveryQueue::OfCurrentThread();
    for (;;) {
      if (condition()) return true;
      const uint64_t since = RealMsSinceActivity();
      if (since >= fSettleMs) return false;
      const uint64_t ranBefore = queue->RunCount();
      const auto left = static_cast<int>(fSettleMs - since);
      if (queue->WakesEventLoop()) {
        QTimer bound;
        bound.setSingleShot(true);
        bound.start(left);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      } else {
        queue->WaitForPost(static_cast<uint32_t>(left));
        queue->RunPending();
      }
      if (queue->RunCount() != ranBefore) MarkActivity();
    }
  }

  std::mutex fMutex; // fNow and fScheduled: a peer's thread may schedule
  uint64_t fNow = 0;
  std::multimap<uint64_t, std::function<void()>> fScheduled;
  uint32_t fSettleMs = 0;
  TRealClock::time_point fLastActivity = TRealClock::now();
};

// Installs a virtual clock for the lifetime of a test.
class TScopedVirtualClock {
public:
  explicit TScopedVirtualClock(uint32_t settleMs = 0)
      : fClock(std::make_shared<TVirtualClock>()), fPrevious(SetWaiter(fClock)) {
    fClock->SetSettleMs(settleMs);
  }
  ~TScopedVirtualClock() { SetWaiter(fPrevious); }
  TScopedVirtualClock(const TScopedVirtualClock&) = delete;
  TScopedVirtualClock& operator=(const TScopedVirtualClock&) = delete;
  TVirtualClock& operator*() { return *fClock; }
  TVirtualClock* operator->() { return fClock.get(); }
  std::shared_ptr<TVirtualClock> Shared() const { return fClock; }

private:
  std::shared_ptr<TVirtualClock> fClock;
  std::shared_ptr<IWaiter> fPrevious;
};

// The settle time of tests over loopback: ample for a reply of a thread in this process, also
// under the sanitizers.
inline constexpr uint32_t kLoopbackSettleMs = 40;

} // namespace kavelo::test
