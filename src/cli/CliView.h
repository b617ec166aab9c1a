#pragma once
// kavelo-cli as the update sequences see it: their status and log lines, steps, progress and
// boxes go to the report and the log file. The window's buttons and developer panel have no
// counterpart here.

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "update/UpdateView.h"

#include <functional>
#include <memory>

namespace kavelo::cli {

class TCliView : public IUpdateView {
public:
  using TLogSink = std::function<void(const QString& line)>;
  TCliView(TKavelo& kavelo, ICliReport& report, const TCliOptions& options, TLogSink logFile);

  // Starts the lines of another handheld: a fresh control block and no failure yet.
  void BeginHandheld(const QString& address);
  // From the connection's progress event.
  void Progress(int32_t Max, int32_t Position);
  // The step that failed and its error text; for an update that could not start, the step is
  // empty and the error says why.
  const QString& FailedStep() const { return fFailedStep; }
  const QString& Error() const { return fError; }

  TKavelo& Kavelo() override { return fKavelo; }
  TControlBlock& ControlBlock() override { return fBlock; }
  void SetStatusText(const QString& text) override { fStatus = text; }
  void AppendLog(const QString& line) override;
  void SetSequenceButtonsEnabled(bool) override {}
  bool StepMode(TFirmwareRow) override { return false; }
  TFirmwareChoice Firmware(TFirmwareRow row) override;
  void ShowControlBlockField(int, uint32_t) override {}
  void UpdateControlStates(bool) override {}
  void ReportError(const QString& text) override;
  bool AskVersion(TFirmwareRow row, uint32_t installed, int32_t offered) override;
  // Single-step mode is never on here.
  bool AskNextStep(const QString&, const QString&) override { return false; }
  void ShowStepFailed(const QString& step, const QString& err) override;
  void ShowClosing(TClosing closing) override;
  // Who answers the version question: true to go on.
  using TVersionQuestion = std::function<bool(TFirmwareRow row, const QString& text)>;
  void SetVersionQuestion(TVersionQuestion question) { fVersionQuestion = std::move(question); }
  void StepAnnounced(const QString& step) override;
  void StepFinished(const QString& step, bool succeeded, const QString& err) override;

private:
  TKavelo& fKavelo;
  ICliReport& fReport;
  const TCliOptions& fOptions;
  TLogSink fLogFile;
  TVersionQuestion fVersionQuestion;
  TControlBlock fBlock{};
  QString fStatus;   // the status line; a log line equal to it is a step's line
  QString fLastLine; // the log's last line
  QString fStep;     // the step announced last
  int fLastPercent = -1;
  QString fFailedStep;
  QString fError;
};

} // namespace kavelo::cli
