// What a handheld holds, without changing it: update mode, the control block, a restart.

#include "handheld/Kavelo.h"
#include "net/Helpers.h"
#include "update/SequenceSupport.h"
#include "update/Sequences.h"

namespace kavelo {

TSequenceEnd ReadInstalledVersions(IUpdateView& view) {
  TStepRunner runner(view, TFirmwareRow::Handheld);
  TKavelo& k = view.Kavelo();
  const std::vector<TStep> steps{
      {StepTextOf(186, 180), UpdateModeEntry(k), TStage::UpdateMode},
      {StepTextOf(188, 181), ReadBlock(k, view.ControlBlock()), TStage::UpdateMode},
  };
  // Update mode is left the way a search leaves it: the handheld restarts as it was.
  const TLastStep restart{[] { return LocalizedText(192) + " Kavelo"; }, [&] { k.Restart(); },
                          TStage::Restarted};
  return runner.Run(QString(), steps, restart);
}

} // namespace kavelo
