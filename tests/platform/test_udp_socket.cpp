// TUdpSocket on the system it was built for: BSD sockets on Linux, Winsock under Windows or
// Wine. Every socket binds an ephemeral port of 127.0.0.1, so the tests run beside each other
// and beside anything that holds port 21105; the port tells the sockets apart. (127.0.0.1, as
// Wine binds any other loopback address to all of loopback.)

#include "PlatformTestSupport.h"

#include <cerrno>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#endif

namespace kavelo::test {
namespace {

using namespace std::chrono;
using TWait = TUdpSocket::TWait;

#ifdef _WIN32
constexpr int kAddressInUse = WSAEADDRINUSE;
constexpr int kAddressNotHere = WSAEADDRNOTAVAIL;
#else
constexpr int kAddressInUse = EADDRINUSE;
constexpr int kAddressNotHere = EADDRNOTAVAIL;
#endif

const uint32_t kLoopback = Ip(127, 0, 0, 1);

struct TBound {
  TUdpSocket Socket;
  explicit TBound(uint32_t address, uint16_t port = 0) {
    EXPECT_TRUE(Socket.Bind(address, port)) << Socket.BindError().Text;
  }
};

TEST(UdpSocket, SendsAndReceivesWithTheSendersAddressAndPort) {
  TBound sender(kLoopback);
  TBound receiver(kLoopback);
  ASSERT_TRUE(sender.Socket.IsOpen() && receiver.Socket.IsOpen());
  EXPECT_EQ(receiver.Socket.BoundAddress(), kLoopback);
  EXPECT_NE(receiver.Socket.BoundPort(), 0);
  EXPECT_EQ(sender.Socket.BindError().Code, 0);

  const auto bytes = Pattern(300, 1);
  ASSERT_TRUE(
      sender.Socket.SendTo(kLoopback, receiver.Socket.BoundPort(), bytes.data(), bytes.size()));
  const TReceived got = ReceiveWithin(receiver.Socket, 2000);
  EXPECT_EQ(got.Length, 300);
  EXPECT_EQ(got.Bytes, bytes);
  EXPECT_EQ(got.From, kLoopback);
  EXPECT_EQ(got.FromPort, sender.Socket.BoundPort());
}

// A datagram that does not fit the listener's 8192 bytes is reported as longer than the buffer
// (the link drops it whole), and the next one arrives untouched.
TEST(UdpSocket, ADatagramLongerThanTheBufferIsReportedAsSuchAndTheNextIsIntact) {
  constexpr size_t kBuffer = 8192;
  struct TCase {
    size_t Size;
    bool Fits;
  };
  const TCase cases[] = {{1, true}, {kBuffer, true}, {kBuffer + 1, false}, {20000, false}};
  TBound sender(kLoopback);
  TBound receiver(kLoopback);
  const uint16_t port = receiver.Socket.BoundPort();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    const auto big = Pattern(c.Size, 3);
    const auto small = Pattern(12, 9);
    ASSERT_TRUE(sender.Socket.SendTo(kLoopback, port, big.data(), big.size()));
    ASSERT_TRUE(sender.Socket.SendTo(kLoopback, port, small.data(), small.size()));
    const TReceived first = ReceiveWithin(receiver.Socket, 2000, kBuffer);
    if (c.Fits) {
      EXPECT_EQ(first.Length, static_cast<long>(c.Size));
      EXPECT_EQ(first.Bytes, big);
    } else {
      EXPECT_GT(first.Length, static_cast<long>(kBuffer));
    }
    EXPECT_EQ(first.From, kLoopback);
    const TReceived next = ReceiveWithin(receiver.Socket, 2000, kBuffer);
    EXPECT_EQ(next.Length, 12);
    EXPECT_EQ(next.Bytes, small);
  }
}

TEST(UdpSocket, WaitEndsOnTimeOutAndOnWakeWithinItsSlice) {
  TBound listener(kLoopback);
  auto start = steady_clock::now();
  EXPECT_EQ(listener.Socket.WaitReadable(100), TWait::TimedOut);
  const auto timedOut = steady_clock::now() - start;
  EXPECT_GE(timedOut, milliseconds(90));
  EXPECT_LT(timedOut, milliseconds(900));

  // The listener waits in 1000 ms slices; a stop must not wait out the slice.
  TWait woken = TWait::Failed;
  steady_clock::time_point returned;
  start = steady_clock::now();
  std::thread waiter([&] {
    woken = listener.Socket.WaitReadable(1000);
    returned = steady_clock::now();
  });
  std::this_thread::sleep_for(milliseconds(100));
  const auto wakeAt = steady_clock::now();
  listener.Socket.Wake();
  waiter.join();
  EXPECT_EQ(woken, TWait::Woken);
  EXPECT_LT(returned - wakeAt, milliseconds(500));
  EXPECT_LT(returned - start, milliseconds(900));

  // A wake that comes before the wait ends the next wait at once, and only that one.
  listener.Socket.Wake();
  start = steady_clock::now();
  EXPECT_EQ(listener.Socket.WaitReadable(1000), TWait::Woken);
  EXPECT_LT(steady_clock::now() - start, milliseconds(500));
  EXPECT_EQ(listener.Socket.WaitReadable(50), TWait::TimedOut);
}

TEST(UdpSocket, ASendToAPortWhereNothingListensDoesNotBreakTheNextReceive) {
  TBound tool(kLoopback);
  TBound peer(kLoopback);
  uint16_t deadPort = 0;
  {
    TBound gone(kLoopback);
    deadPort = gone.Socket.BoundPort();
  }
  const auto bytes = Pattern(8, 5);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(tool.Socket.SendTo(kLoopback, deadPort, bytes.data(), bytes.size()));
  // Let the port-unreachable answers come back before the peer's datagram.
  std::this_thread::sleep_for(milliseconds(100));
  ASSERT_TRUE(peer.Socket.SendTo(kLoopback, tool.Socket.BoundPort(), bytes.data(), bytes.size()));
  const TReceived got = ReceiveWithin(tool.Socket, 2000);
  EXPECT_EQ(got.Length, 8);
  EXPECT_EQ(got.From, kLoopback);
  EXPECT_NE(tool.Socket.WaitReadable(50), TWait::Failed);
}

// A failed bind tells why in the system's own code and words; a successful one forgets it.
TEST(UdpSocket, BindErrorTellsWhyAndASuccessfulBindClearsIt) {
  TBound holder(kLoopback);
  struct TCase {
    const char* What;
    uint32_t Address;
    uint16_t Port;
    int Code;
    bool WineBindsAnyway;
  };
  const TCase cases[] = {
      {"port held by another socket", kLoopback, holder.Socket.BoundPort(), kAddressInUse, false},
      {"address of no adapter here", Ip(203, 0, 113, 7), 0, kAddressNotHere, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.WineBindsAnyway && RunningUnderWine()) continue;
    TUdpSocket socket;
    EXPECT_FALSE(socket.Bind(c.Address, c.Port));
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.BindError().Code, c.Code);
    EXPECT_FALSE(socket.BindError().Text.empty());
#ifdef _WIN32
    EXPECT_EQ(socket.BindError().Text.find("error "), std::string::npos) << socket.BindError().Text;
#else
    EXPECT_EQ(socket.BindError().Text, std::strerror(c.Code));
#endif
    ASSERT_TRUE(socket.Bind(kLoopback, 0));
    EXPECT_EQ(socket.BindError().Code, 0);
    EXPECT_TRUE(socket.BindError().Text.empty());
  }
}

TEST(UdpSocket, ABroadcastNeedsPermissionAndReachesAListenerOnAllAddresses) {
  RunInOwnNetwork([](const TOwnNetwork& network) {
    const uint32_t local = network.Local;
    TBound listener(0); // all local addresses: where a broadcast arrives on both systems
    TBound sender(local);
    const uint16_t port = listener.Socket.BoundPort();
    const auto bytes = Pattern(24, 7);
    EXPECT_FALSE(sender.Socket.SendTo(0xFFFFFFFFu, port, bytes.data(), bytes.size()));
    ASSERT_TRUE(sender.Socket.EnableBroadcast());
    ASSERT_TRUE(sender.Socket.SendTo(0xFFFFFFFFu, port, bytes.data(), bytes.size()));
    const TReceived got = ReceiveWithin(listener.Socket, 2000);
    EXPECT_EQ(got.Length, 24);
    EXPECT_EQ(got.Bytes, bytes);
    EXPECT_EQ(got.From, local);
    EXPECT_EQ(got.FromPort, sender.Socket.BoundPort());
  });
}

} // namespace
} // namespace kavelo::test
