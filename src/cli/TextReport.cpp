// The report for people: a progress bar with the step's text on a terminal (a board of one line
// per running handheld when several run at once), the log's plain lines anywhere else, each
// named by its handheld when several run at once.

#include "cli/CliReport.h"
#include "cli/CliTexts.h"
#include "cli/TerminalBoard.h"
#include "net/Helpers.h"
#include "update/NumberSyntax.h"
#include "update/Versions.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kavelo::cli {

namespace {

// A board is redrawn for progress alone at most this often: 32 handhelds report hundreds of
// percentages a second, and a terminal needs only what the eye can follow.
constexpr auto kBoardProgressInterval = std::chrono::milliseconds(100);

// A box's text as lines; the texts separate them with CR LF.
QStringList BoxLines(const QString& text) { return PlainLines(text).split(u'\n'); }

class TTextReport : public ICliReport {
public:
  TTextReport(const TCliOutput& output, bool terminal, std::function<TTerminalSize()> size)
      : fOutput(output), fTerminal(terminal), fSize(std::move(size)) {}

  void BeginRun(const QStringList& addresses, bool atOnce) override {
    fRunBegun = true;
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
  void StepFinished(const QString&, const QString&, bool succeeded, const QString&,
                    const QString& line) override {
    // A failure is told on a line of its own.
    if (!fTerminal || Board() || !succeeded) return;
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
    WriteNow(fBoard.Wipe());
    fPrompting = true;
    WriteNow(PromptText(text));
  }
  void Question(const QString& address, const TVersionQuestion& question, bool yes,
                const QString& answeredBy) override {
    const bool typed = answeredBy == QLatin1String("terminal");
    const bool interrupted = answeredBy == QLatin1String("interrupted");
    if (std::exchange(fPrompting, false)) {
      // Where error output is no terminal, the typed answer's echo is not in it, and a stop
      // leaves no answer: the prompt's line ends here.
      if (!fTerminal || interrupted) WriteNow(QStringLiteral("\n"));
      for (auto& [stream, text] : std::exchange(fDeferred, {}))
        Write(stream, text);
    }
    // On the terminal the question and the typed answer stand on the screen already.
    if ((typed && fTerminal) || interrupted) {
      Redraw(true);
      return;
    }
    const QString answer = AnswerText(yes, answeredBy);
    if (typed) {
      Line(Prefix(address) + answer);
    } else if (Board()) {
      // Above a board, one line a handheld: the box's two lines for each would bury it.
      Line(question.Named + u' ' + answer);
    } else {
      for (const QString& line : BoxLines(question.Text))
        Line(Prefix(address) + line);
      Line(Prefix(address) + answer);
    }
    Redraw(true);
  }
  void Message(const QString& address, TMessageKind kind, const QString&,
               const QString& text) override {
    if (Board() && !address.isEmpty() && kind == TMessageKind::Closing) {
      // The closing instructions come once, before the summary.
      if (!fClosings.contains(text)) fClosings << text;
      return;
    }
    for (const QString& line : BoxLines(text))
      Line(Prefix(address) + line);
  }
  void Failure(const QString& address, const QString& step, const QString& err,
               const QString& hint, const QString&, const QString&) override {
    Line(FailureLine(address, step, err, hint));
  }
  void Stopping() override { Line(CliText(txt::Stopping)); }
  void Interruption(const std::vector<THandheldResult>& results, const QString& hint) override {
    for (const QString& line : InterruptionLines(results, hint))
      Line(line);
  }
  void Error(const QString& address, const QString& text) override {
    ClearBar();
    Emit(Stream::Err, QStringLiteral("kavelo-cli: ") + Prefix(address) + text + u'\n');
    Redraw(true);
  }
  void Found(const QStringList& addresses) override {
    // The search command's result; before an update the search's own log lines have named them,
    // and the summary lists the update's.
    if (fRunBegun) return;
    for (const QString& a : addresses)
      Data(a);
  }
  void Versions(const QString& address, const TControlBlock& block) override {
    // The headings are for the person; each handheld's row is the data, whole on one line.
    if (!std::exchange(fInfoHeaded, true)) {
      for (const QString& heading : InfoHeadings())
        Line(heading);
    }
    const auto value = [](uint32_t v) {
      return v == kNoVersion ? QStringLiteral("-") : InstalledVersionText(v);
    };
    const QStringList values{value(block.OldFirmwareHM), VersionText(HMFirmwareVersion),
                             value(block.OldFirmwareRM), VersionText(RMFirmwareVersion),
                             value(block.OldHMResources), VersionText(HMResourcesVersion)};
    QString row = address.leftJustified(kInfoAddressWidth);
    for (const QString& v : values)
      row += u' ' + v.leftJustified(InfoColumnWidth());
    while (row.endsWith(u' '))
      row.chop(1);
    Data(row);
  }
  void Result(const THandheldResult& result) override {
    if (!Board()) return;
    fBoard.Finish(result.Address);
    // A failure has had its line already.
    if (result.Outcome != THandheldOutcome::Failed || result.OpenFailed) Line(ResultLine(result));
    Redraw(true);
  }
  void Summary(const std::vector<THandheldResult>& results, int) override {
    for (const QString& closing : std::exchange(fClosings, {}))
      for (const QString& line : BoxLines(closing))
        Line(line);
    int counts[4] = {0, 0, 0, 0};
    for (const auto& r : results)
      ++counts[static_cast<int>(r.Outcome)];
    const QStringList n{QString::number(counts[0]), QString::number(counts[1]),
                        QString::number(counts[2]), QString::number(counts[3])};
    Line(counts[3] > 0 ? CliText(txt::SummaryInterrupted, {n[0], n[1], n[2], n[3]})
                       : CliText(txt::Summary, {n[0], n[1], n[2]}));
    for (const auto& r : results)
      Line(QStringLiteral("  ") + ResultLine(r));
  }

private:
  enum class Stream { Out, Err };
  static constexpr int kInfoAddressWidth = 15;

  bool Board() const { return fTerminal && fAtOnce; }
  QString Prefix(const QString& address) const {
    return fAtOnce && !address.isEmpty() ? address + QStringLiteral(": ") : QString();
  }
  TTerminalSize Size() const { return fSize ? fSize() : TTerminalSize{}; }

  // A value column as wide as its headings in this language.
  static int InfoColumnWidth() {
    int width = 10; // "0x12345678"
    for (const int t : {txt::InfoInstalled, txt::InfoBuiltIn})
      width = std::max(width, static_cast<int>(CliText(t).size()));
    for (const int t : {txt::InfoMainController, txt::InfoRadioModule, txt::InfoResources})
      width = std::max(width, (static_cast<int>(CliText(t).size()) + 1) / 2);
    return width;
  }
  static QStringList InfoHeadings() {
    const int w = InfoColumnWidth();
    QString groups = QString(kInfoAddressWidth, u' ');
    QString columns = CliText(txt::InfoAddress).leftJustified(kInfoAddressWidth);
    for (const int t : {txt::InfoMainController, txt::InfoRadioModule, txt::InfoResources}) {
      groups += u' ' + CliText(t).leftJustified(2 * w + 1);
      columns += u' ' + CliText(txt::InfoInstalled).leftJustified(w) + u' ' +
                 CliText(txt::InfoBuiltIn).leftJustified(w);
    }
    QStringList lines{groups, columns};
    for (QString& line : lines)
      while (line.endsWith(u' '))
        line.chop(1);
    return lines;
  }

  void Write(Stream stream, const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray bytes = text.toLocal8Bit();
    if (stream == Stream::Out)
      fOutput.Out(bytes);
    else
      fOutput.Err(bytes);
  }
  void WriteNow(const QString& text) { Write(Stream::Err, text); }
  // Text above the board (or the bar): held back while the terminal's user is asked a question.
  void Emit(Stream stream, const QString& text) {
    if (fPrompting) {
      fDeferred.emplace_back(stream, text);
      return;
    }
    WriteNow(fBoard.Wipe());
    Write(stream, text);
  }
  void Line(const QString& line) {
    ClearBar();
    Emit(Stream::Err, line + u'\n');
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
    WriteNow(fBoard.Empty() ? fBoard.Wipe() : fBoard.Draw(Size()));
  }
  void DrawBar(int percent) {
    if (fPrompting) return;
    WriteNow(QStringLiteral("\r") + ProgressLine(QString(), 0, fBarStep, percent, Size().Columns) +
             QStringLiteral("\x1b[K"));
    fBarShown = true;
  }
  void ClearBar() {
    if (!fBarShown) return;
    fBarShown = false;
    WriteNow(QStringLiteral("\r\x1b[K"));
  }

  const TCliOutput& fOutput;
  const bool fTerminal;
  const std::function<TTerminalSize()> fSize;
  bool fRunBegun = false;
  bool fAtOnce = false;
  QString fBarStep;
  bool fBarShown = false;
  TTerminalBoard fBoard;
  std::chrono::steady_clock::time_point fLastDraw;
  bool fPrompting = false;
  std::vector<std::pair<Stream, QString>> fDeferred;
  QStringList fClosings;
  bool fInfoHeaded = false;
};

} // namespace

QString PlainLines(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

QString PromptText(const QString& question) {
  return PlainLines(question) + u' ' + CliText(txt::YesNo) + u' ';
}

QString InstalledVersionText(uint32_t value) {
  if (value == kNoVersion) return QStringLiteral("none");
  if (value <= 0xFFFF) return VersionText(static_cast<uint16_t>(value));
  return ControlBlockValueText(value);
}

QString OutcomeName(THandheldOutcome outcome) {
  switch (outcome) {
  case THandheldOutcome::Updated:
    return CliText(txt::OutcomeUpdated);
  case THandheldOutcome::UpToDate:
    return CliText(txt::OutcomeUpToDate);
  case THandheldOutcome::Interrupted:
    return CliText(txt::OutcomeInterrupted);
  case THandheldOutcome::Failed:
    break;
  }
  return CliText(txt::OutcomeFailed);
}

QString AnswerText(bool yes, const QString& answeredBy) {
  if (answeredBy == QLatin1String("no terminal")) return CliText(txt::AnsweredNoTerminal);
  const QString by =
      answeredBy == QLatin1String("terminal") ? CliText(txt::ByTerminal) : answeredBy;
  return CliText(yes ? txt::AnsweredYes : txt::AnsweredNo, {by});
}

QString FailureLine(const QString& address, const QString& step, const QString& err,
                    const QString& hint) {
  QString line = address + QStringLiteral(": ");
  line += step.isEmpty() ? err : step + u' ' + LocalizedText(171) + QStringLiteral(": ") + err;
  line += u'.';
  if (!hint.isEmpty()) line += u' ' + hint;
  return line;
}

QStringList InterruptionLines(const std::vector<THandheldResult>& results, const QString& hint) {
  QStringList lines;
  for (const auto& r : results) {
    if (r.Outcome != THandheldOutcome::Interrupted) continue;
    if (r.NotStarted || (r.State.isEmpty() && !r.During)) {
      lines << CliText(txt::NotStarted, {r.Address});
      continue;
    }
    lines << CliText(r.During ? txt::InterruptedDuring : txt::InterruptedBefore,
                     {r.Address, r.FailedStep});
    for (const QString& sentence : r.State)
      lines << QStringLiteral("  ") + sentence;
  }
  lines << hint;
  return lines;
}

QString SecondsText(uint64_t milliseconds) {
  return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

QString OutcomeText(const THandheldResult& r) {
  QString text = r.NotStarted ? CliText(txt::OutcomeNotStarted) : OutcomeName(r.Outcome);
  if (r.Outcome == THandheldOutcome::Failed)
    text += QStringLiteral(": ") +
            (r.FailedStep.isEmpty() ? r.Error : r.FailedStep + QStringLiteral(": ") + r.Error);
  if (r.Outcome == THandheldOutcome::Interrupted && !r.NotStarted && !r.FailedStep.isEmpty())
    text += QStringLiteral(": ") + r.FailedStep;
  return text;
}

QString ResultLine(const THandheldResult& r) {
  return QStringLiteral("%1 %2  %3")
      .arg(r.Address, -15)
      .arg(SecondsText(r.Milliseconds), 8)
      .arg(OutcomeText(r));
}

std::unique_ptr<ICliReport> MakeTextReport(const TCliOutput& output, bool terminal,
                                           std::function<TTerminalSize()> size) {
  return std::make_unique<TTextReport>(output, terminal, std::move(size));
}

} // namespace kavelo::cli
