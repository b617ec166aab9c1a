#include "net/UdpServer.h"

#include "net/Helpers.h"

#include "net/DeliveryQueue.h"

namespace kavelo {

// Shared by the endpoint, its listener and every hand-over still queued.
struct TUdpServer::TShared {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Stopping = false;
  bool ThreadedEvent = false;
  bool ThreadedInFlight = false; // the listener runs a datagram itself right now
  int PendingHandOvers = 0;
  std::shared_ptr<THandOver> Pending;
};

// One datagram on its way to the creating thread. The listener waits until Done; a stop
// cancels it, so a delivery never runs once the endpoint is being torn down.
struct TUdpServer::THandOver {
  std::vector<uint8_t> Data;
  uint32_t Peer = 0;
  uint16_t PeerPort = 0;
  bool Started = false;
  bool Done = false;
  bool Cancelled = false;
};

TUdpServer::TUdpServer()
    : fQueue(TDeliveryQueue::OfCurrentThread()), fShared(std::make_shared<TShared>()) {}

TUdpServer::~TUdpServer() { Stop(); }

void TUdpServer::SetBindingAddress(uint32_t address, uint16_t port) {
  fBindAddress = address;
  fBindPort = port;
}

bool TUdpServer::SetActive(bool active) {
  if (active == fActive) return true;
  if (!active) {
    Stop();
    return true;
  }
  if (!fSocket.Bind(fBindAddress, fBindPort)) return false;
  fBinding = TUdpBinding{IPToStr(fSocket.BoundAddress()), fSocket.BoundPort(), {}, 0};
  fBroadcastEnabled = false;
  {
    std::lock_guard lock(fShared->Mutex);
    fShared->Stopping = false;
  }
  fListenerFailed = false;
  fActive = true;
  fListener = std::thread([this] { Listen(); });
  return true;
}

void TUdpServer::Stop() {
  if (!fListener.joinable()) {
    fActive = false;
    return;
  }
  {
    std::lock_guard lock(fShared->Mutex);
    fShared->Stopping = true;
    if (fShared->Pending && !fShared->Pending->Started) {
      fShared->Pending->Cancelled = true;
      --fShared->PendingHandOvers;
    }
  }
  fShared->Changed.notify_all();
  fSocket.Wake();
  fListener.join();
  fSocket.Close();
  {
    std::lock_guard lock(fShared->Mutex);
    fShared->Pending.reset();
  }
  fActive = false;
}

void TUdpServer::SetThreadedEvent(bool on) {
  std::unique_lock lock(fShared->Mutex);
  fShared->ThreadedEvent = on;
  // A request that ends must not return while the listener still runs one of its datagrams on
  // its own thread. The listener itself never waits for itself.
  if (!on && std::this_thread::get_id() != fListener.get_id())
    fShared->Changed.wait(lock, [this] { return !fShared->ThreadedInFlight; });
}

bool TUdpServer::ThreadedEvent() const {
  std::lock_guard lock(fShared->Mutex);
  return fShared->ThreadedEvent;
}

int TUdpServer::PendingHandOvers() const {
  std::lock_guard lock(fShared->Mutex);
  return fShared->PendingHandOvers;
}

void TUdpServer::SetBroadcastEnabled(bool on) {
  if (on && !fBroadcastEnabled) fSocket.EnableBroadcast();
  fBroadcastEnabled = on;
}

bool TUdpServer::SendBuffer(uint32_t address, uint16_t port, const uint8_t* data, size_t size) {
  return Active() && fSocket.SendTo(address, port, data, size);
}

bool TUdpServer::Broadcast(uint16_t port, const uint8_t* data, size_t size) {
  SetBroadcastEnabled(true);
  return Active() && fSocket.SendTo(0xFFFFFFFFu, port, data, size);
}

void TUdpServer::Listen() {
  std::vector<uint8_t> buffer(BufferSize);
  const auto stopping = [this] {
    std::lock_guard lock(fShared->Mutex);
    return fShared->Stopping;
  };
  while (!stopping()) {
    const auto wait = fSocket.WaitReadable(kListenSliceMs);
    if (wait == TUdpSocket::TWait::TimedOut) continue;
    if (wait != TUdpSocket::TWait::Readable) {
      if (wait == TUdpSocket::TWait::Failed) break;
      continue; // woken: the loop condition decides
    }
    uint32_t peer = 0;
    uint16_t peerPort = 0;
    const long got = fSocket.ReceiveFrom(buffer.data(), buffer.size(), peer, peerPort);
    if (got == TUdpSocket::kReceiveFailed) break;
    // Empty datagrams and datagrams that did not fit the buffer are dropped whole.
    if (got <= 0 || static_cast<size_t>(got) > BufferSize) continue;
    if (fAccept && !fAccept(buffer.data(), static_cast<size_t>(got))) continue;
    bool threaded = false;
    {
      // Decided and marked in one step, so that a request ending now either waits for this
      // datagram or sees it handed over.
      std::lock_guard lock(fShared->Mutex);
      threaded = fShared->ThreadedEvent;
      fShared->ThreadedInFlight = threaded;
    }
    if (threaded)
      DeliverOnListener(buffer.data(), static_cast<size_t>(got), peer, peerPort);
    else
      HandOver(buffer.data(), static_cast<size_t>(got), peer, peerPort);
  }
  // Left by a failed socket, not by a stop: the endpoint no longer claims to be active.
  if (!stopping()) fListenerFailed = true;
}

void TUdpServer::Deliver(const uint8_t* data, size_t size, uint32_t peer, uint16_t peerPort) {
  fBinding.PeerIP = IPToStr(peer);
  fBinding.PeerPort = peerPort;
  fBinding.PeerAddress = peer;
  if (fOnReceive) fOnReceive(*this, data, size);
}

void TUdpServer::DeliverOnListener(const uint8_t* data, size_t size, uint32_t peer,
                                   uint16_t peerPort) {
  // Nothing may escape the listener thread: that would end the program.
  try {
    Deliver(data, size, peer, peerPort);
  } catch (...) {
  }
  {
    std::lock_guard lock(fShared->Mutex);
    fShared->ThreadedInFlight = false;
  }
  fShared->Changed.notify_all();
}

void TUdpServer::HandOver(const uint8_t* data, size_t size, uint32_t peer, uint16_t peerPort) {
  auto handOver = std::make_shared<THandOver>();
  handOver->Data.assign(data, data + size);
  handOver->Peer = peer;
  handOver->PeerPort = peerPort;
  const std::shared_ptr<TShared> shared = fShared;
  {
    std::lock_guard lock(shared->Mutex);
    if (shared->Stopping) return;
    shared->Pending = handOver;
    ++shared->PendingHandOvers;
  }
  // Runs on the creating thread while it processes its deliveries. The endpoint is alive when it
  // starts: a stop cancels a hand-over that has not started, and runs on that same thread.
  fQueue->Post([this, shared, handOver] {
    {
      std::lock_guard lock(shared->Mutex);
      if (handOver->Cancelled) return;
      handOver->Started = true;
      --shared->PendingHandOvers;
    }
    // The listener waits for Done; a delivery that throws, or that closes the endpoint in a
    // nested event loop, must release it all the same, through the shared state alone.
    struct TRelease {
      std::shared_ptr<TShared> Shared;
      THandOver* Item;
      ~TRelease() {
        {
          std::lock_guard lock(Shared->Mutex);
          Item->Done = true;
        }
        Shared->Changed.notify_all();
      }
    } release{shared, handOver.get()};
    Deliver(handOver->Data.data(), handOver->Data.size(), handOver->Peer, handOver->PeerPort);
  });
  std::unique_lock lock(shared->Mutex);
  shared->Changed.wait(lock, [&] { return handOver->Done || shared->Stopping; });
  if (shared->Pending == handOver) shared->Pending.reset();
}

} // namespace kavelo
