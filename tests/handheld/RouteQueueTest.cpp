// What waits for a connection's thread: a worker that takes no datagrams for a while holds up no
// other connection and loses only its oldest datagrams; a connection that is closed gets none of
// those still queued for it.

#include "handheld/WorkshopFixture.h"

namespace kavelo::test {
namespace {

using ::testing::ElementsAre;

TBytes Numbered(uint32_t n) {
  uint8_t payload[4];
  WriteLE32(payload, n);
  return BuildFrame(0x00B0, payload, sizeof payload);
}

class RouteQueueTest : public WorkshopTest {
protected:
  std::unique_ptr<IKaveloLink> Link(int host, TKaveloDataEvent handler) {
    return fPool->LinkFactory()(Ip(host), std::move(handler), 21105, 21105);
  }
  // Sends the datagrams numbered [from, to) from peer, in bursts that the listener has routed
  // before the next goes out, so that no socket buffer drops any of them.
  static bool Flood(TScriptedPeer& peer, const std::string& tool, uint32_t from, uint32_t to,
                    const std::function<uint64_t()>& routed) {
    constexpr uint32_t kBurst = 50;
    for (uint32_t n = from; n < to;) {
      const uint32_t end = std::min(to, n + kBurst);
      for (; n < end; ++n)
        peer.SendTo(tool, Numbered(n));
      if (!PollUntil([&] { return routed() >= end; })) return false;
    }
    return true;
  }
};

TEST_F(RouteQueueTest, AWorkerThatTakesNoDatagramsForAWhileDelaysNobodyAndLosesItsOldest) {
  constexpr uint32_t kFlood = 300;
  const std::vector<TFlashCase> cases = {{0x3A000, 21620, 31}, {0x60000, 32768 + 7, 32}};
  std::vector<std::unique_ptr<kavelosim::KaveloSimulator>> sims;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string error;
    sims.push_back(StartLoopbackSimulator(At(2 + static_cast<int>(i)), &error));
    ASSERT_TRUE(sims.back()) << error;
  }
  TScriptedPeer chatty(At(9));
  ASSERT_TRUE(chatty.Bound());

  // The slow worker: its connection is open, but it is blocked (as in a question on the
  // terminal) and runs none of its deliveries until released.
  std::atomic<TRoutedLink*> slowLink{nullptr};
  TGate registered, release;
  std::vector<uint32_t> heardBySlow;
  TWorker slow([&] {
    auto link = Link(9, [&heardBySlow](IKaveloLink*, uint16_t, const uint8_t* data, uint16_t) {
      heardBySlow.push_back(ReadLE32(data));
    });
    slowLink = dynamic_cast<TRoutedLink*>(link.get());
    registered.Open();
    if (!release.WaitOpen()) return;
    WaitUntil(1000, [&] { return heardBySlow.size() >= TSharedEndpoint::kDefaultRouteBound; });
  });
  ASSERT_TRUE(registered.WaitOpen());
  ASSERT_TRUE(slowLink.load()->HasServer());

  std::vector<TFlashOutcome> outcomes(cases.size());
  std::vector<std::unique_ptr<TWorker>> workers;
  for (size_t i = 0; i < cases.size(); ++i)
    workers.push_back(std::make_unique<TWorker>([&, i] {
      TKavelo kavelo;
      kavelo.SetLinkFactory(fPool->LinkFactory());
      if (kavelo.Connect(AtText(2 + static_cast<int>(i)), 21105))
        outcomes[i] = RunFlashCase(kavelo, cases[i]);
      else
        outcomes[i].Failure = QStringLiteral("connect");
    }));
  const auto routed = [&slowLink] { return slowLink.load()->Counters().Routed; };
  EXPECT_TRUE(Flood(chatty, At(1), 0, kFlood, routed));
  workers.clear();
  // The others are through while the slow worker still holds all it was sent.
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(outcomes[i].Failure.toStdString(), "");
    EXPECT_EQ(sims[i]->ReadFlash(cases[i].Address, cases[i].Size), ImageOf(cases[i]));
  }
  const TRouteCounters held = slowLink.load()->Counters();
  EXPECT_EQ(held.Routed, kFlood);
  EXPECT_EQ(held.Delivered, 0u);
  EXPECT_EQ(held.Dropped, kFlood - TSharedEndpoint::kDefaultRouteBound);

