// The simulator on real sockets. Each test has its own loopback pair
// 127.0.N.1 (the test's client) and 127.0.N.2 (the simulator), N from 201
// on, so that tests running in parallel never share an address on port 21105.
#include "KaveloSimulator.h"
#include "RawUdpClient.h"

#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>

using namespace simtest;
using namespace std::chrono_literals;
using kavelosim::Command;
using kavelosim::FaultRules;
using kavelosim::KaveloSimulator;
using kavelosim::ReplySelector;

namespace {

struct Pair {
  std::string client;
  std::string sim;
};
Pair Net(int n) {
  const std::string base = "127.0." + std::to_string(n) + ".";
  return {base + "1", base + "2"};
}

class UdpTest : public ::testing::Test {
protected:
  // The simulator starts before the client binds. An ASSERT failing here returns from Open only,
  // though gtest still marks the test as failed.
  void Open(int n) {
    // The third octet goes into EnterUpdateMode's request as part of the client's own address.
    third = static_cast<uint8_t>(n);
    net = Net(n);
    sim = std::make_unique<KaveloSimulator>(net.sim);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    client = std::make_unique<RawUdpClient>(net.client);
    ASSERT_TRUE(client->ok()) << client->error();
  }
  void EnterUpdateMode() {
    // The request names the client, so the announcement comes back to it.
    ASSERT_TRUE(client->SendTo(net.sim, UpdateModeReq(127, 0, third, 1)));
    const auto all = client->ReceiveAll(150ms);
    ASSERT_EQ(all.size(), 2u);
  }
  Bytes Ask(const Bytes& req) { return client->Exchange(net.sim, req); }
  // True only when the send succeeded and nothing arrived within 150 ms.
  bool Silent(const Bytes& req) {
    return client->SendTo(net.sim, req) && !client->Receive(150ms).has_value();
  }

  uint8_t third = 0;
  Pair net;
  std::unique_ptr<KaveloSimulator> sim;
  std::unique_ptr<RawUdpClient> client;
};

TEST_F(UdpTest, UpdateModeReplyThenAnnouncementFromTheSimulatorsAddress) {
  Open(201);
  ASSERT_TRUE(client->SendTo(net.sim, UpdateModeReq(127, 0, 201, 1)));
  const auto all = client->ReceiveAll(150ms);
  ASSERT_EQ(all.size(), 2u);
  // The reply carries header 0x0041 and is 8 bytes long, with its first byte equal to that length.
  // The announcement that follows carries header 0x0010.
  EXPECT_EQ(HeaderOf(all[0].bytes), 0x0041);
  EXPECT_EQ(all[0].bytes.size(), 8u);
  EXPECT_EQ(all[0].bytes[0], 8);
  EXPECT_EQ(HeaderOf(all[1].bytes), 0x0010);
  for (const auto& d : all) {
    // Both datagrams come from the simulator's own address on port 21105.
    EXPECT_EQ(d.fromIp, net.sim);
    EXPECT_EQ(d.fromPort, 21105);
  }
  EXPECT_TRUE(sim->InUpdateMode());
}

TEST_F(UdpTest, FlashCommandsRoundTrip) {
  Open(202);
  ASSERT_TRUE(Silent(BlankReq(0))) << "no flash command before update mode";
  EnterUpdateMode();
  // One written byte at 0x30000 makes the unit non-blank before the erase.
  sim->PresetFlash(0x30000, {0x00});

  // An erase request is answered with an exact echo of itself.
  EXPECT_EQ(Ask(EraseReq(0x30000)), EraseReq(0x30000));
  // Blank-check results are page numbers. 256 means no page of the unit's 256 holds data.
  EXPECT_EQ(PageOf(Ask(BlankReq(0x30000))), 256);

  const Bytes data = Pattern(256, 4);
  const Bytes w = Ask(WriteReq(0x3A000, data));
  // The write reply is 12 bytes followed by the data: 12 + 256 = 268.
  ASSERT_EQ(w.size(), 268u);
  EXPECT_EQ(Bytes(w.begin() + 12, w.end()), data);
  const Bytes r = Ask(ReadReq(0x3A000, 256));
  ASSERT_EQ(r.size(), 267u);
  // The frame starts with its own total length as a little-endian 16-bit value.
  EXPECT_EQ(Le16At(r, 0), 267);
  EXPECT_EQ(Bytes(r.begin() + 11, r.end()), data);
  // The first non-blank page is (0x3A000 - 0x30000) / 256 = 0xA0.
  EXPECT_EQ(PageOf(Ask(BlankReq(0x30000))), 0xA0);

  // The expected 64 KiB unit: erased 0xFF bytes, with the written page at offset 0xA000.
  Bytes unit(0x10000, 0xFF);
  std::copy(data.begin(), data.end(), unit.begin() + 0xA000);
  // Matching signatures give 256, meaning no mismatched page, whether 1 or 2 is passed.
  EXPECT_EQ(PageOf(Ask(VerifyReq(0x30000, 1, Signatures(unit, 1)))), 256);
  EXPECT_EQ(PageOf(Ask(VerifyReq(0x30000, 2, Signatures(unit, 2)))), 256);
  unit[0xA000 + 300] ^= 0x04; // not in the written page: page 0xA1
  // Offset 0xA000 + 300 falls in page (0xA000 + 300) / 256 = 0xA1, and that is the page verify
  // reports.
  EXPECT_EQ(PageOf(Ask(VerifyReq(0x30000, 1, Signatures(unit, 1)))), 0xA1);

  Bytes bad = ReadReq(0x3A000, 16);
  // With byte 11 of the request flipped, the simulator gives no reply, and the flash keeps the
  // written data.
  bad[11] ^= 0xFF;
  EXPECT_TRUE(Silent(bad));
  EXPECT_EQ(sim->ReadFlash(0x3A000, 256), data);
}

TEST_F(UdpTest, PowerOffSilencesUntilPowerOn) {
  Open(203);
  EnterUpdateMode();
  ASSERT_TRUE(client->SendTo(net.sim, kPowerOff));
  // The power-off frame gets no reply, so the test waits for the simulator's state instead, for up
  // to 1 s.
  ASSERT_TRUE(sim->WaitFor([](const auto& d) { return !d.IsPoweredOn(); }, 1s));
  EXPECT_TRUE(Silent(UpdateModeReq(127, 0, 203, 1)));
  EXPECT_TRUE(Silent(BlankReq(0)));
  sim->PowerOn();
  EXPECT_TRUE(Silent(BlankReq(0))) << "boots into normal mode";
  EnterUpdateMode();
}

TEST_F(UdpTest, PowerOnAfterADelayInstallsRadioModuleFirmware) {
  Open(204);
  auto cb = kavelosim::ControlBlock::Installed(0x109, 0x104, 0x112);
  // New radio-module firmware 0x105 is staged with old set to 0xFFFFFFFF. After power-on, old must
  // read 0x105 with one RM install counted.
  cb.newFirmwareRM = 0x105;
  cb.oldFirmwareRM = 0xFFFFFFFF;
  sim->PresetControlBlock(cb);
  // Power comes back 100 ms after power-off. The elapsed-time check below allows 10 ms of slack:
  // 90 ms.
  sim->SetPowerOnAfterMs(100);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(client->SendTo(net.sim, kPowerOff));
  ASSERT_TRUE(sim->WaitFor([](const auto& d) { return !d.IsPoweredOn(); }, 1s));
  ASSERT_TRUE(sim->WaitFor([](const auto& d) { return d.IsPoweredOn(); }, 2s));
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 90ms);
  EXPECT_EQ(sim->GetControlBlock().oldFirmwareRM, 0x105u);
  EXPECT_EQ(sim->Installs().rm, 1u);
}

