#pragma once
// Between two steps of an update: log the result, stop after a failure with a box, ask in
// single-step mode, or announce the next step; and the walk through a sequence's table of steps.

#include "update/Sequences.h"
#include "update/UpdateView.h"

#include <QString>

#include <functional>
#include <vector>

namespace kavelo {

// A step's text, composed when it is needed (the language may change while a sequence runs).
using TStepTextOf = std::function<QString()>;
// "Erasing flash memory" as a text composed when needed.
TStepTextOf StepTextOf(int verb, int object);
// A step's operation on the handheld: success, and on failure a message of its own in err.
using TStepOperation = std::function<bool(QString& err)>;

// One row of a sequence's table.
struct TStep {
  TStepTextOf Text;
  TStepOperation Operation;
  TStage Reached; // where the handheld stands once the step has succeeded
  // What the step does besides, right after its result line (the control-block read's version
  // question); false ends the sequence as declined.
  std::function<bool(bool succeeded)> Besides = {};
};

// The last step of a sequence: an action without a result (restart, switch-off).
struct TLastStep {
  TStepTextOf Text;
  std::function<void()> Action;
  TStage Reached;
};

class TStepRunner {
public:
  TStepRunner(IUpdateView& view, TFirmwareRow stepModeRow) : fView(view), fRow(stepModeRow) {}

  void EnableButtons(bool enabled);
  void LogStep(const QString& text);
  bool ContinueWith(const QString& previous, bool succeeded, const QString& next);
  // The line of the last step (restart or switch-off), which has no result.
  void FinishLastStep(const QString& text);
  // Whether ContinueWith was told of a failed step: a sequence that ends early either failed or
  // was stopped in single-step mode.
  bool Failed() const { return fFailed; }

  // One step: runs operation with an emptied error text, logs its result, does what the step
  // does besides (which may end the sequence by returning false), composes the next text and
  // asks ContinueWith. False: the sequence ends now.
  bool Step(const QString& text, const TStepOperation& operation, const TStepTextOf& nextText,
            const std::function<bool(bool succeeded)>& besides = {},
            TStage reached = TStage::Untouched);

  // Walks a sequence's table: the opening (the step before the first, taken as succeeded), each
  // row in order, each next text taken from the next row, then the last step. Completed once
  // the last step is done; the buttons are left to the caller then, enabled by every other end.
  TSequenceEnd Run(const QString& opening, const std::vector<TStep>& steps, const TLastStep& last);

private:
  IUpdateView& fView;
  TFirmwareRow fRow;
  bool fFailed = false;
  bool fDeclined = false;
  bool fInterrupted = false;
  QString fLastError; // of the step just run, for the failure box's view
};

} // namespace kavelo
