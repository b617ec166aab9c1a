/*
 * Turns the kavelo-cli arguments into a TCliOptions, reads a --firmware file ahead of the run, and
 * builds the help text. ParseCommandLine registers the options of a TOptionSet with a
 * QCommandLineParser. When Qt's parse fails, ParseFailure restates the cause in the user's
 * language. Otherwise the values are pulled out by ValueOf, and the command, addresses and option
 * combinations are checked in a fixed order, where the first failing check writes error.
 * ReadFirmwareFileOption relies on the Kind that ParseCommandLine has set. UsageText lays out the
 * help at 79 columns through Wrapped, OptionEntry and Paragraph.
 */
#include "cli/CliOptions.h"

#include "cli/CliTexts.h"
#include "handheld/HandheldProtocol.h"
#include "net/Helpers.h"
#include "update/Images.h"
#include "update/Languages.h"
#include "update/NumberSyntax.h"

#include <QCommandLineParser>
#include <QFileInfo>

#ifndef KAVELO_PROGRAM_VERSION
// Without a build-time definition, VersionLine prints "kavelo-cli 0".
#define KAVELO_PROGRAM_VERSION "0"
#endif

namespace kavelo::cli {

namespace {

// The options by their long names; the parser's own help and version options are not used, as
// they would print Qt's English texts and end the process.
struct TOptionSet {
  QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")}};
  QCommandLineOption Version{QStringLiteral("version")};
  QCommandLineOption Json{QStringLiteral("json")};
  QCommandLineOption RadioModule{QStringLiteral("radio-module")};
  QCommandLineOption PersistentData{QStringLiteral("persistent-data")};
  QCommandLineOption Yes{{QStringLiteral("y"), QStringLiteral("yes")}};
  QCommandLineOption SkipCurrent{QStringLiteral("skip-current")};
  QCommandLineOption All{QStringLiteral("all")};
  QCommandLineOption Firmware{QStringLiteral("firmware"), QString(), QStringLiteral("file")};
  QCommandLineOption FirmwareVersion{QStringLiteral("firmware-version"), QString(),
                                     QStringLiteral("version")};
  QCommandLineOption Language{QStringLiteral("language"), QString(), QStringLiteral("code")};
  QCommandLineOption Log{QStringLiteral("log"), QString(), QStringLiteral("file")};
  QCommandLineOption Jobs{QStringLiteral("jobs"), QString(), QStringLiteral("n")};