TEST_F(UdpTest, RestartOverUdpInstallsStagedFirmware) {
  Open(205);
  auto cb = kavelosim::ControlBlock::Installed(0x108, 0x105, 0x112);
  // New HM firmware 0x109 is staged here and installed by the restart frame rather than by
  // power-on.
  cb.newFirmwareHM = 0x109;
  cb.oldFirmwareHM = 0xFFFFFFFF;
  sim->PresetControlBlock(cb);
  EnterUpdateMode();
  ASSERT_TRUE(client->SendTo(net.sim, kRestart));
  ASSERT_TRUE(sim->WaitFor([](const auto& d) { return d.Installs().hm == 1; }, 1s));
  EXPECT_EQ(sim->GetControlBlock().oldFirmwareHM, 0x109u);
  // The restart also leaves update mode.
  EXPECT_FALSE(sim->InUpdateMode());
}

TEST_F(UdpTest, RunnerDelaysAndReordersReplies) {
  Open(206);
  EnterUpdateMode();
  FaultRules r;
  // Every blank-check reply is held 200 ms, checked against 190 ms. The first read reply is kept
  // back until a later reply has gone.
  r.delay.push_back({ReplySelector::All(Command::BlankCheck), 200});
  r.late.push_back(ReplySelector::Nth(Command::Read, 1));
  sim->SetFaults(r);

  const auto t0 = std::chrono::steady_clock::now();
  const Bytes b = Ask(BlankReq(0));
  // A blank-check reply is 11 bytes.
  EXPECT_EQ(b.size(), 11u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 190ms);

  sim->PresetFlash(0, {0xC1, 0xC2});
  // The reply to the first read, of address 0, is held back, so nothing arrives within 150 ms.
  EXPECT_TRUE(Silent(ReadReq(0, 1)));
  ASSERT_TRUE(client->SendTo(net.sim, ReadReq(1, 1)));
  const auto all = client->ReceiveAll(150ms);
  ASSERT_EQ(all.size(), 2u);
  // The reply to the second read (0xC2 at address 1) comes first, then the held one with 0xC1.
  EXPECT_EQ(all[0].bytes.back(), 0xC2);
  EXPECT_EQ(all[1].bytes.back(), 0xC1) << "the held-back reply comes last";
}

