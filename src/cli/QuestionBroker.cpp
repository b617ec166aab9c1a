#include "cli/QuestionBroker.h"

#include "update/SequenceBoxes.h"

namespace kavelo::cli {

bool IsYes(const QString& answer) {
  const QString a = answer.trimmed().toLower();
  return !a.isEmpty() && QStringLiteral("yjosa").contains(a.front());
}

QString NamedVersionPrompt(const QString& address, TFirmwareRow row, const QString& installed,
                           const QString& offered) {
  if (row == TFirmwareRow::RadioModule)
    return QStringLiteral("%1 holds radio module %2; the built-in radio module firmware is %3. "
                          "Update anyway?")
        .arg(address, installed, offered);
  return QStringLiteral("%1 holds %2; the built-in firmware is %3. Update anyway?")
      .arg(address, installed, offered);
}

TQuestionBroker::TQuestionBroker(TVersionAnswer answer, bool inputIsTerminal,
                                 TReadAnswer readAnswer, ICliReport& report)
    : fAnswer(answer), fInputIsTerminal(inputIsTerminal), fReadAnswer(std::move(readAnswer)),
      fReport(report) {}

bool TQuestionBroker::AskVersion(const QString& address, TFirmwareRow row, uint32_t installed,
                                 int32_t offered) {
  TVersionQuestion question{
      UpdateBoxCaption(), VersionQuestionText(row), InstalledVersionText(installed),
      offered < 0 ? QString::number(offered) : InstalledVersionText(static_cast<uint32_t>(offered)),
      QString()};
  question.Named = NamedVersionPrompt(address, row, question.Installed, question.Offered);
  switch (fAnswer) {
  case TVersionAnswer::Yes:
    fReport.Question(address, question, true, QStringLiteral("--yes"));
    return true;
  case TVersionAnswer::SkipCurrent:
    fReport.Question(address, question, false, QStringLiteral("--skip-current"));
    return false;
  case TVersionAnswer::Ask:
    break;
  }
  if (!fInputIsTerminal || !fReadAnswer) {
    fReport.Question(address, question, false, QStringLiteral("no terminal"));
    return false;
  }
  // The report's lock is not held while the person thinks: the other handhelds go on reporting,
  // and the report keeps their lines until the question is answered.
  std::lock_guard terminal(fTerminal);
  fReport.Prompt(address, fNameHandhelds ? question.Named : question.Text);
  const std::optional<QString> answer = fReadAnswer();
  const bool yes = answer && IsYes(*answer);
  fReport.Question(address, question, yes, QStringLiteral("terminal"));
  return yes;
}

} // namespace kavelo::cli
