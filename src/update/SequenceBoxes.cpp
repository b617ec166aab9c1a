/*
 * Composes the update workflows' box texts from localized messages and shows them through a
 * TShowBox callback, so every box of the window gets the same wording, caption and flags. Each
 * text function joins messages with blanks, full stops and "\r\n" line breaks. Each box function
 * pairs one text with UpdateBoxCaption and a flag value. The asking ones turn the pressed button
 * into a yes or no.
 */
#include "update/SequenceBoxes.h"

#include "net/Helpers.h"

namespace kavelo {

QString StepText(int verb, int object) { return LocalizedText(verb) + " " + LocalizedText(object); }

QString UpdateBoxCaption() { return LocalizedText(592) + " " + LocalizedText(160); }

QString VersionQuestionText(TFirmwareRow row) {
  // The first message depends on the row; the closing question is the same for both rows.
  return LocalizedText(row == TFirmwareRow::Handheld ? 173 : 174) + "\r\n" + LocalizedText(175);
}

QString NextStepQuestionText(const QString& done, const QString& next) {
  // The result phrase of the step just done and the question naming the next step sit on two
  // lines, the next step's text ending in a question mark.
  return done + " " + LocalizedText(194) + " " + LocalizedText(193) + ".\r\n" +
         LocalizedText(195) + " " + next + "?";
}

QString StepFailedText(const QString& step) {
  return step + " " + LocalizedText(171) + ".\r\n" + LocalizedText(172) + ".";
}

QString ClosingText(TClosing closing) {
  // Only CalibrateKnob gets two messages, separated by an empty line; SwitchOn gets a single
  // message.
  return closing == TClosing::CalibrateKnob ? LocalizedText(214) + "\r\n\r\n" + LocalizedText(215)
                                            : LocalizedText(176);
}

QString SearchResultText(const QString& found) {
  // An empty found text picks the no-Kavelo message. Otherwise found is placed between two
  // messages with no blanks added, so those messages carry their own spacing.
  return found.isEmpty() ? LocalizedText(170) : LocalizedText(168) + found + LocalizedText(169);
}

QString SearchCaption() { return LocalizedText(167); }

bool AskVersionBox(const TShowBox& show, TFirmwareRow row) {
  // Only IDYES counts as yes; any other return value of show is taken as No.
  return show(VersionQuestionText(row), UpdateBoxCaption(), MB_ICONINFORMATION_YESNO) == IDYES;
}

bool AskNextStepBox(const TShowBox& show, const QString& done, const QString& next) {
  return show(NextStepQuestionText(done, next), UpdateBoxCaption(), MB_ICONINFORMATION_YESNO) ==
         IDYES;
}

void StepFailedBox(const TShowBox& show, const QString& step) {
  show(StepFailedText(step), UpdateBoxCaption(), MB_ICONINFORMATION_OK);
}

void ClosingBox(const TShowBox& show, TClosing closing) {
  show(ClosingText(closing), UpdateBoxCaption(), MB_ICONINFORMATION_OK);
}

} // namespace kavelo
