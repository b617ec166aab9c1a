#pragma once
// An update sequence's one partner: everything it shows, asks and tells its user goes through its
// view. The window implements it with its widgets and boxes, the command line for a terminal, a
// script or a log, tests with a recorder. A view serves one sequence at a time on one thread.

#include "handheld/ControlBlock.h"
#include "update/Images.h"
#include "update/SequenceBoxes.h"
#include "update/SequenceEnds.h"

#include <QString>

#include <cstdint>

namespace kavelo {

class TKavelo;

class IUpdateView {
public:
  virtual ~IUpdateView() = default;
  virtual TKavelo& Kavelo() = 0;
  virtual TControlBlock& ControlBlock() = 0;
  virtual void SetStatusText(const QString& text) = 0;
  virtual void AppendLog(const QString& line) = 0;
  // BitBtnUpdateHM, BitBtnUpdateRM, BitBtnDisconnect and BitBtnClose, in this order.
  virtual void SetSequenceButtonsEnabled(bool enabled) = 0;
  // Whether single-step mode is on for that row, asked anew before every step.
  virtual bool StepMode(TFirmwareRow row) = 0;
  virtual TFirmwareChoice Firmware(TFirmwareRow row) = 0;
  // One of the seven control block fields, in the panel's order (0 NewFirmwareHM ... 6
  // ResourceAddress).
  virtual void ShowControlBlockField(int index, uint32_t value) = 0;
  virtual void UpdateControlStates(bool Connected) = 0;
  // The application's error report.
  virtual void ReportError(const QString& text) = 0;

  // The handheld already holds installed, the same as or newer than offered: go on all the same?
  virtual bool AskVersion(TFirmwareRow row, uint32_t installed, int32_t offered) = 0;
  // Single-step mode: done has returned OK; go on with next?
  virtual bool AskNextStep(const QString& done, const QString& next) = 0;
  // A failed step ends the sequence: its text and its operation's error.
  virtual void ShowStepFailed(const QString& step, const QString& err) = 0;
  // What the user is to do once the sequence has completed.
  virtual void ShowClosing(TClosing closing) = 0;

  // The steps one by one, for a view that reports them as events; the window shows them through
  // its status line and log alone. A step is announced just before it runs; err is empty when it
  // succeeded, and the last step of a sequence, which has no result, finishes as succeeded.
  virtual void StepAnnounced(const QString& /*step*/) {}
  virtual void StepFinished(const QString& /*step*/, bool /*succeeded*/, const QString& /*err*/) {}
  // Where the handheld stands once a step has succeeded.
  virtual void StageReached(TStage /*stage*/) {}

  // A view that can be interrupted: asked before every step and after a step that failed; once
  // true, the sequence ends as interrupted (no box, no further step).
  virtual bool StopRequested() { return false; }
  // The step that was under way when the stop came; it did not finish.
  virtual void StepInterrupted(const QString& /*step*/) {}
};

} // namespace kavelo
