#include "handheld/SharedEndpoint.h"

#include "net/DeliveryQueue.h"
#include "net/Frame.h"
#include "net/Helpers.h"
#include "net/UdpServer.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace kavelo {

namespace {

// Bytes of a stranger's first frame that its trace line shows.
constexpr uint16_t kTracedPayloadBytes = 16;

QString Hex(uint32_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QChar(u'0')).toUpper();
}

// In the form of the window's RX trace, cut after a few payload bytes.
QString IgnoredLine(uint32_t peer, const uint8_t* data, size_t size) {
  QString line =
      QStringLiteral("RX ignored (no handheld of this run: ") + IPToStr(peer) + QStringLiteral(")");
  WalkDatagram(data, std::min(size, static_cast<size_t>(ReadLE16(data))),
               [&line](const TFrameView& frame) {
                 line += QStringLiteral(" Len = ") + QString::number(frame.PayloadSize) +
                         QStringLiteral(" Header = 0x") + Hex(frame.Header, 4);
                 const uint16_t shown = std::min(frame.PayloadSize, kTracedPayloadBytes);
                 for (uint16_t i = 0; i < shown; ++i)
                   line += QStringLiteral(" ") + Hex(frame.Payload[i], 2);
                 if (shown < frame.PayloadSize) line += QStringLiteral(" ...");
               });
  return line;
}

} // namespace

// Everything a queued delivery needs, kept alive by the delivery itself: never the endpoint, and
// the connection only while Alive says it is there.
struct TSharedEndpoint::TRoute {
  TRoute(uint32_t peer, IKaveloLink* sender, TKaveloDataEvent handler, size_t bound)
      : Peer(peer), Sender(sender), Handler(std::move(handler)), Bound(std::max<size_t>(bound, 1)),
        Queue(TDeliveryQueue::OfCurrentThread()), Owner(std::this_thread::get_id()) {}

  const uint32_t Peer;
  IKaveloLink* const Sender;
  const TKaveloDataEvent Handler; // never changed, so a running delivery may call it unlocked
  const size_t Bound;
  // Not owned: a queue holds its deliveries, and they hold this route.
  const std::weak_ptr<TDeliveryQueue> Queue;
  const std::thread::id Owner; // the only thread that runs the route's deliveries

  mutable std::mutex Mutex;
  std::condition_variable Idle;
  bool Alive = true;
  int Delivering = 0; // deliveries running now on Owner (nested ones too)
  bool Overflowing = false;
  // A delivery is posted for each datagram that joins without pushing another out, and each takes
  // the oldest waiting: the thread's queue holds no more of this route's deliveries than Bound
  // (and one that comes while a delivery runs), however long the thread takes none.
  std::deque<std::vector<uint8_t>> Waiting;
  TRouteCounters Counters;
};

namespace {

using TRoute = TSharedEndpoint::TRoute;

// Runs on the route's thread: the oldest datagram waiting, frame by frame, as a link that never
// waits for a reply delivers it.
void DeliverNext(const std::shared_ptr<TRoute>& route) {
  std::vector<uint8_t> datagram;
  {
    std::lock_guard lock(route->Mutex);
    if (!route->Alive || route->Waiting.empty()) return;
    datagram = std::move(route->Waiting.front());
    route->Waiting.pop_front();
    route->Overflowing = false;
    ++route->Delivering;
  }
  // A handler that throws must still let a closing thread go on.
  struct TDone {
    TRoute& Route;
    ~TDone() {
      {
        std::lock_guard lock(Route.Mutex);
        --Route.Delivering;
        ++Route.Counters.Delivered;
      }
      Route.Idle.notify_all();
    }
  } done{*route};
  WalkDatagram(datagram.data(), datagram.size(), [&route](const TFrameView& frame) {
    {
      // The handler may have closed its own connection with the frame before.
      std::lock_guard lock(route->Mutex);
      if (!route->Alive) return;
    }
    if (route->Handler)
      route->Handler(route->Sender, frame.Header, frame.Payload, frame.PayloadSize);
  });
}

} // namespace

QString DescribeFailure(const TEndpointFailure& failure) {
  return IPToStr(failure.Address) + QStringLiteral(":") + QString::number(failure.Port) +
         QStringLiteral(": ") +
         (failure.Error.Text.empty() ? QStringLiteral("the system gave no reason")
                                     : QString::fromStdString(failure.Error.Text));
}

TSharedEndpoint::TSharedEndpoint(uint32_t localAddress, uint16_t localPort, size_t routeBound)
    : fLocalPort(localPort), fRouteBound(routeBound), fLocalAddress(localAddress),
      fLocalIP(IPToStr(localAddress)), fServer(std::make_unique<TUdpServer>()) {}

