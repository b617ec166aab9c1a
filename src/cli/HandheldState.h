#pragma once
// What a handheld holds when its run ends early, told in the user's language: after a failed
// step, a hint at what to do next; after an interruption, what its flash and mode are now,
// what a power cycle does, and that running the same command again finishes it.

#include "update/SequenceEnds.h"

#include <QString>
#include <QStringList>

namespace kavelo::cli {

// What the run does to a handheld: one of the update sequences, or info's read.
enum class TRunKind { Handheld, RadioModule, PersistentData, Info };

struct THandheldState {
  TRunKind Kind = TRunKind::Handheld;
  TStage Stage = TStage::Untouched; // the last stage a step reached
  QString CutShort;                 // the step under way when the stop came; empty between steps
  // The staging erase of this run reaches the language resources (a long radio module firmware).
  bool StagingEraseTakesResources = false;
  bool RestartedUnchanged = false; // the question gave way to the stop: restarted as it was
};

// The sentences of the state report, in order; empty when the handheld was never touched.
QStringList StateSentences(const THandheldState& state);
// A stable name of the stage for scripts: "untouched", "update-mode", "staging-erased", ...
QString StageKey(TStage stage);
// What to do after the step failedStep failed with the handheld at stage: an erase or a write
// that went unanswered may have been done all the same, so the flash is not called unchanged.
QString FailureHint(TStage stage, const QString& failedStep);

} // namespace kavelo::cli
