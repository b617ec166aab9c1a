// Thin UDP helpers for the simulator's runner: BSD sockets on Linux
// (SimSocketPosix.cpp), Winsock on Windows (SimSocketWinsock.cpp).
#pragma once

#include "SimFrame.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavelosim {

#ifdef _WIN32
using SocketHandle = uintptr_t; // a SOCKET
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

// A non-blocking UDP socket bound to ip:port, or kNoSocket with *error set.
// `shared` lets several sockets (of several simulators) bind the same
// address, which is what the broadcast listeners need.
SocketHandle OpenUdpSocket(uint32_t ip, uint16_t port, bool shared, std::string* error);

// The broadcast address of the interface that holds `ip`, when that
// interface is up and broadcasts.
std::optional<uint32_t> InterfaceBroadcastOf(uint32_t ip);

bool SendDatagram(SocketHandle fd, const Endpoint& to, const Bytes& bytes);
// The system's words for why the last send or receive of this thread failed.
std::string LastSocketErrorText();

// Reads one datagram; false when none is waiting. A datagram longer than
// the buffer comes back with `truncated` set.
struct Datagram {
  Endpoint from;
  Bytes bytes;
  bool truncated = false;
};
bool ReceiveDatagram(SocketHandle fd, Datagram& out);

void CloseFd(SocketHandle& fd);

// The runner's wait: for a datagram on any of its sockets or for Wake(),
// whichever comes first.
class SocketWaiter {
public:
  SocketWaiter();
  ~SocketWaiter();
  SocketWaiter(const SocketWaiter&) = delete;
  SocketWaiter& operator=(const SocketWaiter&) = delete;

  bool Open(std::string* error);
  void Close();
  // Safe from any thread; a wake that comes before the wait ends the next one at once.
  void Wake();
  // Waits at most timeoutMs; readable[i] then tells whether sockets[i] has a
  // datagram. The list of sockets stays the same from one call to the next.
  void Wait(const std::vector<SocketHandle>& sockets, int timeoutMs, std::vector<bool>& readable);

private:
  struct State;
  std::unique_ptr<State> fState;
};

} // namespace kavelosim
