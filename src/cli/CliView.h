#pragma once
// kavelo-cli as an update sequence sees it: one view per handheld, on the thread that runs the
// handheld's sequence. Its status and log lines, steps, progress and boxes go to the run's report
// and log file named by the handheld's address; its version question goes to the run's question
// broker. The window's buttons and developer panel have no counterpart here.

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/QuestionBroker.h"
#include "update/UpdateView.h"

#include <functional>
#include <memory>

namespace kavelo::cli {

class TCliView : public IUpdateView {
public:
  // From any thread: the run's log file takes every handheld's lines.
  using TLogSink = std::function<void(const QString& address, const QString& line)>;
  // broker may be null: the version question is then answered No.
  TCliView(QString address, TKavelo& kavelo, ICliReport& report, TQuestionBroker* broker,
           const TCliOptions& options, TLogSink logFile);

  const QString& Address() const { return fAddress; }
  // From the connection's progress event.
  void Progress(int32_t Max, int32_t Position);
  // The step that failed and its error text; for an update that could not start, the step is
  // empty and the error says why.
  const QString& FailedStep() const { return fFailedStep; }
  const QString& Error() const { return fError; }
  // What to do after the failed step, as the failure's line told it.
  const QString& Hint() const { return fHint; }
  // The step announced last: where a sequence stopped on request stands.
  const QString& AnnouncedStep() const { return fStep; }
  // The step under way when the stop came; empty when the stop came between steps.
  const QString& CutShort() const { return fCutShort; }
  // The last stage a step reached.
  TStage Stage() const { return fStage; }
  // The version question gave way to the run's stop (and was answered No).
  bool AnswerStopped() const { return fAnswerStopped; }
  // Asked before every step: once true, the sequence ends as interrupted.
  void SetStopRequest(std::function<bool()> stop) { fStop = std::move(stop); }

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
  void StepAnnounced(const QString& step) override;
  void StepFinished(const QString& step, bool succeeded, const QString& err) override;
  void StageReached(TStage stage) override { fStage = stage; }
  bool StopRequested() override { return fStop && fStop(); }
  void StepInterrupted(const QString& step) override;

private:
  // A step's line waits for the step's event: a failed step's line gives way to the one line
  // that tells the failure.
  void ReleaseStepLine(bool show);

  const QString fAddress;
  TKavelo& fKavelo;
  ICliReport& fReport;
  TQuestionBroker* const fBroker;
  const TCliOptions& fOptions;
  TLogSink fLogFile;
  std::function<bool()> fStop;
  TControlBlock fBlock{};
  QString fStatus;   // the status line; a log line equal to it is a step's line
  QString fLastLine; // the log's last line
  QString fHeldLine; // a step's line not yet reported
  QString fStep;     // the step announced last
  int fLastPercent = -1;
  QString fFailedStep;
  QString fError;
  QString fHint;
  QString fCutShort;
  TStage fStage = TStage::Untouched;
  bool fAnswerStopped = false;
};

} // namespace kavelo::cli
