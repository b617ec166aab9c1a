#include "cli/CliSession.h"

#include "net/Helpers.h"
#include "update/SequenceSupport.h"
#include "update/Sequences.h"

#include <algorithm>

namespace kavelo::cli {

using handheld::kKaveloPort;

namespace {

QString CannotOpenHead(uint32_t local) {
  return QStringLiteral("cannot open UDP port %1 on %2")
      .arg(kKaveloPort)
      .arg(local == InvalidIP ? QStringLiteral("any address") : IPToStr(local));
}

// After an open of kavelo toward target failed (Connect or Search): why.
QString OpenFailureText(const TKavelo& kavelo, const QString& target, bool search) {
  uint32_t local = LocalIPInSubnet(StrToIP(target, InvalidIP));
  if (local == InvalidIP && search) local = FirstLocalIP();
  const QString head = CannotOpenHead(local);
  // The link's endpoint is missing when its socket could not be bound; the system says why.
  const IKaveloLink* link = kavelo.Device();
  if (!link || link->HasServer()) return head;
  return head + QStringLiteral(": ") + BindFailureText(link->OpenError());
}

THandheldOutcome OutcomeOf(TSequenceEnd end) {
  switch (end) {
  case TSequenceEnd::Completed:
    return THandheldOutcome::Updated;
  case TSequenceEnd::Declined:
    return THandheldOutcome::UpToDate;
  default:
    return THandheldOutcome::Failed;
  }
}

} // namespace

QString BindFailureText(const TSocketError& error) {
  const QString text = QString::fromStdString(error.Text);
  // The common case gets a hint at who holds the port.
  if (IsAddressInUse(error))
    return text + QStringLiteral(" (another program holds port %1: the window or a second "
                                 "kavelo-cli)")
                      .arg(kKaveloPort);
  return text.isEmpty() ? QStringLiteral("the system gave no reason") : text;
}

TCliSession::TCliSession(const TCliOptions& options, const TCliEnvironment& environment,
                         ICliReport& report, std::function<void(const QString& line)> logFile)
    : fOptions(options), fEnvironment(environment), fReport(report), fLogFile(std::move(logFile)),
      fBroker(options.Answer, environment.InIsTerminal, environment.ReadAnswer, report) {}

TCliView::TLogSink TCliSession::LogSink() {
  return [this](const QString& address, const QString& line) {
    if (!fLogFile) return;
    // Lines of handhelds at once would mix in the file as they do on the screen.
    fLogFile(fAtOnce && !address.isEmpty() ? address + QStringLiteral(": ") + line : line);
  };
}

std::optional<TSearchResult> TCliSession::RunSearch() {
  const QString from = fOptions.Addresses.isEmpty() ? QString::fromLatin1(kDefaultAddressText)
                                                    : fOptions.Addresses.first();
  TKavelo kavelo;
  if (fEnvironment.LinkFactory) kavelo.SetLinkFactory(fEnvironment.LinkFactory);
  TCliView view(QString(), kavelo, fReport, nullptr, fOptions, LogSink());
  const TSearchResult result = SearchHandhelds(
      kavelo, from, kKaveloPort, [&view](const QString& line) { view.AppendLog(line); });
  if (result.Opened) return result;
  fReport.Error(QString(), OpenFailureText(kavelo, from, true));
  return std::nullopt;
}

int TCliSession::Search() {
  const std::optional<TSearchResult> result = RunSearch();
  if (!result) return kExitNoHandheld;
  fReport.Message(QString(), TMessageKind::Other, SearchCaption(),
                  SearchResultText(result->Found.isEmpty() ? QString() : result->Found.first()));
  QStringList unique = result->Found;
  unique.removeDuplicates();
  fReport.Found(unique);
  return unique.isEmpty() ? kExitNoHandheld : kExitDone;
}

QStringList TCliSession::BeginRun(const QStringList& given) {
  const QStringList addresses = UniqueAddresses(given);
  fAtOnce = std::min<qsizetype>(fOptions.Jobs, addresses.size()) > 1;
  fBroker.SetNameHandhelds(fAtOnce);
  fReport.BeginRun(addresses, fAtOnce);
  return addresses;
}

bool TCliSession::OpenEndpoints(const QStringList& addresses, QString& error) {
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
  if (fEnvironment.WorkerClock)
    settings.WorkerClock = fEnvironment.WorkerClock;
  else if (!fEnvironment.Clock)
    settings.WorkerClock = [] { return std::make_shared<TEventLoopWaiter>(); };
  settings.Stop = fEnvironment.Stop;
  if (reportResults) settings.Finished = [this](const THandheldResult& r) { fReport.Result(r); };
  return settings;
}

void TCliSession::Prepare(TKavelo& kavelo, TCliView& view) {
  if (fLinks) kavelo.SetLinkFactory(fLinks);
  kavelo.SetProgress(
      [&view](const void*, int32_t max, int32_t position) { view.Progress(max, position); });
  if (fEnvironment.Stop) {
    kavelo.SetStopRequest(fEnvironment.Stop);
    view.SetStopRequest(fEnvironment.Stop);
  }
}

bool TCliSession::Connect(TKavelo& kavelo, TCliView& view, THandheldResult& result) {
  if (kavelo.Connect(view.Address(), kKaveloPort)) {
    view.AppendLog(ConnectLogLine(view.Address(), kKaveloPort));
    return true;
  }
  result.OpenFailed = true;
  result.Error = OpenFailureText(kavelo, view.Address(), false);
  fReport.Error(view.Address(), result.Error);
  kavelo.Disconnect();
  return false;
}

THandheldResult TCliSession::UpdateOne(const QString& address) {
  fReport.BeginHandheld(address);
  TKavelo kavelo;
  TCliView view(address, kavelo, fReport, &fBroker, fOptions, LogSink());
  Prepare(kavelo, view);
  THandheldResult result;
  result.Address = address;
  if (!Connect(kavelo, view, result)) return result;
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
  if (end == TSequenceEnd::Interrupted) {
    // Stopped on request before the step or within it: not a failure of the handheld's.
    result.FailedStep = view.FailedStep().isEmpty() ? view.AnnouncedStep() : view.FailedStep();
    result.Error = QStringLiteral("interrupted");
  } else if (result.Outcome == THandheldOutcome::Failed) {
    result.FailedStep = view.FailedStep();
    result.Error = view.Error();
    if (result.Error.isEmpty()) result.Error = QStringLiteral("the update could not start");
  }
  return result;
}

THandheldResult TCliSession::InfoOne(const QString& address) {
  fReport.BeginHandheld(address);
  TKavelo kavelo;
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
  } else {
    result.FailedStep = view.FailedStep();
    result.Error = view.Error();
  }
  return result;
}

