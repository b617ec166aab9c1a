// The kavelo-cli program as a dealer's script runs it: a child process against simulated
// handhelds, each test in a network namespace of its own, so that the program binds
// 127.0.0.1:21105 (the loopback adapter serves every 127.x address) without meeting another test,
// and its search broadcasts never leave the namespaces. Waits are real, settle delays included.

#include "cli/CliFixture.h"
#include "cli/HandheldStateCheck.h"
#include "common/LoopbackSimulator.h"
#include "common/NetNamespace.h"
#include "platform/UdpSocket.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/types.h>

namespace kavelo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

constexpr int kRunLimitMs = 90000;

class CliProgram : public ::testing::Test {
protected:
  void SetUp() override {
    if (!CanUseNetNamespaces()) GTEST_SKIP() << "needs root and iproute2";
    ASSERT_TRUE(fNamespace.Ok());
  }
  void TearDown() override {
    for (auto& p : fPrograms) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
      p->waitForFinished(3000);
    }
  }
  // The program inside ns, with its arguments; at most kRunLimitMs.
  // The program inside ns, with its arguments, started.
  static std::unique_ptr<QProcess> StartIn(const TNetNamespace& ns, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("ip"));
    process->setArguments(QStringList{"netns", "exec", QString::fromStdString(ns.Name()),
                                      QStringLiteral(KAVELO_CLI_PATH)} +
                          arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    return process;
  }
  // Its end, at most kRunLimitMs after it started.
  static TCliRun Finish(QProcess& process) {
    TCliRun run;
    if (!process.waitForStarted(5000) || !process.waitForFinished(kRunLimitMs)) {
      process.kill();
      process.waitForFinished(3000);
      ADD_FAILURE() << "kavelo-cli did not finish";
      return run;
    }
    run.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
  }
  static TCliRun RunIn(const TNetNamespace& ns, const QStringList& arguments) {
    return Finish(*StartIn(ns, arguments));
  }
  TCliRun Run(const QStringList& arguments) { return RunIn(fNamespace, arguments); }
  // The in-process simulator, its sockets opened inside the namespace.
  std::unique_ptr<kavelosim::KaveloSimulator> Simulator(const std::string& address) {
    std::unique_ptr<kavelosim::KaveloSimulator> sim;
    std::string error;
    EXPECT_TRUE(fNamespace.RunInside([&] { sim = StartLoopbackSimulator(address, &error); }));
    EXPECT_TRUE(sim) << error;
    return sim;
  }
  // The kavelo-sim program inside ns.
  void StartSimProgram(const TNetNamespace& ns, const QStringList& arguments) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral("ip"));
    p->setArguments(QStringList{"netns", "exec", QString::fromStdString(ns.Name()),
                                QStringLiteral(KAVELO_SIM_PATH)} +
                    arguments);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    ASSERT_TRUE(p->waitForStarted(5000));
    fPrograms.push_back(std::move(p));
    QThread::msleep(300); // until it has bound its sockets
  }
  static ::testing::AssertionResult Holds(kavelosim::KaveloSimulator& sim) {
    return sim.WithDevice([](kavelosim::KaveloDevice& d) { return HoldsTheHandheldImages(d); });
  }

  TNetNamespace fNamespace{"kvcli"};
  std::vector<std::unique_ptr<QProcess>> fPrograms;
};

