#pragma once
// The three commands of kavelo-cli: the search over one connection of its own, and info and
// update over the handhelds of a run, each on a worker of the workshop with its own connection
// and view.

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/CliView.h"
#include "cli/QuestionBroker.h"
#include "cli/Workshop.h"
#include "handheld/EndpointPool.h"
#include "handheld/Kavelo.h"
#include "handheld/Search.h"

#include <optional>

namespace kavelo::cli {

// Why the UDP port could not be opened, in the system's words, with a hint where one helps.
QString BindFailureText(const TSocketError& error);

class TCliSession {
public:
  // logFile takes whole lines from any thread.
  TCliSession(const TCliOptions& options, const TCliEnvironment& environment, ICliReport& report,
              std::function<void(const QString& line)> logFile);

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
  std::function<void(const QString& line)> fLogFile;
  TQuestionBroker fBroker;
  bool fAtOnce = false; // set before the workers start
  std::optional<TEndpointPool> fPool;
  TKaveloLinkFactory fLinks; // the workers' links
};

} // namespace kavelo::cli
