#pragma once
// Many connections over the shared endpoints of one run, each on a worker thread of its own as a
// workshop run has them: its own virtual clock, no Qt event loop, its deliveries run from its
// waits.

#include "KaveloSimulator.h"
#include "common/FakePlatform.h"
#include "common/LoopbackPair.h"
#include "common/LoopbackSimulator.h"
#include "common/ScriptedPeer.h"
#include "common/VirtualClock.h"
#include "handheld/EndpointPool.h"
#include "handheld/HandheldFixture.h"
#include "handheld/RoutedLink.h"
#include "net/DeliveryQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kavelo::test {

// Runs body on a thread of its own that waits on a virtual clock of its own.
class TWorker {
public:
  explicit TWorker(std::function<void()> body)
      : fThread([body = std::move(body)] {
          auto clock = std::make_shared<TVirtualClock>();
          clock->SetSettleMs(kLoopbackSettleMs);
          TScopedThreadWaiter waiter(clock);
          body();
        }) {}
  ~TWorker() { Join(); }
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;
  void Join() {
    if (fThread.joinable()) fThread.join();
  }

private:
  std::thread fThread;
};

// A one-shot signal between test threads; every wait on it is bounded.
class TGate {
public:
  void Open() {
    {
      std::lock_guard lock(fMutex);
      fOpen = true;
    }
    fChanged.notify_all();
  }
  bool WaitOpen(int maxMs = 20000) {
    std::unique_lock lock(fMutex);
    return fChanged.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return fOpen; });
  }

private:
  std::mutex fMutex;
  std::condition_variable fChanged;
  bool fOpen = false;
};

// Polls condition in real time (for what other threads do), at most maxMs.
inline bool PollUntil(const std::function<bool()>& condition, int maxMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the calling thread's deliveries until condition holds, at most maxMs of real time.
inline bool ServeUntil(const std::function<bool()>& condition, int maxMs = 5000) {
  const auto queue = TDeliveryQueue::OfCurrentThread();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    queue->WaitForPost(5);
    queue->RunPending();
  }
  return true;
}

// Trace lines of the listener threads.
class TTraceLines {
public:
  TSharedEndpoint::TTrace Sink() {
    return [this](const QString& line) {
      std::lock_guard lock(fMutex);
      fLines.push_back(line.toStdString());
    };
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(fMutex);
    return fLines;
  }

private:
  std::mutex fMutex;
  std::vector<std::string> fLines;
};

// One handheld's part of a run: a flash range written, verified and read back, then a control
// block written and read back.
struct TFlashCase {
  uint32_t Address;
  size_t Size;
  uint32_t Seed;
};

struct TFlashOutcome {
  QString Failure; // "<step>: <text>"; empty when every step passed
  TBytes ReadBack;
  TControlBlock Block{};
};

inline TControlBlock BlockFor(const TFlashCase& c) {
  TControlBlock block{};
  block.Valid0 = block.Valid2 = block.Valid4 = kMarkerVUNA;
  block.Valid1 = block.Valid3 = block.Valid5 = kMarkerANUV;
  block.NewFirmwareHM = 0x100 + c.Seed;
  block.OldFirmwareHM = kNoVersion;
  block.NewFirmwareRM = block.OldFirmwareRM = 0x104;
  block.NewHMResources = block.OldHMResources = 0x112;
  block.ResourceAddress = c.Address;
  return block;
}

inline TBytes ImageOf(const TFlashCase& c) {
  return Pattern(c.Size, c.Seed);
}

inline TFlashOutcome RunFlashCase(TKavelo& kavelo, const TFlashCase& c) {
  TFlashOutcome outcome;
  QString err;
  const uint32_t end = c.Address + static_cast<uint32_t>(c.Size);
  const auto failed = [&](const char* step) {
    outcome.Failure = QString::fromLatin1(step) + QStringLiteral(": ") + err;
    return outcome;
  };
  if (!kavelo.HMUpdateInit(err)) return failed("update mode");
  if (!kavelo.EraseFlash(c.Address, end, err)) return failed("erase");
  QBuffer image;
  if (!kavelo.WriteFlash(c.Address, end, 256, FillStream(image, ImageOf(c)), err))
    return failed("write");
  QBuffer again;
  if (!kavelo.VerifyFlash(c.Address, end, 256, FillStream(again, ImageOf(c)), err))
    return failed("verify");
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  if (!kavelo.ReadFlash(c.Address, end, 256, out, err)) return failed("read");
  outcome.ReadBack.assign(out.data().begin(), out.data().end());
  if (!kavelo.EraseFlash(0, 0x100, err)) return failed("erase control block");
  if (!kavelo.WriteControlBlock(0, BlockFor(c), err)) return failed("write control block");
  if (!kavelo.ReadControlBlock(0, outcome.Block, err)) return failed("read control block");
  return outcome;
}

// The frames a simulated handheld received, in order.
inline std::vector<TBytes> ReceivedFrames(const kavelosim::KaveloSimulator& sim) {
  std::vector<TBytes> frames;
  for (const auto& entry : sim.Log())
    if (entry.kind == kavelosim::LogEntry::Kind::Received) frames.push_back(entry.bytes);
  return frames;
}

// A loopback /24 of its own: the tool's adapter at .1, the handhelds at .2 and up.
class WorkshopTest : public ::testing::Test {
protected:
  WorkshopTest() {
    SetLanguageBase(2000);
    fPool->SetTrace(fTrace.Sink());
  }
  std::string At(int host) const { return fPrefix + "." + std::to_string(host); }
  QString AtText(int host) const { return QString::fromStdString(At(host)); }
  uint32_t Ip(int host) const { return StrToIP(AtText(host), InvalidIP); }

  const std::string fPrefix = LoopbackPrefixForCurrentTest();
  std::shared_ptr<TFakePlatform> fPlatform = LoopbackPairPlatform(fPrefix);
  TScopedPlatform fPlatformScope{fPlatform};
  // The main thread's waits; each worker brings its own clock.
  TScopedVirtualClock fClock{kLoopbackSettleMs};
  TTraceLines fTrace;
  // A test that needs the tool's address:port back for another socket ends the run early.
  std::optional<TEndpointPool> fPool{std::in_place};
};

} // namespace kavelo::test
