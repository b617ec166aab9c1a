// The receive side of the link and its endpoint under stress: one claim per datagram, the reply
// handed to the waiting request whole, a socket that fails, a delivery that throws.

#include "common/TestApplication.h"
#include "common/VirtualClock.h"
#include "net/LinkFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace kavelo {
namespace {

using namespace std::chrono;
using test::Concat;
using test::Frame;
using test::LinkTest;
using test::PumpFor;
using test::PumpUntil;
using test::TBytes;
using test::TScriptedReply;
using test::TTestLink;
using ::testing::ElementsAre;

TEST_F(LinkTest, AHeaderZeroFrameBehindTheClaimedReplyIsNotClaimedOverIt) {
  auto link = Open();
  Reply([](const TBytes&) { return Concat({Frame(0x1A, {0x01, 0x02, 0x03}), Frame(0x0000, {0x09, 0x09})}); });
  uint8_t buffer[8] = {};
  uint16_t size = 0;
  ASSERT_TRUE(link->SendFrame(0x1A, nullptr, 0, buffer, sizeof buffer, &size, 500));
  EXPECT_EQ(size, 3);
  EXPECT_THAT(TBytes(buffer, buffer + size), ElementsAre(0x01, 0x02, 0x03));
  ASSERT_TRUE(PumpUntil([&] { return Events().size() >= 2; }));
  EXPECT_THAT(Events(), ElementsAre("cb:0000:0909", "obs:0000:0909"));
}

TEST_F(LinkTest, TheWaitingRequestTakesItsOwnReplyWhileHeaderZeroDatagramsPourIn) {
  // Behind each reply come datagrams of header 0, which the listener claims once nothing is
  // awaited; the request must still copy out exactly the reply that woke it.
  auto link = Open();
  // Each round ends with a frame of another header, so the test knows when the flood behind a
  // reply is through: the next request must not arm while a frame of it still waits to be
  // handed over, or that request waits behind it by design.
  fPeer.SetResponder([](const TBytes& got) {
    std::vector<TScriptedReply> replies{{Frame(0x1A, {got[4], 0xAA, 0xBB})}};
    for (uint8_t k = 0; k < 60; ++k) replies.push_back({Frame(0x0000, {0xEE, k, k, k})});
    replies.push_back({Frame(0x10, {got[4]})});
    return replies;
  });
  for (uint8_t round = 0; round < 30; ++round) {
    uint8_t buffer[8] = {};
    uint16_t size = 0;
    const uint8_t tag = static_cast<uint8_t>(round + 1);
    ASSERT_TRUE(link->SendFrame(0x1A, &tag, 1, buffer, sizeof buffer, &size, 1000)) << "round " << int(round);
    ASSERT_EQ(size, 3) << "round " << int(round);
    EXPECT_THAT(TBytes(buffer, buffer + 3), ElementsAre(tag, 0xAA, 0xBB)) << "round " << int(round);
    const std::string end = "obs:1000:" + test::Hex(&tag, 1);
    ASSERT_TRUE(PumpUntil([&] {
      const auto events = Events();
      return std::find(events.begin(), events.end(), end) != events.end();
    })) << "round " << int(round);
  }
}

// Watches where and when the link's observers run: outside a blocking request every delivery
// belongs to this thread, never to the listener's.
class TThreadWatch : public IOrvoObserver {
public:
  std::atomic<bool> RequestRunning{false};
  void FrameReceived(uint16_t, const uint8_t*, uint16_t) override {
    if (std::this_thread::get_id() != fOwner && !RequestRunning) ++fStrayOnListener;
    ++fSeen;
  }
  int StrayOnListener() const { return fStrayOnListener; }
  int Seen() const { return fSeen; }

private:
  std::thread::id fOwner = std::this_thread::get_id();
  std::atomic<int> fStrayOnListener{0};
  std::atomic<int> fSeen{0};
};

// A slow observer of the frames that share a datagram with a reply: the first one it sees holds
// the listener until the test lets it go.
class TGate : public IOrvoObserver {
public:
  void FrameReceived(uint16_t, const uint8_t*, uint16_t) override {
    std::unique_lock lock(fMutex);
    if (!fHeld) {
      fHeld = true;
      fHeldAt = steady_clock::now();
      fChanged.notify_all();
    }
    fChanged.wait_for(lock, 5s, [this] { return fOpen; });
  }
  // Waits until the gate holds the listener, then until release() says so (or a bound passes).
  void ReleaseWhen(const std::function<bool(milliseconds heldFor)>& release) {
    std::unique_lock lock(fMutex);
    fChanged.wait_for(lock, 5s, [this] { return fHeld; });
    const auto bound = steady_clock::now() + 5s;
    while (!release(duration_cast<milliseconds>(steady_clock::now() - fHeldAt)) &&
           steady_clock::now() < bound) {
      lock.unlock();
      std::this_thread::sleep_for(1ms);
      lock.lock();
    }
    fOpen = true;
    fChanged.notify_all();
  }

private:
  std::mutex fMutex;
  std::condition_variable fChanged;
  bool fHeld = false;
  bool fOpen = false;
  steady_clock::time_point fHeldAt;
};

TEST_F(LinkTest, AReplyStillBeingWalkedWhenItsRequestEndsIsNeverTheNextRequestsAnswer) {
  // Request A's reply comes with 100 frames behind it in one datagram, and the first of them
  // holds the listener in a slow observer. Whatever A's wait makes of that, request B, which
  // nothing answers, must not return A's bytes as its own; and once a request has returned, no
  // frame of its datagram may reach an observer on the listener thread.
  test::TScopedVirtualClock clock(test::kLoopbackSettleMs);
  auto link = Open(false);
  link->RemoveObserver(this);
  TGate gate;
  TThreadWatch watch;
  link->RegisterObserver(&gate);
  link->RegisterObserver(&watch);
  fPeer.SetResponder([](const TBytes& got) {
    if (got[2] != 0x1A) return std::vector<TScriptedReply>{};
    std::vector<TBytes> parts{Frame(0x1A, {0xA1, 0xA2, 0xA3})};
    for (uint8_t k = 0; k < 100; ++k) parts.push_back(Frame(0x05, {k}));
    TBytes datagram;
    for (const TBytes& p : parts) datagram.insert(datagram.end(), p.begin(), p.end());
    return std::vector<TScriptedReply>{{datagram}};
  });
  std::atomic<bool> aReturned{false};
  std::thread releaser([&] {
    // Let the gate go once B is armed behind a returned A, or once A has plainly not returned
    // while the walk is held (a link that keeps A until its datagram is through).
    gate.ReleaseWhen([&](milliseconds heldFor) {
      return (aReturned && link->WantedReceiveHeader() == 0x1B) || (!aReturned && heldFor > 200ms);
    });
  });
  uint8_t a[8] = {};
  uint16_t aSize = 0;
  watch.RequestRunning = true;
  const bool aAnswered = link->SendFrame(0x1A, nullptr, 0, a, sizeof a, &aSize, 20);
  watch.RequestRunning = false;
  aReturned = true;
  uint8_t b[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  uint16_t bSize = 0xEEEE;
  watch.RequestRunning = true;
  const bool bAnswered = link->SendFrame(0x1B, nullptr, 0, b, sizeof b, &bSize, 500);
  watch.RequestRunning = false;
  releaser.join();

  EXPECT_FALSE(bAnswered) << "B took bytes its device never sent";
  EXPECT_EQ(bSize, 0xEEEE);
  EXPECT_THAT(TBytes(b, b + 3), ElementsAre(0xEE, 0xEE, 0xEE));
  EXPECT_EQ(watch.StrayOnListener(), 0) << "observers ran on the listener thread after A returned";
  EXPECT_EQ(watch.Seen(), 100);
  // A's own reply was claimed while A was armed: A takes it.
  ASSERT_TRUE(aAnswered);
  EXPECT_THAT(TBytes(a, a + aSize), ElementsAre(0xA1, 0xA2, 0xA3));
}

TEST_F(LinkTest, RequestsThatArmWhileTheFloodBehindTheLastReplyIsStillComingTakeOnlyTheirOwnReply) {
  // As above, but many rounds, each request armed at once after the one before, while the
  // header-0 frames behind the last reply still pour in and wait to be handed over. A request may
  // then wait out its time behind a hand-over (that race is by design); it may never return
  // another round's bytes. Each round awaits a header of its own: a late reply with the header a
  // request awaits is that request's answer by the protocol's own rule.
  test::TScopedVirtualClock clock(test::kLoopbackSettleMs);
  auto link = Open(false);
  link->RemoveObserver(this);
  TThreadWatch watch;
  link->RegisterObserver(&watch);
  fPeer.SetResponder([](const TBytes& got) {
    std::vector<TScriptedReply> replies{{Frame(got[2], {got[4], 0xAA, 0xBB})}};
    for (uint8_t k = 0; k < 40; ++k) replies.push_back({Frame(0x0000, {0xEE, k})});
    return replies;
  });
  int answered = 0;
  for (uint8_t round = 1; round <= 30; ++round) {
    uint8_t buffer[8] = {};
    uint16_t size = 0;
    watch.RequestRunning = true;
    const bool ok =
        link->SendFrame(static_cast<uint16_t>(0x40 + round), &round, 1, buffer, sizeof buffer, &size, 200);
    watch.RequestRunning = false;
    QCoreApplication::processEvents(); // what has been handed over by now, not the whole flood
    if (!ok) continue;
    ++answered;
    ASSERT_EQ(size, 3) << "round " << int(round);
    EXPECT_THAT(TBytes(buffer, buffer + 3), ElementsAre(round, 0xAA, 0xBB)) << "round " << int(round);
  }
  EXPECT_GT(answered, 0);
  EXPECT_EQ(watch.StrayOnListener(), 0);
}

TEST_F(LinkTest, AListenerWhoseSocketFailsLeavesAnInactiveEndpoint) {
  auto link = Open();
  TUdpServer* server = link->Server();
  ASSERT_TRUE(server->Active());
  // Put something under the descriptor that is no socket: every receive on it fails.
  const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(devnull, 0);
  ASSERT_GE(dup2(devnull, server->SocketHandle()), 0);
  close(devnull);
  const auto deadline = steady_clock::now() + 3s;
  while (server->Active() && steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(server->Active());
  const TBytes payload{0x01};
  EXPECT_FALSE(link->SendFrame(0x1A, payload.data(), 1, nullptr, 0, nullptr, 0)); // says so at once
  link.reset(); // and closes without hanging
}

TEST_F(LinkTest, ADeliveryThatThrowsDoesNotLeaveTheListenerWaiting) {
  test::TCaughtExceptions caught;
  int delivered = 0;
  auto link = std::make_unique<TTestLink>(
      StrToIP(QString::fromStdString(fPeerIP), 0),
      [&](TOrvoCommDevice*, uint16_t, const uint8_t* data, uint16_t) {
        ++delivered;
        if (data[0] == 0x01) throw std::runtime_error("handler failed");
      },
      21105, 21105);
  ASSERT_NE(link->Server(), nullptr);
  fPeer.SendTo(fToolIP, Frame(0x10, {0x01}));
  fPeer.SendTo(fToolIP, Frame(0x10, {0x02}));
  EXPECT_TRUE(PumpUntil([&] { return delivered >= 2; }));
  EXPECT_EQ(caught.Count(), 1);
}

} // namespace
} // namespace kavelo
