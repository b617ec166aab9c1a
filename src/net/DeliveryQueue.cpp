#include "net/DeliveryQueue.h"

#include "platform/WakeSignal.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

namespace kavelo {

namespace {

// Lives in the owning thread: its event loop watches the wake signal and runs the queue when it is
// raised. The listener only raises the signal; nothing of Qt's is touched by two threads, so every
// happens-before lies in our own lock, where ThreadSanitizer sees it.
class TWaker : public QObject {
public:
  explicit TWaker(std::weak_ptr<TDeliveryQueue> queue) : fQueue(std::move(queue)) {
#ifdef _WIN32
    auto* notifier = new QWinEventNotifier(reinterpret_cast<HANDLE>(fSignal.Handle()), this);
    connect(notifier, &QWinEventNotifier::activated, this, [this] { Run(); });
#else
    auto* notifier = new QSocketNotifier(fSignal.Handle(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { Run(); });
#endif
  }
  TWakeSignal& Signal() { return fSignal; }

private:
  void Run() {
    fSignal.Clear();
    if (const auto queue = fQueue.lock()) queue->RunPending();
  }

  std::weak_ptr<TDeliveryQueue> fQueue;
  TWakeSignal fSignal;
};

} // namespace

// One per thread that ever owned an endpoint.
class TDeliveryQueueHolder {
public:
  TDeliveryQueueHolder() : fQueue(std::make_shared<TDeliveryQueue>()) {}
  ~TDeliveryQueueHolder() {
    fQueue->SetWaker(nullptr);
    delete fWaker;
  }
  TDeliveryQueueHolder(const TDeliveryQueueHolder&) = delete;
  TDeliveryQueueHolder& operator=(const TDeliveryQueueHolder&) = delete;

  const std::shared_ptr<TDeliveryQueue>& Queue() {
    // The event loop may come after the queue (the application object is made later).
    if (!fWaker && QCoreApplication::instance() && QThread::currentThread()->eventDispatcher()) {
      fWaker = new TWaker(fQueue);
      fQueue->SetWaker(&fWaker->Signal());
    }
    return fQueue;
  }

private:
  std::shared_ptr<TDeliveryQueue> fQueue;
  TWaker* fWaker = nullptr;
};

std::shared_ptr<TDeliveryQueue> TDeliveryQueue::OfCurrentThread() {
  thread_local TDeliveryQueueHolder holder;
  return holder.Queue();
}

TDeliveryQueue::~TDeliveryQueue() = default;

void TDeliveryQueue::SetWaker(TWakeSignal* waker) {
  std::lock_guard lock(fMutex);
  fWaker = waker;
  if (fWaker && !fItems.empty()) WakeLocked();
}

void TDeliveryQueue::WakeLocked() {
  if (fWaker) fWaker->Raise();
  fPosted.notify_all();
}

void TDeliveryQueue::Post(TDelivery delivery) {
  std::lock_guard lock(fMutex);
  fItems.push_back(std::move(delivery));
  WakeLocked();
}

bool TDeliveryQueue::RunPending() {
  bool ran = false;
  for (;;) {
    TDelivery delivery;
    {
      std::lock_guard lock(fMutex);
      if (fItems.empty()) break;
      delivery = std::move(fItems.front());
      fItems.pop_front();
    }
    try {
      delivery();
    } catch (...) {
      // The rest stays queued, and the owning thread is woken again for it.
      std::lock_guard lock(fMutex);
      ++fRan;
      if (!fItems.empty()) WakeLocked();
      throw;
    }
    {
      std::lock_guard lock(fMutex);
      ++fRan;
    }
    ran = true;
  }
  return ran;
}

bool TDeliveryQueue::WaitForPost(uint32_t maxMs) {
  std::unique_lock lock(fMutex);
  return fPosted.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return !fItems.empty(); });
}

size_t TDeliveryQueue::Pending() const {
  std::lock_guard lock(fMutex);
  return fItems.size();
}

uint64_t TDeliveryQueue::RunCount() const {
  std::lock_guard lock(fMutex);
  return fRan;
}

bool TDeliveryQueue::WakesEventLoop() const {
  std::lock_guard lock(fMutex);
  return fWaker != nullptr;
}

} // namespace kavelo
