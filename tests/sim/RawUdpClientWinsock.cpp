/*
 * Implements the same UDP peer on Winsock. Winsock is started once per process, on the first
 * construction. The SOCKET is kept in the integer Handle type, with kNoSocket meaning none. Sends
 * and receives go through sendto, WSAPoll and recvfrom, with the same success rules as the POSIX
 * version.
 */
#include "RawUdpClient.h"

// winsock2.h first: it brings windows.h in the order Winsock 2 needs.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

namespace simtest {

namespace {

sockaddr_in Address(const std::string& ip, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
  return sa;
}

std::string WsaError() {
  return "WSA error " + std::to_string(WSAGetLastError());
}

} // namespace

RawUdpClient::RawUdpClient(const std::string& ip, uint16_t port) {
  // The function-local static runs WSAStartup once, even with threads. Every later construction
  // reuses its result, so a failed start makes each later client fail too.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) {
    fError = "WSAStartup failed";
    return;
  }
  // The socket stays in a local until bind succeeds. On any failure fFd keeps kNoSocket and ok()
  // reports false.
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    fError = WsaError();
    return;
  }
  const sockaddr_in sa = Address(ip, port);
  if (bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    fError = "bind " + ip + ": " + WsaError();
    closesocket(s);
    return;
  }
  fFd = static_cast<Handle>(s);
}

RawUdpClient::~RawUdpClient() {
  // Only a handle that got past bind is closed here.
  if (fFd != kNoSocket) closesocket(static_cast<SOCKET>(fFd));
}

void RawUdpClient::EnableBroadcast() {
  const BOOL one = TRUE;
  // Winsock's setsockopt takes the option value as a char pointer, hence the cast of the BOOL.
  setsockopt(static_cast<SOCKET>(fFd), SOL_SOCKET, SO_BROADCAST,
             reinterpret_cast<const char*>(&one), sizeof one);
}

bool RawUdpClient::SendTo(const std::string& ip, const Bytes& bytes, uint16_t port) {
  const sockaddr_in sa = Address(ip, port != 0 ? port : fPeerPort);
  // Winsock takes the length as int. Success means sendto reports every byte as sent.
  return sendto(static_cast<SOCKET>(fFd), reinterpret_cast<const char*>(bytes.data()),
                static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&sa),
                sizeof sa) == static_cast<int>(bytes.size());
}

std::optional<Datagram> RawUdpClient::Receive(std::chrono::milliseconds timeout) {
  // POLLRDNORM is the readable-data event WSAPoll accepts. A zero or SOCKET_ERROR result gives no
  // datagram.
  WSAPOLLFD p{static_cast<SOCKET>(fFd), POLLRDNORM, 0};
  if (WSAPoll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  char buf[8192];
  sockaddr_in from{};
  int len = sizeof from;
  const int n = recvfrom(static_cast<SOCKET>(fFd), buf, sizeof buf, 0,
                         reinterpret_cast<sockaddr*>(&from), &len);
  // On failure recvfrom gives SOCKET_ERROR, which is negative.
  if (n < 0) return std::nullopt;
  Datagram d;
  d.bytes.assign(buf, buf + n);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  d.fromIp = text;
  d.fromPort = ntohs(from.sin_port);
  return d;
}

} // namespace simtest