namespace {

int StatusOf(const std::vector<THandheldResult>& results) {
  // The port is the machine's, not the handheld's: that names the cause of the run.
  if (std::any_of(results.begin(), results.end(), [](const auto& r) { return r.OpenFailed; }))
    return kExitNoHandheld;
  if (std::any_of(results.begin(), results.end(),
                  [](const auto& r) { return r.Outcome == THandheldOutcome::Failed; }))
    return kExitStepFailed;
  return kExitDone;
}

} // namespace

int TCliSession::Info() {
  const QStringList addresses = BeginRun(fOptions.Addresses);
  QString error;
  if (!OpenEndpoints(addresses, error)) return kExitNoHandheld;
  return StatusOf(RunWorkshop(addresses, Settings(false),
                              [this](const QString& address) { return InfoOne(address); }));
}

int TCliSession::Update() {
  QStringList given = fOptions.Addresses;
  if (fOptions.All) {
    const std::optional<TSearchResult> search = RunSearch();
    if (!search) return kExitNoHandheld;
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
  if (!OpenEndpoints(addresses, error)) {
    // Nothing was sent: every handheld is left as it was, for the same reason.
    std::vector<THandheldResult> results;
    for (const QString& a : addresses)
      results.push_back({a, THandheldOutcome::Failed, {}, error, 0, true});
    fReport.Summary(results, kExitNoHandheld);
    return kExitNoHandheld;
  }
  const std::vector<THandheldResult> results = RunWorkshop(
      addresses, Settings(true), [this](const QString& address) { return UpdateOne(address); });
  const int status = StatusOf(results);
  fReport.Summary(results, status);
  return status;
}

} // namespace kavelo::cli
