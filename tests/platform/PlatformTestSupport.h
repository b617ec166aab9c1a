#pragma once
// What the platform tests share on both systems: address values, a bounded receive, and a
// place where broadcasts may go (never the host's own interfaces).

#include "platform/UdpSocket.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "common/NetNamespace.h"
#endif

namespace kavelo::test {

inline uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

inline std::optional<uint32_t> IpFromText(const std::string& text) {
  int a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4) return std::nullopt;
  for (int n : {a, b, c, d})
    if (n < 0 || n > 255) return std::nullopt;
  return Ip(a, b, c, d);
}

// Wine binds a UDP socket given any address but 127.0.0.1 and 0.0.0.0 to all addresses of an
// interface (so that it sees broadcasts as on Windows): such a socket takes its port on every
// address, sends from the interface's first address, and binds even to an address of no
// adapter. Its DeleteIpNetEntry reports success and deletes nothing. The tests pass over these
// two points there and keep them for Windows.
inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

inline std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct TReceived {
  long Length = TUdpSocket::kReceiveAgain;
  std::vector<uint8_t> Bytes;
  uint32_t From = 0;
  uint16_t FromPort = 0;
};

// The next datagram as the listener thread reads it: wait in slices, then read. Gives up after
// `limitMs`, or at once when the socket fails.
inline TReceived ReceiveWithin(TUdpSocket& socket, int limitMs, size_t capacity = 8192) {
  TReceived r;
  r.Bytes.resize(capacity);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (int round = 0; round < 1000 && std::chrono::steady_clock::now() < end; ++round) {
    const auto wait = socket.WaitReadable(50);
    if (wait == TUdpSocket::TWait::Failed) {
      r.Length = TUdpSocket::kReceiveFailed;
      return r;
    }
    if (wait != TUdpSocket::TWait::Readable) continue;
    r.Length = socket.ReceiveFrom(r.Bytes.data(), r.Bytes.size(), r.From, r.FromPort);
    if (r.Length == TUdpSocket::kReceiveFailed) return r;
    if (r.Length >= 0) {
      r.Bytes.resize(std::min(static_cast<size_t>(r.Length), capacity));
      return r;
    }
  }
  r.Bytes.clear();
  return r;
}

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

struct TAdapterAddress {
  std::string Address;
  std::string Mask;
  bool operator==(const TAdapterAddress&) const = default;
};

// A network that only the test reaches: one adapter with a /24 address, two planted ARP rows
// in its subnet, and the adapter list the system must give there.
struct TOwnNetwork {
  uint32_t Local = 0;
  std::vector<uint32_t> PlantedArp;
  std::vector<TAdapterAddress> Adapters;
};

inline std::vector<uint32_t> IpList(const std::string& text) {
  std::vector<uint32_t> list;
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    if (const auto ip = IpFromText(text.substr(start, comma - start))) list.push_back(*ip);
    start = comma + 1;
  }
  return list;
}

// Runs work where a broadcast reaches only what the test itself set up. On Linux that is a
// network namespace of the test's own with one veth pair; on Windows (under Wine) it is the
// namespace that scripts/cross-windows.sh runs the tests in, which it describes in
// KAVELO_TEST_ADAPTER ("address/mask" of its one adapter) and KAVELO_TEST_ARP (the planted
// rows). Skips elsewhere.
inline void RunInOwnNetwork(const std::function<void(const TOwnNetwork&)>& work) {
#ifdef _WIN32
  const std::string adapter = EnvText("KAVELO_TEST_ADAPTER");
  const size_t slash = adapter.find('/');
  const auto address = IpFromText(adapter.substr(0, slash));
  if (!address || slash == std::string::npos)
    GTEST_SKIP() << "needs the namespace of scripts/cross-windows.sh";
  TOwnNetwork network;
  network.Local = *address;
  network.PlantedArp = IpList(EnvText("KAVELO_TEST_ARP"));
  // Windows lists no loopback adapter.
  network.Adapters = {{adapter.substr(0, slash), adapter.substr(slash + 1)}};
  work(network);
#else
  if (!CanUseNetNamespaces()) GTEST_SKIP() << "needs root and iproute2";
  TNetNamespace ns("kvplat");
  ASSERT_TRUE(ns.Ok());
  ASSERT_EQ(ns.Exec("ip link add kvp0 type veth peer name kvp1"), 0);
  ASSERT_EQ(ns.Exec("ip addr add 10.78.0.1/24 dev kvp0"), 0);
  ASSERT_EQ(ns.Exec("ip link set kvp0 up"), 0);
  ASSERT_EQ(ns.Exec("ip link set kvp1 up"), 0);
  ASSERT_EQ(ns.Exec("ip neigh add 10.78.0.9 lladdr 02:00:00:00:00:09 dev kvp0 nud permanent"), 0);
  ASSERT_EQ(ns.Exec("ip neigh add 10.78.0.10 lladdr 02:00:00:00:00:0a dev kvp0 nud permanent"), 0);
  TOwnNetwork network;
  network.Local = Ip(10, 78, 0, 1);
  network.PlantedArp = {Ip(10, 78, 0, 9), Ip(10, 78, 0, 10)};
  // Loopback last, where Windows has none.
  network.Adapters = {{"10.78.0.1", "255.255.255.0"}, {"127.0.0.1", "255.0.0.0"}};
  ASSERT_TRUE(ns.RunInside([&] { work(network); }));
#endif
}

} // namespace kavelo::test
