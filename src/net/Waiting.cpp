#include "net/Waiting.h"

#include "net/DeliveryQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace kavelo {

namespace {

std::mutex gWaiterMutex;
std::shared_ptr<IWaiter> gWaiter;
thread_local std::shared_ptr<IWaiter> tThreadWaiter;

IWaiter& DefaultWaiter() {
  static TEventLoopWaiter waiter;
  return waiter;
}

// One step of a wait: blocks until a delivery or an event arrives or stepMs have passed, then
// runs what is pending. On a thread with a Qt event loop that loop runs (the deliveries arrive as
// its events, and the user interface stays responsive); elsewhere the thread's queue does.
class TStep {
public:
  TStep() : fQueue(TDeliveryQueue::OfCurrentThread()) {
    // A worker thread without an event loop has no use for a timer object.
    if (fQueue->WakesEventLoop()) {
      fTick.emplace();
      fTick->setTimerType(Qt::PreciseTimer);
    }
  }
  void Run(uint64_t stepMs) {
    if (fTick) {
      fTick->setInterval(static_cast<int>(stepMs));
      if (!fTick->isActive()) fTick->start();
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      return;
    }
    fQueue->WaitForPost(static_cast<uint32_t>(stepMs));
    fQueue->RunPending();
  }

private:
  std::shared_ptr<TDeliveryQueue> fQueue;
  std::optional<QTimer> fTick; // the wake-up at least every step
};

uint64_t ElapsedSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

} // namespace

bool TEventLoopWaiter::WaitUntil(uint32_t TimeoutMs, const std::function<bool()>& Condition) {
  const auto start = std::chrono::steady_clock::now();
  TStep step;
  for (;;) {
    step.Run(kWaitStepMs);
    if (Condition()) return true;
    if (ElapsedSince(start) >= TimeoutMs) return false;
  }
}

void TEventLoopWaiter::Delay(uint32_t Milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t total = std::max<uint32_t>(Milliseconds, kWaitStepMs);
  TStep step;
  do {
    const uint64_t left = total - std::min<uint64_t>(total, ElapsedSince(start));
    step.Run(std::max<uint64_t>(1, std::min<uint64_t>(left, kWaitStepMs)));
  } while (ElapsedSince(start) < total);
}

bool TEventLoopWaiter::WaitForEvent(TAutoResetEvent& Event, uint32_t TimeoutMs) {
  return Event.Wait(TimeoutMs);
}

uint64_t TEventLoopWaiter::NowMs() {
  static const auto origin = std::chrono::steady_clock::now();
  return ElapsedSince(origin);
}

IWaiter& Waiter() {
  if (tThreadWaiter) return *tThreadWaiter;
  std::lock_guard lock(gWaiterMutex);
  return gWaiter ? *gWaiter : DefaultWaiter();
}

std::shared_ptr<IWaiter> SetWaiter(std::shared_ptr<IWaiter> waiter) {
  std::lock_guard lock(gWaiterMutex);
  std::swap(gWaiter, waiter);
  return waiter;
}

TScopedThreadWaiter::TScopedThreadWaiter(std::shared_ptr<IWaiter> waiter)
    : fWaiter(std::move(waiter)), fPrevious(tThreadWaiter) {
  tThreadWaiter = fWaiter;
}

TScopedThreadWaiter::~TScopedThreadWaiter() { tThreadWaiter = fPrevious; }

bool WaitUntil(uint32_t TimeoutMs, const std::function<bool()>& Condition) {
  return Waiter().WaitUntil(TimeoutMs, Condition);
}

void Delay(uint32_t Milliseconds) { Waiter().Delay(Milliseconds); }

} // namespace kavelo
