#pragma once
// kavelo-cli in-process against many simulated handhelds over real loopback UDP: one /24 of the
// test's own, the tool's adapter at .1 and a simulator at each further address, the run's shared
// endpoint on .1, and each worker of the run on a virtual clock of its own.

#include "cli/CliFixture.h"
#include "common/LoopbackPair.h"
#include "common/LoopbackSimulator.h"

#include <QJsonArray>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace kavelo::test {

// The frames a simulated handheld received, in order, but the answers to its announcements,
// which go out whenever the connection's thread next waits.
inline std::vector<kavelosim::Bytes> RequestsReceived(const kavelosim::KaveloSimulator& sim) {
  std::vector<kavelosim::Bytes> frames;
  for (const auto& entry : sim.Log())
    if (entry.kind == kavelosim::LogEntry::Kind::Received &&
        (entry.bytes.size() < 4 || ReadLE16(entry.bytes.data() + 2) != 0x0010))
      frames.push_back(entry.bytes);
  return frames;
}

inline size_t UpdateModeRequests(const kavelosim::KaveloSimulator& sim) {
  size_t n = 0;
  for (const auto& f : RequestsReceived(sim))
    n += f.size() >= 4 && ReadLE16(f.data() + 2) == 0x0041;
  return n;
}

class CliWorkshop : public ::testing::Test {
protected:
  static constexpr int kFirstHost = 2;

  std::string At(int host) const { return fPrefix + "." + std::to_string(host); }
  QString Address(size_t i) const {
    return QString::fromStdString(At(kFirstHost + static_cast<int>(i)));
  }
  QStringList Addresses(size_t count) const {
    QStringList list;
    for (size_t i = 0; i < count; ++i)
      list << Address(i);
    return list;
  }
  kavelosim::KaveloSimulator& Sim(size_t i) { return *fSims.at(i); }

  // Handhelds at .2, .3, ...; installed: the main controller's version (0x108: older than the
  // built-in one, so nobody is asked).
  void StartSimulators(size_t count, uint32_t installed = 0x108) {
    for (size_t i = 0; i < count; ++i) {
      std::string error;
      auto sim = StartLoopbackSimulator(Address(fSims.size()).toStdString(), &error);
      ASSERT_TRUE(sim) << error;
      sim->PresetInstalledVersions(installed, 0x104, 0x112);
      fSims.push_back(std::move(sim));
    }
  }
  // Fresh handhelds at the same addresses, as the first ones were.
  void RestartSimulators(uint32_t installed = 0x108) {
    const size_t count = fSims.size();
    fSims.clear();
    StartSimulators(count, installed);
  }

  TCliRun Run(const QStringList& arguments) {
    {
      std::lock_guard lock(fMutex);
      fOut.clear();
      fErr.clear();
    }
    cli::TCliEnvironment env;
    env.Out = [this](const QByteArray& bytes) {
      std::lock_guard lock(fMutex);
      fOut += QString::fromLocal8Bit(bytes);
      if (OnOut) OnOut(fOut);
    };
    env.Err = [this](const QByteArray& bytes) {
      std::lock_guard lock(fMutex);
      fErr += QString::fromLocal8Bit(bytes);
      if (OnErr) OnErr(fErr);
    };
    env.ErrIsTerminal = ErrIsTerminal;
    env.InIsTerminal = InIsTerminal;
    env.ReadAnswer = ReadAnswer;
    env.TerminalSize = [this] { return Size; };
    env.Clock = fMainClock;
    env.WorkerClock = [] {
      auto clock = std::make_shared<TVirtualClock>();
      clock->SetSettleMs(kLoopbackSettleMs);
      return clock;
    };
    env.SystemLanguage = QLocale::English;
    env.Stop = Stop;
    TCliRun run;
    run.Exit = cli::RunCli(arguments, env);
    std::lock_guard lock(fMutex);
    run.Out = fOut;
    run.Err = fErr;
    return run;
  }
  // What the run has written so far, from any thread.
  QString OutSoFar() {
    std::lock_guard lock(fMutex);
    return fOut;
  }
  QString ErrSoFar() {
    std::lock_guard lock(fMutex);
    return fErr;
  }

  // The restart is the last frame of an update and is not awaited: each handheld gets a moment
  // to take it over.
  ::testing::AssertionResult HoldsImages(size_t i) {
    Sim(i).WaitFor([](const kavelosim::KaveloDevice& d) { return d.Installs().hm > 0; },
                   std::chrono::milliseconds(2000));
    return Sim(i).WithDevice([](kavelosim::KaveloDevice& d) { return HoldsTheHandheldImages(d); });
  }

  // The events of one handheld, in order.
  static std::vector<QJsonObject> EventsOf(const std::vector<QJsonObject>& events,
                                           const QString& address) {
    std::vector<QJsonObject> mine;
    for (const auto& e : events)
      if (e["address"] == address && e["event"] != "found") mine.push_back(e);
    return mine;
  }

  const std::string fPrefix = LoopbackPrefixForCurrentTest();
  TScopedPlatform fPlatformScope{LoopbackPairPlatform(fPrefix)};
  std::shared_ptr<TVirtualClock> fMainClock = [] {
    auto clock = std::make_shared<TVirtualClock>();
    clock->SetSettleMs(kLoopbackSettleMs);
    return clock;
  }();
  std::vector<std::unique_ptr<kavelosim::KaveloSimulator>> fSims;
  bool ErrIsTerminal = false;
  bool InIsTerminal = false;
  std::function<std::optional<QString>()> ReadAnswer;
  cli::TTerminalSize Size{80, 24};
  std::function<bool()> Stop;
  // Called with everything written to standard output so far, under the output's lock.
  std::function<void(const QString& out)> OnOut;
  // The same for error output.
  std::function<void(const QString& err)> OnErr;

private:
  std::mutex fMutex; // the workers write, a scripted answer reads
  QString fOut;
  QString fErr;
};

} // namespace kavelo::test
