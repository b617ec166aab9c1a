#pragma once
// The command line of kavelo-cli: its commands, options and usage text.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace kavelo::cli {

inline constexpr int kDefaultJobs = 8;
// Each handheld at once is a thread of its own, and a Wi-Fi access point is not made for more.
inline constexpr int kMaxJobs = 64;

enum class TCommand { None, Search, Info, Update };
enum class TUpdateKind { Handheld, RadioModule, PersistentData };
// How the question "same or newer version already installed" is answered.
enum class TVersionAnswer { Ask, Yes, SkipCurrent };

struct TCliOptions {
  TCommand Command = TCommand::None;
  // info and update: the handhelds, in order; search and update --all: at most one address,
  // whose subnet is searched.
  QStringList Addresses;
  bool All = false;        // update every handheld a search finds
  int Jobs = kDefaultJobs; // how many handhelds at most are updated at once
  TUpdateKind Kind = TUpdateKind::Handheld;
  QString FirmwareFile; // empty: the built-in image
  // The version written for FirmwareFile (--firmware-version), as the version field takes it.
  QString VersionText;
  // FirmwareFile's bytes, read once before anything is sent (ReadFirmwareFileOption).
  std::shared_ptr<const QByteArray> FirmwareBytes;
  TVersionAnswer Answer = TVersionAnswer::Ask;
  bool Json = false;
  QString Language; // a language code; empty: the system's language
  QString LogFile;
  bool Help = false;
  bool Version = false; // --version: the program's own version
};

// Reads the arguments (without the program's name). False with the reason in error, in the
// current language, when they make no valid command; with --help the rest is not checked.
bool ParseCommandLine(const QStringList& arguments, TCliOptions& options, QString& error);

// Reads a --firmware file once for every handheld of the run into options.FirmwareBytes. One that
// its sequence would refuse (empty, unreadable, longer than the row's limit) is refused here,
// before the port is opened: false with the sentence in error.
bool ReadFirmwareFileOption(TCliOptions& options, QString& error);

// The help, in the current language.
QString UsageText();
// "kavelo-cli 1.9.0.3343"
QString VersionLine();

} // namespace kavelo::cli
