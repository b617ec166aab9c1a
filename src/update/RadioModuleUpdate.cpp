// Stages a new radio-module firmware in the handheld, puts the language resources back, announces
// it in the control block and switches the handheld off; switched on, the handheld updates its
// radio module itself.

#include "handheld/Kavelo.h"
#include "net/Helpers.h"
#include "update/SequenceSupport.h"
#include "update/Sequences.h"
#include "update/Versions.h"

namespace kavelo {

TSequenceEnd UpdateRadioModule(IUpdateView& view) {
  constexpr TFirmwareRow kRow = TFirmwareRow::RadioModule;
  TStepRunner runner(view, kRow);
  auto start = StartFirmwareSequence(view, runner, kRow);
  if (!start) return TSequenceEnd::NotStarted;
  runner.EnableButtons(false);
  QIODevice& fw = *start->Firmware.Stream;
  QIODevice& lang = *start->Languages;
  TKavelo& k = view.Kavelo();
  TControlBlock& block = view.ControlBlock();

  // Unlike the handheld's sequence, the window's controls are refreshed before the question.
  const auto check =
      VersionCheck(view, runner, *start, kRow, [&] { ShowAllControlBlockFields(view, block); });
  const auto afterRead = [&, check](bool ok) {
    if (ok) view.UpdateControlStates(k.Connected());
    return check(ok);
  };
  const auto writeBlock = [&](QString& err) {
    block.Valid2 = kMarkerVUNA;
    block.NewFirmwareRM = static_cast<uint32_t>(start->Version);
    block.OldFirmwareRM = kNoVersion;
    block.Valid3 = kMarkerANUV;
    SetResourceGroup(block);
    view.ShowControlBlockField(2, block.NewFirmwareRM);
    view.ShowControlBlockField(3, block.OldFirmwareRM);
    ShowResourceFields(view, block);
    return WriteBlock(k, block)(err);
  };
  // The erase of the staging area reaches into the resource block for a firmware this long;
  // the resources are written back and verified before the firmware goes in.
  const std::vector<TStep> steps{
      {StepTextOf(186, 180), UpdateModeEntry(k), TStage::UpdateMode},
      {StepTextOf(188, 181), ReadBlock(k, block), TStage::UpdateMode, afterRead},
      {StepTextOf(187, 184), EraseStagingArea(k, fw), TStage::StagingErased},
      {StepTextOf(189, 183), WriteImage(k, LanguageAddress, lang), TStage::ResourcesWritten},
      {StepTextOf(190, 183), VerifyImage(k, LanguageAddress, lang), TStage::ResourcesVerified},
      {StepTextOf(189, 182), WriteImage(k, FirmwareOffset, fw), TStage::FirmwareWritten},
      {StepTextOf(190, 182), VerifyImage(k, FirmwareOffset, fw), TStage::FirmwareVerified},
      {StepTextOf(189, 181), writeBlock, TStage::Announced},
  };
  const TLastStep off{[] { return LocalizedText(191) + " Kavelo"; }, [&] { k.PowerOff(); },
                      TStage::SwitchedOff};
  const TSequenceEnd end = runner.Run(LocalizedText(185) + " " + start->Label, steps, off);
  if (end != TSequenceEnd::Completed) return end;
  view.ShowClosing(TClosing::SwitchOn);
  runner.EnableButtons(true);
  start.reset(); // both streams closed
  return TSequenceEnd::Completed;
}

} // namespace kavelo
