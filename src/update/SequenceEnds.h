#pragma once
// How an update sequence ends, and how far it has brought the handheld by then.

namespace kavelo {

enum class TSequenceEnd {
  Completed,  // the last step (restart or switch-off) was sent
  NotStarted, // the version text or an image could not be taken; nothing was sent
  StepFailed, // a step failed and the failure box was shown
  Declined,   // No to the version question: the handheld was restarted, its flash untouched
  Stopped,    // No to a question of single-step mode
  Interrupted, // the view asked to stop: no request went out after the exchange under way
};

// How far a sequence has brought the handheld: reached by each step that succeeded, so that a run
// that ends early can say what it leaves behind.
enum class TStage {
  Untouched,
  UpdateMode,             // in update mode; its flash as it was
  StagingErased,          // the staging area and the control block erased
  ResourcesErased,        // the language resources erased as well
  FirmwareWritten,        // the new firmware in the staging area, not yet verified
  ResourcesWritten,       // the language resources written, not yet verified
  FirmwareVerified,       // the staged firmware verified
  ResourcesVerified,      // the language resources verified
  Announced,              // the control block written: a restart installs the new firmware
  PersistentDataErased,   // the persistent data erased
  PersistentDataWritten,  // the persistent data written, not yet verified
  PersistentDataVerified, // the persistent data verified
  Restarted,              // the last step: restarted
  SwitchedOff,            // the last step: switched off
};

} // namespace kavelo
