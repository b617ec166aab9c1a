/*
 * Turns an update sequence's calls into entries in the run's report and log file for one handheld,
 * and keeps what the session reads afterwards: the failed step, error, hint, cut-short step,
 * stage, and whether the question was stopped. A step's line is held back: SetStatusText stores
 * the text, AppendLog sees the same text and keeps it in fHeldLine, and the next event releases
 * it. It is shown as a step line, or dropped when the step failed, so that only the failure's own
 * line tells it. The log file gets every line at once either way.
 */
#include "cli/CliView.h"

#include "cli/HandheldState.h"
#include "update/Progress.h"
#include "update/Versions.h"

#include <algorithm>

namespace kavelo::cli {

TCliView::TCliView(QString address, TKavelo& kavelo, ICliReport& report, TQuestionBroker* broker,
                   const TCliOptions& options, TLogSink logFile)
    : fAddress(std::move(address)), fKavelo(kavelo), fReport(report), fBroker(broker),
      fOptions(options), fLogFile(std::move(logFile)) {}

void TCliView::AppendLog(const QString& line) {
  // The log file takes the line before any holding, so it keeps every line in order.
  if (fLogFile) fLogFile(fAddress, line);
  ReleaseStepLine(true);
  // The step runner sets the status line to a step's line right before it logs it.
  const bool stepLine = !fStatus.isNull() && line == fStatus;
  // Cleared so that a later line with the same text counts as an ordinary line.
  fStatus = QString();
  fLastLine = line;
  if (stepLine)
    fHeldLine = line;
  else
    fReport.LogLine(fAddress, line, false);
}

void TCliView::ReleaseStepLine(bool show) {
  if (fHeldLine.isNull()) return;
  const QString line = std::exchange(fHeldLine, QString());
  if (show) fReport.LogLine(fAddress, line, true);
}

TFirmwareChoice TCliView::Firmware(TFirmwareRow row) {
  TFirmwareChoice choice;
  // No file means the built-in firmware. The version text is the one given on the command line, or
  // else the built-in firmware's version for the row.
  choice.BuiltIn = fOptions.FirmwareFile.isEmpty();
  choice.File = fOptions.FirmwareFile;
  choice.Bytes = fOptions.FirmwareBytes;
  choice.VersionText =
      !fOptions.VersionText.isEmpty()
          ? fOptions.VersionText
          : VersionComboText(row == TFirmwareRow::Handheld ? HMFirmwareVersion : RMFirmwareVersion);
  return choice;
}

bool TCliView::AskVersion(TFirmwareRow row, uint32_t installed, int32_t offered) {
  // The held line is shown before the question, so the question appears after it.
  ReleaseStepLine(true);
  if (!fBroker) return false;
  const TAnswer answer = fBroker->AskVersion(fAddress, row, installed, offered);
  fAnswerStopped = answer.Stopped;
  // A stopped question is not an answer and is not logged.
  if (fLogFile && !answer.Stopped) fLogFile(fAddress, AnswerText(answer.Yes, answer.By));
  return answer.Yes;
}

void TCliView::ShowStepFailed(const QString& step, const QString& err) {
  // The held step line is dropped, so only the failure's report tells the step.
  ReleaseStepLine(false);
  fHint = FailureHint(fStage, step);
  fReport.Failure(fAddress, step, err, fHint, UpdateBoxCaption(), StepFailedText(step));
}

void TCliView::ShowClosing(TClosing closing) {
  ReleaseStepLine(true);
  fReport.Message(fAddress, TMessageKind::Closing, UpdateBoxCaption(), ClosingText(closing));
}

void TCliView::ReportError(const QString& text) {
  ReleaseStepLine(true);
  // Clearing the step makes FailedStep empty: the error then says why the update could not start.
  fFailedStep.clear();
  fError = text;
  fReport.Error(fAddress, text);
}

void TCliView::StepAnnounced(const QString& step) {
  ReleaseStepLine(true);
  fStep = step;
  // Reset so that the new step's first progress, even at 0 percent, is reported.
  fLastPercent = -1;
  fReport.StepAnnounced(fAddress, step);
}

void TCliView::StepFinished(const QString& step, bool succeeded, const QString& err) {
  if (!succeeded) {
    fFailedStep = step;
    fError = err;
  }
  // A failed step's held line is dropped; fLastLine goes with the report as the last thing the log
  // said.
  ReleaseStepLine(succeeded);
  fReport.StepFinished(fAddress, step, succeeded, err, fLastLine);
}

void TCliView::StepInterrupted(const QString& step) {
  ReleaseStepLine(true);
  // Kept for TCliSession::Interrupted, which takes it as the step that was under way.
  fCutShort = step;
}

void TCliView::Progress(int32_t Max, int32_t Position) {
  // Clamped to 0 through 100, and an unchanged percent is skipped: two events that both come to 42
  // give one report.
  const int percent = std::clamp(ProgressPercent(Max, Position), 0, 100);
  if (percent == fLastPercent) return;
  fLastPercent = percent;
  fReport.Progress(fAddress, fStep, percent, Position, Max);
}

} // namespace kavelo::cli
