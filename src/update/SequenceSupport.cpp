/*
 * Builds the pieces the update sequences share: step operations bound to a TKavelo and their
 * arguments, helpers that show or fill control-block fields, and the start and version check of a
 * firmware sequence. The operations hold the handheld, blocks and streams by reference and compute
 * their addresses only when they run, so those objects must outlive the run. A sequence calls
 * StartFirmwareSequence before anything is sent, then passes the returned TFirmwareStart to
 * VersionCheck.
 */
#include "update/SequenceSupport.h"

#include "handheld/Kavelo.h"
#include "handheld/Waiting.h"
#include "update/NumberSyntax.h"
#include "net/Helpers.h"
#include "update/Images.h"
#include "update/Versions.h"

namespace kavelo {

bool AlreadyInstalled(int32_t toInstall, uint32_t installed) {
  // Both sides are widened to int64 so that a negative toInstall is not converted to a huge
  // unsigned value. For example, toInstall 265 against installed 265 gives true, while 266 against
  // 265 gives false.
  return installed != kNoVersion && static_cast<int64_t>(toInstall) <= static_cast<int64_t>(installed);
}

void ShowAllControlBlockFields(IUpdateView& view, const TControlBlock& block) {
  // The array order is the view's field index 0 to 6, the same indices ShowResourceFields and the
  // sequences' own ShowControlBlockField calls use. The loop count must match the array.
  const uint32_t values[] = {block.NewFirmwareHM,  block.OldFirmwareHM,  block.NewFirmwareRM,
                             block.OldFirmwareRM,  block.NewHMResources, block.OldHMResources,
                             block.ResourceAddress};
  for (int i = 0; i < 7; ++i) view.ShowControlBlockField(i, values[i]);
}

void ShowResourceFields(IUpdateView& view, const TControlBlock& block) {
  view.ShowControlBlockField(4, block.NewHMResources);
  view.ShowControlBlockField(5, block.OldHMResources);
  view.ShowControlBlockField(6, block.ResourceAddress);
}

void SetResourceGroup(TControlBlock& block) {
  // The two markers bracket the resource fields. The new and old resource versions are both set to
  // the built-in HMResourcesVersion. Nothing reaches the handheld until WriteBlock runs.
  block.Valid4 = kMarkerVUNA;
  block.NewHMResources = HMResourcesVersion;
  block.OldHMResources = HMResourcesVersion;
  block.ResourceAddress = LanguageAddress;
  block.Valid5 = kMarkerANUV;
}

uint32_t EndOf(uint32_t begin, QIODevice& stream) {
  // Rewinding is a side effect the write and verify steps rely on. Their arguments are evaluated
  // before WriteFlash or VerifyFlash reads the stream, so each pass starts at the image's first
  // byte.
  stream.seek(0);
  return begin + static_cast<uint32_t>(stream.size());
}

TStepOperation UpdateModeEntry(TKavelo& k) {
  return [&k](QString& err) { return k.HMUpdateInit(err); };
}

TStepOperation ReadBlock(TKavelo& k, TControlBlock& block) {
  return [&k, &block](QString& err) { return k.ReadControlBlock(ControlBlockAddress, block, err); };
}

TStepOperation WriteBlock(TKavelo& k, const TControlBlock& block) {
  return [&k, &block](QString& err) { return k.WriteControlBlock(ControlBlockAddress, block, err); };
}

TStepOperation EraseRange(TKavelo& k, uint32_t begin, uint32_t end) {
  return [&k, begin, end](QString& err) { return k.EraseFlash(begin, end, err); };
}

TStepOperation EraseStagingArea(TKavelo& k, QIODevice& firmware) {
  return [&k, &firmware](QString& err) {
    // For example, a firmware of 0x10000 bytes gives an erase from 0 to 0x10800.
    return k.EraseFlash(0, StagingEraseEnd(EndOf(0, firmware)), err);
  };
}

TStepOperation WriteImage(TKavelo& k, uint32_t begin, QIODevice& image) {
  return [&k, begin, &image](QString& err) {
    return k.WriteFlash(begin, EndOf(begin, image), kTransferSize, image, err);
  };
}

TStepOperation VerifyImage(TKavelo& k, uint32_t begin, QIODevice& image) {
  return [&k, begin, &image](QString& err) {
    return k.VerifyFlash(begin, EndOf(begin, image), kTransferSize, image, err);
  };
}

// The version text is parsed first. If it is not a number, ContinueWith is told of a failed
// "TryStrToInt" step. That shows the failure box and re-enables the buttons before any image is
// opened.
std::optional<TFirmwareStart> StartFirmwareSequence(IUpdateView& view, TStepRunner& runner,
                                                    TFirmwareRow row) {
  const bool handheld = row == TFirmwareRow::Handheld;
  const TFirmwareChoice choice = view.Firmware(row);
  TFirmwareStart start;
  if (!ParsePanelNumber(choice.VersionText, start.Version)) {
    runner.LogStep(handheld ? QStringLiteral("Cannot convert ComboBoxHMVersion.Text to Integer")
                            : QStringLiteral("Cannot convert ComboBoxRMVersion.Text to Integer"));
    runner.ContinueWith(QStringLiteral("TryStrToInt"), false, QString());
    return std::nullopt;
  }
  start.Label = ChoiceCaption(choice, row);
  // A chosen file is checked here, for the window and the command line alike: one that cannot
  // be staged without harm is refused before anything is sent.
  start.Firmware = OpenFirmwareImage(choice, row);
  // The languages image is opened even when the firmware failed to open.
  start.Languages = OpenImage(kImageLanguages);
  if (!start.Firmware.Stream || !start.Languages) {
    // Nothing has been sent; the error reaches the application's report.
    view.ReportError(start.Firmware.Stream
                         ? QStringLiteral("The built-in image Kavelo_Languages is missing")
                         : start.Firmware.Error);
    runner.EnableButtons(true);
    return std::nullopt;
  }
  return start;
}

std::function<bool(bool succeeded)> VersionCheck(IUpdateView& view, TStepRunner& runner,
                                                 const TFirmwareStart& start, TFirmwareRow row,
                                                 const std::function<void()>& refresh) {
  // Captures refresh by copy but view, runner and start by reference. The TFirmwareStart must stay
  // in place for as long as the runner can call the check.
  return [&view, &runner, &start, row, refresh](bool succeeded) {
    // Passing the failure on as true lets Step reach ContinueWith, which shows the failure box.
    if (!succeeded) return true; // the failure ends the sequence at the next question
    const TControlBlock& block = view.ControlBlock();
    const uint32_t installed =
        row == TFirmwareRow::Handheld ? block.OldFirmwareHM : block.OldFirmwareRM;
    // Only built-in images are checked; a chosen file is never questioned. For example, if 0x109
    // is installed and the built-in image is 0x109, the user is asked. On No, the handheld is
    // restarted and the buttons are enabled here, because the runner does not enable them for a
    // declined end.
    if (start.Firmware.BuiltIn && AlreadyInstalled(start.Version, installed) &&
        !view.AskVersion(row, installed, start.Version)) {
      // Not switched off, also for the radio module: the handheld just goes on as it was.
      view.Kavelo().Restart();
      runner.EnableButtons(true);
      return false;
    }
    refresh();
    return true;
  };
}

} // namespace kavelo
