// Updates 1, 8 and 32 simulated handhelds at once through kavelo-cli's workshop run, each an
// in-process simulator on its own loopback address, with the real waits, and prints each run's
// wall time against the single handheld's of the same run, the CPU time (of the tool and the
// simulators together: they share the process) and the process's peak memory. Then the same on
// a busy Wi-Fi (random reply delays and some duplicates, seeded per handheld) against the slowest
// of the handhelds' single runs with the same seeds: at once, the run waits for its slowest one.
//
//   bench_workshop [--singles N]   busy Wi-Fi: N single runs (default 32; fewer is quicker, and
//                                  the 32 are then compared with the slowest of those N)

#include "KaveloSimulator.h"
#include "cli/CliRun.h"
#include "common/FakePlatform.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr char kPrefix[] = "127.77.5";

std::string HandheldAddress(size_t i) {
  return std::string(kPrefix) + "." + std::to_string(2 + i);
}

kavelosim::FaultRules BusyWifi(size_t i) {
  kavelosim::FaultRules rules;
  rules.seed = 2026 + i;
  rules.jitter = kavelosim::kBusyWifiJitter;
  rules.duplicate.push_back(kavelosim::ReplySelector::Rate(kavelosim::kBusyWifiDuplicateRate));
  return rules;
}

struct TUsage {
  double CpuSeconds = 0;
  long PeakKb = 0;
};

TUsage Usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_maxrss};
}

struct TRun {
  double Seconds = -1;
  double CpuSeconds = 0;
  long PeakKb = 0;
  int Exit = -1;
  size_t Updated = 0;
};

// Handhelds first..first+count-1, fresh and older than the built-in firmware, updated at once.
TRun UpdateAtOnce(size_t first, size_t count, bool busy) {
  TRun run;
  std::vector<std::unique_ptr<kavelosim::KaveloSimulator>> sims;
  QStringList arguments{"update", "--json", "--jobs", QString::number(count)};
  for (size_t i = first; i < first + count; ++i) {
    kavelosim::SimulatorOptions options;
    options.address = HandheldAddress(i);
    options.interfaceBroadcasts = false;
    auto sim = std::make_unique<kavelosim::KaveloSimulator>(options);
    std::string error;
    if (!sim->Start(&error)) {
      std::fprintf(stderr, "simulator %s: %s\n", options.address.c_str(), error.c_str());
      return run;
    }
    sim->PresetInstalledVersions(0x100, 0x100, 0x100);
    if (busy) sim->SetFaults(BusyWifi(i));
    arguments << QString::fromStdString(options.address);
    sims.push_back(std::move(sim));
  }
  kavelo::cli::TCliEnvironment env;
  env.Out = [&run](const QByteArray& bytes) {
    if (bytes.contains("\"event\":\"result\"") && bytes.contains("\"outcome\":\"updated\""))
      ++run.Updated;
  };
  env.Err = [](const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
  };
  env.SystemLanguage = QLocale::English;
  const TUsage before = Usage();
  const auto start = std::chrono::steady_clock::now();
  run.Exit = kavelo::cli::RunCli(arguments, env);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const TUsage after = Usage();
  run.CpuSeconds = after.CpuSeconds - before.CpuSeconds;
  run.PeakKb = after.PeakKb;
  return run;
}

// target 0: the run is the reference itself.
bool Print(const char* network, size_t count, const TRun& run, double reference,
           const char* referenceName, double target) {
  const bool ok = run.Exit == 0 && run.Updated == count;
  char against[96] = "";
  if (target > 0)
    std::snprintf(against, sizeof against, ", %5.3f x %s (target at most %.2f)",
                  run.Seconds / reference, referenceName, target);
  std::printf("%-10s %2zu at once: %7.3f s wall%s, CPU %6.3f s, peak memory %6.1f MB%s\n", network,
              count, run.Seconds, against, run.CpuSeconds, static_cast<double>(run.PeakKb) / 1024.0,
              ok ? "" : "  [not every handheld was updated]");
  std::fflush(stdout);
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  size_t singles = 32;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--singles") == 0)
      singles = std::clamp<size_t>(std::stoul(argv[i + 1]), 1, 32);
  auto platform = std::make_shared<kavelo::test::TFakePlatform>();
  platform->Adapters = {{"lo", std::string(kPrefix) + ".1", "255.255.255.0"}};
  platform->Arp = std::vector<kavelo::TArpRow>{};
  kavelo::test::TScopedPlatform scope(platform);
  bool ok = true;

  const TRun one = UpdateAtOnce(0, 1, false);
  ok = Print("clean", 1, one, one.Seconds, "one", 0) && ok;
  ok = Print("clean", 8, UpdateAtOnce(0, 8, false), one.Seconds, "one", 1.15) && ok;
  ok = Print("clean", 32, UpdateAtOnce(0, 32, false), one.Seconds, "one", 1.30) && ok;

  // Each seed alone: the time its handheld needs whatever the others do.
  std::vector<double> alone;
  for (size_t i = 0; i < singles; ++i) {
    const TRun r = UpdateAtOnce(i, 1, true);
    ok = ok && r.Exit == 0;
    alone.push_back(r.Seconds);
  }
  const auto slowest = [&alone](size_t n) {
    return *std::max_element(alone.begin(),
                             alone.begin() + static_cast<long>(std::min(n, alone.size())));
  };
  std::printf("busy Wi-Fi single runs: fastest %.3f s, slowest of the first 8 %.3f s, slowest of "
              "%zu %.3f s\n",
              *std::min_element(alone.begin(), alone.end()), slowest(8), alone.size(),
              slowest(alone.size()));
  ok = Print("busy Wi-Fi", 1, UpdateAtOnce(0, 1, true), alone[0], "the same seed alone", 0) && ok;
  ok = Print("busy Wi-Fi", 8, UpdateAtOnce(0, 8, true), slowest(8), "slowest alone", 1.15) && ok;
  ok = Print("busy Wi-Fi", 32, UpdateAtOnce(0, 32, true), slowest(32), "slowest alone", 1.30) && ok;
  return ok ? 0 : 1;
}
