#pragma once
// One socket on the handhelds' port for all the connections of a run that one local address
// serves: only one socket of a machine can hold the port, and every handheld answers there. Its
// listener routes each datagram by its sender to the connection of that handheld, on the thread
// that made the connection, and never waits for that thread: a worker busy with a question on
// the terminal must not hold up the others' replies.

#include "handheld/HandheldProtocol.h"
#include "handheld/KaveloLink.h"
#include "platform/UdpSocket.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kavelo {

class TUdpServer;

// Why an endpoint could not be opened: the local address and port it was to hold, and the
// system's reason.
struct TEndpointFailure {
  uint32_t Address = 0;
  uint16_t Port = 0;
  TSocketError Error;
};
// "a.b.c.d:port: <the system's reason>"
QString DescribeFailure(const TEndpointFailure& failure);

// What became of the datagrams of one connection so far.
struct TRouteCounters {
  uint64_t Routed = 0;    // handed to its queue by the listener
  uint64_t Delivered = 0; // walked into frames on the connection's thread
  uint64_t Dropped = 0;   // pushed out of a full queue, oldest first
};

class TSharedEndpoint {
public:
  // Called on the listener thread: it must be safe from any thread, and quick.
  using TTrace = std::function<void(const QString& line)>;
  // Datagrams that may wait for one connection's thread; the oldest go first beyond it.
  static constexpr size_t kDefaultRouteBound = 256;

  // Binds localAddress (0: all local addresses) and starts the listener; null with the reason
  // in *failure when the address cannot be bound.
  static std::shared_ptr<TSharedEndpoint> Open(uint32_t localAddress,
                                               uint16_t localPort = handheld::kKaveloPort,
                                               size_t routeBound = kDefaultRouteBound,
                                               TEndpointFailure* failure = nullptr);
  ~TSharedEndpoint();
  TSharedEndpoint(const TSharedEndpoint&) = delete;
  TSharedEndpoint& operator=(const TSharedEndpoint&) = delete;

  // False once the listener has stopped because its socket failed.
  bool Active() const;
  uint32_t LocalAddress() const { return fLocalAddress; }
  const QString& LocalIP() const { return fLocalIP; }
  uint16_t LocalPort() const { return fLocalPort; }
  void SetTrace(TTrace trace);

  // One connection's place in the routing table. Made by Register on the connection's thread:
  // its datagrams are delivered there, while that thread runs its delivery queue (in its waits).
  struct TRoute;
  // Null when a connection for peer is registered already: a run talks to each address once.
  // sender is what the handler is given as the delivering link; it is used only while the
  // route is registered.
  std::shared_ptr<TRoute> Register(uint32_t peer, IKaveloLink* sender, TKaveloDataEvent handler);
  // From any thread. Afterwards no delivery of the route starts; one running on another thread
  // is waited for, one running on this thread (the handler closing its own connection) delivers
  // no further frame.
  void Deregister(const std::shared_ptr<TRoute>& route);
  static TRouteCounters Counters(const TRoute& route);

  // From any thread.
  bool Send(uint32_t address, uint16_t port, const uint8_t* data, size_t size);
  // Datagrams from addresses no connection is registered for.
  uint64_t Ignored() const;

private:
  TSharedEndpoint(uint32_t localAddress, uint16_t localPort, size_t routeBound);
  void Route(TUdpServer& server, const uint8_t* data, size_t size);

  const uint16_t fLocalPort;
  const size_t fRouteBound;
  uint32_t fLocalAddress = 0; // as bound; set before Open hands the endpoint out
  QString fLocalIP;           // the listener reads neither
  mutable std::mutex fMutex; // the routes, the trace and the count of ignored datagrams
  std::unordered_map<uint32_t, std::shared_ptr<TRoute>> fRoutes;
  TTrace fTrace;
  uint64_t fIgnored = 0;
  std::mutex fSendMutex; // the socket's error text is written by a failed send
  std::unique_ptr<TUdpServer> fServer;
};

} // namespace kavelo
