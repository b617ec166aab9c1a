#pragma once
// The progress of the running handhelds on a terminal: one line each (address, step, bar,
// percent), cut to the terminal's width and redrawn in place below what has been printed.

#include "cli/CliReport.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kavelo::cli {

// One progress line: the address (left-justified to addressWidth; none when empty), the step, a
// bar and the percentage, fitted into columns - 1 characters (writing the last column makes some
// terminals wrap). On a wide terminal the step takes 36 characters and the bar 30.
QString ProgressLine(const QString& address, int addressWidth, const QString& step, int percent,
                     int columns);

class TTerminalBoard {
public:
  // The run's handhelds; the board shows those running, in this order.
  void SetOrder(const QStringList& addresses);
  void Start(const QString& address);
  void Set(const QString& address, const QString& step, int percent);
  void Finish(const QString& address);
  bool Empty() const { return fRunning.empty(); }

  // Takes the board off the screen: the cursor back at the start of its first line, the lines
  // below wiped. Empty when nothing is drawn.
  QString Wipe();
  // The board for a terminal of that size; the cursor stays at the end of its last line. More
  // handhelds than the terminal has rows end in a line that counts the rest.
  QString Draw(const TTerminalSize& size);

private:
  struct TLine {
    QString Address;
    QString Step;
    int Percent = 0;
  };
  TLine* Find(const QString& address);

  QStringList fOrder;
  int fAddressWidth = 15;
  std::vector<TLine> fRunning; // in the run's order
  int fDrawn = 0;              // lines on the screen now
};

} // namespace kavelo::cli
