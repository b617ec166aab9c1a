#pragma once
// The three commands of kavelo-cli: the search over one connection of its own, and info and
// update over the handhelds of a run, each on a worker of the workshop with its own connection
// and view.

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/CliView.h"
#include "cli/HandheldState.h"
#include "cli/QuestionBroker.h"
#include "cli/Workshop.h"
#include "handheld/EndpointPool.h"
#include "handheld/Kavelo.h"
#include "handheld/Search.h"

#include <atomic>
#include <optional>

namespace kavelo::cli {

// Why the UDP port could not be opened, in the system's words, with a hint where one helps.
QString BindFailureText(const TSocketError& error);

// The text of a handheld's outcome for the log file: "updated (8.1 s)".
QString OutcomeLogText(const THandheldResult& result);

class TCliSession {
public:
  // logFile takes whole lines, each about a handheld (or the run, with an empty address), from
  // any thread.
  using TLogFile = std::function<void(const QString& address, const QString& line)>;
  TCliSession(const TCliOptions& options, const TCliEnvironment& environment, ICliReport& report,
              TLogFile logFile);

  // Each returns the exit status.
  int Search();
  int Info();
  int Update();

private:
  // The search of the search command and of update --all; reports why it could not start.
  std::optional<TSearchResult> RunSearch();
  // The handhelds of a run: announced to the report and the broker, each once.
  QStringList BeginRun(const QStringList& addresses);
  // Opens the run's shared endpoints up front, unless the environment brings its own links;
  // false (reported) when one cannot be bound: nothing has been sent then.
  bool OpenEndpoints(const QStringList& addresses, QString& error);
  TWorkshopSettings Settings(bool reportResults);
  // The run's stop, as every handheld asks it; the first to see it tells the person once.
  bool Stopping();
  std::function<bool()> StopRequest();
  // An interrupted handheld's result: where it stands and what it holds.
  void Interrupted(const TCliView& view, TRunKind kind, THandheldResult& result) const;
  // The handhelds' outcomes and, after an interruption, what each holds, for the log file.
  void LogOutcome(const THandheldResult& result);
  // Ends a run of handhelds: the interruption's report, then the exit status.
  int EndRun(const std::vector<THandheldResult>& results, TRunKind kind);
  TCliView::TLogSink LogSink();
  // On a worker: a connection and a view of the handheld's own, the sequence, the result.
  THandheldResult UpdateOne(const QString& address);
  THandheldResult InfoOne(const QString& address);
  // Opens kavelo toward address and logs it, or fills result with why it could not.
  bool Connect(TKavelo& kavelo, TCliView& view, THandheldResult& result);
  void Prepare(TKavelo& kavelo, TCliView& view);

  const TCliOptions& fOptions;
  const TCliEnvironment& fEnvironment;
  ICliReport& fReport;
  TLogFile fLogFile;
  std::atomic<bool> fStopTold{false};
  TQuestionBroker fBroker;
  bool fAtOnce = false; // set before the workers start
  std::optional<TEndpointPool> fPool;
  TKaveloLinkFactory fLinks; // the workers' links
};

} // namespace kavelo::cli
