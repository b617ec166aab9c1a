// The report for scripts: one JSON object a line on standard output for every event.

#include "cli/CliReport.h"
#include "cli/CliTexts.h"
#include "update/Versions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavelo::cli {

namespace {

// Writes each event as one JSON object on the output's standard stream. Text meant for a person
// (prompts, failure lines, the stopping notice, interruption lines, error lines) goes to the error
// stream instead.
class TJsonReport : public ICliReport {
public:
  // Keeps only a reference to the output, so the output must outlive the report.
  explicit TJsonReport(const TCliOutput& output) : fOutput(output) {}

  // Only atOnce is kept; Error uses it to decide whether to put the address in front of its plain
  // line.
  void BeginRun(const QStringList&, bool atOnce) override { fAtOnce = atOnce; }
  // No event marks the start of a handheld; its first event comes from a step, log or question.
  void BeginHandheld(const QString&) override {}
  void LogLine(const QString& address, const QString& line, bool stepLine) override {
    if (stepLine) return; // the step events carry it
    Emit(address, QStringLiteral("log"), {{QStringLiteral("line"), line}});
  }
  void StepAnnounced(const QString& address, const QString& step) override {
    Emit(address, QStringLiteral("step"), {{QStringLiteral("step"), step}});
  }
  void StepFinished(const QString& address, const QString& step, bool succeeded, const QString& err,
                    const QString& line) override {
    // The error and line fields are present even when the step succeeded.
    Emit(address, QStringLiteral("step-result"),
         {{QStringLiteral("step"), step},
          {QStringLiteral("ok"), succeeded},
          {QStringLiteral("error"), err},
          {QStringLiteral("line"), line}});
  }
  void Progress(const QString& address, const QString& step, int percent, int32_t position,
                int32_t max) override {
    // Carries the raw position and max next to the percentage, so a script can compute its own
    // figure.
    Emit(address, QStringLiteral("progress"),
         {{QStringLiteral("step"), step},
          {QStringLiteral("percent"), percent},
          {QStringLiteral("position"), position},
          {QStringLiteral("max"), max}});
  }
  void Prompt(const QString&, const QString& text) override {
    // Standard output belongs to the events; the person at the terminal reads error output.
    fOutput.Err(PromptText(text).toLocal8Bit());
  }
  void Question(const QString& address, const TVersionQuestion& question, bool yes,
                const QString& answeredBy) override {
    // The answer is written as the string "yes" or "no", and the question text goes through
    // PlainLines first.
    Emit(address, QStringLiteral("question"),
         {{QStringLiteral("caption"), question.Caption},
          {QStringLiteral("text"), PlainLines(question.Text)},
          {QStringLiteral("installed"), question.Installed},
          {QStringLiteral("offered"), question.Offered},
          {QStringLiteral("answer"), yes ? QStringLiteral("yes") : QStringLiteral("no")},
          {QStringLiteral("answered_by"), answeredBy}});
  }
  void Message(const QString& address, TMessageKind, const QString& caption,
               const QString& text) override {
    Emit(address, QStringLiteral("message"),
         {{QStringLiteral("caption"), caption}, {QStringLiteral("text"), PlainLines(text)}});
  }
  void Failure(const QString& address, const QString& step, const QString& err,
               const QString& hint, const QString& caption, const QString& boxText) override {
    // A failure gives two outputs: a message event with the box's caption and text for the script,
    // and a one-line summary on the error stream.
    Message(address, TMessageKind::Failure, caption, boxText);
    // The person watching a script's run reads error output.
    fOutput.Err((FailureLine(address, step, err, hint) + u'\n').toLocal8Bit());
  }
  void Stopping() override { fOutput.Err((CliText(txt::Stopping) + u'\n').toLocal8Bit()); }
  void Interruption(const std::vector<THandheldResult>& results, const QString& hint) override {
    // Each result event carries its handheld's state for the script; the person watching reads
    // it on error output, as without --json.
    fOutput.Err((InterruptionLines(results, hint).join(u'\n') + u'\n').toLocal8Bit());
  }
  void Error(const QString& address, const QString& text) override {
    Emit(address, QStringLiteral("error"), {{QStringLiteral("message"), text}});
    fOutput.Err((QStringLiteral("kavelo-cli: ") +
                 (fAtOnce && !address.isEmpty() ? address + QStringLiteral(": ") : QString()) +
                 text + u'\n')
                    .toLocal8Bit());
  }
  void Found(const QStringList& addresses) override {
    // One found event per address, holding only the event and address fields.
    for (const QString& a : addresses)
      Emit(a, QStringLiteral("found"), {});
  }
  void Versions(const QString& address, const TControlBlock& block) override {
    const auto group = [](uint32_t installed, uint16_t builtIn) {
      // The installed value is widened to qint64 so that values of 2^31 and above stay positive in
      // JSON. Each version appears both as text and as its number.
      return QJsonObject{{QStringLiteral("installed"), InstalledVersionText(installed)},
                         {QStringLiteral("installed_value"), static_cast<qint64>(installed)},
                         {QStringLiteral("built_in"), VersionText(builtIn)},
                         {QStringLiteral("built_in_value"), builtIn}};
    };
    // Pairs each installed version from the control block with the matching built-in version
    // constant.
    Emit(address, QStringLiteral("info"),
         {{QStringLiteral("main_controller"), group(block.OldFirmwareHM, HMFirmwareVersion)},
          {QStringLiteral("radio_module"), group(block.OldFirmwareRM, RMFirmwareVersion)},
          {QStringLiteral("resources"), group(block.OldHMResources, HMResourcesVersion)}});
  }
  void Result(const THandheldResult& r) override {
    Emit(r.Address, QStringLiteral("result"), ResultObject(r));
  }
  void Summary(const std::vector<THandheldResult>& results, int exitCode) override {
    QJsonArray list;
    // The summary event itself has no address, so each handheld's object gets its own address
    // field.
    for (const auto& r : results) {
      QJsonObject o = ResultObject(r);
      o.insert(QStringLiteral("address"), r.Address);
      list.append(o);
    }
    Emit(QString(), QStringLiteral("summary"),
         {{QStringLiteral("exit"), exitCode}, {QStringLiteral("handhelds"), list}});
  }

private:
  static QJsonObject ResultObject(const THandheldResult& r) {
    // Seconds come from Milliseconds divided by 1000.0; for example, 1500 gives 1.5.
    QJsonObject o{{QStringLiteral("outcome"), OutcomeKey(r.Outcome)},
                  {QStringLiteral("seconds"), static_cast<double>(r.Milliseconds) / 1000.0}};
    // A failed result carries step and error always, and a hint only when it is not empty.
    if (r.Outcome == THandheldOutcome::Failed) {
      o.insert(QStringLiteral("step"), r.FailedStep);
      o.insert(QStringLiteral("error"), r.Error);
      if (!r.Hint.isEmpty()) o.insert(QStringLiteral("hint"), r.Hint);
    }
    // An interrupted result always carries stage, state and hint, even an empty hint. Step and
    // during appear only when a step was under way.
    if (r.Outcome == THandheldOutcome::Interrupted) {
      o.insert(QStringLiteral("started"), !r.NotStarted);
      if (!r.FailedStep.isEmpty()) {
        o.insert(QStringLiteral("step"), r.FailedStep);
        o.insert(QStringLiteral("during"), r.During);
      }
      o.insert(QStringLiteral("stage"), r.Stage);
      o.insert(QStringLiteral("state"), QJsonArray::fromStringList(r.State));
      o.insert(QStringLiteral("hint"), r.Hint);
    }
    return o;
  }
  // Failed, and any value the switch does not return for, maps to "failed".
  static QString OutcomeKey(THandheldOutcome outcome) {
    switch (outcome) {
    case THandheldOutcome::Updated:
      return QStringLiteral("updated");
    case THandheldOutcome::UpToDate:
      return QStringLiteral("up-to-date");
    case THandheldOutcome::Interrupted:
      return QStringLiteral("interrupted");
    case THandheldOutcome::Failed:
      break;
    }
    return QStringLiteral("failed");
  }
  static void Emit(const TCliOutput& output, const QString& address, const QString& event,
                   QJsonObject fields) {
    // Event and address are inserted after the caller's fields, so they overwrite any field of the
    // same name. An empty address leaves the field out.
    fields.insert(QStringLiteral("event"), event);
    if (!address.isEmpty()) fields.insert(QStringLiteral("address"), address);
    // Compact form plus a newline keeps each event on exactly one line.
    output.Out(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
  }
  void Emit(const QString& address, const QString& event, QJsonObject fields) {
    Emit(fOutput, address, event, std::move(fields));
  }

  const TCliOutput& fOutput;
  bool fAtOnce = false;
};

} // namespace

std::unique_ptr<ICliReport> MakeJsonReport(const TCliOutput& output) {
  return std::make_unique<TJsonReport>(output);
}

} // namespace kavelo::cli
