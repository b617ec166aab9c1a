// Windows: TUdpSocket on Winsock 2. The listener's wait is an event wait: Winsock signals one
// event when a datagram is ready (WSAEventSelect), Wake() signals a second one.

#include "UdpSocket.h"
#include "WinsockSupport.h"

// winsock2.h first: it brings windows.h in the order Winsock 2 needs.
// clang-format off
#include <winsock2.h>
#include <mswsock.h>
#include <windows.h>
// clang-format on

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace kavelo {

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address; // already in network byte order
  return sa;
}

TSocketError ErrorOf(int code) {
  return {code, win::SystemErrorText(code)};
}

SOCKET Native(TUdpSocket::TNativeHandle handle) {
  return static_cast<SOCKET>(handle);
}

} // namespace

TUdpSocket::TUdpSocket() {
  win::EnsureWinsock();
  fSocketEvent = WSACreateEvent();
  fWakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TUdpSocket::~TUdpSocket() {
  Close();
  if (fSocketEvent) WSACloseEvent(fSocketEvent);
  if (fWakeEvent) CloseHandle(fWakeEvent);
}

bool TUdpSocket::Bind(uint32_t address, uint16_t port) {
  Close();
  if (const int startup = win::EnsureWinsock(); startup != 0) {
    fBindError = ErrorOf(startup);
    return false;
  }
  const SOCKET s =
      WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    fBindError = ErrorOf(WSAGetLastError());
    return false;
  }
  fFd = static_cast<TNativeHandle>(s);
  // Windows lets a later socket with SO_REUSEADDR take over a bound port; the handheld's replies
  // must reach this one, as on Linux, where a second bind fails.
  const BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  // Room for bursts: a busy LAN must not push the handheld's replies out of a small buffer.
  const int receiveBuffer = 1 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
             sizeof receiveBuffer);
  const sockaddr_in sa = MakeAddress(address, port);
  if (bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == SOCKET_ERROR) {
    fBindError = ErrorOf(WSAGetLastError());
    Close();
    return false;
  }
  // A datagram sent to a port where nothing listens comes back as an ICMP message, which Windows
  // turns into a failed next receive (WSAECONNRESET); Linux reads nothing then, and so do we.
  BOOL reportReset = FALSE;
  DWORD returned = 0;
  WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned, nullptr,
           nullptr);
  // Also makes the socket non-blocking, which ReceiveFrom wants anyway.
  if (!fSocketEvent || WSAEventSelect(s, fSocketEvent, FD_READ) == SOCKET_ERROR) {
    fBindError = ErrorOf(fSocketEvent ? WSAGetLastError() : static_cast<int>(GetLastError()));
    Close();
    return false;
  }
  sockaddr_in bound{};
  int len = sizeof bound;
  getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
  fBoundAddress = bound.sin_addr.s_addr;
  fBoundPort = ntohs(bound.sin_port);
  fBindError = {};
  return true;
}

void TUdpSocket::Close() {
  if (fFd != kNoHandle) closesocket(Native(fFd));
  fFd = kNoHandle;
  if (fSocketEvent) WSAResetEvent(fSocketEvent);
}

bool TUdpSocket::EnableBroadcast() {
  const BOOL on = TRUE;
  return fFd != kNoHandle && setsockopt(Native(fFd), SOL_SOCKET, SO_BROADCAST,
                                        reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool TUdpSocket::SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t size) {
  if (fFd == kNoHandle) return false;
  const sockaddr_in sa = MakeAddress(address, port);
  const int sent = sendto(Native(fFd), reinterpret_cast<const char*>(data), static_cast<int>(size),
                          0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return sent == static_cast<int>(size);
}

TUdpSocket::TWait TUdpSocket::WaitReadable(int timeoutMs) {
  if (fFd == kNoHandle || !fSocketEvent || !fWakeEvent) return TWait::Failed;
  // A datagram left from an earlier Readable that was not read would not signal the event again.
  u_long queued = 0;
  if (ioctlsocket(Native(fFd), FIONREAD, &queued) == 0 && queued > 0) return TWait::Readable;
  // The wake event comes first: a stop wins over a datagram, as the pipe does on Linux.
  const WSAEVENT events[2] = {fWakeEvent, fSocketEvent};
  const DWORD which =
      WSAWaitForMultipleEvents(2, events, FALSE, static_cast<DWORD>(timeoutMs), FALSE);
  if (which == WSA_WAIT_TIMEOUT) return TWait::TimedOut;
  if (which == WSA_WAIT_EVENT_0) {
    ResetEvent(fWakeEvent);
    return TWait::Woken;
  }
  if (which != WSA_WAIT_EVENT_0 + 1) return TWait::Failed;
  WSANETWORKEVENTS happened{};
  if (WSAEnumNetworkEvents(Native(fFd), fSocketEvent, &happened) == SOCKET_ERROR)
    return TWait::Failed;
  return (happened.lNetworkEvents & FD_READ) ? TWait::Readable : TWait::Woken;
}

long TUdpSocket::ReceiveFrom(uint8_t* buffer, size_t capacity, uint32_t& fromAddress,
                             uint16_t& fromPort) {
  sockaddr_in from{};
  int len = sizeof from;
  const int got = recvfrom(Native(fFd), reinterpret_cast<char*>(buffer), static_cast<int>(capacity),
                           0, reinterpret_cast<sockaddr*>(&from), &len);
  if (got == SOCKET_ERROR) {
    switch (WSAGetLastError()) {
    case WSAEMSGSIZE:
      // Winsock fills the buffer and drops the rest without telling how long the datagram was.
      fromAddress = from.sin_addr.s_addr;
      fromPort = ntohs(from.sin_port);
      return static_cast<long>(capacity) + 1;
    case WSAEWOULDBLOCK:
    case WSAEINTR:
    case WSAECONNRESET:
    case WSAENETRESET:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAENOBUFS:
      return kReceiveAgain;
    default:
      return kReceiveFailed;
    }
  }
  fromAddress = from.sin_addr.s_addr;
  fromPort = ntohs(from.sin_port);
  return static_cast<long>(got);
}

void TUdpSocket::Wake() {
  if (fWakeEvent) SetEvent(fWakeEvent);
}

bool IsAddressInUse(const TSocketError& error) { return error.Code == WSAEADDRINUSE; }

} // namespace kavelo