TEST_F(UdpTest, LostDuplicatedAndVanished) {
  Open(207);
  EnterUpdateMode();
  FaultRules r;
  r.lose.push_back(ReplySelector::Nth(Command::Erase, 1));
  r.duplicate.push_back(ReplySelector::Nth(Command::BlankCheck, 1));
  // Frame by frame below: the first erase reply is lost, and the blank check is answered twice.
  // The second erase gets its 9-byte reply. The fourth frame, past the three allowed, is ignored.
  r.vanishAfterFrames = 3;
  sim->SetFaults(r);
  EXPECT_TRUE(Silent(EraseReq(0)));
  ASSERT_TRUE(client->SendTo(net.sim, BlankReq(0)));
  EXPECT_EQ(client->ReceiveAll(150ms).size(), 2u);
  EXPECT_EQ(Ask(EraseReq(0)).size(), 9u);
  EXPECT_TRUE(Silent(EraseReq(0)));
  const auto stats = sim->Stats();
  EXPECT_EQ(stats.lost, 1u);
  EXPECT_EQ(stats.duplicated, 1u);
  EXPECT_EQ(stats.framesIgnoredAfterVanish, 1u);
}

TEST(UdpTwoSimulators, AnswerIndependentlyOnTheirOwnAddresses) {
  // Two simulators on neighbouring loopback addresses, each on port 21105.
  KaveloSimulator a("127.0.208.2"), b("127.0.208.3");
  std::string error;
  ASSERT_TRUE(a.Start(&error)) << error;
  ASSERT_TRUE(b.Start(&error)) << error;
  RawUdpClient client("127.0.208.1");
  ASSERT_TRUE(client.ok()) << client.error();

  for (const char* ip : {"127.0.208.2", "127.0.208.3"}) {
    ASSERT_TRUE(client.SendTo(ip, UpdateModeReq(127, 0, 208, 1)));
    const auto all = client.ReceiveAll(150ms);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].fromIp, ip);
    EXPECT_EQ(Bytes(all[0].bytes.begin() + 4, all[0].bytes.end()),
              (Bytes{127, 0, 208, static_cast<uint8_t>(ip[10] - '0')}));
  }
  const Bytes w = client.Exchange("127.0.208.2", WriteReq(0x100, {0x11, 0x22}));
  EXPECT_EQ(w.size(), 14u);
  EXPECT_EQ(a.ReadFlash(0x100, 2), (Bytes{0x11, 0x22}));
  // b was never written, so its flash reads as erased 0xFF.
  EXPECT_EQ(b.ReadFlash(0x100, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(a.Log().size(), 5u) << "update mode + 2 replies, write + reply";
  // b logged only its update-mode request, reply and announcement.
  EXPECT_EQ(b.Log().size(), 3u);
}

TEST(UdpStart, SecondSimulatorOnTheSameAddressFails) {
  // Both simulators get the same address, so the second bind must fail.
  KaveloSimulator a("127.0.209.2"), b("127.0.209.2");
  std::string error;
  ASSERT_TRUE(a.Start(&error)) << error;
  EXPECT_FALSE(b.Start(&error));
  EXPECT_NE(error.find("127.0.209.2"), std::string::npos) << error;
  EXPECT_FALSE(b.IsRunning());
}

TEST(UdpStart, BadAddressFails) {
  // An octet of 256 is out of range, so the address does not parse.
  KaveloSimulator a("127.0.0.256");
  std::string error;
  EXPECT_FALSE(a.Start(&error));
  EXPECT_FALSE(error.empty());
}

TEST(UdpStart, StopIsPromptAndStartCanFollow) {
  KaveloSimulator sim("127.0.210.2");
  for (int i = 0; i < 3; ++i) {
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    const auto t0 = std::chrono::steady_clock::now();
    // Each round Stop must return within 500 ms. The loop also shows the same object can Start
    // again afterwards.
    sim.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_FALSE(sim.IsRunning());
  }
  // A Stop on a simulator that is not running is allowed as well.
  sim.Stop();
}

TEST(UdpStart, LoopbackSimulatorListensOnItsAddressOnly) {
  KaveloSimulator sim("127.0.211.2");
  ASSERT_TRUE(sim.Start());
  // A loopback address is listened on by itself, not widened to every interface.
  EXPECT_EQ(sim.ListeningAddresses(), std::vector<std::string>{"127.0.211.2"});
}

TEST(UdpTrace, OneReadableLinePerFrame) {
  KaveloSimulator sim("127.0.212.2");
  std::mutex m;
  std::vector<std::string> lines;
  // The sink may run on another thread, so the lines are guarded by their own mutex.
  sim.SetTrace([&](const std::string& l) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(l);
  });
  ASSERT_TRUE(sim.Start());
  RawUdpClient client("127.0.212.1");
  ASSERT_TRUE(client.ok());
  client.SendTo("127.0.212.2", UpdateModeReq(127, 0, 212, 1));
  client.ReceiveAll(100ms);
  // Write reply: 12 + 4 = 16 bytes.
  EXPECT_EQ(client.Exchange("127.0.212.2", WriteReq(0x400, {1, 2, 3, 4})).size(), 16u);
  // The predicate ignores the simulator's state and waits, up to 1 s, for five trace lines.
  ASSERT_TRUE(sim.WaitFor(
      [&](const auto&) {
        std::lock_guard<std::mutex> lock(m);
        return lines.size() >= 5;
      },
      1s));
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(lines.size(), 5u);
  // rfind(prefix, 0) == 0 holds only when the line starts with the prefix.
  EXPECT_EQ(lines[0].rfind("RX 127.0.212.1:21105 update-mode ip=127.0.212.1", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("TX 127.0.212.1:21105 update-mode", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("TX 127.0.212.1:21105 announce", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("RX 127.0.212.1:21105 E4 addr=0x00000400 n=4", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("TX 127.0.212.1:21105 E4 addr=0x00000400 n=4", 0), 0u) << lines[4];
}

TEST(UdpPorts, RepliesGoToTheSendersPort) {
  KaveloSimulator sim("127.0.213.2");
  ASSERT_TRUE(sim.Start());
  // The client binds port 40123 but sends to the default peer port 21105. Replies must come back
  // to 40123.
  RawUdpClient client("127.0.213.1", 40123);
  ASSERT_TRUE(client.ok());
  ASSERT_TRUE(client.SendTo("127.0.213.2", UpdateModeReq(127, 0, 213, 1)));
  const auto all = client.ReceiveAll(150ms);
  EXPECT_EQ(all.size(), 2u) << "reply and announcement both reach the sender's port";
}

} // namespace

namespace {

TEST(UdpPower, StartedSwitchedOffComesOnByItself) {
  kavelosim::SimulatorOptions o;
  o.address = "127.0.214.2";
  o.powerOnAfterMs = 80;
  KaveloSimulator sim(o);
  // Switched off before Start. powerOnAfterMs in the options then brings it on 80 ms later, with
  // no frame sent.
  sim.PowerOff();
  ASSERT_TRUE(sim.Start());
  EXPECT_FALSE(sim.IsPoweredOn());
  EXPECT_TRUE(sim.WaitFor([](const auto& d) { return d.IsPoweredOn(); }, 2s));
}

} // namespace

namespace {

// kavelo-sim -v prints its trace under a lock of its own and calls into the simulator under the
// same lock; a trace delivered while the simulator holds its mutex would deadlock the two. The
// sink gives up after a while instead of hanging, and says whether it ever had to.
TEST(UdpTrace, TheTraceSinkRunsOutsideTheSimulatorsLock) {
  KaveloSimulator sim("127.0.215.2");
  std::mutex printLock;
  std::atomic<int> stuck{0};
  std::atomic<int> traced{0};
  // Tries the print lock for up to 2 s (a plain mutex polled: the sanitizers see it whole).
  const auto lockWithin2s = [&printLock] {
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (!printLock.try_lock()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  sim.SetTrace([&](const std::string&) {
    // After one timed-out attempt, later calls skip the lock so the test ends quickly. stuck
    // counts every such call.
    if (stuck > 0 || !lockWithin2s()) {
      ++stuck;
      return;
    }
    ++traced;
    printLock.unlock();
  });
  ASSERT_TRUE(sim.Start());
  RawUdpClient client("127.0.215.1");
  ASSERT_TRUE(client.ok());
  std::atomic<bool> done{false};
  std::thread printer([&] {
    // As the program's main thread does: its print lock held while it asks the simulator.
    while (!done) {
      {
        std::lock_guard<std::mutex> lock(printLock);
        (void)sim.IsPoweredOn();
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  // Forty update-mode exchanges produce trace lines while the printer thread keeps taking the
  // print lock.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(client.SendTo("127.0.215.2", UpdateModeReq(127, 0, 215, 1)));
    client.ReceiveAll(20ms);
  }
  done = true;
  printer.join();
  sim.Stop(); // every trace line has reached the sink
  // Zero means the sink never waited 2 s for the lock while the printer thread was inside
  // IsPoweredOn.
  EXPECT_EQ(stuck.load(), 0);
  EXPECT_GT(traced.load(), 0);
}

} // namespace