  release.Open();
  slow.Join();
  std::vector<uint32_t> newest;
  for (uint32_t n = kFlood - TSharedEndpoint::kDefaultRouteBound; n < kFlood; ++n)
    newest.push_back(n);
  EXPECT_EQ(heardBySlow, newest);
  EXPECT_THAT(fTrace.Lines(), ElementsAre("RX dropped (the queue of " + At(9) +
                                          " is full: its thread takes no datagrams now)"));
}

TEST_F(RouteQueueTest, AConnectionClosedOnItsOwnThreadGetsNoneOfItsQueuedDatagrams) {
  TScriptedPeer handheld(At(2));
  ASSERT_TRUE(handheld.Bound());
  // The handler writes into memory that goes with the connection: a delivery after the close
  // would be a use after free.
  auto heard = std::make_unique<std::vector<uint16_t>>();
  size_t calls = 0;
  auto link = Link(
      2, [&calls, into = heard.get()](IKaveloLink*, uint16_t header, const uint8_t*, uint16_t) {
        ++calls;
        into->push_back(header);
      });
  TRoutedLink* routed = dynamic_cast<TRoutedLink*>(link.get());
  for (uint32_t n = 0; n < 5; ++n)
    handheld.SendTo(At(1), Concat({Numbered(n), Numbered(n)}));
  ASSERT_TRUE(PollUntil([routed] { return routed->Counters().Routed == 5; }));
  const auto queue = TDeliveryQueue::OfCurrentThread();
  EXPECT_EQ(queue->Pending(), 5u);
  link.reset();
  heard.reset();
  Delay(100); // runs what is queued
  EXPECT_EQ(queue->Pending(), 0u);
  EXPECT_EQ(calls, 0u);

  // A new connection to the address hears only what comes now.
  std::vector<uint32_t> heardAgain;
  auto again = Link(2, [&heardAgain](IKaveloLink*, uint16_t, const uint8_t* data, uint16_t) {
    heardAgain.push_back(ReadLE32(data));
  });
  handheld.SendTo(At(1), Numbered(7));
  EXPECT_TRUE(WaitUntil(1000, [&heardAgain] { return !heardAgain.empty(); }));
  EXPECT_THAT(heardAgain, ElementsAre(7u));
}

TEST_F(RouteQueueTest, ClosingFromAnotherThreadWaitsForTheRunningDeliveryAndEndsItsDatagram) {
  TScriptedPeer handheld(At(2));
  ASSERT_TRUE(handheld.Bound());
  std::unique_ptr<IKaveloLink> link;
  TGate registered, inside, release, closed;
  std::atomic<bool> stop{false};
  std::vector<std::string> heard; // the sender's address as the handler reads it
  TWorker owner([&] {
    link = Link(2, [&](IKaveloLink* sender, uint16_t, const uint8_t*, uint16_t) {
      inside.Open();
      release.WaitOpen();
      // The link must still be there: its closing waits for this delivery.
      heard.push_back(sender->PeerIP().toStdString());
    });
    registered.Open();
    ServeUntil([&stop] { return stop.load(); }, 20000);
  });
  ASSERT_TRUE(registered.WaitOpen());
  handheld.SendTo(At(1), Concat({Numbered(1), Numbered(2), Numbered(3)}));
  handheld.SendTo(At(1), Numbered(4));
  ASSERT_TRUE(inside.WaitOpen());
  std::thread closer([&] {
    link.reset();
    closed.Open();
  });
  EXPECT_FALSE(closed.WaitOpen(50)); // held while the first frame's handler runs
  release.Open();
  EXPECT_TRUE(closed.WaitOpen());
  closer.join();
  stop = true;
  owner.Join();
  EXPECT_THAT(heard, ElementsAre(At(2))); // neither the datagram's other frames nor the next
}

} // namespace
} // namespace kavelo::test
