// Rewrites the handheld's persistent flash data with the built-in image and restarts it.

#include "handheld/Kavelo.h"
#include "net/Helpers.h"
#include "update/Images.h"
#include "update/SequenceSupport.h"
#include "update/Sequences.h"

namespace kavelo {

TSequenceEnd UpdatePersistentData(IUpdateView& view) {
  TStepRunner runner(view, TFirmwareRow::Handheld);
  runner.EnableButtons(false);
  std::unique_ptr<QIODevice> data = OpenImage(kImagePersistentData);
  if (!data) {
    view.ReportError(QStringLiteral("The built-in image Kavelo_PersistentFlashData is missing"));
    runner.EnableButtons(true);
    return TSequenceEnd::NotStarted;
  }
  QIODevice& pfd = *data;
  TKavelo& k = view.Kavelo();
  // Unlike the firmware sequences the erase ends exactly at the image's end.
  const std::vector<TStep> steps{
      {StepTextOf(186, 180), UpdateModeEntry(k), TStage::UpdateMode},
      {StepTextOf(187, 184), EraseRange(k, PersistentDataAddress, EndOf(PersistentDataAddress, pfd)),
       TStage::PersistentDataErased},
      {StepTextOf(189, 184), WriteImage(k, PersistentDataAddress, pfd), TStage::PersistentDataWritten},
      {StepTextOf(190, 184), VerifyImage(k, PersistentDataAddress, pfd),
       TStage::PersistentDataVerified},
  };
  const TLastStep restart{[] { return LocalizedText(192) + " Kavelo"; }, [&] { k.Restart(); },
                          TStage::Restarted};
  // The first question has no step before it.
  const TSequenceEnd end = runner.Run(QString(), steps, restart);
  if (end != TSequenceEnd::Completed) return end;
  data.reset();
  runner.EnableButtons(true);
  return TSequenceEnd::Completed;
}

} // namespace kavelo