  // This list is both what the parser accepts and what ParseFailure scans for options that take no
  // value.
  QList<QCommandLineOption> List() const {
    return {Help, Version,  Json,     RadioModule,     PersistentData, Yes, SkipCurrent,
            All,  Firmware, FirmwareVersion, Language, Log,            Jobs};
  }
};

// One-letter names get a single dash: "y" gives "-y", "yes" gives "--yes".
QString Spelled(const QString& name) {
  return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser says what went wrong in Qt's English; the command line says it in the user's
// language, naming the option as it was typed.
QString ParseFailure(const QCommandLineParser& parser, const TOptionSet& set,
                     const QStringList& arguments) {
  // An unknown option wins over every other cause: "--foo" gives UnknownOption with "--foo".
  if (!parser.unknownOptionNames().isEmpty())
    return CliText(txt::UnknownOption, {Spelled(parser.unknownOptionNames().first())});
  for (const QString& arg : arguments) {
    // Only "--name=value" forms are examined. For "--json=1" the name is "json", whose option has
    // no value name, so the text is TakesNoValue naming "--json"; "--version=x" gets its own
    // sentence.
    if (!arg.startsWith(QLatin1String("--")) || !arg.contains(u'=')) continue;
    const QString name = arg.mid(2).section(u'=', 0, 0);
    for (const QCommandLineOption& o : set.List()) {
      if (!o.names().contains(name) || !o.valueName().isEmpty()) continue;
      if (name == QLatin1String("version")) return CliText(txt::VersionTakesNothing);
      return CliText(txt::TakesNoValue, {QStringLiteral("--") + name});
    }
  }
  // Else a value is missing: the last argument is an option that takes one.
  const QString last = arguments.isEmpty() ? QString() : arguments.last();
  // Here it is assumed that a trailing option lacks its value: for "info --log", last is "--log".
  // An empty argument list gives an empty name.
  return CliText(txt::NeedsValue, {last});
}

// The checks run in this order and the first that fails sets error. The firmware version is parsed
// only to prove it is a number, and the parsed value is thrown away.
bool CheckUpdateOptions(const TCliOptions& o, bool radio, bool persistent, bool yes, bool skip,
                        QString& error) {
  if (radio && persistent) {
    error = CliText(txt::RadioAndPersistent);
    return false;
  }
  if (yes && skip) {
    error = CliText(txt::YesAndSkip);
    return false;
  }
  if (persistent && !o.FirmwareFile.isEmpty()) {
    error = CliText(txt::FirmwareWithPersistent);
    return false;
  }
  // --firmware and --firmware-version must come together; either one alone is refused.
  if (o.FirmwareFile.isEmpty() != o.VersionText.isEmpty()) {
    error = CliText(txt::FirmwareAndVersion);
    return false;
  }
  if (!o.FirmwareFile.isEmpty()) {
    const QFileInfo file(o.FirmwareFile);
    if (!file.isFile() || !file.isReadable()) {
      error = CliText(txt::CannotReadFirmware, {o.FirmwareFile});
      return false;
    }
    int32_t version = 0;
    if (!ParsePanelNumber(o.VersionText, version)) {
      error = CliText(txt::VersionNotANumber, {o.VersionText});
      return false;
    }
  }
  return true;
}

// The value of an option that was given; an empty one is missing.
bool ValueOf(const QCommandLineParser& parser, const QCommandLineOption& option, QString& value,
             QString& error) {
  // An option that was not given leaves value as it was, which is the TCliOptions default.
  // "--log=" is set but empty, so it is refused as NeedsValue "--log".
  if (!parser.isSet(option)) return true;
  value = parser.value(option);
  if (value.isEmpty()) {
    error = CliText(txt::NeedsValue, {QStringLiteral("--") + option.names().last()});
    return false;
  }
  return true;
}

} // namespace

bool ParseCommandLine(const QStringList& arguments, TCliOptions& o, QString& error) {
  // Resets o so nothing from an earlier call survives a failed or partial parse.
  o = TCliOptions{};
  const TOptionSet set;
  QCommandLineParser parser;
  parser.addOptions(set.List());
  // The parser treats its first entry as the program's name, and arguments lack it, so a
  // placeholder is put in front.
  const bool parsed = parser.parse(QStringList{QStringLiteral("kavelo-cli")} + arguments);
  // Help is looked at before the parse result, so "--help --bogus" still prints the help and skips
  // every other check.
  if (parser.isSet(set.Help)) {
    o.Help = true;
    return true;
  }
  if (!parsed) {
    error = ParseFailure(parser, set, arguments);
    return false;
  }
  if (parser.isSet(set.Version)) {
    // Once the firmware's version: such a run must not print the program's version instead.
    if (arguments.size() != 1) {
      error = CliText(txt::VersionTakesNothing);
      return false;
    }
    o.Version = true;
    return true;
  }
  // The || chain stops at the first option with an empty value, leaving its error.
  if (!ValueOf(parser, set.Firmware, o.FirmwareFile, error) ||
      !ValueOf(parser, set.FirmwareVersion, o.VersionText, error) ||
      !ValueOf(parser, set.Language, o.Language, error) ||
      !ValueOf(parser, set.Log, o.LogFile, error))
    return false;
  // A base of 0 means the code names no known language.
  if (!o.Language.isEmpty() && LanguageBaseOfCode(o.Language) == 0) {
    error = CliText(txt::UnknownLanguage, {o.Language});
    return false;
  }
  const bool jobs = parser.isSet(set.Jobs);
  if (jobs) {
    QString value;
    if (!ValueOf(parser, set.Jobs, value, error)) return false;
    bool number = false;
    // "abc" fails toInt, and "0" or "65" fall outside 1..kMaxJobs. Each is refused with the value
    // as typed.
    o.Jobs = value.toInt(&number);
    if (!number || o.Jobs < 1 || o.Jobs > kMaxJobs) {
      error = CliText(txt::JobsOutOfRange, {value, QString::number(kMaxJobs)});
      return false;
    }
  }
  o.Json = parser.isSet(set.Json);
  o.All = parser.isSet(set.All);
  const bool radio = parser.isSet(set.RadioModule);
  const bool persistent = parser.isSet(set.PersistentData);
  const bool yes = parser.isSet(set.Yes);
  const bool skip = parser.isSet(set.SkipCurrent);
  // These are the options only update accepts; --jobs is not among them because info takes it as
  // well.
  const bool updateOnly = radio || persistent || yes || skip || o.All ||
                          parser.isSet(set.Firmware) || parser.isSet(set.FirmwareVersion);

  QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) {
    error = CliText(txt::NoCommand);
    return false;
  }
  // The first positional argument is the command and the rest are handheld addresses.
  const QString command = positional.takeFirst();
  if (command == QLatin1String("search")) {
    o.Command = TCommand::Search;
  } else if (command == QLatin1String("info")) {
    o.Command = TCommand::Info;
  } else if (command == QLatin1String("update")) {
    o.Command = TCommand::Update;
  } else {
    error = CliText(txt::UnknownCommand, {command});
    return false;
  }
  // Every address must be a valid IP; the first bad one is named.
  for (const QString& address : positional) {
    if (!IsValidIP(address)) {
      error = CliText(txt::NotAnAddress, {address});
      return false;
    }
  }
  o.Addresses = positional;
  if (o.Command == TCommand::Search && o.Addresses.size() > 1) {
    error = CliText(txt::SearchOneAddress);
    return false;
  }
  if (o.All && o.Addresses.size() > 1) {
    error = CliText(txt::AllOneAddress);
    return false;
  }
  if (o.Command == TCommand::Search && jobs) {
    error = CliText(txt::JobsNotForSearch);
    return false;
  }
  // Search may run without an address, and update --all may too; info and plain update need at
  // least one.
  if (o.Command != TCommand::Search && !o.All && o.Addresses.isEmpty()) {
    error = CliText(txt::NeedsAddress, {command});
    return false;
  }
  if (o.Command != TCommand::Update && updateOnly) {
    error = CliText(txt::UpdateOnly);
    return false;
  }
  // The --yes/--skip-current check here only runs for update.
  if (o.Command == TCommand::Update && !CheckUpdateOptions(o, radio, persistent, yes, skip, error))
    return false;
  // For update, radio and persistent are already known not to be set together. For other commands
  // updateOnly has already refused both flags, so Kind stays Handheld there.
  o.Kind = radio        ? TUpdateKind::RadioModule
           : persistent ? TUpdateKind::PersistentData
                        : TUpdateKind::Handheld;
  o.Answer = yes ? TVersionAnswer::Yes : skip ? TVersionAnswer::SkipCurrent : TVersionAnswer::Ask;
  return true;
}

namespace {

// The refusal of the file in the user's language (the window keeps the English sentence).
QString FirmwareRefusalText(const QString& file, const TOpenedImage& image, TFirmwareRow row) {
  // Length and limit are only used in the TooLong sentence.
  const QString length = QString::number(image.Length);
  const QString limit = QString::number(FirmwareFileLimit(row));
  switch (image.Refusal) {
  case TFileRefusal::CannotOpen:
    return CliText(txt::FileCannotOpen, {file, image.Reason});
  case TFileRefusal::Empty:
    return CliText(txt::FileEmpty, {file});
  case TFileRefusal::TooLong:
    return CliText(row == TFirmwareRow::Handheld ? txt::FileTooLongMainController
                                                 : txt::FileTooLongRadioModule,
                   {file, length, limit});
  case TFileRefusal::NotReadWhole:
    return CliText(txt::FileNotReadWhole, {file, image.Reason});
  // A null stream with no refusal kind falls back to the image's own error text.
  case TFileRefusal::None:
    break;
  }
  return image.Error;
}

} // namespace

// Does nothing without --firmware, so the built-in image is used.
bool ReadFirmwareFileOption(TCliOptions& options, QString& error) {
  if (options.FirmwareFile.isEmpty()) return true;
  // Kind must already come from ParseCommandLine, because it chooses the row and thereby the
  // length limit.
  const TFirmwareRow row =
      options.Kind == TUpdateKind::RadioModule ? TFirmwareRow::RadioModule : TFirmwareRow::Handheld;
  // The same reading and check as the sequence's; every handheld then gets these bytes, whatever
  // becomes of the file while the run goes on.
  const TOpenedImage image = ReadFirmwareFile(options.FirmwareFile, row);
  // A null stream is how ReadFirmwareFile signals a refusal.
  if (!image.Stream) {
    error = FirmwareRefusalText(options.FirmwareFile, image, row);
    return false;
  }
  // Rewinds so readAll returns the file from its first byte, whatever position the check left.
  image.Stream->seek(0);
  options.FirmwareBytes = std::make_shared<const QByteArray>(image.Stream->readAll());
  return true;
}

namespace {

constexpr int kHelpWidth = 79;
// Two spaces, the 17 characters of "--persistent-data" and two spaces make 21.
constexpr int kHelpIndent = 21; // "  --persistent-data  "

// text in lines of at most width characters, broken between words.
QStringList Wrapped(const QString& text, int width) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    // A word that would overflow starts a new line. With width 10 and "aaaa bbbb cc", "aaaa bbbb"
    // is 9 characters, then 9+1+2=12 pushes "cc" to a new line. A word longer than width stays
    // whole on its own line.
    if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

// An option and its description, the description wrapped in its own column.
QString OptionEntry(const QString& option, const QString& description) {
  QString out = option.isEmpty() ? QString() : QStringLiteral("  ") + option;
  const QStringList lines = Wrapped(description, kHelpWidth - kHelpIndent);
  const QString indent(kHelpIndent, u' ');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // An option of up to 19 characters is padded to 21 so the first description line sits beside
    // it; "  --persistent-data" is 19. A longer option puts every description line below it,
    // indented. An empty option yields 21 spaces.
    if (i == 0 && out.size() < kHelpIndent - 1)
      out = out.leftJustified(kHelpIndent);
    else
      out += (out.isEmpty() ? QString() : QStringLiteral("\n")) + indent;
    out += lines[i];
  }
  return out + u'\n';
}

// A paragraph uses the full width, with no description column.
QString Paragraph(const QString& text) { return Wrapped(text, kHelpWidth).join(u'\n') + u'\n'; }

} // namespace

