#pragma once
// Runs one kavelo-cli command line from start to end, in-process: the program's main and the
// tests call it alike.

#include "cli/CliReport.h"
#include "handheld/KaveloLink.h"
#include "handheld/Waiting.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kavelo::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitStepFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoHandheld = 3; // none found, or the UDP port cannot be opened
inline constexpr int kExitInterrupted = 130; // stopped on purpose (Ctrl+C), as a shell counts it

// What the run takes from its surroundings; the program passes the process's own, tests pose
// theirs.
struct TCliEnvironment {
  std::function<void(const QByteArray&)> Out;
  std::function<void(const QByteArray&)> Err;
  // Error output, which the person reads, is a terminal: a bar (a board) shows the progress.
  bool ErrIsTerminal = false;
  bool InIsTerminal = false;
  // A line typed on the terminal; nothing at the end of the input, or once Stop is true.
  std::function<std::optional<QString>()> ReadAnswer;
  // The terminal's size, asked before every drawing of the progress: 80 by 24 when empty.
  std::function<TTerminalSize()> TerminalSize;
  // The clock of the waits: the event loop's when null. Without WorkerClock every worker of a run
  // waits on it too, so a clock that serves one thread at a time needs --jobs 1.
  std::shared_ptr<IWaiter> Clock;
  // Each worker's clock, made on the worker: the event loop's when this and Clock are null.
  std::function<std::shared_ptr<IWaiter>()> WorkerClock;
  // The handhelds' links: the run's shared endpoints (the search's own endpoint) when empty.
  TKaveloLinkFactory LinkFactory;
  // Asked from any thread: once true, every handheld ends after the exchange under way and no
  // further handheld is started.
  std::function<bool()> Stop;
  // QLocale::system()'s language when AnyLanguage.
  QLocale::Language SystemLanguage = QLocale::AnyLanguage;
  // The date and time of the log file's lines: the system's when null.
  std::function<QDateTime()> Now;
};

// arguments without the program's name; returns the exit status.
int RunCli(const QStringList& arguments, const TCliEnvironment& environment);

} // namespace kavelo::cli
