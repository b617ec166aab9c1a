// Windows: the simulator's sockets on Winsock 2. The runner's wait is an
// event wait: one Winsock event per socket (WSAEventSelect) and one more
// that Wake() sets.
#include "SimSocket.h"

#include <algorithm>
#include <cstring>

// winsock2.h first: it brings windows.h in the order Winsock 2 needs.
// clang-format off
#include <winsock2.h>
#include <mswsock.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace kavelosim {

namespace {

// The datagram size the tool's receiver takes; anything longer is not a
// frame of this protocol.
constexpr size_t kReceiveBufferBytes = 8192;

int StartWinsock() {
  struct Winsock {
    int error = 0;
    Winsock() {
      WSADATA data{};
      error = WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() {
      if (error == 0) WSACleanup();
    }
  };
  static const Winsock winsock;
  return winsock.error;
}

std::string ErrorText(int code) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

// Our value holds the first dotted number in its lowest byte, which on
// this little-endian system is the memory order in_addr wants.
sockaddr_in ToSockaddr(const Endpoint& ep) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(ep.port);
  sa.sin_addr.s_addr = ep.ip;
  return sa;
}

SOCKET Native(SocketHandle fd) {
  return static_cast<SOCKET>(fd);
}

} // namespace

SocketHandle OpenUdpSocket(uint32_t ip, uint16_t port, bool shared, std::string* error) {
  auto fail = [&](const char* what, SOCKET s) {
    const int code = WSAGetLastError();
    if (error) {
      *error = std::string(what) + " " + IPv4ToText(ip) + ":" + std::to_string(port) + ": " +
               ErrorText(code);
    }
    if (s != INVALID_SOCKET) closesocket(s);
    return kNoSocket;
  };
  if (const int startup = StartWinsock(); startup != 0) {
    WSASetLastError(startup);
    return fail("WSAStartup", INVALID_SOCKET);
  }
  const SOCKET s =
      WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail("socket", s);
  if (shared) {
    const BOOL one = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one) !=
        0)
      return fail("setsockopt", s);
  }
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return fail("ioctlsocket", s);
  const sockaddr_in sa = ToSockaddr({ip, port});
  if (bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return fail("bind", s);
  // A reply to a tool that has gone away must not turn into a failed next
  // receive, as Windows would otherwise report the ICMP message.
  BOOL reportReset = FALSE;
  DWORD returned = 0;
  WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned, nullptr,
           nullptr);
  return static_cast<SocketHandle>(s);
}

std::optional<uint32_t> InterfaceBroadcastOf(uint32_t ip) {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return std::nullopt;
  std::vector<IP_ADAPTER_INFO> block(size / sizeof(IP_ADAPTER_INFO) + 1);
  size = static_cast<ULONG>(block.size() * sizeof(IP_ADAPTER_INFO));
  if (GetAdaptersInfo(block.data(), &size) != NO_ERROR) return std::nullopt;
  // Windows lists no loopback adapter, so a simulator on 127.x finds none,
  // as on Linux, where loopback does not broadcast.
  for (const IP_ADAPTER_INFO* a = block.data(); a; a = a->Next) {
    for (const IP_ADDR_STRING* s = &a->IpAddressList; s; s = s->Next) {
      const auto address = ParseIPv4(s->IpAddress.String);
      const auto mask = ParseIPv4(s->IpMask.String);
      if (address && mask && *address == ip && *mask != 0) return ip | ~*mask;
    }
  }
  return std::nullopt;
}

bool SendDatagram(SocketHandle fd, const Endpoint& to, const Bytes& bytes) {
  const sockaddr_in sa = ToSockaddr(to);
  const int n =
      sendto(Native(fd), reinterpret_cast<const char*>(bytes.data()),
             static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n == static_cast<int>(bytes.size());
}

std::string LastSocketErrorText() {
  return ErrorText(WSAGetLastError());
}

bool ReceiveDatagram(SocketHandle fd, Datagram& out) {
  uint8_t buf[kReceiveBufferBytes];
  sockaddr_in from{};
  int fromLen = sizeof from;
  const int n = recvfrom(Native(fd), reinterpret_cast<char*>(buf), sizeof buf, 0,
                         reinterpret_cast<sockaddr*>(&from), &fromLen);
  // Winsock fills the buffer with the head of a longer datagram, drops the
  // rest and says so only through the error code.
  const bool cut = n == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE;
  if (n == SOCKET_ERROR && !cut) return false;
  out.from = Endpoint{from.sin_addr.s_addr, ntohs(from.sin_port)};
  out.truncated = cut;
  out.bytes.assign(buf, buf + (cut ? sizeof buf : static_cast<size_t>(n)));
  return true;
}

void CloseFd(SocketHandle& fd) {
  if (fd != kNoSocket) closesocket(Native(fd));
  fd = kNoSocket;
}

struct SocketWaiter::State {
  HANDLE wake = nullptr; // manual-reset; the waiter resets it
  std::vector<SocketHandle> sockets;
  std::vector<WSAEVENT> events; // one per socket, in the same order
  std::vector<WSAEVENT> waitList;

  void DropEvents() {
    for (WSAEVENT e : events)
      WSACloseEvent(e);
    events.clear();
    sockets.clear();
  }
};

SocketWaiter::SocketWaiter() : fState(std::make_unique<State>()) {}

SocketWaiter::~SocketWaiter() {
  Close();
}

bool SocketWaiter::Open(std::string* error) {
  Close();
  fState->wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!fState->wake) {
    if (error) *error = "CreateEvent: " + ErrorText(static_cast<int>(GetLastError()));
    return false;
  }
  return true;
}

void SocketWaiter::Close() {
  fState->DropEvents();
  if (fState->wake) CloseHandle(fState->wake);
  fState->wake = nullptr;
}

void SocketWaiter::Wake() {
  if (fState->wake) SetEvent(fState->wake);
}

void SocketWaiter::Wait(const std::vector<SocketHandle>& sockets, int timeoutMs,
                        std::vector<bool>& readable) {
  State& st = *fState;
  readable.assign(sockets.size(), false);
  if (st.sockets != sockets) {
    // Tied once: Winsock then signals the socket's event for every datagram
    // that arrives while nobody waits, too.
    st.DropEvents();
    for (SocketHandle fd : sockets) {
      WSAEVENT e = WSACreateEvent();
      if (e != WSA_INVALID_EVENT) WSAEventSelect(Native(fd), e, FD_READ);
      st.events.push_back(e);
    }
    st.sockets = sockets;
  }
  st.waitList.assign(1, st.wake);
  for (WSAEVENT e : st.events)
    if (e != WSA_INVALID_EVENT) st.waitList.push_back(e);
  const DWORD which =
      WSAWaitForMultipleEvents(static_cast<DWORD>(st.waitList.size()), st.waitList.data(), FALSE,
                               static_cast<DWORD>(std::max(0, timeoutMs)), FALSE);
  if (which == WSA_WAIT_TIMEOUT || which == WSA_WAIT_FAILED) return;
  ResetEvent(st.wake);
  // Any of the events may be set, not only the one reported; look at all.
  for (size_t i = 0; i < sockets.size(); ++i) {
    if (st.events[i] == WSA_INVALID_EVENT) continue;
    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(Native(sockets[i]), st.events[i], &happened) == 0)
      readable[i] = (happened.lNetworkEvents & FD_READ) != 0;
  }
}

} // namespace kavelosim
