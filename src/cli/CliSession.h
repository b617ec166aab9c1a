#pragma once
// The three commands of kavelo-cli over one handheld connection, and the answers to the
// sequences' boxes.

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "cli/CliRun.h"
#include "cli/CliView.h"
#include "handheld/Kavelo.h"

namespace kavelo::cli {

// Why the UDP port could not be opened, in the system's words, with a hint where one helps.
QString BindFailureText(const TSocketError& error);

class TCliSession {
public:
  TCliSession(const TCliOptions& options, const TCliEnvironment& environment, ICliReport& report,
              TCliView::TLogSink logFile);

  // Each returns the exit status.
  int Search();
  int Info();
  int Update();

  // The version question: answered by the options, or on the terminal.
  bool AnswerVersionQuestion(const QString& text);

private:
  // Opens the connection toward address, or reports why it cannot be opened.
  bool Connect(const QString& address);
  // After an open of the connection toward target (Connect or Search): reports why it failed.
  bool Open(bool opened, const QString& target);
  QString OpenFailureText(const QString& target) const;
  THandheldResult UpdateOne(const QString& address);

  const TCliOptions& fOptions;
  const TCliEnvironment& fEnvironment;
  ICliReport& fReport;
  TKavelo fKavelo;
  TCliView fView;
  QString fOpenError;
};

} // namespace kavelo::cli
