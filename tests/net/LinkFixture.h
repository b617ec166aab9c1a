/*
 * Runs the link over UDP on a loopback prefix of its own for each test, with the tool at .1 and a
 * scripted peer at .2. A fake platform and a virtual clock stay installed for the whole test. The
 * fixture is itself an observer of the link. Both it and the link's data callback log every frame
 * as a string under one mutex, and tests read that log through Events(). Open() builds a link
 * aimed at the peer and registers the fixture. Reply() scripts the answer the peer gives to each
 * datagram it gets.
 */
#pragma once
// The link over real UDP on loopback, against a scripted peer: the fixture of the link tests.

#include "common/FakePlatform.h"
#include "common/LoopbackPair.h"
#include "common/ScriptedPeer.h"
#include "common/VirtualClock.h"
#include "net/OrvoCommDevice.h"

#include <gmock/gmock.h>

#include <QString>

namespace kavelo::test {



// Exposes WantedReceiveHeader so tests can see which header a request has armed, and whether a
// claim cleared it back to 0.
class TTestLink : public TOrvoCommDevice {
public:
  using TOrvoCommDevice::TOrvoCommDevice;
  using TOrvoCommDevice::WantedReceiveHeader;
};

// As the link tests' expectations show, a frame is a 16-bit length that counts its own four-byte
// head, then the 16-bit header, both low byte first, then the payload. For example, Frame(0x1A,
// {1, 2}) gives 06 00 1A 00 01 02.
inline TBytes Frame(uint16_t header, TBytes payload = {}) {
  return BuildFrame(header, payload.data(), payload.size());
}

// Writes two upper-case hex digits per byte, in the order the bytes lie in memory.
inline std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

class LinkTest : public ::testing::Test, public IOrvoObserver {
protected:
  const std::string fPrefix = LoopbackPrefixForCurrentTest();
  const std::string fToolIP = fPrefix + ".1";
  const std::string fPeerIP = fPrefix + ".2";
  std::shared_ptr<TFakePlatform> fPlatform = LoopbackPairPlatform(fPrefix);
  TScopedPlatform fScope{fPlatform};
  // Every wait of the link on virtual time; the peer's late replies come on the same clock.
  TScopedVirtualClock fClock{kLoopbackSettleMs};
  TScriptedPeer fPeer{fPeerIP};
  // The comma expression runs SetClock during member initialisation. It must stay declared after
  // fPeer and fClock, because members initialise in declaration order.
  const bool fPeerOnClock = (fPeer.SetClock(fClock.Shared()), true);
  std::mutex fMutex;
  std::vector<std::string> fEvents; // "cb:<header>:<payload>" and "obs:<header>:<payload>"
  std::vector<std::string> fPeerIPsSeen;

  void FrameReceived(uint16_t header, const uint8_t* data, uint16_t size) override {
    Record("obs", header, data, size);
  }
  void Record(const char* who, uint16_t header, const uint8_t* data, uint16_t size) {
    std::lock_guard lock(fMutex);
    // The header is hexed from its own memory, so on a little-endian host header 0x10 logs as
    // "1000" and 0x0112 logs as "1201".
    fEvents.push_back(std::string(who) + ":" + Hex(reinterpret_cast<const uint8_t*>(&header), 2) +
                      ":" + Hex(data, size));
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(fMutex);
    return fEvents;
  }
  std::unique_ptr<TTestLink> Open(bool withCallback = true) {
    EXPECT_TRUE(fPeer.Bound());
    TDataReceivedEvent callback;
    if (withCallback)
      callback = [this](TOrvoCommDevice* sender, uint16_t header, const uint8_t* data,
                        uint16_t size) {
        Record("cb", header, data, size);
        std::lock_guard lock(fMutex);
        fPeerIPsSeen.push_back(sender->Server()->Binding()->PeerIP.toStdString());
      };
    auto link = std::make_unique<TTestLink>(StrToIP(QString::fromStdString(fPeerIP), 0),
                                            callback, 21105, 21105);
    EXPECT_NE(link->Server(), nullptr);
    // The observer is registered only when a server was bound, so a link that failed to bind gets
    // no observer.
    if (link->Server()) link->RegisterObserver(this);
    return link;
  }
  // Sends an unsolicited frame and waits, without processing events, until the listener has
  // handed it to this thread and is left waiting there.
  bool SendAndLeaveAHandOverPending(TUdpServer& server) {
    fPeer.SendTo(fToolIP, Frame(0x10, {0x01}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Polls real time with sleeps and never processes Qt events, so the handed-over frame stays
    // pending. It gives up after two seconds.
    while (server.PendingHandOvers() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.PendingHandOvers() == 1;
  }
  void Reply(std::function<TBytes(const TBytes&)> make, int delayMs = 0) {
    // Every datagram the peer receives is answered with the frame built by make, sent after
    // delayMs.
    fPeer.SetResponder([make, delayMs](const TBytes& got) {
      return std::vector<TScriptedReply>{{make(got), delayMs}};
    });
  }
};

} // namespace kavelo::test
