#pragma once
// What kavelo-cli tells its user or its script: the lines of the update log, the steps with their
// progress, the questions and boxes of the sequences, and the results. Three styles: a progress
// bar on a terminal (a board of one line per handheld when several run at once), plain lines
// otherwise, and one JSON object a line for scripts.

#include "handheld/ControlBlock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kavelo::cli {

// Standard output and error output.
struct TCliOutput {
  std::function<void(const QByteArray&)> Out;
  std::function<void(const QByteArray&)> Err;
};

// The terminal's width and height in characters.
struct TTerminalSize {
  int Columns = 80;
  int Rows = 24;
};

enum class THandheldOutcome { Updated, UpToDate, Failed, Interrupted };

struct THandheldResult {
  QString Address;
  THandheldOutcome Outcome = THandheldOutcome::Failed;
  QString FailedStep;        // the step that failed; empty when the update could not start
  QString Error;             // the step's error text, or why the update could not start
  uint64_t Milliseconds = 0; // from taking the handheld up to closing its connection
  bool OpenFailed =
      false; // the connection could not be opened: the machine's port, not the handheld
  // Interrupted: never started, or stopped during FailedStep (else before it).
  bool NotStarted = false;
  bool During = false;
  QString Stage;     // interrupted: the stage reached (StageKey)
  QStringList State; // interrupted: what the handheld holds now, a sentence each
  QString Hint;      // failed or interrupted: what to do next
};

// The version question as the command line asks it.
struct TVersionQuestion {
  QString Caption;   // the window's box
  QString Text;      // the window's box, lines separated by CR LF
  QString Installed; // "V1.09"
  QString Offered;   // "V1.09"
  // One line that names the handheld and both versions: "192.168.0.23 holds V1.09; the built-in
  // firmware is V1.09. Update anyway?"
  QString Named;
};

// What a box with an OK button tells: a board of many handhelds shows a failure in the
// handheld's result line, and the closing instructions once for all.
enum class TMessageKind { Failure, Closing, Other };

// Every call names the handheld it is about (empty: the run as a whole, such as a search). A
// report may be called from any thread once wrapped by MakeSynchronizedReport; the styles
// themselves expect one call at a time.
class ICliReport {
public:
  virtual ~ICliReport() = default;
  // The handhelds of the run, in order, and whether more than one may run at once: then every
  // line names its handheld, and a terminal shows a board of one line per running handheld.
  virtual void BeginRun(const QStringList& addresses, bool atOnce) = 0;
  // A handheld's turn begins.
  virtual void BeginHandheld(const QString& address) = 0;
  // A line of the window's log; stepLine when it is a step's announcement or result, which the
  // step events report as well.
  virtual void LogLine(const QString& address, const QString& line, bool stepLine) = 0;
  virtual void StepAnnounced(const QString& address, const QString& step) = 0;
  // line is the step's log line ("Writing firmware OK").
  virtual void StepFinished(const QString& address, const QString& step, bool succeeded,
                            const QString& err, const QString& line) = 0;
  virtual void Progress(const QString& address, const QString& step, int percent, int32_t position,
                        int32_t max) = 0;
  // Shows the question before the answer is read from the terminal; until Question, this is the
  // only thing the terminal's user is asked.
  virtual void Prompt(const QString& address, const QString& text) = 0;
  // answeredBy: "terminal", "--yes", "--skip-current" or "no terminal" (a script's words; the
  // person reads them in their language).
  virtual void Question(const QString& address, const TVersionQuestion& question, bool yes,
                        const QString& answeredBy) = 0;
  // A box with an OK button: the closing instructions, the search result.
  virtual void Message(const QString& address, TMessageKind kind, const QString& caption,
                       const QString& text) = 0;
  // A failed step, the window's failure box (caption, boxText) and what to do next.
  virtual void Failure(const QString& address, const QString& step, const QString& err,
                       const QString& hint, const QString& caption, const QString& boxText) = 0;
  // The run has been asked to stop: once, as the first handheld notices.
  virtual void Stopping() = 0;
  // After an interrupted run, before its summary: what each handheld holds now. hint: what to do.
  virtual void Interruption(const std::vector<THandheldResult>& results, const QString& hint) = 0;
  virtual void Error(const QString& address, const QString& text) = 0;
  // The addresses a search found, each once, in text order.
  virtual void Found(const QStringList& addresses) = 0;
  virtual void Versions(const QString& address, const TControlBlock& block) = 0;
  virtual void Result(const THandheldResult& result) = 0;
  virtual void Summary(const std::vector<THandheldResult>& results, int exitCode) = 0;
};

// Standard output takes the results alone (found addresses, versions, JSON events), so that a
// script reads them whole; everything for the person goes to error output. terminal: error
// output is a terminal, where a bar (or a board) shows the progress. The report keeps a reference
// to output; size is asked before every drawing of the bar or the board.
std::unique_ptr<ICliReport> MakeTextReport(const TCliOutput& output, bool terminal,
                                           std::function<TTerminalSize()> size = {});
std::unique_ptr<ICliReport> MakeJsonReport(const TCliOutput& output);
// The same report for many threads: one call at a time, each whole.
std::unique_ptr<ICliReport> MakeSynchronizedReport(std::unique_ptr<ICliReport> report);

// A text of the message table with plain line breaks, as a terminal and a script expect them:
// the table's boxes break their lines with CR LF.
QString PlainLines(QString text);
// The question as the terminal asks it, with the language's answer letters: "... [y/N] ".
QString PromptText(const QString& question);
// How an installed version reads: "V1.09", "none" for an empty field, else its hexadecimal value.
QString InstalledVersionText(uint32_t value);
// The outcome in the user's language.
QString OutcomeName(THandheldOutcome outcome);
// How a question was answered, for the person: "Answered Yes (--yes)".
QString AnswerText(bool yes, const QString& answeredBy);
// A failed step on one line: "192.168.0.9: Writing firmware failed: Nothing received. HINT"
QString FailureLine(const QString& address, const QString& step, const QString& err,
                    const QString& hint);
// After an interrupted run: each handheld's line and what it holds, then hint.
QStringList InterruptionLines(const std::vector<THandheldResult>& results, const QString& hint);
// "8.1 s"
QString SecondsText(uint64_t milliseconds);
// A handheld's outcome in words, with the failed step and its error, or the step an interruption
// stopped at: "failed: Writing firmware: Nothing received".
QString OutcomeText(const THandheldResult& result);
// A summary's line of one handheld: address, time, outcome (and the failed step with its error).
QString ResultLine(const THandheldResult& result);

} // namespace kavelo::cli
