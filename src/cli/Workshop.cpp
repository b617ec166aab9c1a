/*
 * Runs one task per address on a pool of worker threads that pull indices from one shared atomic
 * counter, so a slow handheld holds up only its own worker. Each worker writes just the result
 * slots of the indices it took, and the caller reads them after every thread has joined. Before
 * taking each handheld a worker asks Stop; an index taken after it turns true gets an untouched
 * Interrupted result instead of a run. Finished is then called on that worker for every index, run
 * or not.
 */
#include "cli/Workshop.h"

#include "cli/CliTexts.h"
#include "net/Helpers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <set>
#include <thread>

namespace kavelo::cli {

// Keyed by the number StrToIP parses, so two spellings of one address keep only the first
// spelling, in the given order.
QStringList UniqueAddresses(const QStringList& addresses) {
  QStringList unique;
  std::set<uint32_t> seen;
  for (const QString& address : addresses)
    if (seen.insert(StrToIP(address, InvalidIP)).second) unique << address;
  return unique;
}

namespace {

// Any throw becomes a fresh result carrying only the error text; the address is set after the try,
// so every result names its handheld.
THandheldResult RunOne(const QString& address, const THandheldTask& task) {
  THandheldResult result;
  try {
    result = task(address);
  } catch (const std::exception& e) {
    result = {};
    result.Error = CliText(txt::UnexpectedError) + QStringLiteral(": ") +
                   QString::fromLocal8Bit(e.what());
  } catch (...) {
    result = {};
    result.Error = CliText(txt::UnexpectedError);
  }
  result.Address = address;
  return result;
}

} // namespace

std::vector<THandheldResult> RunWorkshop(const QStringList& addresses,
                                         const TWorkshopSettings& settings,
                                         const THandheldTask& task) {
  const size_t count = static_cast<size_t>(addresses.size());
  // Each slot is written by the one worker that took its handheld, and read after the joins.
  std::vector<THandheldResult> results(count);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    std::optional<TScopedThreadWaiter> waiter;
    if (settings.WorkerClock) waiter.emplace(settings.WorkerClock());
    // Each next++ hands out a distinct index, so no handheld runs twice; a worker stops once the
    // counter passes count.
    for (size_t i = next++; i < count; i = next++) {
      const QString& address = addresses[static_cast<qsizetype>(i)];
      if (settings.Stop && settings.Stop()) {
        results[i].Address = address;
        results[i].Outcome = THandheldOutcome::Interrupted;
        results[i].NotStarted = true;
        results[i].Stage = QStringLiteral("untouched");
      } else {
        const uint64_t start = Waiter().NowMs();
        results[i] = RunOne(address, task);
        results[i].Milliseconds = Waiter().NowMs() - start;
      }
      try {
        if (settings.Finished) settings.Finished(results[i]);
      } catch (...) {
        // The result stands in the summary all the same; a thread must not end by a throw.
      }
    }
  };
  // Jobs below 1 counts as 1, and no more threads start than there are addresses: Jobs 8 with 3
  // addresses gives 3 threads, and an empty list still gives one thread, which finds nothing to
  // take.
  const size_t workers = std::clamp<size_t>(static_cast<size_t>(std::max(settings.Jobs, 1)), 1,
                                            std::max<size_t>(count, 1));
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (size_t w = 0; w < workers; ++w)
    threads.emplace_back(work);
  for (auto& t : threads)
    t.join();
  return results;
}

} // namespace kavelo::cli
