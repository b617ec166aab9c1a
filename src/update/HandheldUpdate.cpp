// Brings the handheld's main-controller firmware and language resources up to the built-in
// images: stage, verify, announce in the control block, restart.

#include "handheld/Kavelo.h"
#include "net/Helpers.h"
#include "update/SequenceSupport.h"
#include "update/Sequences.h"
#include "update/Versions.h"

namespace kavelo {

TSequenceEnd UpdateHandheld(IUpdateView& view) {
  constexpr TFirmwareRow kRow = TFirmwareRow::Handheld;
  TStepRunner runner(view, kRow);
  runner.EnableButtons(false);
  auto start = StartFirmwareSequence(view, runner, kRow);
  if (!start) return TSequenceEnd::NotStarted;
  QIODevice& fw = *start->Firmware.Stream;
  QIODevice& lang = *start->Languages;
  TKavelo& k = view.Kavelo();
  TControlBlock& block = view.ControlBlock();

  const auto refresh = [&] {
    view.UpdateControlStates(k.Connected());
    ShowAllControlBlockFields(view, block);
  };
  const auto writeBlock = [&](QString& err) {
    block.Valid0 = kMarkerVUNA;
    block.NewFirmwareHM = static_cast<uint32_t>(start->Version);
    block.OldFirmwareHM = kNoVersion;
    block.Valid1 = kMarkerANUV;
    SetResourceGroup(block);
    view.ShowControlBlockField(0, block.NewFirmwareHM);
    view.ShowControlBlockField(1, block.OldFirmwareHM);
    ShowResourceFields(view, block);
    return WriteBlock(k, block)(err);
  };
  // The erase of the staging area clears the control block in its unit too: from then on the
  // block read in the second step lives only in the view, and the last step writes it back.
  const std::vector<TStep> steps{
      {StepTextOf(186, 180), UpdateModeEntry(k), TStage::UpdateMode},
      {StepTextOf(188, 181), ReadBlock(k, block), TStage::UpdateMode,
       VersionCheck(view, runner, *start, kRow, refresh)},
      {StepTextOf(187, 184), EraseStagingArea(k, fw), TStage::StagingErased},
      {StepTextOf(187, 183), EraseRange(k, ResourceBlockBegin, ResourceBlockEnd), TStage::ResourcesErased},
      {StepTextOf(189, 182), WriteImage(k, FirmwareOffset, fw), TStage::FirmwareWritten},
      {StepTextOf(189, 183), WriteImage(k, LanguageAddress, lang), TStage::ResourcesWritten},
      {StepTextOf(190, 182), VerifyImage(k, FirmwareOffset, fw), TStage::FirmwareVerified},
      {StepTextOf(190, 183), VerifyImage(k, LanguageAddress, lang), TStage::ResourcesVerified},
      {StepTextOf(189, 181), writeBlock, TStage::Announced},
  };
  const TLastStep restart{[] { return LocalizedText(192) + " Kavelo"; }, [&] { k.Restart(); },
                          TStage::Restarted};
  const TSequenceEnd end = runner.Run(LocalizedText(185) + " " + start->Label, steps, restart);
  if (end != TSequenceEnd::Completed) return end;
  view.ShowClosing(TClosing::CalibrateKnob);
  start.reset(); // both streams closed
  runner.EnableButtons(true);
  return TSequenceEnd::Completed;
}

} // namespace kavelo
