// The shared endpoint of a run over real UDP on loopback: what its links put on the wire, which
// datagrams reach which connection, and what becomes of those that wait for a busy or closed one.

#include "handheld/KaveloComm.h"
#include "handheld/WorkshopFixture.h"

#include <cerrno>
#include <cstring>

namespace kavelo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Wraps a payload in a frame with header 0x00B0. For example, Flash({0xE5, 0x00, 0x00, 0x00,
// 0x00}) is the frame that the trace and the recorded frames below show as header 176 with payload
// size 5.
TBytes Flash(TBytes payload) {
  return BuildFrame(0x00B0, payload.data(), payload.size());
}

class SharedEndpointTest : public WorkshopTest {
protected:
  // Asks the run's pool for the connection to the given host of the test's subnet, with 21105 for
  // both ports. A null handler leaves the link without a data event.
  std::unique_ptr<IKaveloLink> Link(int host, TKaveloDataEvent handler = nullptr) {
    return fPool->LinkFactory()(Ip(host), std::move(handler), 21105, 21105);
  }
  // The dynamic_cast on a reference throws std::bad_cast when the link is not a TRoutedLink, so a
  // test that calls this fails loudly on a wrong link type.
  static TRoutedLink& Routed(IKaveloLink& link) { return dynamic_cast<TRoutedLink&>(link); }
};

// One link action with its expected return value and the datagrams expected on the wire, in order.
// Act gets the handheld's address as text for the calls that take one.
struct TWireCase {
  const char* Name;
  std::function<bool(IKaveloLink&, const QString& handheld)> Act;
  bool Result;
  std::vector<TBytes> Wire;
};

const std::vector<TWireCase> kWireCases = {
    {"TransmitWritesTheLengthFieldItself",
     [](IKaveloLink& l, const QString&) {
       // The first two bytes are deliberately wrong. The expected wire bytes show the link writing
       // the frame's total size, 5, little-endian in their place.
       const uint8_t frame[] = {0xEE, 0xEE, 0x10, 0x00, 0x12};
       return l.Transmit(frame, sizeof frame);
     },
     true,
     {{0x05, 0x00, 0x10, 0x00, 0x12}}},
    {"TransmitAFlashRequest",
     [](IKaveloLink& l, const QString&) {
       const uint8_t frame[] = {0x09, 0x00, 0xB0, 0x00, 0xE1, 0x00, 0x00, 0x03, 0x00};
       return l.Transmit(frame, sizeof frame);
     },
     true,
     {{0x09, 0x00, 0xB0, 0x00, 0xE1, 0x00, 0x00, 0x03, 0x00}}},
    {"TransmitOfHeaderZeroSendsNothing",
     [](IKaveloLink& l, const QString&) {
       // A frame whose header is zero returns true but puts nothing on the wire.
       const uint8_t frame[] = {0x04, 0x00, 0x00, 0x00};
       return l.Transmit(frame, sizeof frame);
     },
     true,
     {}},
    {"TransmitShorterThanAFrameHead",
     [](IKaveloLink& l, const QString&) {
       // Three bytes cannot hold the two-byte length and two-byte header, so Transmit returns
       // false and sends nothing.
       const uint8_t frame[] = {0x03, 0x00, 0x31};
       return l.Transmit(frame, sizeof frame);
     },
     false,
     {}},
    {"Restart",
     [](IKaveloLink& l, const QString&) { return l.Restart(); },
     true,
     {{0x04, 0x00, 0x31, 0x00}}},
    {"PowerOff",
     [](IKaveloLink& l, const QString&) { return l.PowerOff(); },
     true,
     {{0x04, 0x00, 0x32, 0x00}}},
    {"SendFrameAnswersAnAnnouncement",
     [](IKaveloLink& l, const QString&) {
       const uint8_t answer = 0x12;
       // The link builds the frame head itself: 4 head bytes plus 1 payload byte gives the length
       // 0x05 on the wire.
       return l.SendFrame(0x0010, &answer, 1);
     },
     true,
     {{0x05, 0x00, 0x10, 0x00, 0x12}}},
    {"SendFrameToAnAddress",
     [](IKaveloLink& l, const QString& handheld) {
       // With a null payload of size 0 the frame is the bare 4-byte head, the same bytes that
       // Restart sends.
       return l.SendFrameTo(0x0031, nullptr, 0, handheld);
     },
     true,
     {{0x04, 0x00, 0x31, 0x00}}},
};

// Each case's result and the datagrams it put on the wire: a marker frame after each case tells
// where its datagrams end.
std::vector<std::pair<bool, std::vector<TBytes>>>
RunWireCases(IKaveloLink& link, TScriptedPeer& handheld, const QString& address) {
  // Header 0x7F is not used by any case, so the marker can only be the one sent after the current
  // case.
  const TBytes marker = {0x04, 0x00, 0x7F, 0x00};
  std::vector<std::pair<bool, std::vector<TBytes>>> seen;
  for (const auto& c : kWireCases) {
    const size_t before = handheld.Received().size();
    const bool result = c.Act(link, address);
    link.Transmit(marker.data(), static_cast<uint16_t>(marker.size()));
    // Waiting in real time until the marker is the last datagram received means every datagram the
    // case sent before it has been counted.
    PollUntil([&] {
      const auto got = handheld.Received();
      return got.size() > before && got.back() == marker;
    });
    const auto got = handheld.Received();
    // The slice runs from the case's first datagram to just before the marker. For example,
    // Restart leaves received at before + 2 (its frame, then the marker), so the slice holds just
    // {04 00 31 00}.
    seen.emplace_back(result, std::vector<TBytes>(got.begin() + static_cast<long>(before),
                                                  got.end() - (got.empty() ? 0 : 1)));
  }
  return seen;
}

TEST_F(SharedEndpointTest, ARoutedLinkPutsTheFramesOfTheHandheldsOwnEndpointOnTheWire) {
  TScriptedPeer handheld(At(2));
  ASSERT_TRUE(handheld.Bound());
  auto link = Link(2);
  // The routed connection reports an active server and a binding, although the socket it uses
  // belongs to the run's endpoint.
  ASSERT_TRUE(link->HasServer() && link->ServerActive() && link->HasBinding());
  // The local address is the tool's .1 on the shared endpoint, not the handheld's.
  EXPECT_EQ(link->LocalIP(), AtText(1));
  EXPECT_EQ(link->PeerIP(), AtText(2));
  const auto routed = RunWireCases(*link, handheld, AtText(2));
  // A connection of a run talks to its one handheld only.
  const uint8_t search[] = {0x08, 0x00, 0x41, 0x00, 0x7F, 0x00, 0x00, 0x01};
  EXPECT_FALSE(link->Broadcast(search, sizeof search));
  // Dropping the link and then the pool ends the run, which gives the tool's address and port back
  // for the connection with its own endpoint.
  link.reset();
  fPool.reset();

  const auto own = TKaveloComm::Create(Ip(2), nullptr, 21105, 21105);
  ASSERT_TRUE(own->ServerActive());
  const auto expected = RunWireCases(*own, handheld, AtText(2));
  // Three checks per case: the result and the wire bytes match the table, and the routed link
  // behaves exactly as the connection with its own endpoint.
  for (size_t i = 0; i < kWireCases.size(); ++i) {
    SCOPED_TRACE(kWireCases[i].Name);
    EXPECT_EQ(routed[i].first, kWireCases[i].Result);
    EXPECT_EQ(routed[i].second, kWireCases[i].Wire);
    EXPECT_EQ(routed[i], expected[i]);
  }
}

TEST_F(SharedEndpointTest, OnlyItsHandheldsWellFormedDatagramsReachAConnection) {
  TScriptedPeer handheld(At(2)), stranger(At(3));
  ASSERT_TRUE(handheld.Bound() && stranger.Bound());
  std::vector<std::string> frames; // "<sender>:<header>:<payload size>"
  const auto record = [&frames](IKaveloLink* sender, uint16_t header, const uint8_t*,
                                uint16_t size) {
    frames.push_back(sender->PeerIP().toStdString() + ":" + std::to_string(header) + ":" +
                     std::to_string(size));
  };
  // The handler records every frame that reaches either connection, so any datagram that goes
  // astray shows up in frames.
  auto link = Link(2, record);
  // A connection for the tool's own address hears none of the tool's own datagrams.
  auto own = Link(1, record);
  ASSERT_TRUE(link->HasServer() && own->HasServer());

  // A datagram from a host that is not a handheld of the run is traced and counted, never
  // delivered.
  stranger.SendTo(At(1), Flash({0xE1, 0x00, 0x00, 0x01, 0x00}));
  TBytes longer(20);
  for (size_t i = 0; i < longer.size(); ++i)
    longer[i] = static_cast<uint8_t>(i);
  // One datagram carrying two frames. The trace below logs it once, with the first frame's length
  // 20 and only its first 16 payload bytes before "...".
  stranger.SendTo(At(1), Concat({Flash(longer), Flash({0x01})}));
  // The length field says 3 but five bytes follow, so nothing of this datagram reaches a
  // connection.
  handheld.SendTo(At(1), {0x03, 0x00, 0xB0, 0x00, 0xE1}); // its first frame is malformed
  const uint8_t answer = 0x12;
  // The tool sends to its own address here. If this datagram were delivered, the connection for .1
  // would record it as "<.1>:16:1".
  link->SendFrameTo(0x0010, &answer, 1, AtText(1));
  // Both frames of this one datagram reach the handheld's connection separately, as header 176
  // (0xB0) with 5 bytes and header 65 (0x41) with 4 bytes.
  handheld.SendTo(
      At(1), Concat({Flash({0xE5, 0x00, 0x01, 0x00, 0x00}), BuildFrame(0x0041, longer.data(), 4)}));
  ASSERT_TRUE(WaitUntil(1000, [&frames] { return frames.size() >= 2; }));
  // This condition never holds, so the call simply waits the full 100 ms for any late delivery
  // before the checks.
  WaitUntil(100, [] { return false; }); // anything that would still come
  const std::string from = At(2);
  EXPECT_THAT(frames, ElementsAre(from + ":176:5", from + ":65:4"));
  const std::string ignored = "RX ignored (no handheld of this run: " + At(3) + ")";
  EXPECT_THAT(fTrace.Lines(),
              ElementsAre(ignored + " Len = 5 Header = 0x00B0 E1 00 00 01 00",
                          ignored + " Len = 20 Header = 0x00B0 00 01 02 03 04 05 06 07 08 09 "
                                    "0A 0B 0C 0D 0E 0F ..."));
  // Two ignored: one per datagram of the stranger, although the second datagram carried two
  // frames.
  EXPECT_EQ(fPool->EndpointFor(Ip(2))->Ignored(), 2u);
  // One delivered: the single datagram that carried both recorded frames.
  EXPECT_EQ(Routed(*link).Counters().Delivered, 1u);
}

TEST_F(SharedEndpointTest, AFrameOfAnotherHandheldWhileOneWaitsReachesOnlyItsOwnConnection) {
  // While A is silent, B answers each of A's requests at once with exactly A's reply: the erase
  // echo, an empty blank check, a matching verify.
  // B first: A's thread sends through B until A is gone.
  TScriptedPeer handheldB(At(3)), handheldA(At(2));
  ASSERT_TRUE(handheldA.Bound() && handheldB.Bound());
  const std::string tool = At(1);
  handheldA.SetResponder([&handheldB, tool](const TBytes& request) {
    // Only flash requests (header byte 0xB0 at index 2, at least 9 bytes) get the forged answers.
    // The empty reply list keeps handheld A itself silent.
    if (request.size() >= 9 && request[2] == 0xB0) {
      // For example, the request {09 00 B0 00 E1 00 00 03 00} gives head E1 00 00 03 00, blank E3
      // 00 00 03 00 00 01 and verify E2 00 00 03 00 00 01.
      TBytes head(request.begin() + 4, request.begin() + 9), blank = head, verify = head;
      blank[0] = 0xE3;
      verify[0] = 0xE2;
      for (TBytes* reply : {&blank, &verify})
        reply->insert(reply->end(), {0x00, 0x01});
      for (const TBytes* reply : {&head, &blank, &verify})
        handheldB.SendTo(tool, Flash(*reply));
    }
    return std::vector<TScriptedReply>{};
  });
  TKavelo b;
  b.SetLinkFactory(fPool->LinkFactory());
  size_t takenByB = 0;
  b.SetReceivedEvent([&takenByB](IKaveloLink*, uint16_t, const uint8_t*, uint16_t) { ++takenByB; });
  // B connects on the test thread before A's worker starts, so B's connection exists whenever the
  // responder sends through handheld B.
  ASSERT_TRUE(b.Connect(AtText(3), 21105));

  std::vector<uint16_t> seenByA; // taken or refused: anything delivered to A's connection
  QString errA;
  // The worker has a virtual clock of its own, so A's waits and tries pass on that clock rather
  // than the test thread's.
  TWorker worker([&] {
    TKavelo a;
    a.SetLinkFactory(fPool->LinkFactory());
    a.SetReceivedEvent(
        [&](IKaveloLink*, uint16_t h, const uint8_t*, uint16_t) { seenByA.push_back(h); });
    a.SetIgnoredEvent([&](IKaveloLink*, uint16_t h, const uint8_t*, uint16_t, TIgnoredReply) {
      seenByA.push_back(h);
    });
    // If connecting fails, errA stays empty and the check on errA below fails.
    if (!a.Connect(AtText(2), 21105)) return;
    a.EraseFlash(0x30000, 0x40000, errA);
  });
  // Joining before the checks means A's erase has given up and A's connection is gone.
  worker.Join();
  EXPECT_EQ(errA, "Nothing received");
  EXPECT_THAT(seenByA, IsEmpty());
  EXPECT_EQ(handheldA.Received().size(), 5u); // the erase's five tries
  // Five tries times three forged frames gives 15. The wait lets them arrive, and the exact check
  // after it catches any extra.
  EXPECT_TRUE(WaitUntil(1000, [&takenByB] { return takenByB >= 15; }));
  EXPECT_EQ(takenByB, 15u); // three frames for each try, all to B's connection
  // No trace lines, because handheld B is a handheld of the run, so its frames are not ignored as
  // a stranger's.
  EXPECT_THAT(fTrace.Lines(), IsEmpty());
}

TEST_F(SharedEndpointTest, ASecondConnectionToAnAddressOfTheRunFails) {
  TScriptedPeer handheld(At(2));
  ASSERT_TRUE(handheld.Bound());
  TKavelo first, second;
  first.SetLinkFactory(fPool->LinkFactory());
  second.SetLinkFactory(fPool->LinkFactory());
  size_t heardByFirst = 0;
  first.SetReceivedEvent([&](IKaveloLink*, uint16_t, const uint8_t*, uint16_t) { ++heardByFirst; });
  ASSERT_TRUE(first.Connect(AtText(2), 21105));
  // The first connection still holds .2, so the pool refuses a second one to that address.
  EXPECT_FALSE(second.Connect(AtText(2), 21105));
  // A failed Connect still leaves a device, which carries the failure text and the open error.
  ASSERT_NE(second.Device(), nullptr);
  EXPECT_FALSE(second.Device()->HasServer());
  EXPECT_EQ(Routed(*second.Device()).Failure().toStdString(),
            At(2) + " has a connection in this run already");
  EXPECT_EQ(second.Device()->OpenError().Text, At(2) + " has a connection in this run already");
  // The refused connection leaves the first one working: the handheld's frame still reaches it.
  handheld.SendTo(At(1), Flash({0xE5, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(WaitUntil(1000, [&] { return heardByFirst == 1; }));
  first.Disconnect();
  // Disconnecting frees the address for a new connection in the same run.
  EXPECT_TRUE(second.Connect(AtText(2), 21105));
}

TEST_F(SharedEndpointTest, EachLocalAddressOfTheRunHasOneEndpoint) {
  const std::string other = LoopbackPrefixForCurrentTest(1);
  // A second adapter puts the tool on another loopback /24 as well, so the run has two local
  // addresses.
  fPlatform->Adapters.push_back({"lo", other + ".1", "255.255.255.0"});
  const QString otherHandheld = QString::fromStdString(other + ".2");
  TScriptedPeer handheld(other + ".2");
  ASSERT_TRUE(handheld.Bound());
  TEndpointFailure failure;
  // Handhelds .2 and .3 share one local address and one endpoint, while the handheld of the other
  // subnet gets a second endpoint: two in all.
  ASSERT_TRUE(fPool->OpenFor({Ip(2), Ip(3), StrToIP(otherHandheld, 0)}, &failure))
      << failure.Error.Text;
  EXPECT_EQ(fPool->EndpointCount(), 2u);
  EXPECT_EQ(fPool->EndpointFor(Ip(2)), fPool->EndpointFor(Ip(3)));
  size_t heard = 0;
  auto link = fPool->LinkFactory()(StrToIP(otherHandheld, 0),
                                   [&heard](IKaveloLink*, uint16_t, const uint8_t*, uint16_t) {
                                     ++heard;
                                   },
                                   21105, 21105);
  // The connection uses the local address on its handheld's own subnet.
  EXPECT_EQ(link->LocalIP().toStdString(), other + ".1");
  EXPECT_EQ(Link(3)->LocalIP(), AtText(1));
  handheld.SendTo(other + ".1", Flash({0xE5, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(WaitUntil(1000, [&heard] { return heard == 1; }));

  // A connection asked for once the run is over gets no endpoint.
  const TKaveloLinkFactory factory = fPool->LinkFactory();
  fPool.reset();
  const auto late = factory(Ip(2), nullptr, 21105, 21105);
  EXPECT_FALSE(late->HasServer());
  EXPECT_EQ(Routed(*late).Failure(), "the run has ended");
}

TEST_F(SharedEndpointTest, APortInUseEndsTheRunBeforeAnythingIsSentWithTheReason) {
  // Two subnets, two local addresses: the second one's port is held by another socket.
  const std::string other = LoopbackPrefixForCurrentTest(1);
  fPlatform->Adapters.push_back({"lo", other + ".1", "255.255.255.0"});
  TUdpSocket holder;
  // The held socket takes the other subnet's local address and port before the run opens, so
  // opening that endpoint fails.
  ASSERT_TRUE(holder.Bind(StrToIP(QString::fromStdString(other + ".1"), 0), 21105));
  TScriptedPeer handheld(At(2));
  ASSERT_TRUE(handheld.Bound());
  const uint32_t otherHandheld = StrToIP(QString::fromStdString(other + ".2"), 0);

  TEndpointFailure failure;
  EXPECT_FALSE(fPool->OpenFor({Ip(2), otherHandheld}, &failure));
  EXPECT_EQ(IPToStr(failure.Address).toStdString(), other + ".1");
  EXPECT_EQ(failure.Error.Code, EADDRINUSE);
  EXPECT_TRUE(IsAddressInUse(failure.Error));
  // The reason text is "<local address>:<port>: " followed by the system's text for the error
  // code.
  EXPECT_EQ(DescribeFailure(failure).toStdString(),
            other + ".1:21105: " + std::strerror(EADDRINUSE));
  // All or nothing: the endpoint the run did get is closed again.
  EXPECT_EQ(fPool->EndpointCount(), 0u);
  // Binding .1:21105 succeeds only because the endpoint the run had opened there was closed again.
  TUdpSocket probe;
  EXPECT_TRUE(probe.Bind(Ip(1), 21105));
  probe.Close();

  TKavelo kavelo;
  kavelo.SetLinkFactory(fPool->LinkFactory());
  // A connection asked for after the failed opening carries the same reason as the opening itself.
  EXPECT_FALSE(kavelo.Connect(QString::fromStdString(other + ".2"), 21105));
  EXPECT_EQ(Routed(*kavelo.Device()).Failure().toStdString(),
            other + ".1:21105: " + std::strerror(EADDRINUSE));
  EXPECT_EQ(kavelo.Device()->OpenError().Code, EADDRINUSE); // what kavelo-cli reports
  // Waits a short while and expects that handheld .2 received nothing, since the run never sent
  // anything.
  EXPECT_FALSE(handheld.WaitForReceived(1, 50));
}

} // namespace
} // namespace kavelo::test
