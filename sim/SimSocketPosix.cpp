/*
 * Linux side of the UDP helpers, on BSD sockets and poll(). Addresses travel as a uint32_t with
 * the first dotted number in the lowest byte and are converted only at the socket calls. Sockets
 * are non-blocking, so ReceiveDatagram returns false rather than blocking. SocketWaiter polls a
 * pipe beside the sockets, and Wake writes a byte into it so that another thread can end a wait
 * early. Until Open succeeds, both pipe ends are -1, which poll() ignores and Wake skips.
 */
#include "SimSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavelosim {

namespace {

// The datagram size the tool's receiver takes; anything longer is not a
// frame of this protocol.
constexpr size_t kReceiveBufferBytes = 8192;

in_addr ToInAddr(uint32_t ip) {
  // Our value holds the first dotted number in its lowest byte; in_addr
  // wants the four numbers in memory order.
  const uint8_t b[4] = {static_cast<uint8_t>(ip & 0xFF), static_cast<uint8_t>((ip >> 8) & 0xFF),
                        static_cast<uint8_t>((ip >> 16) & 0xFF),
                        static_cast<uint8_t>((ip >> 24) & 0xFF)};
  in_addr a{};
  std::memcpy(&a.s_addr, b, 4);
  return a;
}

uint32_t FromInAddr(const in_addr& a) {
  uint8_t b[4];
  std::memcpy(b, &a.s_addr, 4);
  // The inverse of ToInAddr: the four bytes in memory order are read back with the lowest first.
  return GetLE32(b);
}

sockaddr_in ToSockaddr(const Endpoint& ep) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(ep.port);
  sa.sin_addr = ToInAddr(ep.ip);
  return sa;
}

} // namespace

SocketHandle OpenUdpSocket(uint32_t ip, uint16_t port, bool shared, std::string* error) {
  // The message is built before close(), so errno still holds the failing call's code. It returns
  // -1, the value of kNoSocket.
  auto fail = [&](const char* what, int fd) {
    if (error) {
      *error = std::string(what) + " " + IPv4ToText(ip) + ":" + std::to_string(port) + ": " +
               std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
    return -1;
  };
  // Non-blocking, so recvfrom fails with EAGAIN instead of waiting. CLOEXEC keeps the socket out
  // of child processes.
  SocketHandle fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket", -1);
  if (shared) {
    const int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
      return fail("setsockopt", fd);
    }
  }
  const sockaddr_in sa = ToSockaddr({ip, port});
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return fail("bind", fd);
  return fd;
}

std::optional<uint32_t> InterfaceBroadcastOf(uint32_t ip) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<uint32_t> result;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    // The first entry holding ip decides, even when that interface is down or does not broadcast.
    // Loopback has no IFF_BROADCAST, so 127.x gives nullopt.
    if (FromInAddr(a->sin_addr) != ip) continue;
    if ((i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) {
      const auto* b = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr);
      result = FromInAddr(b->sin_addr);
    }
    break;
  }
  ::freeifaddrs(list);
  return result;
}

bool SendDatagram(SocketHandle fd, const Endpoint& to, const Bytes& bytes) {
  const sockaddr_in sa = ToSockaddr(to);
  const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0,
                             reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  // A partial send counts as a failure.
  return n == static_cast<ssize_t>(bytes.size());
}

std::string LastSocketErrorText() {
  return std::strerror(errno);
}

bool ReceiveDatagram(SocketHandle fd, Datagram& out) {
  uint8_t buf[kReceiveBufferBytes];
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  // With MSG_TRUNC, Linux returns the datagram's full length. A 9000-byte datagram gives n 9000,
  // so it is marked truncated and its first 8192 bytes are kept.
  const ssize_t n =
      ::recvfrom(fd, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
  // Also the case when no datagram is waiting: EAGAIN on the non-blocking socket.
  if (n < 0) return false;
  out.from = Endpoint{FromInAddr(from.sin_addr), ntohs(from.sin_port)};
  out.truncated = static_cast<size_t>(n) > sizeof buf;
  out.bytes.assign(buf, buf + std::min<size_t>(static_cast<size_t>(n), sizeof buf));
  return true;
}

void CloseFd(SocketHandle& fd) {
  if (fd >= 0) ::close(fd);
  // Resetting to -1 makes a second close harmless, as in Close() followed by the destructor.
  fd = -1;
}

// A pipe carries the wake-up: poll() waits on it beside the sockets.
struct SocketWaiter::State {
  int wakeRead = -1;
  int wakeWrite = -1;
  std::vector<pollfd> fds;
};

SocketWaiter::SocketWaiter() : fState(std::make_unique<State>()) {}

SocketWaiter::~SocketWaiter() {
  Close();
}

bool SocketWaiter::Open(std::string* error) {
  Close();
  int pipeFds[2];
  // Non-blocking, so Wake never stalls when the pipe is full and the drain loop in Wait ends at
  // EAGAIN.
  if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  fState->wakeRead = pipeFds[0];
  fState->wakeWrite = pipeFds[1];
  return true;
}

void SocketWaiter::Close() {
  CloseFd(fState->wakeRead);
  CloseFd(fState->wakeWrite);
}

void SocketWaiter::Wake() {
  if (fState->wakeWrite >= 0) {
    const uint8_t b = 1;
    // A failed write leaves a full pipe, which already holds a pending wake.
    [[maybe_unused]] const ssize_t n = ::write(fState->wakeWrite, &b, 1);
  }
}

void SocketWaiter::Wait(const std::vector<SocketHandle>& sockets, int timeoutMs,
                        std::vector<bool>& readable) {
  auto& fds = fState->fds;
  fds.clear();
  // The pipe is at index 0, so socket i sits at i + 1.
  fds.push_back({fState->wakeRead, POLLIN, 0});
  for (SocketHandle fd : sockets)
    fds.push_back({fd, POLLIN, 0});
  readable.assign(sockets.size(), false);
  // A negative timeout is clamped to 0, so poll() never waits forever. On a timeout or an error
  // every socket stays unreadable.
  if (::poll(fds.data(), fds.size(), std::max(0, timeoutMs)) <= 0) return;
  // Draining every byte means that several Wake calls before one wait end only that wait.
  if (fds[0].revents & POLLIN) {
    uint8_t drain[64];
    while (::read(fState->wakeRead, drain, sizeof drain) > 0) {
    }
  }
  for (size_t i = 0; i < sockets.size(); ++i)
    readable[i] = (fds[i + 1].revents & POLLIN) != 0;
}

} // namespace kavelosim
