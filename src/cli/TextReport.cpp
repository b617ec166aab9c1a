// The report for people: a progress bar with the step's text on a terminal (a board of one line
// per running handheld when several run at once), the log's plain lines anywhere else, each
// named by its handheld when several run at once.

#include "cli/CliReport.h"
#include "cli/TerminalBoard.h"
#include "update/NumberSyntax.h"
#include "update/Versions.h"

#include <chrono>
#include <utility>

namespace kavelo::cli {

namespace {

// A board is redrawn for progress alone at most this often: 32 handhelds report hundreds of
// percentages a second, and a terminal needs only what the eye can follow.
constexpr auto kBoardProgressInterval = std::chrono::milliseconds(100);

// A box's text as lines; the texts separate them with CR LF.
QStringList BoxLines(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return t.split(u'\n');
}

class TTextReport : public ICliReport {
public:
  TTextReport(const TCliOutput& output, bool terminal, bool dataOnOut,
              std::function<TTerminalSize()> size)
      : fOutput(output), fTerminal(terminal), fDataOnOut(dataOnOut), fSize(std::move(size)) {}

  void BeginRun(const QStringList& addresses, bool atOnce) override {
    fAtOnce = atOnce;
    fBoard.SetOrder(addresses);
  }
  void BeginHandheld(const QString& address) override {
    if (!Board() || address.isEmpty()) return;
    fBoard.Start(address);
    Redraw(true);
  }
  void LogLine(const QString& address, const QString& line, bool stepLine) override {
    // On a terminal the bar and the result lines show the steps; a board shows its handhelds'
    // steps alone.
    if (fTerminal && stepLine) return;
    if (Board() && !address.isEmpty()) return;
    Line(Prefix(address) + line);
  }
  void StepAnnounced(const QString& address, const QString& step) override {
    if (!fTerminal) return;
    if (Board()) {
      fBoard.Set(address, step, 0);
      Redraw(true);
      return;
    }
    fBarStep = step;
    DrawBar(0);
  }
  void StepFinished(const QString&, const QString&, bool, const QString&,
                    const QString& line) override {
    if (!fTerminal || Board()) return;
    Line(line);
  }
  void Progress(const QString& address, const QString& step, int percent, int32_t,
                int32_t) override {
    if (!fTerminal) return;
    if (Board()) {
      fBoard.Set(address, step, percent);
      Redraw(false);
      return;
    }
    fBarStep = step;
    DrawBar(percent);
  }
  void Prompt(const QString&, const QString& text) override {
    ClearBar();
    WriteNow(LineStream(), fBoard.Wipe());
    fPrompting = true;
    // Where the lines go to a file or a pipe, the question is put where the person sees it.
    QString prompt = text;
    prompt.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    prompt += QStringLiteral(" [y/N] ");
    WriteNow(fTerminal ? Stream::Out : Stream::Err, prompt);
  }
  void Question(const QString& address, const TVersionQuestion& question, bool yes,
                const QString& answeredBy) override {
    if (std::exchange(fPrompting, false)) {
      for (auto& [stream, text] : std::exchange(fDeferred, {}))
        WriteNow(stream, text);
    }
    // On the terminal the question and the typed answer stand on the screen already.
    if (!(fTerminal && answeredBy == QLatin1String("terminal"))) {
      QString answer = (yes ? QStringLiteral("Answered Yes (") : QStringLiteral("Answered No (")) +
                       answeredBy + QStringLiteral(")");
      if (answeredBy == QLatin1String("no terminal"))
        answer += QStringLiteral("; --yes updates anyway, --skip-current skips without asking");
      if (Board()) {
        // Above a board, one line a handheld: the box's two lines for each would bury it.
        Line(question.Named + u' ' + answer);
      } else {
        for (const QString& line : BoxLines(question.Text))
          Line(Prefix(address) + line);
        Line(Prefix(address) + answer);
      }
    }
    Redraw(true);
  }
  void Message(const QString& address, TMessageKind kind, const QString&,
               const QString& text) override {
    if (Board() && !address.isEmpty()) {
      // The result line names a failure; the closing instructions come once, before the summary.
      if (kind == TMessageKind::Closing && !fClosings.contains(text)) fClosings << text;
      if (kind != TMessageKind::Other) return;
    }
    for (const QString& line : BoxLines(text))
      Line(Prefix(address) + line);
  }
  void Error(const QString& address, const QString& text) override {
    ClearBar();
    Emit(Stream::Err, QStringLiteral("kavelo-cli: ") + Prefix(address) + text + u'\n');
    Redraw(true);
  }
  void Found(const QStringList& addresses) override {
    // The search command's data; before an update the search's own log lines have named them.
    if (!fDataOnOut) return;
    for (const QString& a : addresses)
      Data(a);
  }
  void Versions(const QString& address, const TControlBlock& block) override {
    const auto row = [](const char* name, uint32_t installed, uint16_t builtIn) {
      return QStringLiteral("  %1 %2 %3")
          .arg(QLatin1String(name), -20)
          .arg(InstalledVersionText(installed), -11)
          .arg(VersionText(builtIn));
    };
    // Whole, so that the versions of handhelds read at once never mix.
    Data(QStringLiteral("Kavelo %1").arg(address).leftJustified(23) +
         QStringLiteral("installed   built-in\n") +
         row("main controller", block.OldFirmwareHM, HMFirmwareVersion) + u'\n' +
         row("radio module", block.OldFirmwareRM, RMFirmwareVersion) + u'\n' +
         row("resources", block.OldHMResources, HMResourcesVersion));
  }
  void Result(const THandheldResult& result) override {
    if (!Board()) return;
    fBoard.Finish(result.Address);
    Line(ResultLine(result));
    Redraw(true);
  }
  void Summary(const std::vector<THandheldResult>& results, int) override {
    for (const QString& closing : std::exchange(fClosings, {}))
      for (const QString& line : BoxLines(closing))
        Line(line);
    int counts[3] = {0, 0, 0};
    for (const auto& r : results)
      ++counts[static_cast<int>(r.Outcome)];
    Line(QStringLiteral("Summary: %1 updated, %2 already up to date, %3 failed")
             .arg(counts[0])
             .arg(counts[1])
             .arg(counts[2]));
    for (const auto& r : results)
      Line(QStringLiteral("  ") + ResultLine(r));
  }

private:
  enum class Stream { Out, Err };

