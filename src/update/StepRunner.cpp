/*
 * Walks a sequence's steps on its view. Run opens with ContinueWith, calls Step for each row in
 * order, then runs the last action. Step runs an operation, logs and reports its result, and hands
 * over to ContinueWith, which decides whether the sequence goes on. The fFailed, fDeclined and
 * fInterrupted flags are set but never cleared, so a runner serves a single run.
 */
#include "update/StepRunner.h"

#include "net/Helpers.h"

namespace kavelo {

TStepTextOf StepTextOf(int verb, int object) {
  return [verb, object] { return StepText(verb, object); };
}

void TStepRunner::EnableButtons(bool enabled) { fView.SetSequenceButtonsEnabled(enabled); }

void TStepRunner::LogStep(const QString& text) {
  fView.SetStatusText(text);
  fView.AppendLog(text);
}

// The buttons stay disabled only while the sequence goes on, and they are enabled at every end
// that passes here. A failure hands fLastError to the failure box.
bool TStepRunner::ContinueWith(const QString& previous, bool succeeded, const QString& next) {
  bool result = false;
  if (succeeded && fView.StepMode(fRow)) {
    result = fView.AskNextStep(previous, next);
  } else if (succeeded) {
    LogStep(next + "...");
    result = true;
  } else {
    fFailed = true;
    fView.ShowStepFailed(previous, fLastError);
    result = false;
  }
  EnableButtons(!result);
  if (result) fView.StepAnnounced(next);
  return result;
}

void TStepRunner::FinishLastStep(const QString& text) {
  LogStep(text);
  fView.StepFinished(text, true, QString());
}

bool TStepRunner::Step(const QString& text, const TStepOperation& operation,
                       const TStepTextOf& nextText,
                       const std::function<bool(bool succeeded)>& besides, TStage reached) {
  // Checked before each operation, so no request is sent once a stop has been requested.
  if (fView.StopRequested()) {
    fInterrupted = true;
    return false;
  }
  QString err;
  const bool ok = operation(err);
  // A step cut short on purpose did not fail: it is neither logged nor reported as a failure.
  if (!ok && fView.StopRequested()) {
    fInterrupted = true;
    fView.StepInterrupted(text);
    return false;
  }
  LogStep(ok ? text + " " + LocalizedText(193) : text + " " + LocalizedText(171) + ": " + err);
  fView.StepFinished(text, ok, ok ? QString() : err);
  if (ok) fView.StageReached(reached);
  // Set before the besides callback and ContinueWith run, so the failure box gets this step's
  // error.
  fLastError = ok ? QString() : err;
  // The callback also runs after a failure. A false result ends the run as Declined, and the
  // callback is left to enable the buttons itself.
  if (besides && !besides(ok)) {
    fDeclined = true;
    return false;
  }
  return ContinueWith(text, ok, nextText());
}

TSequenceEnd TStepRunner::Run(const QString& opening, const std::vector<TStep>& steps,
                              const TLastStep& last) {
  // Returns the text function, not the text, so the next step's text is composed only after this
  // step has run.
  const auto textAfter = [&](size_t i) { return i + 1 < steps.size() ? steps[i + 1].Text : last.Text; };
  // The opening can only fail in single-step mode, when the user answers No.
  if (!ContinueWith(opening, true, steps.empty() ? last.Text() : steps.front().Text()))
    return TSequenceEnd::Stopped;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!Step(steps[i].Text(), steps[i].Operation, textAfter(i), steps[i].Besides,
              steps[i].Reached)) {
      // An interrupted step never reaches ContinueWith, so the buttons are enabled here.
      if (fInterrupted) {
        EnableButtons(true);
        return TSequenceEnd::Interrupted;
      }
      if (fDeclined) return TSequenceEnd::Declined;
      return fFailed ? TSequenceEnd::StepFailed : TSequenceEnd::Stopped;
    }
  }
  // The last stop check before the last action, which has no result to fail on.
  if (fView.StopRequested()) {
    EnableButtons(true);
    return TSequenceEnd::Interrupted;
  }
  // Completed leaves the buttons disabled, as the last ContinueWith left them, for the caller to
  // enable.
  last.Action();
  FinishLastStep(last.Text());
  fView.StageReached(last.Reached);
  return TSequenceEnd::Completed;
}

} // namespace kavelo
