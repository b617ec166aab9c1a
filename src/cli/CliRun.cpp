#include "cli/CliRun.h"

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/CliSession.h"
#include "cli/CliTexts.h"
#include "net/Helpers.h"
#include "update/Languages.h"

#include <QFile>
#include <mutex>

namespace kavelo::cli {

namespace {

// The message table's language and the application's waiter are process-wide; a run leaves them
// as it found them.
class TRunScope {
public:
  TRunScope(int languageBase, std::shared_ptr<IWaiter> waiter)
      : fLanguage(LanguageBase()), fWaiter(SetWaiter(std::move(waiter))) {
    SetLanguageBase(languageBase);
  }
  ~TRunScope() {
    SetWaiter(fWaiter);
    SetLanguageBase(fLanguage);
  }
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

private:
  int fLanguage;
  std::shared_ptr<IWaiter> fWaiter;
};

// The language of a run, known before its arguments are checked so that what is wrong with them
// is said in it: --language's when it names one, else the system's.
int RunLanguage(const QStringList& arguments, QLocale::Language system) {
  int base = SystemLanguageBase(system);
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    QString code;
    if (a == QLatin1String("--language") && i + 1 < arguments.size())
      code = arguments[i + 1];
    else if (a.startsWith(QLatin1String("--language=")))
      code = a.mid(11);
    if (LanguageBaseOfCode(code) != 0) base = LanguageBaseOfCode(code);
  }
  return base;
}

// The --log file: each line whole, dated and named by its handheld, from any thread.
class TLogFile {
public:
  explicit TLogFile(std::function<QDateTime()> now) : fNow(std::move(now)) {}
  // Opens name for appending and writes the line that opens the run; false with the reason when
  // either fails, so that a file that takes nothing is refused before anything is sent.
  bool Open(const QString& name, const QString& opening, QString& reason) {
    fFile.setFileName(name);
    if (!fFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
      reason = fFile.errorString();
      return false;
    }
    if (!Write(QString(), opening)) {
      reason = fFile.errorString();
      fFile.close();
      return false;
    }
    return true;
  }
  bool Write(const QString& address, const QString& text) {
    std::lock_guard lock(fMutex);
    if (!fFile.isOpen()) return false;
    const QDateTime now = fNow ? fNow() : QDateTime::currentDateTime();
    const QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' + address +
                         u' ' + text + u'\n';
    // Flushed at once: a run that is cut short keeps its lines.
    return fFile.write(line.toUtf8()) >= 0 && fFile.flush();
  }

private:
  std::function<QDateTime()> fNow;
  std::mutex fMutex;
  QFile fFile;
};

} // namespace

int RunCli(const QStringList& arguments, const TCliEnvironment& environment) {
  const TCliOutput output{environment.Out, environment.Err};
  const QLocale::Language system = environment.SystemLanguage == QLocale::AnyLanguage
                                       ? QLocale::system().language()
                                       : environment.SystemLanguage;
  std::shared_ptr<IWaiter> clock = environment.Clock;
  if (!clock) clock = std::make_shared<TEventLoopWaiter>();
  TRunScope scope(RunLanguage(arguments, system), clock);

  TCliOptions options;
  QString error;
  if (!ParseCommandLine(arguments, options, error)) {
    output.Err((QStringLiteral("kavelo-cli: ") + error + u'\n' + CliText(txt::TryHelp) + u'\n')
                   .toLocal8Bit());
    return kExitUsage;
  }
  if (options.Help) {
    output.Out(UsageText().toLocal8Bit());
    return kExitDone;
  }
  if (options.Version) {
    output.Out((VersionLine() + u'\n').toLocal8Bit());
    return kExitDone;
  }
  // A firmware file its sequence would refuse ends the run before the port is opened. The
  // sentence names the file, its length and the limit; a pointer to --help would add nothing.
  if (!ReadFirmwareFileOption(options, error)) {
    output.Err((QStringLiteral("kavelo-cli: ") + error + u'\n').toLocal8Bit());
    return kExitUsage;
  }

  TLogFile log(environment.Now);
  if (!options.LogFile.isEmpty()) {
    QString reason;
    QStringList quoted;
    for (const QString& a : arguments)
      quoted << (a.contains(u' ') || a.isEmpty() ? u'\'' + a + u'\'' : a);
    const QString opening = VersionLine() + QStringLiteral(": ") + quoted.join(u' ');
    if (!log.Open(options.LogFile, opening, reason)) {
      output.Err((QStringLiteral("kavelo-cli: ") +
                  CliText(txt::CannotWriteLog, {options.LogFile, reason}) + u'\n')
                     .toLocal8Bit());
      return kExitUsage;
    }
  }
  TCliSession::TLogFile writeLog;
  if (!options.LogFile.isEmpty())
    writeLog = [&log](const QString& address, const QString& line) { log.Write(address, line); };

  const std::unique_ptr<ICliReport> report = MakeSynchronizedReport(
      options.Json ? MakeJsonReport(output)
                   : MakeTextReport(output, environment.ErrIsTerminal, environment.TerminalSize));
  TCliSession run(options, environment, *report, writeLog);
  int status = kExitDone;
  switch (options.Command) {
  case TCommand::Search:
    status = run.Search();
    break;
  case TCommand::Info:
    status = run.Info();
    break;
  case TCommand::Update:
    status = run.Update();
    break;
  case TCommand::None:
    break;
  }
  return status;
}

} // namespace kavelo::cli
