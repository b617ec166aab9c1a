#pragma once
// The boxes through which the window asks and tells what an update sequence asks and tells its
// view: texts, caption and flags as the window has always shown them. The window builds its boxes
// with these; the command line asks its own way and takes only the texts it needs.

#include "update/Images.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kavelo {

inline constexpr uint32_t MB_ICONERROR_OK = 0x10;
inline constexpr uint32_t MB_ICONINFORMATION_OK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION_YESNO = 0x44;
inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// What a sequence tells its user at its end.
enum class TClosing {
  CalibrateKnob, // the handheld restarts with its new firmware
  SwitchOn,      // the handheld is off; switched on, it updates its radio module
};

// "Erasing flash memory": a verb message, a blank and an object message.
QString StepText(int verb, int object);
// The caption of every box of the update workflows: "Info about Firmware Update".
QString UpdateBoxCaption();

// "There exists already a same or higher firmware version in the Kavelo." and the question.
QString VersionQuestionText(TFirmwareRow row);
// "Writing firmware returned OK." and "Continue with Writing resources?"
QString NextStepQuestionText(const QString& done, const QString& next);
// "Erasing flash memory failed." and "Abort."
QString StepFailedText(const QString& step);
QString ClosingText(TClosing closing);
// The search's closing box: "Kavelo with IP address <found> found." or "No Kavelo found!".
QString SearchResultText(const QString& found);
QString SearchCaption();

// A modal box: text, caption, flags; returns the button pressed (IDOK, IDYES, IDNO).
using TShowBox = std::function<int(const QString& Text, const QString& Caption, uint32_t Flags)>;
// The window's boxes for the view's questions and messages.
bool AskVersionBox(const TShowBox& show, TFirmwareRow row);
bool AskNextStepBox(const TShowBox& show, const QString& done, const QString& next);
void StepFailedBox(const TShowBox& show, const QString& step);
void ClosingBox(const TShowBox& show, TClosing closing);

} // namespace kavelo
