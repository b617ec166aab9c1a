#pragma once
// A box of handhelds at once: at most N worker threads take the handhelds from one list, each
// with a waiter of its own, so that one handheld's waits, question or failure never holds up
// another's.

#include "cli/CliReport.h"
#include "net/Waiting.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kavelo::cli {

// Each address once, in the order first given; "192.168.0.9" and "192.168.000.9" are one.
QStringList UniqueAddresses(const QStringList& addresses);

struct TWorkshopSettings {
  int Jobs = 1;
  // Each worker's waiter, made on the worker; null: the process's waiter serves every worker
  // (which must then be safe on several threads at once, as the event loop's is).
  std::function<std::shared_ptr<IWaiter>()> WorkerClock;
  // Asked before a handheld is taken: once true, the handhelds not yet taken are not started
  // (interrupted, NotStarted).
  std::function<bool()> Stop;
  // Called on the worker once a handheld is through (or not started), with its time filled in;
  // it may complete the result.
  std::function<void(THandheldResult&)> Finished;
};

// What a worker does with one handheld, on the worker's thread with its waiter installed: open
// the connection, run the sequence, close it. Anything it throws fails that handheld alone.
using THandheldTask = std::function<THandheldResult(const QString& address)>;

// Runs task for every address, at most settings.Jobs at once (one after the other with 1), and
// returns the results in the addresses' order once all are through.
std::vector<THandheldResult> RunWorkshop(const QStringList& addresses,
                                         const TWorkshopSettings& settings,
                                         const THandheldTask& task);

} // namespace kavelo::cli