std::shared_ptr<TSharedEndpoint> TSharedEndpoint::Open(uint32_t localAddress, uint16_t localPort,
                                                       size_t routeBound,
                                                       TEndpointFailure* failure) {
  std::shared_ptr<TSharedEndpoint> endpoint(
      new TSharedEndpoint(localAddress, localPort, routeBound));
  TUdpServer& server = *endpoint->fServer;
  server.SetBindingAddress(localAddress, localPort);
  server.SetDefaultPort(localPort);
  server.SetAcceptFilter(&StartsWithFrame);
  TSharedEndpoint* self = endpoint.get();
  server.SetOnReceive(
      [self](TUdpServer& s, const uint8_t* data, size_t size) { self->Route(s, data, size); });
  // On before the socket is bound: the listener routes every datagram itself and never waits for
  // the thread that opened the endpoint.
  server.SetThreadedEvent(true);
  if (!server.SetActive(true)) {
    if (failure) *failure = TEndpointFailure{localAddress, localPort, server.OpenError()};
    return nullptr;
  }
  if (const TUdpBinding* binding = server.Binding()) {
    endpoint->fLocalAddress = StrToIP(binding->IP, InvalidIP);
    endpoint->fLocalIP = binding->IP;
  }
  return endpoint;
}

TSharedEndpoint::~TSharedEndpoint() {
  // The listener goes first: it reads the routes and the trace.
  fServer->SetActive(false);
  std::lock_guard lock(fMutex);
  for (auto& [peer, route] : fRoutes) {
    std::lock_guard routeLock(route->Mutex);
    route->Alive = false;
    route->Waiting.clear();
  }
}

bool TSharedEndpoint::Active() const {
  return fServer->Active();
}

void TSharedEndpoint::SetTrace(TTrace trace) {
  std::lock_guard lock(fMutex);
  fTrace = std::move(trace);
}

uint64_t TSharedEndpoint::Ignored() const {
  std::lock_guard lock(fMutex);
  return fIgnored;
}

std::shared_ptr<TSharedEndpoint::TRoute>
TSharedEndpoint::Register(uint32_t peer, IKaveloLink* sender, TKaveloDataEvent handler) {
  std::lock_guard lock(fMutex);
  if (fRoutes.contains(peer)) return nullptr;
  auto route = std::make_shared<TRoute>(peer, sender, std::move(handler), fRouteBound);
  fRoutes.emplace(peer, route);
  return route;
}

void TSharedEndpoint::Deregister(const std::shared_ptr<TRoute>& route) {
  if (!route) return;
  {
    std::lock_guard lock(fMutex);
    const auto it = fRoutes.find(route->Peer);
    if (it != fRoutes.end() && it->second == route) fRoutes.erase(it);
  }
  std::unique_lock lock(route->Mutex);
  route->Alive = false;
  route->Waiting.clear();
  if (std::this_thread::get_id() != route->Owner)
    route->Idle.wait(lock, [&route] { return route->Delivering == 0; });
}

TRouteCounters TSharedEndpoint::Counters(const TRoute& route) {
  std::lock_guard lock(route.Mutex);
  return route.Counters;
}

bool TSharedEndpoint::Send(uint32_t address, uint16_t port, const uint8_t* data, size_t size) {
  std::lock_guard lock(fSendMutex);
  return fServer->SendBuffer(address, port, data, size);
}

void TSharedEndpoint::Route(TUdpServer& server, const uint8_t* data, size_t size) {
  const TUdpBinding* binding = server.Binding();
  if (!binding) return;
  // A datagram of our own socket coming back is nobody's reply.
  if (binding->PeerIP == binding->IP) return;
  const uint32_t peer = binding->PeerAddress;
  std::shared_ptr<TRoute> route;
  TTrace trace;
  {
    std::lock_guard lock(fMutex);
    if (const auto it = fRoutes.find(peer); it != fRoutes.end())
      route = it->second;
    else
      ++fIgnored;
    trace = fTrace;
  }
  if (!route) {
    if (trace) trace(IgnoredLine(peer, data, size));
    return;
  }
  const auto queue = route->Queue.lock();
  bool post = false;
  bool overflowBegins = false;
  {
    std::lock_guard lock(route->Mutex);
    if (!route->Alive) return;
    ++route->Counters.Routed;
    if (!queue) { // the connection's thread has ended: nobody would run a delivery
      ++route->Counters.Dropped;
      return;
    }
    if (route->Waiting.size() >= route->Bound) {
      route->Waiting.pop_front(); // its delivery stays posted and takes the next one
      ++route->Counters.Dropped;
      overflowBegins = !route->Overflowing;
      route->Overflowing = true;
    } else {
      post = true;
    }
    route->Waiting.emplace_back(data, data + size);
  }
  if (post) queue->Post([route] { DeliverNext(route); });
  if (overflowBegins && trace)
    trace(QStringLiteral("RX dropped (the queue of ") + IPToStr(peer) +
          QStringLiteral(" is full: its thread takes no datagrams now)"));
}

} // namespace kavelo
