#pragma once
// The deliveries that listener threads hand to one thread: the received datagrams of the
// endpoints that thread owns. The data crosses under our own mutex, so every happens-before is
// visible to ThreadSanitizer; on a thread with a Qt event loop, a wake signal that loop watches
// only says that something is queued, and the loop then runs it. A thread without one (a workshop
// worker) runs the queue from its waits.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kavelo {

class TWakeSignal;

class TDeliveryQueue {
public:
  using TDelivery = std::function<void()>;

  // The queue of the calling thread, made on its first use; it stays valid for whoever holds it,
  // also after its thread has ended (what is posted then is never run).
  static std::shared_ptr<TDeliveryQueue> OfCurrentThread();

  TDeliveryQueue() = default;
  ~TDeliveryQueue();
  TDeliveryQueue(const TDeliveryQueue&) = delete;
  TDeliveryQueue& operator=(const TDeliveryQueue&) = delete;

  // From any thread.
  void Post(TDelivery delivery);
  // On the owning thread: runs what is queued, in order, one at a time; true when anything ran.
  // A delivery that throws leaves the rest queued (and its thread woken again) before the
  // exception goes on to the caller.
  bool RunPending();
  // Blocks up to maxMs until something is queued, without running it; true when something is.
  bool WaitForPost(uint32_t maxMs);
  size_t Pending() const;
  // How many deliveries have run so far (for a clock that waits until the network is quiet).
  uint64_t RunCount() const;
  // Whether Qt's event loop of the owning thread runs the queue (else the thread's waits do).
  bool WakesEventLoop() const;

private:
  friend class TDeliveryQueueHolder;
  void WakeLocked();
  void SetWaker(TWakeSignal* waker);

  mutable std::mutex fMutex;
  std::condition_variable fPosted;
  std::deque<TDelivery> fItems;
  uint64_t fRan = 0;
  TWakeSignal* fWaker = nullptr; // watched by the owning thread's event loop; cleared before it goes
};

} // namespace kavelo
