/*
 * Answers the version question for every handheld of a run. An answer set by the options returns
 * at once. Without a terminal or a reader, the answer is No. Otherwise the fTerminal mutex lets
 * one handheld at a time prompt through the report and read a line. Each answer is reported as a
 * Question event, except when the stop is seen before prompting.
 */
#include "cli/QuestionBroker.h"

#include "cli/CliTexts.h"
#include "update/SequenceBoxes.h"

namespace kavelo::cli {

bool IsYes(const QString& answer) {
  const QString a = answer.trimmed().toLower();
  // Only the first letter of the trimmed, lowercased answer counts: "Yes" matches through 'y',
  // "nein" does not, and blank input is No.
  return !a.isEmpty() && QStringLiteral("yjosa").contains(a.front());
}

QString NamedVersionPrompt(const QString& address, TFirmwareRow row, const QString& installed,
                           const QString& offered) {
  return CliText(row == TFirmwareRow::RadioModule ? txt::NamedQuestionRadio : txt::NamedQuestion,
                 {address, installed, offered});
}

TQuestionBroker::TQuestionBroker(TVersionAnswer answer, bool inputIsTerminal,
                                 TReadAnswer readAnswer, ICliReport& report,
                                 std::function<bool()> stop)
    : fAnswer(answer), fInputIsTerminal(inputIsTerminal), fReadAnswer(std::move(readAnswer)),
      fReport(report), fStop(std::move(stop)) {}

TAnswer TQuestionBroker::AskVersion(const QString& address, TFirmwareRow row, uint32_t installed,
                                 int32_t offered) {
  TVersionQuestion question{
      UpdateBoxCaption(), VersionQuestionText(row), InstalledVersionText(installed),
      offered < 0 ? QString::number(offered) : InstalledVersionText(static_cast<uint32_t>(offered)),
      QString()};
  question.Named = NamedVersionPrompt(address, row, question.Installed, question.Offered);
  const auto answered = [&](bool yes, const QString& by) {
    fReport.Question(address, question, yes, by);
    return TAnswer{yes, by, false};
  };
  // Answers fixed by the options never touch the terminal or the stop check.
  switch (fAnswer) {
  case TVersionAnswer::Yes:
    return answered(true, QStringLiteral("--yes"));
  case TVersionAnswer::SkipCurrent:
    return answered(false, QStringLiteral("--skip-current"));
  case TVersionAnswer::Ask:
    break;
  }
  if (!fInputIsTerminal || !fReadAnswer) return answered(false, QStringLiteral("no terminal"));
  const auto stopped = [this] { return fStop && fStop(); };
  // The report's lock is not held while the person thinks: the other handhelds go on reporting,
  // and the report keeps their lines until the question is answered.
  std::lock_guard terminal(fTerminal);
  // A question that waited for another's answer is not asked once the run is stopping.
  if (stopped()) return TAnswer{false, QStringLiteral("terminal"), true};
  fReport.Prompt(address, fNameHandhelds ? question.Named : question.Text);
  const std::optional<QString> answer = fReadAnswer();
  // No line together with a stop counts as interrupted. No line without a stop (end of input) is
  // an ordinary No answered by the terminal.
  if (!answer && stopped()) {
    fReport.Question(address, question, false, QStringLiteral("interrupted"));
    return TAnswer{false, QStringLiteral("interrupted"), true};
  }
  return answered(answer && IsYes(*answer), QStringLiteral("terminal"));
}

} // namespace kavelo::cli
