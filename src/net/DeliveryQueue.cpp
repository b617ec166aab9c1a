#include "net/DeliveryQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace kavelo {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x4B56);

// Lives in the owning thread and runs the queue when its event loop gets to the wake-up.
class TWaker : public QObject {
public:
  explicit TWaker(std::weak_ptr<TDeliveryQueue> queue) : fQueue(std::move(queue)) {}
  bool event(QEvent* e) override {
    if (e->type() != kWakeEvent) return QObject::event(e);
    if (const auto queue = fQueue.lock()) queue->RunPending();
    return true;
  }

private:
  std::weak_ptr<TDeliveryQueue> fQueue;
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
      fQueue->SetWaker(fWaker);
    }
    return fQueue;
  }

private:
  std::shared_ptr<TDeliveryQueue> fQueue;
  QObject* fWaker = nullptr;
};

std::shared_ptr<TDeliveryQueue> TDeliveryQueue::OfCurrentThread() {
  thread_local TDeliveryQueueHolder holder;
  return holder.Queue();
}

TDeliveryQueue::~TDeliveryQueue() = default;

void TDeliveryQueue::SetWaker(QObject* waker) {
  std::lock_guard lock(fMutex);
  fWaker = waker;
  if (fWaker && !fItems.empty()) WakeLocked();
}

void TDeliveryQueue::WakeLocked() {
  // One wake-up per delivery: a delivery that throws out of the event loop still leaves a wake-up
  // for those behind it.
  if (fWaker) QCoreApplication::postEvent(fWaker, new QEvent(kWakeEvent));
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
