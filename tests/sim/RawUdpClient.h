// A bare UDP peer for the tests: what the tool would be, minus the tool.
// BSD sockets on Linux (RawUdpClientPosix.cpp), Winsock on Windows
// (RawUdpClientWinsock.cpp).
#pragma once

#include "TestFrames.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace simtest {

struct Datagram {
  Bytes bytes;
  std::string fromIp;
  uint16_t fromPort = 0;
};

class RawUdpClient {
public:
  // Binds ip:port; check ok() before use.
  explicit RawUdpClient(const std::string& ip, uint16_t port = 21105);
  ~RawUdpClient();
  RawUdpClient(const RawUdpClient&) = delete;
  RawUdpClient& operator=(const RawUdpClient&) = delete;

  bool ok() const { return fFd != kNoSocket; }
  const std::string& error() const { return fError; }
  void EnableBroadcast();

  // Port 0 stands for the peer port, 21105 unless SetPeerPort said otherwise.
  bool SendTo(const std::string& ip, const Bytes& bytes, uint16_t port = 0);
  void SetPeerPort(uint16_t port) { fPeerPort = port; }
  // The next datagram within `timeout`, or nothing.
  std::optional<Datagram> Receive(std::chrono::milliseconds timeout);
  // Everything that arrives until nothing came for `quiet` (bounded by `limit`).
  std::vector<Datagram> ReceiveAll(std::chrono::milliseconds quiet,
                                   std::chrono::milliseconds limit = std::chrono::seconds(3));
  // Sends and returns the first reply within `timeout`, or an empty vector.
  Bytes Exchange(const std::string& ip, const Bytes& request,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

private:
#ifdef _WIN32
  using Handle = uintptr_t; // a SOCKET
  static constexpr Handle kNoSocket = ~Handle{0};
#else
  using Handle = int;
  static constexpr Handle kNoSocket = -1;
#endif
  Handle fFd = kNoSocket;
  uint16_t fPeerPort = 21105;
  std::string fError;
};

} // namespace simtest
