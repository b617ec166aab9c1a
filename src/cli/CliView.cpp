#include "cli/CliView.h"

#include "update/Progress.h"
#include "update/Versions.h"

#include <algorithm>

namespace kavelo::cli {

TCliView::TCliView(QString address, TKavelo& kavelo, ICliReport& report, TQuestionBroker* broker,
                   const TCliOptions& options, TLogSink logFile)
    : fAddress(std::move(address)), fKavelo(kavelo), fReport(report), fBroker(broker),
      fOptions(options), fLogFile(std::move(logFile)) {}

void TCliView::AppendLog(const QString& line) {
  if (fLogFile) fLogFile(fAddress, line);
  // The step runner sets the status line to a step's line right before it logs it.
  const bool stepLine = !fStatus.isNull() && line == fStatus;
  fStatus = QString();
  fLastLine = line;
  fReport.LogLine(fAddress, line, stepLine);
}

TFirmwareChoice TCliView::Firmware(TFirmwareRow row) {
  TFirmwareChoice choice;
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
  return fBroker && fBroker->AskVersion(fAddress, row, installed, offered);
}

void TCliView::ShowStepFailed(const QString& step, const QString&) {
  fReport.Message(fAddress, TMessageKind::Failure, UpdateBoxCaption(), StepFailedText(step));
}

void TCliView::ShowClosing(TClosing closing) {
  fReport.Message(fAddress, TMessageKind::Closing, UpdateBoxCaption(), ClosingText(closing));
}

void TCliView::ReportError(const QString& text) {
  fFailedStep.clear();
  fError = text;
  fReport.Error(fAddress, text);
}

void TCliView::StepAnnounced(const QString& step) {
  fStep = step;
  fLastPercent = -1;
  fReport.StepAnnounced(fAddress, step);
}

void TCliView::StepFinished(const QString& step, bool succeeded, const QString& err) {
  if (!succeeded) {
    fFailedStep = step;
    fError = err;
  }
  fReport.StepFinished(fAddress, step, succeeded, err, fLastLine);
}

void TCliView::StepInterrupted(const QString& step) {
  fFailedStep = step;
  fError = QStringLiteral("interrupted");
}

void TCliView::Progress(int32_t Max, int32_t Position) {
  const int percent = std::clamp(ProgressPercent(Max, Position), 0, 100);
  if (percent == fLastPercent) return;
  fLastPercent = percent;
  fReport.Progress(fAddress, fStep, percent, Position, Max);
}

} // namespace kavelo::cli
