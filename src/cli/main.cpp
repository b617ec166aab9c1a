// kavelo-cli: the Kavelo Update Tool's updates on the command line.

#include "cli/CliRun.h"
#include "cli/Interrupt.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void Write(FILE* stream, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

// Errors of the socket layer and of file access end in one line on error output, never in a crash.
class TApplication : public QCoreApplication {
public:
  using QCoreApplication::QCoreApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QCoreApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      Write(stderr, QByteArray("kavelo-cli: ") + e.what() + '\n');
    } catch (...) {
      Write(stderr, "kavelo-cli: unexpected error\n");
    }
    return false;
  }
};

// From the terminal itself, which knows its size after a resize too; else from the shell's
// variables; else the classic 80 by 24.
kavelo::cli::TTerminalSize TerminalSize() {
  kavelo::cli::TTerminalSize size;
  winsize ws{};
  for (const int fd : {STDERR_FILENO, STDOUT_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
      size.Columns = ws.ws_col;
      if (ws.ws_row > 0) size.Rows = ws.ws_row;
      return size;
    }
  }
  const auto fromEnvironment = [](const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : fallback;
  };
  size.Columns = fromEnvironment("COLUMNS", size.Columns);
  size.Rows = fromEnvironment("LINES", size.Rows);
  return size;
}

} // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TApplication::setApplicationName(QStringLiteral("kavelo-cli"));
  TApplication::setOrganizationName(QStringLiteral("Orvo_Kavelo"));
  namespace interrupt = kavelo::cli::interrupt;
  kavelo::cli::TCliEnvironment environment;
  environment.Out = [](const QByteArray& bytes) { Write(stdout, bytes); };
  environment.Err = [](const QByteArray& bytes) { Write(stderr, bytes); };
  environment.ErrIsTerminal = isatty(STDERR_FILENO) == 1;
  environment.InIsTerminal = isatty(STDIN_FILENO) == 1;
  environment.ReadAnswer = [] { return interrupt::ReadLine(STDIN_FILENO); };
  environment.TerminalSize = TerminalSize;
  // Ctrl+C stops the run after every handheld's exchange under way; the run then ends as usual,
  // with the state of each handheld, and exits 130.
  interrupt::Install(environment.ErrIsTerminal);
  environment.Stop = interrupt::Requested;
  try {
    return kavelo::cli::RunCli(TApplication::arguments().mid(1), environment);
  } catch (const std::exception& e) {
    Write(stderr, QByteArray("kavelo-cli: ") + e.what() + '\n');
  }
  return kavelo::cli::kExitStepFailed;
}