QString UsageText() {
  const QString address = CliText(txt::MetaAddress);
  const QString option = CliText(txt::MetaOption);
  const QString file = CliText(txt::MetaFile);
  const QString code = CliText(txt::MetaCode);
  const QString usage = CliText(txt::Usage) + u' ';
  // The indent puts the later usage lines under the first "kavelo-cli".
  const QString indent(usage.size(), u' ');
  const QString more = QStringLiteral(" [%1]...").arg(option);
  QString text = usage + QStringLiteral("kavelo-cli search [%1]").arg(address) + more + u'\n';
  text += indent + QStringLiteral("kavelo-cli info %1... [--jobs N]").arg(address) + more + u'\n';
  text += indent +
          QStringLiteral("kavelo-cli update (%1... | --all [%1]) [--jobs N]").arg(address) + u'\n';
  // The 18 extra spaces equal the length of "kavelo-cli update ", so these lines start under its
  // "(".
  const QString continued = indent + QString(18, u' ');
  text += continued + QStringLiteral("[--radio-module | --persistent-data]\n");
  text += continued +
          QStringLiteral("[--firmware %1 --firmware-version V] [--yes | --skip-current]").arg(file) +
          more + u'\n';
  text += indent + QStringLiteral("kavelo-cli --version\n\n");
  text += Paragraph(CliText(txt::HelpAbout, {QString::number(handheld::kKaveloPort)})) + u'\n';
  text += CliText(txt::HelpCommands) + u'\n';
  text += OptionEntry(QStringLiteral("search"), CliText(txt::HelpSearch, {address}));
  text += OptionEntry(QStringLiteral("info"), CliText(txt::HelpInfo));
  text += OptionEntry(QStringLiteral("update"), CliText(txt::HelpUpdate)) + u'\n';
  text += CliText(txt::HelpUpdateOptions) + u'\n';
  text += OptionEntry(QStringLiteral("--all"), CliText(txt::HelpAll));
  text += OptionEntry(QStringLiteral("--jobs N"),
                      CliText(txt::HelpJobs, {QString::number(kDefaultJobs),
                                              QString::number(kMaxJobs)}));
  text += OptionEntry(QStringLiteral("--radio-module"), CliText(txt::HelpRadioModule));
  text += OptionEntry(QStringLiteral("--persistent-data"), CliText(txt::HelpPersistentData));
  text += OptionEntry(QStringLiteral("--firmware ") + file,
                      CliText(txt::HelpFirmware,
                              {file, QString::number(kMainControllerFirmwareLimit),
                               QString::number(kRadioModuleFirmwareLimit)}));
  text += OptionEntry(QStringLiteral("--firmware-version V"),
                      CliText(txt::HelpFirmwareVersion, {file}));
  text += OptionEntry(QStringLiteral("-y, --yes"), CliText(txt::HelpYes));
  text += OptionEntry(QStringLiteral("--skip-current"), CliText(txt::HelpSkipCurrent));
  text += OptionEntry(QString(), CliText(txt::HelpQuestion)) + u'\n';
  text += CliText(txt::HelpOptions) + u'\n';
  text += OptionEntry(QStringLiteral("--json"), CliText(txt::HelpJson));
  text += OptionEntry(QStringLiteral("--language ") + code, CliText(txt::HelpLanguage));
  text += OptionEntry(QStringLiteral("--log ") + file, CliText(txt::HelpLog, {file}));
  text += OptionEntry(QStringLiteral("--version"), CliText(txt::HelpVersion));
  text += OptionEntry(QStringLiteral("-h, --help"), CliText(txt::HelpHelp)) + u'\n';
  text += Paragraph(CliText(txt::HelpOutput)) + u'\n';
  text += Paragraph(CliText(txt::HelpInterrupt)) + u'\n';
  text += Paragraph(CliText(txt::HelpExitStatus));
  return text;
}

// The macro's string literal is joined to the prefix at compile time.
QString VersionLine() { return QStringLiteral("kavelo-cli " KAVELO_PROGRAM_VERSION); }

} // namespace kavelo::cli
