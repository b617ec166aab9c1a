#pragma once
// A thin IPv4 UDP socket. Addresses are 32-bit values whose lowest byte is the first dotted
// number (network byte order in memory on this machine), the form the address helpers use.
// BSD sockets on Linux (UdpSocketPosix.cpp), Winsock 2 on Windows (UdpSocketWinsock.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavelo {

// Why a bind failed. Code is errno on POSIX and the WSA error on Windows; Text is the system's
// own words for it (strerror, FormatMessage), UTF-8.
struct TSocketError {
  int Code = 0;
  std::string Text;
};
// Another socket holds the address and port.
bool IsAddressInUse(const TSocketError& error);

class TUdpSocket {
public:
  enum class TWait { Readable, TimedOut, Woken, Failed };
#ifdef _WIN32
  using TNativeHandle = uintptr_t; // a SOCKET, without pulling winsock2.h into every includer
  static constexpr TNativeHandle kNoHandle = ~TNativeHandle{0};
#else
  using TNativeHandle = int;
  static constexpr TNativeHandle kNoHandle = -1;
#endif

  TUdpSocket();
  ~TUdpSocket();
  TUdpSocket(const TUdpSocket&) = delete;
  TUdpSocket& operator=(const TUdpSocket&) = delete;

  // Opens and binds the socket; false (with BindError set) when that is not possible.
  bool Bind(uint32_t address, uint16_t port);
  // Set by a failed Bind, cleared by a successful one. Only the thread that binds writes it.
  const TSocketError& BindError() const { return fBindError; }
  bool IsOpen() const { return fFd != kNoHandle; }
  void Close();
  bool EnableBroadcast();
  bool SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t size);
  // Waits until a datagram is ready, Wake() is called, or the time has passed.
  TWait WaitReadable(int timeoutMs);
  // Reads one datagram. Returns its full length, which may exceed capacity when it was cut
  // (the rest is discarded by the system; where the system does not tell the full length, a
  // value of capacity + 1 stands for "longer than the buffer"); kReceiveAgain when nothing could
  // be read this time (no datagram, an interrupted call, an error report from the network),
  // kReceiveFailed when the socket can receive no more.
  static constexpr long kReceiveAgain = -1;
  static constexpr long kReceiveFailed = -2;
  long ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t& fromAddress, uint16_t& fromPort);
  // The descriptor, for tests that break the socket under a running listener.
  TNativeHandle Handle() const { return fFd; }
  // Wakes a thread blocked in WaitReadable; safe from any thread.
  void Wake();
  uint32_t BoundAddress() const { return fBoundAddress; }
  uint16_t BoundPort() const { return fBoundPort; }

private:
  TNativeHandle fFd = kNoHandle;
#ifdef _WIN32
  void* fSocketEvent = nullptr; // signalled by Winsock when a datagram is ready
  void* fWakeEvent = nullptr;   // manual-reset; set by Wake, reset by the waiter
#else
  int fWakeRead = -1;
  int fWakeWrite = -1;
#endif
  uint32_t fBoundAddress = 0;
  uint16_t fBoundPort = 0;
  TSocketError fBindError;
};

} // namespace kavelo