TEST_F(CliProgram, UpdatesKaveloSimWithYesAndLeavesItsFlashEqualToTheImages) {
  QTemporaryDir dir;
  const QString flashFile = dir.filePath("flash.bin");
  StartSimProgram(fNamespace, {"--address", "127.0.0.2", "--flash-file", flashFile, "--hm-version",
                               "0x109", "--resources-version", "0x112"});
  QElapsedTimer clock;
  clock.start();
  const TCliRun run = Run({"update", "127.0.0.2", "--yes", "--language", "en"});
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_GE(clock.elapsed(), 4 * 2000); // the settle delays of two erase units
  EXPECT_TRUE(run.Out.isEmpty()); // for the person: error output
  const QStringList out = run.ErrLines();
  EXPECT_TRUE(out.contains("Answered Yes (--yes)"));
  EXPECT_TRUE(out.contains("Calibrate control knob!"));
  EXPECT_EQ(WithoutTimes(out).last(), "  127.0.0.2       updated");
  // The simulator saves its flash on every change; stopped, it has written the last one.
  fPrograms.back()->terminate();
  ASSERT_TRUE(fPrograms.back()->waitForFinished(5000));
  QFile file(flashFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray flash = file.readAll();
  ASSERT_EQ(flash.size(), 0x80000);
  const auto firmware = ImageBytes(kImageFirmware);
  const auto languages = ImageBytes(kImageLanguages);
  EXPECT_EQ(flash.mid(0x400, static_cast<qsizetype>(firmware.size())),
            QByteArray(reinterpret_cast<const char*>(firmware.data()),
                       static_cast<qsizetype>(firmware.size())));
  EXPECT_EQ(flash.mid(0x3A000, static_cast<qsizetype>(languages.size())),
            QByteArray(reinterpret_cast<const char*>(languages.data()),
                       static_cast<qsizetype>(languages.size())));
}

TEST_F(CliProgram, SkipCurrentLeavesACurrentHandheldAsItWasAndSucceeds) {
  auto sim = Simulator("127.0.0.2");
  ASSERT_TRUE(sim);
  sim->PresetInstalledVersions(0x109, 0x105, 0x112);
  const uint64_t changes = sim->FlashChangeCount();
  const TCliRun run = Run({"update", "127.0.0.2", "--skip-current", "--language", "en"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_THAT(WithoutTimes(run.ErrLines()).mid(run.ErrLines().size() - 2),
              ElementsAre("Summary: 0 updated, 1 already up to date, 0 failed",
                          "  127.0.0.2       already up to date"));
  EXPECT_EQ(sim->FlashChangeCount(), changes);
  // Restarted: the last frame, which the tool does not await.
  EXPECT_TRUE(sim->WaitFor([](const kavelosim::KaveloDevice& d) { return !d.InUpdateMode(); },
                           std::chrono::milliseconds(2000)));
}

TEST_F(CliProgram, AVanishedHandheldEndsWithExitOneAndTheFailingStep) {
  auto sim = Simulator("127.0.0.2");
  ASSERT_TRUE(sim);
  kavelosim::FaultRules faults;
  faults.vanishAfterFrames = 1; // answers the update-mode request, then nothing more
  sim->SetFaults(faults);
  const TCliRun run = Run({"update", "127.0.0.2", "--language", "en"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(run.Out.isEmpty());
  const QStringList out = WithoutTimes(run.ErrLines());
  EXPECT_TRUE(out.contains("127.0.0.2: Reading control block failed: Nothing received. The Kavelo "
                           "is in update mode with its flash unchanged: run the same command "
                           "again, or switch it off and on to leave it as it was."))
      << run.Err.toStdString();
  EXPECT_EQ(out.last(), "  127.0.0.2       failed: Reading control block: Nothing received");
}

TEST_F(CliProgram, TwoSimulatorsInOneCallWithJsonLinesForAScript) {
  auto first = Simulator("127.0.0.2");
  auto second = Simulator("127.0.0.3");
  ASSERT_TRUE(first && second);
  const TCliRun run = Run({"update", "127.0.0.2", "127.0.0.3", "--json"});
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  std::vector<QString> results;
  int progress = 0;
  for (const auto& e : run.Events()) {
    if (e["event"] == "result")
      results.push_back(e["address"].toString() + " " + e["outcome"].toString());
    progress += e["event"] == "progress";
  }
  // At once: each result as its handheld ends; the summary in the order given.
  EXPECT_THAT(results, UnorderedElementsAre("127.0.0.2 updated", "127.0.0.3 updated"));
  EXPECT_GT(progress, 2 * 100);
  const QJsonObject summary = run.Events().back();
  EXPECT_EQ(summary["event"], "summary");
  EXPECT_EQ(summary["exit"], 0);
  const QJsonArray handhelds = summary["handhelds"].toArray();
  ASSERT_EQ(handhelds.size(), 2);
  EXPECT_EQ(handhelds[0].toObject()["address"], "127.0.0.2");
  EXPECT_EQ(handhelds[1].toObject()["address"], "127.0.0.3");
  // At once: the second handheld's first step begins before the first handheld's result.
  std::vector<QString> order;
  for (const auto& e : run.Events())
    if (e["event"] == "result" || (e["event"] == "step" && e["step"] == "Initializing update"))
      order.push_back(e["event"].toString());
  EXPECT_THAT(order, ElementsAre("step", "step", "result", "result"));
  EXPECT_TRUE(Holds(*first));
  EXPECT_TRUE(Holds(*second));
}

struct TPortCase {
  const char* Name;
  std::vector<const char*> Arguments;
};
void PrintTo(const TPortCase& c, std::ostream* os) {
  *os << c.Name;
}

class CliProgramPort : public CliProgram, public ::testing::WithParamInterface<TPortCase> {};

TEST_P(CliProgramPort, APortAlreadyInUseEndsWithExitThreeAndSaysSo) {
  TUdpSocket other;
  bool bound = false;
  ASSERT_TRUE(fNamespace.RunInside([&] { bound = other.Bind(MakeIP(127, 0, 0, 1), 21105); }));
  ASSERT_TRUE(bound);
  QStringList arguments;
  for (const char* a : GetParam().Arguments)
    arguments << QString::fromLatin1(a);
  const TCliRun run = Run(arguments);
  EXPECT_EQ(run.Exit, 3);
  EXPECT_THAT(
      run.Err.toStdString(),
      HasSubstr(
          "cannot open UDP port 21105 on 127.0.0.1: Address already in use (another program holds "
          "port 21105: the window or a second kavelo-cli)"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliProgramPort,
                         ::testing::Values(TPortCase{"Search", {"search", "127.0.0.200"}},
                                           TPortCase{"Info", {"info", "127.0.0.2"}},
                                           TPortCase{"Update", {"update", "127.0.0.2", "--json"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The handhelds in a namespace of their own, joined to the program's by a veth pair.
class CliProgramSearch : public CliProgram {
protected:
  // The program's side 192.168.0.5/24, the handhelds' side holding each of hosts.
  static void Join(const TNetNamespace& program, const TNetNamespace& handhelds,
                   const std::string& link, const std::vector<int>& hosts) {
    ASSERT_TRUE(program.Ok() && handhelds.Ok());
    const std::string tool = "kvc" + link, peer = "kvh" + link;
    ASSERT_EQ(Shell("ip link add " + tool + " netns " + program.Name() + " type veth peer name " +
                    peer + " netns " + handhelds.Name()),
              0);
    ASSERT_EQ(program.Exec("ip addr add 192.168.0.5/24 broadcast 192.168.0.255 dev " + tool), 0);
    ASSERT_EQ(program.Exec("ip link set " + tool + " up"), 0);
    for (const int host : hosts)
      ASSERT_EQ(handhelds.Exec("ip addr add 192.168.0." + std::to_string(host) +
                               "/24 broadcast 192.168.0.255 dev " + peer),
                0);
    ASSERT_EQ(handhelds.Exec("ip link set " + peer + " up"), 0);
  }
  // The in-process simulator in a handhelds' namespace, listening for broadcasts too.
  static std::unique_ptr<kavelosim::KaveloSimulator> HandheldSimulator(const TNetNamespace& ns,
                                                                       const std::string& address) {
    std::unique_ptr<kavelosim::KaveloSimulator> sim;
    std::string error;
    EXPECT_TRUE(ns.RunInside([&] {
      kavelosim::SimulatorOptions options;
      options.address = address;
      sim = std::make_unique<kavelosim::KaveloSimulator>(options);
      if (!sim->Start(&error)) sim.reset();
    }));
    EXPECT_TRUE(sim) << error;
    return sim;
  }

  TNetNamespace fHandhelds{"kvclihh"};
  // A second network of the same addresses, for update --all beside the search.
  TNetNamespace fWorkshop{"kvcliws"};
  TNetNamespace fWorkshopHandhelds{"kvcliwh"};
};

// The search and update --all each wait out the search's seven seconds; they run at once, each on
// a network of its own, so that the suite's time grows by neither.
TEST_F(CliProgramSearch, TheSearchAndUpdateAllFindTheHandheldsBehindAVethPair) {
  Join(fNamespace, fHandhelds, "0", {9, 10});
  Join(fWorkshop, fWorkshopHandhelds, "1", {9, 10, 11});
  StartSimProgram(fHandhelds, {"--address", "192.168.0.9"});
  StartSimProgram(fHandhelds, {"--address", "192.168.0.10"});
  std::vector<std::unique_ptr<kavelosim::KaveloSimulator>> sims;
  for (const char* address : {"192.168.0.9", "192.168.0.10", "192.168.0.11"}) {
    sims.push_back(HandheldSimulator(fWorkshopHandhelds, address));
    ASSERT_TRUE(sims.back());
    // Current: each is asked about and left as it is, so that the search's waits are the run's.
    sims.back()->PresetInstalledVersions(0x109, 0x105, 0x112);
  }
  std::vector<uint64_t> changes;
  for (const auto& sim : sims)
    changes.push_back(sim->FlashChangeCount());
  const auto searching = StartIn(fNamespace, {"search", "--language", "en"});
  const auto updating =
      StartIn(fWorkshop, {"update", "--all", "192.168.0.5", "--skip-current", "--json"});
  const TCliRun run = Finish(*searching);
  const TCliRun all = Finish(*updating);

  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_THAT(run.OutLines(), ElementsAre("192.168.0.10", "192.168.0.9"));
  EXPECT_THAT(run.ErrLines(),
              ElementsAre("Found Peer IP 192.168.0.10", "Found Peer IP 192.168.0.9",
                          "Restarting Peer IP 192.168.0.10", "Restarting Peer IP 192.168.0.9",
                          "Kavelo with IP address 192.168.0.10 found."));

  // update --all: the search on the adapter of 192.168.0.5, then each handheld found, at once.
  EXPECT_EQ(all.Exit, 0) << all.Err.toStdString();
  std::vector<QString> found;
  std::vector<QString> results;
  for (const auto& e : all.Events()) {
    if (e["event"] == "found") found.push_back(e["address"].toString());
    if (e["event"] == "result")
      results.push_back(e["address"].toString() + " " + e["outcome"].toString());
  }
  EXPECT_THAT(found, ElementsAre("192.168.0.10", "192.168.0.11", "192.168.0.9"));
  EXPECT_THAT(results, UnorderedElementsAre("192.168.0.10 up-to-date", "192.168.0.11 up-to-date",
                                            "192.168.0.9 up-to-date"));
  ASSERT_FALSE(all.Events().empty());
  const QJsonArray handhelds = all.Events().back()["handhelds"].toArray();
  ASSERT_EQ(handhelds.size(), 3);
  EXPECT_EQ(handhelds[0].toObject()["address"], "192.168.0.10");
  for (size_t i = 0; i < sims.size(); ++i) {
    // Asked by the search's broadcast, then by its own update; restarted, its flash untouched.
    EXPECT_EQ(sims[i]->FlashChangeCount(), changes[i]);
    EXPECT_TRUE(sims[i]->WaitFor([](const kavelosim::KaveloDevice& d) { return !d.InUpdateMode(); },
                                 std::chrono::milliseconds(2000)));
    size_t updateModeRequests = 0;
    for (const auto& entry : sims[i]->Log())
      updateModeRequests += entry.kind == kavelosim::LogEntry::Kind::Received &&
                            entry.bytes.size() >= 4 && entry.bytes[2] == 0x41 &&
                            entry.bytes[3] == 0x00;
    EXPECT_EQ(updateModeRequests, 2u) << sims[i]->Options().address;
  }
}

struct TSignalCase {
  const char* Name;
  int Signal;
  bool Json;
  int Handhelds;
};
void PrintTo(const TSignalCase& c, std::ostream* os) { *os << c.Name; }

class CliProgramSignal : public CliProgram, public ::testing::WithParamInterface<TSignalCase> {};

// Ctrl+C (SIGINT) or SIGTERM while the handhelds write their firmware: each ends after its
// exchange, is reported as its flash stands, the run exits 130, and the same command run again
// finishes every handheld.
TEST_P(CliProgramSignal, StopsEveryHandheldReportsWhatEachHoldsAndARunAgainFinishesThem) {
  const TSignalCase& c = GetParam();
  std::vector<std::unique_ptr<kavelosim::KaveloSimulator>> sims;
  QStringList command{"update"};
  std::vector<kavelosim::Bytes> before;
  for (int i = 0; i < c.Handhelds; ++i) {
    const std::string address = "127.0.0." + std::to_string(2 + i);
    sims.push_back(Simulator(address));
    ASSERT_TRUE(sims.back());
    before.push_back(sims.back()->ReadFlash(0, kavelosim::KaveloDevice::kFlashBytes));
    command << QString::fromStdString(address);
  }
  command << "--language" << "en";
  if (c.Json) command << "--json";
  const auto process = StartIn(fNamespace, command);
  ASSERT_TRUE(process->waitForStarted(5000));
  // Until every handheld writes its firmware, then the signal, as a shell sends it.
  process->setReadChannel(c.Json ? QProcess::StandardOutput : QProcess::StandardError);
  QByteArray out, err;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < kRunLimitMs && process->state() == QProcess::Running) {
    process->waitForReadyRead(100);
    out += process->readAllStandardOutput();
    err += process->readAllStandardError();
    const QByteArray& seen = c.Json ? out : err;
    if (seen.count(c.Json ? R"("event":"step","step":"Writing firmware")" : "Writing firmware...") >=
        c.Handhelds)
      break;
  }
  ASSERT_EQ(process->state(), QProcess::Running) << err.toStdString();
  ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), c.Signal), 0);
  TCliRun run = Finish(*process);
  run.Out = QString::fromLocal8Bit(out) + run.Out;
  run.Err = QString::fromLocal8Bit(err) + run.Err;
  EXPECT_EQ(run.Exit, 130) << run.Err.toStdString();
  EXPECT_THAT(run.Err.toStdString(), HasSubstr("Stopping: each Kavelo finishes the exchange"));
  EXPECT_THAT(run.Err.toStdString(), HasSubstr("Run the same command again to finish the update."));

  // Where each stands, from the results (JSON) or the state report (lines).
  std::map<std::string, std::pair<QString, QString>> reported; // address: stage, step cut short
  if (c.Json) {
    const auto events = run.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "summary");
    EXPECT_EQ(events.back()["exit"], 130);
    for (const auto& e : events) {
      if (e["event"] != "result") continue;
      EXPECT_EQ(e["outcome"], "interrupted");
      reported[e["address"].toString().toStdString()] = {
          e["stage"].toString(), e["during"].toBool() ? e["step"].toString() : QString()};
    }
  } else {
    EXPECT_TRUE(run.Out.isEmpty());
    for (const QString& line : run.ErrLines()) {
      static const QRegularExpression head(
          QStringLiteral("^(\\S+): interrupted (during|before) (.+)\\.$"));
      const auto m = head.match(line);
      // A report in lines names no stage: the flash must show what it says of the firmware.
      if (m.hasMatch())
        reported[m.captured(1).toStdString()] = {
            QStringLiteral("resources-erased"),
            m.captured(2) == QLatin1String("during") ? m.captured(3) : QString()};
    }
    EXPECT_THAT(run.Err.toStdString(), HasSubstr("  The language resources are erased.\n"));
  }
  ASSERT_EQ(reported.size(), static_cast<size_t>(c.Handhelds)) << run.Err.toStdString();
  for (const auto& sim : sims) {
    const auto& [stage, cutShort] = reported[sim->Options().address];
    const size_t i = static_cast<size_t>(&sim - &sims[0]);
    sim->WithDevice([&](kavelosim::KaveloDevice& d) {
      EXPECT_TRUE(HoldsWhatTheReportSays(d, before[i], stage, cutShort)) << sim->Options().address;
    });
  }

  const TCliRun again = Run(command);
  EXPECT_EQ(again.Exit, 0) << again.Err.toStdString();
  for (const auto& sim : sims)
    EXPECT_TRUE(sim->WaitFor([](const kavelosim::KaveloDevice& d) { return d.Installs().hm > 0; },
                             std::chrono::milliseconds(2000)) &&
                Holds(*sim))
        << sim->Options().address;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliProgramSignal,
                         ::testing::Values(TSignalCase{"CtrlCOnTwoAtOnceInJson", SIGINT, true, 2},
                                           TSignalCase{"TermOnOneInLines", SIGTERM, false, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Standard output carries results alone, for every command: a script reads it whole; --version
// is the program's.
TEST_F(CliProgram, StandardOutputHoldsOnlyResultsForEveryCommand) {
  auto sim = Simulator("127.0.0.2");
  ASSERT_TRUE(sim);
  sim->PresetInstalledVersions(0x109, 0x105, 0x112); // current: asked, answered No
  const TCliRun info = Run({"info", "127.0.0.2", "--language", "en"});
  EXPECT_EQ(info.Exit, 0) << info.Err.toStdString();
  EXPECT_THAT(info.OutLines(),
              ElementsAre("127.0.0.2       V1.09      V1.09      V1.05      V1.05      V1.12      "
                          "V1.12"));
  const TCliRun update = Run({"update", "127.0.0.2", "--language", "en"});
  EXPECT_EQ(update.Exit, 0) << update.Err.toStdString();
  EXPECT_TRUE(update.Out.isEmpty()) << update.Out.toStdString();
  EXPECT_THAT(update.Err.toStdString(), HasSubstr("already up to date"));
  for (const QStringList& json : {QStringList{"info", "127.0.0.2", "--json"},
                                  QStringList{"update", "127.0.0.2", "--json"}}) {
    const TCliRun run = Run(json);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_FALSE(run.Events().empty()); // every line parses as an event
  }
  // The search's addresses alone: TheSearchAndUpdateAllFindTheHandheldsBehindAVethPair.
  const TCliRun version = Run({"--version"});
  EXPECT_EQ(version.Exit, 0);
  EXPECT_THAT(version.OutLines(), ElementsAre("kavelo-cli 1.9.0.3343"));
  EXPECT_TRUE(version.Err.isEmpty());
}

// No namespace needed: nothing is opened.
TEST(CliProgramUsage, ExitCodesOfHelpAndOfAUsageError) {
  for (const auto& [arguments, exitCode] :
       std::vector<std::pair<QStringList, int>>{{{"--help"}, 0},
                                                {{"update"}, 2},
                                                {{"info", "999.1.1.1"}, 2},
                                                {{"search", "--yes"}, 2}}) {
    QProcess process;
    process.start(QStringLiteral(KAVELO_CLI_PATH), arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), exitCode) << arguments.join(' ').toStdString();
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (exitCode == 0)
      EXPECT_TRUE(out.startsWith("Usage: kavelo-cli"));
    else
      EXPECT_TRUE(err.startsWith("kavelo-cli: ")) << err.toStdString();
  }
}

} // namespace
} // namespace kavelo::test
