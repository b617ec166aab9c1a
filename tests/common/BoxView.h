#pragma once
// The base of the tests' update views: it asks and tells through boxes, exactly as the window
// builds them, and hands them to the box recorder of the waiter that is installed (the virtual
// clock), so that a test reads what the window would have shown.

#include "common/BoxRecorder.h"
#include "net/Waiting.h"
#include "update/UpdateView.h"
#include "update/Versions.h"

namespace kavelo::test {

class TBoxView : public IUpdateView {
public:
  // The built-in image with the built-in version, as the window's hidden rows give it.
  TFirmwareChoice Firmware(TFirmwareRow row) override {
    TFirmwareChoice choice;
    choice.VersionText =
        VersionComboText(row == TFirmwareRow::Handheld ? HMFirmwareVersion : RMFirmwareVersion);
    return choice;
  }
  bool AskVersion(TFirmwareRow row, uint32_t, int32_t) override {
    return AskVersionBox(Recorder().Shower(), row);
  }
  bool AskNextStep(const QString& done, const QString& next) override {
    return AskNextStepBox(Recorder().Shower(), done, next);
  }
  void ShowStepFailed(const QString& step, const QString&) override {
    StepFailedBox(Recorder().Shower(), step);
  }
  void ShowClosing(TClosing closing) override { ClosingBox(Recorder().Shower(), closing); }

protected:
  TBoxRecorder& Recorder() {
    if (auto* recorder = dynamic_cast<TBoxRecorder*>(&Waiter())) return *recorder;
    return fOwnBoxes;
  }

private:
  TBoxRecorder fOwnBoxes; // when the waiter keeps no record
};

} // namespace kavelo::test
