/*
 * Carries out the three commands for one run and turns what happens into an exit status. The
 * search and update --all go through RunSearch, on a TKavelo and view of their own. Info and
 * update then go the same way: BeginRun removes duplicate addresses and sets fAtOnce,
 * OpenEndpoints binds the shared endpoints before anything is sent, RunWorkshop calls InfoOne or
 * UpdateOne per address, and Settings' Finished callback logs each result. EndRun then picks the
 * status. fStopTold is shared by every worker so the stop is told once, and fLinks, set by
 * OpenEndpoints, is what Prepare gives each worker's TKavelo.
 */
#include "cli/CliSession.h"

#include "cli/CliTexts.h"
#include "net/Helpers.h"
#include "update/SequenceSupport.h"
#include "update/Sequences.h"

#include <algorithm>

namespace kavelo::cli {

using handheld::kKaveloPort;

namespace {

// The head of the cannot-open message: the port, then the local address, or the any-address text
// when local is InvalidIP.
QString CannotOpenHead(uint32_t local) {
  return CliText(txt::CannotOpenPort,
                 {QString::number(kKaveloPort),
                  local == InvalidIP ? CliText(txt::AnyAddress) : IPToStr(local)});
}

// After an open of kavelo toward target failed (Connect or Search): why.
QString OpenFailureText(const TKavelo& kavelo, const QString& target, bool search) {
  // The local address in the target's subnet; a search that gets none there falls back to the
  // machine's first local address.
  uint32_t local = LocalIPInSubnet(StrToIP(target, InvalidIP));
  if (local == InvalidIP && search) local = FirstLocalIP();
  const QString head = CannotOpenHead(local);
  // The link's endpoint is missing when its socket could not be bound; the system says why.
  const IKaveloLink* link = kavelo.Device();
  // With no link, or a link whose endpoint was bound, there is no bind error to add, so the head
  // stands alone.
  if (!link || link->HasServer()) return head;
  return head + QStringLiteral(": ") + BindFailureText(link->OpenError());
}

// Every end not listed, NotStarted among them, counts as Failed.
THandheldOutcome OutcomeOf(TSequenceEnd end) {
  switch (end) {
  case TSequenceEnd::Completed:
    return THandheldOutcome::Updated;
  case TSequenceEnd::Declined:
    return THandheldOutcome::UpToDate;
  case TSequenceEnd::Interrupted:
    return THandheldOutcome::Interrupted;
  default:
    return THandheldOutcome::Failed;
  }
}

// Handheld breaks out to the return below, so it and any unlisted value map to TRunKind::Handheld.
TRunKind KindOf(TUpdateKind kind) {
  switch (kind) {
  case TUpdateKind::RadioModule:
    return TRunKind::RadioModule;
  case TUpdateKind::PersistentData:
    return TRunKind::PersistentData;
  case TUpdateKind::Handheld:
    break;
  }
  return TRunKind::Handheld;
}

// Whether the radio module's staging erase of this run reaches the language resources.
bool StagingEraseTakesResources(const TCliOptions& options) {
  // The length comes from the given firmware bytes, else the built-in radio module image, else it
  // stays 0; the erase reaches the resources when its end lies past ResourceBlockBegin.
  if (options.Kind != TUpdateKind::RadioModule) return false;
  qint64 length = 0;
  if (options.FirmwareBytes) {
    length = options.FirmwareBytes->size();
  } else if (const auto image = OpenImage(kImageRadioModule)) {
    length = image->size();
  }
  return StagingEraseEnd(static_cast<uint32_t>(length)) > ResourceBlockBegin;
}

// Precedence runs interrupted, then open failure, then failure: one interrupted and one failed
// handheld give 130, one open failure and one failure give 3, and no results give 0.
int StatusOf(const std::vector<THandheldResult>& results) {
  const auto any = [&results](auto test) {
    return std::any_of(results.begin(), results.end(), test);
  };
  if (any([](const auto& r) { return r.Outcome == THandheldOutcome::Interrupted; }))
    return kExitInterrupted;
  // The port is the machine's, not the handheld's: that names the cause of the run.
  if (any([](const auto& r) { return r.OpenFailed; })) return kExitNoHandheld;
  if (any([](const auto& r) { return r.Outcome == THandheldOutcome::Failed; }))
    return kExitStepFailed;
  return kExitDone;
}

} // namespace

// An empty system text becomes the no-reason text, so the message never ends in a bare colon.
QString BindFailureText(const TSocketError& error) {
  const QString text = QString::fromStdString(error.Text);
  // The common case gets a hint at who holds the port.
  if (IsAddressInUse(error)) return CliText(txt::PortHeld, {text, QString::number(kKaveloPort)});
  return text.isEmpty() ? CliText(txt::NoReason) : text;
}

// The outcome text with the handheld's time in seconds in parentheses.
QString OutcomeLogText(const THandheldResult& r) {
  return OutcomeText(r) + QStringLiteral(" (") + SecondsText(r.Milliseconds) + u')';
}

// The broker asks Stopping, so a question waiting on the person also gives way to the stop and
// reports it the same once-only way.
TCliSession::TCliSession(const TCliOptions& options, const TCliEnvironment& environment,
                         ICliReport& report, TLogFile logFile)
    : fOptions(options), fEnvironment(environment), fReport(report), fLogFile(std::move(logFile)),
      fBroker(options.Answer, environment.InIsTerminal, environment.ReadAnswer, report,
              [this] { return Stopping(); }) {}

// exchange returns the old value, so only the first caller on any thread reports and logs the
// stop; later callers just return true.
bool TCliSession::Stopping() {
  if (!fEnvironment.Stop || !fEnvironment.Stop()) return false;
  if (!fStopTold.exchange(true)) {
    fReport.Stopping();
    if (fLogFile) fLogFile(QString(), CliText(txt::Stopping));
  }
  return true;
}

// Empty when the environment has no Stop, so callers that test the function install no stop at
// all.
std::function<bool()> TCliSession::StopRequest() {
  if (!fEnvironment.Stop) return {};
  return [this] { return Stopping(); };
}

// Drops every line when the run has no log file.
TCliView::TLogSink TCliSession::LogSink() {
  return [this](const QString& address, const QString& line) {
    if (fLogFile) fLogFile(address, line);
  };
}

// The search uses the first given address, or the default one, and its own TKavelo rather than
// fLinks. Only a failed open gives nullopt, after reporting why; a stopped search still returns
// its result.
std::optional<TSearchResult> TCliSession::RunSearch() {
  const QString from = fOptions.Addresses.isEmpty() ? QString::fromLatin1(kDefaultAddressText)
                                                    : fOptions.Addresses.first();
  TKavelo kavelo;
  if (fEnvironment.LinkFactory) kavelo.SetLinkFactory(fEnvironment.LinkFactory);
  const std::function<bool()> stop = StopRequest();
  if (stop) kavelo.SetStopRequest(stop);
  TCliView view(QString(), kavelo, fReport, nullptr, fOptions, LogSink());
  const TSearchResult result = SearchHandhelds(
      kavelo, from, kKaveloPort, [&view](const QString& line) { view.AppendLog(line); }, stop);
  if (result.Opened) return result;
  fReport.Error(QString(), OpenFailureText(kavelo, from, true));
  return std::nullopt;
}

int TCliSession::Search() {
  const std::optional<TSearchResult> result = RunSearch();
  if (!result) return kExitNoHandheld;
  // A stopped search prints no result line, but what it found so far is still reported below.
  if (!result->Stopped)
    fReport.Message(QString(), TMessageKind::Other, SearchCaption(),
                    SearchResultText(result->Found.isEmpty() ? QString() : result->Found.first()));
  QStringList unique = result->Found;
  unique.removeDuplicates();
  fReport.Found(unique);
  if (result->Stopped) {
    fReport.Error(QString(), CliText(txt::SearchInterrupted));
    return kExitInterrupted;
  }
  // An empty search gives 3, as no handheld was found.
  return unique.isEmpty() ? kExitNoHandheld : kExitDone;
}

QStringList TCliSession::BeginRun(const QStringList& given) {
  const QStringList addresses = UniqueAddresses(given);
  // Handhelds run at once only when both --jobs and the address count exceed 1: --jobs 4 with one
  // address, or --jobs 1 with five, gives false.
  fAtOnce = std::min<qsizetype>(fOptions.Jobs, addresses.size()) > 1;
  fBroker.SetNameHandhelds(fAtOnce);
  fReport.BeginRun(addresses, fAtOnce);
  return addresses;
}

bool TCliSession::OpenEndpoints(const QStringList& addresses, QString& error) {
  // Links from the environment win, and no pool is opened.
  if (fEnvironment.LinkFactory) {
    fLinks = fEnvironment.LinkFactory;
    return true;
  }
  std::vector<uint32_t> handhelds;
  for (const QString& a : addresses)
    handhelds.push_back(StrToIP(a, InvalidIP));
  fPool.emplace();
  TEndpointFailure failure;
  if (!fPool->OpenFor(handhelds, &failure)) {
    // The pool is dropped and fLinks is left as it was; error carries the text to the caller as
    // well as to the report.
    fPool.reset();
    error = CannotOpenHead(failure.Address) + QStringLiteral(": ") + BindFailureText(failure.Error);
    fReport.Error(QString(), error);
    return false;
  }
  fLinks = fPool->LinkFactory();
  return true;
}

TWorkshopSettings TCliSession::Settings(bool reportResults) {
  TWorkshopSettings settings;
  settings.Jobs = fOptions.Jobs;
  // The environment's worker clock comes first. Failing that, each worker gets an event-loop
  // waiter when there is no shared Clock. With a shared Clock and no WorkerClock, WorkerClock
  // stays empty, so the workers wait on that clock.
  if (fEnvironment.WorkerClock)
    settings.WorkerClock = fEnvironment.WorkerClock;
  else if (!fEnvironment.Clock)
    settings.WorkerClock = [] { return std::make_shared<TEventLoopWaiter>(); };
  settings.Stop = StopRequest();
  // Runs once per handheld result. Only update (reportResults true) reports each result as it
  // comes in.
  settings.Finished = [this, reportResults](THandheldResult& r) {
    if (r.NotStarted) r.Hint = CliText(txt::RunAgainUpdate);
    LogOutcome(r);
    if (reportResults) fReport.Result(r);
  };
  return settings;
}

void TCliSession::Prepare(TKavelo& kavelo, TCliView& view) {
  if (fLinks) kavelo.SetLinkFactory(fLinks);
  // Forwards every progress event; the view reports only changes of percent.
  kavelo.SetProgress(
      [&view](const void*, int32_t max, int32_t position) { view.Progress(max, position); });
  // The stop goes to both the connection and the view, and only when the run has one.
  if (const std::function<bool()> stop = StopRequest()) {
    kavelo.SetStopRequest(stop);
    view.SetStopRequest(stop);
  }
}

bool TCliSession::Connect(TKavelo& kavelo, TCliView& view, THandheldResult& result) {
  if (kavelo.Connect(view.Address(), kKaveloPort)) {
    view.AppendLog(ConnectLogLine(view.Address(), kKaveloPort));
    return true;
  }
  // OpenFailed makes StatusOf return 3 for the run; the connection is closed before returning.
  result.OpenFailed = true;
  result.Error = OpenFailureText(kavelo, view.Address(), false);
  fReport.Error(view.Address(), result.Error);
  kavelo.Disconnect();
  return false;
}

void TCliSession::Interrupted(const TCliView& view, TRunKind kind, THandheldResult& result) const {
  result.Outcome = THandheldOutcome::Interrupted;
  // During is true when a step was under way. The failed step is then that step, and otherwise the
  // step announced last.
  result.During = !view.CutShort().isEmpty();
  result.FailedStep = result.During ? view.CutShort() : view.AnnouncedStep();
  result.Error.clear();
  THandheldState state;
  state.Kind = kind;
  state.Stage = view.Stage();
  state.CutShort = view.CutShort();
  state.StagingEraseTakesResources = StagingEraseTakesResources(fOptions);
  state.RestartedUnchanged = view.AnswerStopped();
  // When the version question gave way to the stop, the stage shown is Restarted, whatever stage
  // was reached.
  result.Stage = StageKey(view.AnswerStopped() ? TStage::Restarted : view.Stage());
  result.State = StateSentences(state);
  // With no state sentences and no step under way, the handheld counts as not started.
  result.NotStarted = result.State.isEmpty() && !result.During;
  result.Hint = CliText(kind == TRunKind::Info ? txt::RunAgainInfo : txt::RunAgainUpdate);
}

THandheldResult TCliSession::UpdateOne(const QString& address) {
  fReport.BeginHandheld(address);
  TKavelo kavelo;
  TCliView view(address, kavelo, fReport, &fBroker, fOptions, LogSink());
  Prepare(kavelo, view);
  THandheldResult result;
  result.Address = address;
  if (!Connect(kavelo, view, result)) return result;
  // Stays NotStarted, and so maps to Failed, if fOptions.Kind matches no case.
  TSequenceEnd end = TSequenceEnd::NotStarted;
  switch (fOptions.Kind) {
  case TUpdateKind::Handheld:
    end = UpdateHandheld(view);
    break;
  case TUpdateKind::RadioModule:
    end = UpdateRadioModule(view);
    break;
  case TUpdateKind::PersistentData:
    end = UpdatePersistentData(view);
    break;
  }
  kavelo.Disconnect();
  result.Outcome = OutcomeOf(end);
  // A Declined end counts as interrupted only when the question was stopped. Otherwise it stays
  // UpToDate.
  if (end == TSequenceEnd::Interrupted || (end == TSequenceEnd::Declined && view.AnswerStopped())) {
    // Stopped on request: not a failure of the handheld's.
    Interrupted(view, KindOf(fOptions.Kind), result);
  } else if (result.Outcome == THandheldOutcome::Failed) {
    result.FailedStep = view.FailedStep();
    result.Error = view.Error();
    // A failed sequence that left no error text gets the could-not-start text, so the summary
    // never shows a blank reason.
    if (result.Error.isEmpty()) result.Error = CliText(txt::CouldNotStart);
    result.Hint = view.Hint();
  }
  return result;
}

THandheldResult TCliSession::InfoOne(const QString& address) {
  fReport.BeginHandheld(address);
  TKavelo kavelo;
  // No broker: info never asks the version question.
  TCliView view(address, kavelo, fReport, nullptr, fOptions, LogSink());
  Prepare(kavelo, view);
  THandheldResult result;
  result.Address = address;
  if (!Connect(kavelo, view, result)) return result;
  const TSequenceEnd end = ReadInstalledVersions(view);
  kavelo.Disconnect();
  if (end == TSequenceEnd::Completed) {
    fReport.Versions(address, view.ControlBlock());
    result.Outcome = THandheldOutcome::Updated; // done: the versions were read
  } else if (end == TSequenceEnd::Interrupted) {
    Interrupted(view, TRunKind::Info, result);
  } else {
    // A failed read keeps the view's step, error and hint, as in an update.
    result.FailedStep = view.FailedStep();
    result.Error = view.Error();
    result.Hint = view.Hint();
  }
  return result;
}

void TCliSession::LogOutcome(const THandheldResult& r) {
  if (!fLogFile) return;
  // info's reading is no outcome to keep; its failures and interruptions are.
  if (fOptions.Command == TCommand::Info && r.Outcome == THandheldOutcome::Updated) return;
  fLogFile(r.Address, OutcomeLogText(r));
  // After an interruption the state sentences follow the outcome line, each as a line of its own.
  for (const QString& sentence : r.State)
    fLogFile(r.Address, sentence);
}

int TCliSession::EndRun(const std::vector<THandheldResult>& results, TRunKind kind) {
  const int status = StatusOf(results);
  // Only an interrupted run gets the interruption report, with the rerun hint that fits the
  // command.
  if (status == kExitInterrupted)
    fReport.Interruption(results,
                         CliText(kind == TRunKind::Info ? txt::RunAgainInfo : txt::RunAgainUpdate));
  return status;
}

int TCliSession::Info() {
  const QStringList addresses = BeginRun(fOptions.Addresses);
  QString error;
  if (!OpenEndpoints(addresses, error)) return kExitNoHandheld;
  // Settings(false): info reports versions from InfoOne and gives no result or summary per
  // handheld.
  return EndRun(RunWorkshop(addresses, Settings(false),
                            [this](const QString& address) { return InfoOne(address); }),
                TRunKind::Info);
}

int TCliSession::Update() {
  QStringList given = fOptions.Addresses;
  if (fOptions.All) {
    const std::optional<TSearchResult> search = RunSearch();
    if (!search) return kExitNoHandheld;
    // A stopped search ends the run with an empty summary and 130, before any handheld is touched.
    if (search->Stopped) {
      fReport.Error(QString(), CliText(txt::SearchInterrupted));
      fReport.Summary({}, kExitInterrupted);
      return kExitInterrupted;
    }
    // The found addresses replace any given ones; BeginRun removes their duplicates.
    given = search->Found;
    if (given.isEmpty()) {
      fReport.Message(QString(), TMessageKind::Other, SearchCaption(), SearchResultText(QString()));
      fReport.Summary({}, kExitNoHandheld);
      return kExitNoHandheld;
    }
  }
  const QStringList addresses = BeginRun(given);
  if (fOptions.All) fReport.Found(addresses);
  QString error;
  // When the endpoints cannot be bound, every address gets a result with the same error, so the
  // summary lists each handheld.
  if (!OpenEndpoints(addresses, error)) {
    // Nothing was sent: every handheld is left as it was, for the same reason.
    std::vector<THandheldResult> results;
    for (const QString& a : addresses) {
      THandheldResult r;
      r.Address = a;
      r.Error = error;
      r.OpenFailed = true;
      results.push_back(r);
    }
    fReport.Summary(results, kExitNoHandheld);
    return kExitNoHandheld;
  }
  const std::vector<THandheldResult> results = RunWorkshop(
      addresses, Settings(true), [this](const QString& address) { return UpdateOne(address); });
  const int status = EndRun(results, KindOf(fOptions.Kind));
  // The summary follows the interruption's report that EndRun may have made.
  fReport.Summary(results, status);
  return status;
}

} // namespace kavelo::cli
