#pragma once
// The command line's own texts, in the seven languages of the message table: numbers of their own
// beside the window's messages, looked up in the current language the same way. Placeholders are
// names in braces ("{address}"), filled in order by FillIn, never by a printf format.

#include <QHash>
#include <QString>
#include <initializer_list>

namespace kavelo::cli {

namespace txt {
enum : int {
  Usage = 700,
  MetaAddress,
  MetaOption,
  MetaFile,
  MetaCode,
  HelpAbout,
  HelpCommands,
  HelpSearch,
  HelpInfo,
  HelpUpdate,
  HelpUpdateOptions,
  HelpAll,
  HelpJobs,
  HelpRadioModule,
  HelpPersistentData,
  HelpFirmware,
  HelpFirmwareVersion,
  HelpYes,
  HelpSkipCurrent,
  HelpQuestion,
  HelpOptions,
  HelpJson,
  HelpLanguage,
  HelpLog,
  HelpVersion,
  HelpHelp,
  HelpOutput,
  HelpInterrupt,
  HelpExitStatus,
  TryHelp,
  NoCommand,
  UnknownCommand,
  UnknownOption,
  NeedsValue,
  TakesNoValue,
  NotAnAddress,
  SearchOneAddress,
  AllOneAddress,
  JobsNotForSearch,
  NeedsAddress,
  UpdateOnly,
  RadioAndPersistent,
  YesAndSkip,
  FirmwareWithPersistent,
  FirmwareAndVersion,
  CannotReadFirmware,
  VersionNotANumber,
  UnknownLanguage,
  JobsOutOfRange,
  VersionTakesNothing,
  CannotWriteLog,
  FileEmpty,
  FileTooLongMainController,
  FileTooLongRadioModule,
  FileCannotOpen,
  FileNotReadWhole,
  CannotOpenPort,
  AnyAddress,
  PortHeld,
  NoReason,
  YesNo,
  AnsweredYes,
  AnsweredNo,
  ByTerminal,
  AnsweredNoTerminal,
  NamedQuestion,
  NamedQuestionRadio,
  Summary,
  SummaryInterrupted,
  OutcomeUpdated,
  OutcomeUpToDate,
  OutcomeFailed,
  OutcomeInterrupted,
  OutcomeNotStarted,
  CouldNotStart,
  UnexpectedError,
  InfoAddress,
  InfoMainController,
  InfoRadioModule,
  InfoResources,
  InfoInstalled,
  InfoBuiltIn,
  HintSwitchedOn,
  HintUpdateMode,
  HintFinish,
  Stopping,
  InterruptedDuring,
  InterruptedBefore,
  NotStarted,
  MayBeInUpdateMode,
  InUpdateModeUnchanged,
  InUpdateMode,
  StagingErased,
  ResourcesErased,
  FirmwareWritten,
  FirmwareVerified,
  ResourcesWritten,
  ResourcesVerified,
  Announced,
  AnnouncedRadioModule,
  PersistentDataErased,
  PersistentDataWritten,
  PersistentDataVerified,
  CutShort,
  PowerCycleInstalled,
  PowerCycleNew,
  PowerCycleRadioModule,
  RestartedUnchanged,
  RunAgainUpdate,
  RunAgainInfo,
  SearchInterrupted,
  Last = SearchInterrupted,
};
} // namespace txt

// The text in the current language (LanguageBase); the English one where a language lacks it.
QString CliText(int number);
// The same with its placeholders filled in order.
QString CliText(int number, std::initializer_list<QString> args);
// Each "{name}" in turn takes the next argument, in one pass (an argument that holds braces
// stays as it is); missing arguments leave the placeholder, extra ones are ignored.
QString FillIn(const QString& text, std::initializer_list<QString> args);
// The placeholders of a text, in order: {"address", "step"}.
QStringList Placeholders(const QString& text);

// One language's table as the program carries it ("de" ... "nl"): number to text.
QHash<int, QString> CliTextTable(const QString& code);

} // namespace kavelo::cli