  bool Board() const { return fTerminal && fAtOnce; }
  QString Prefix(const QString& address) const {
    return fAtOnce && !address.isEmpty() ? address + QStringLiteral(": ") : QString();
  }
  TTerminalSize Size() const { return fSize ? fSize() : TTerminalSize{}; }
  Stream LineStream() const { return fDataOnOut ? Stream::Err : Stream::Out; }

  void WriteNow(Stream stream, const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray bytes = text.toLocal8Bit();
    if (stream == Stream::Out)
      fOutput.Out(bytes);
    else
      fOutput.Err(bytes);
  }
  // Text above the board (or the bar): held back while the terminal's user is asked a question.
  void Emit(Stream stream, const QString& text) {
    if (fPrompting) {
      fDeferred.emplace_back(stream, text);
      return;
    }
    WriteNow(LineStream(), fBoard.Wipe());
    WriteNow(stream, text);
  }
  void Line(const QString& line) {
    ClearBar();
    Emit(LineStream(), line + u'\n');
  }
  void Data(const QString& text) {
    ClearBar();
    Emit(Stream::Out, text + u'\n');
    Redraw(true);
  }
  // The board anew: at once after a change of lines, for progress alone now and then.
  void Redraw(bool now) {
    if (!Board() || fPrompting) return;
    const auto clock = std::chrono::steady_clock::now();
    if (!now && clock - fLastDraw < kBoardProgressInterval) return;
    fLastDraw = clock;
    WriteNow(LineStream(), fBoard.Empty() ? fBoard.Wipe() : fBoard.Draw(Size()));
  }
  void DrawBar(int percent) {
    WriteNow(LineStream(), QStringLiteral("\r") +
                               ProgressLine(QString(), 0, fBarStep, percent, Size().Columns) +
                               QStringLiteral("\x1b[K"));
    fBarShown = true;
  }
  void ClearBar() {
    if (!fBarShown) return;
    fBarShown = false;
    WriteNow(LineStream(), QStringLiteral("\r\x1b[K"));
  }

  const TCliOutput& fOutput;
  const bool fTerminal;
  const bool fDataOnOut;
  const std::function<TTerminalSize()> fSize;
  bool fAtOnce = false;
  QString fBarStep;
  bool fBarShown = false;
  TTerminalBoard fBoard;
  std::chrono::steady_clock::time_point fLastDraw;
  bool fPrompting = false;
  std::vector<std::pair<Stream, QString>> fDeferred;
  QStringList fClosings;
};

} // namespace

QString InstalledVersionText(uint32_t value) {
  if (value == kNoVersion) return QStringLiteral("none");
  if (value <= 0xFFFF) return VersionText(static_cast<uint16_t>(value));
  return ControlBlockValueText(value);
}

QString OutcomeName(THandheldOutcome outcome) {
  switch (outcome) {
  case THandheldOutcome::Updated:
    return QStringLiteral("updated");
  case THandheldOutcome::UpToDate:
    return QStringLiteral("already up to date");
  case THandheldOutcome::Failed:
    break;
  }
  return QStringLiteral("failed");
}

QString SecondsText(uint64_t milliseconds) {
  return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

QString ResultLine(const THandheldResult& r) {
  QString line = QStringLiteral("%1 %2  %3")
                     .arg(r.Address, -15)
                     .arg(SecondsText(r.Milliseconds), 8)
                     .arg(OutcomeName(r.Outcome));
  if (r.Outcome == THandheldOutcome::Failed)
    line += QStringLiteral(": ") +
            (r.FailedStep.isEmpty() ? r.Error : r.FailedStep + QStringLiteral(": ") + r.Error);
  return line;
}

std::unique_ptr<ICliReport> MakeTextReport(const TCliOutput& output, bool terminal, bool dataOnOut,
                                           std::function<TTerminalSize()> size) {
  return std::make_unique<TTextReport>(output, terminal, dataOnOut, std::move(size));
}

} // namespace kavelo::cli
