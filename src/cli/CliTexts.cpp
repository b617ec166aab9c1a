/*
 * Reads each language's text table from the program's resources into one hash keyed by the
 * language's base plus the text's number. CliText looks a number up in the current language and
 * falls back to English. FillIn puts arguments into named placeholders in order. AllTexts is built
 * on first use and kept for the rest of the run.
 */
#include "cli/CliTexts.h"

#include "net/Helpers.h"
#include "update/Languages.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace kavelo::cli {

namespace {

// Each line is "number<TAB>text". Lines with no tab, a tab at the very start, or a number that
// does not parse are skipped, and a missing file gives an empty table. A repeated number keeps its
// last text.
QHash<int, QString> ReadTable(const QString& code) {
  QHash<int, QString> table;
  QFile file(QStringLiteral(":/cli/") + code + QStringLiteral(".txt"));
  if (!file.open(QIODevice::ReadOnly)) return table;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
    const qsizetype tab = line.indexOf(u'\t');
    if (tab <= 0) continue;
    bool ok = false;
    const int number = line.left(tab).toInt(&ok);
    QString text = line.mid(tab + 1);
    // Removes the carriage return that a file with CRLF line ends leaves on each text.
    if (text.endsWith(u'\r')) text.chop(1);
    if (ok) table.insert(number, text);
  }
  return table;
}

// Every language's table under its base, read once.
const QHash<int, QString>& AllTexts() {
  // A function-local static is built once, even when several threads ask at the same time.
  static const QHash<int, QString> all = [] {
    QHash<int, QString> texts;
    for (const auto& language : kLanguages) {
      const QHash<int, QString> table = ReadTable(QString::fromLatin1(language.Code));
      for (auto it = table.begin(); it != table.end(); ++it)
        texts.insert(language.Base + it.key(), it.value());
    }
    return texts;
  }();
  return all;
}

} // namespace

QString CliText(int number) {
  const QHash<int, QString>& texts = AllTexts();
  const auto it = texts.find(LanguageBase() + number);
  // When neither the current language nor English has the number, value() gives an empty string.
  return it != texts.end() ? it.value() : texts.value(kEnglishBase + number);
}

QString CliText(int number, std::initializer_list<QString> args) {
  return FillIn(CliText(number), args);
}

QString FillIn(const QString& text, std::initializer_list<QString> args) {
  static const QRegularExpression placeholder(QStringLiteral("\\{[a-z_]+\\}"));
  QString out;
  qsizetype from = 0;
  auto next = args.begin();
  // The loop stops when the arguments run out: "{a} and {b}" with {"x"} gives "x and {b}".
  // Arguments are appended and never scanned again, so braces inside them stay.
  for (auto it = placeholder.globalMatch(text); it.hasNext() && next != args.end();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    out += *next++;
    from = m.capturedEnd();
  }
  return out + text.mid(from);
}

QStringList Placeholders(const QString& text) {
  static const QRegularExpression placeholder(QStringLiteral("\\{([a-z_]+)\\}"));
  QStringList names;
  for (auto it = placeholder.globalMatch(text); it.hasNext();)
    names << it.next().captured(1);
  return names;
}

QHash<int, QString> CliTextTable(const QString& code) { return ReadTable(code); }

} // namespace kavelo::cli
