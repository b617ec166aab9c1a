/*
 * Keeps a block of progress lines, one per running handheld, at the bottom of the terminal.
 * SetOrder fixes the order of addresses and the width of the address column. Start, Set and Finish
 * keep the running lines sorted in that order. Draw returns the escape text that erases the
 * previously drawn block (Wipe), followed by the new lines, and records how many it drew. Every
 * string Draw or Wipe returns must be written out, or the next erase moves up the wrong number of
 * rows.
 */
#include "cli/TerminalBoard.h"

#include <algorithm>

namespace kavelo::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr int kLabelWidth = 36;
// On a narrow terminal the step keeps this many characters before the bar shrinks below full
// width; the longest English step text ("Writing control block") fits.
constexpr int kNarrowLabelWidth = 22;
constexpr int kMinBarWidth = 8;
constexpr int kMinLabelWidth = 8;
constexpr int kMinAddressWidth = 7; // "1.2.3.4"
constexpr int kMaxAddressWidth = 15;

} // namespace

QString ProgressLine(const QString& address, int addressWidth, const QString& step, int percent,
                     int columns) {
  // One column stays unused so that a full-width line does not wrap.
  const int usable = std::max(columns - 1, 1);
  const QString head = address.isEmpty() ? QString() : address.leftJustified(addressWidth) + u' ';
  const QString tail = QStringLiteral("%1%").arg(percent, 3);
  // What is left for the label and the bar. For example, at 80 columns with a 16-character head
  // and the 4-character tail, avail is 79-16-4-4 = 55.
  const int avail = usable - static_cast<int>(head.size() + tail.size()) - 4; // " [", "] "
  int bar = kBarWidth;
  int label = kLabelWidth;
  if (avail < kLabelWidth + kBarWidth) {
    // With avail 55: bar = clamp(55-22, 8, 30) = 30 and label = min(36, 25) = 25.
    bar = std::clamp(avail - kNarrowLabelWidth, kMinBarWidth, kBarWidth);
    label = std::min(kLabelWidth, avail - bar);
  }
  QString line;
  // For example, at 40 columns with the same head, avail is 15, the bar is 8 and the label is 7,
  // so the bar is dropped.
  if (label < kMinLabelWidth) {
    // No room for a bar: the step as far as it fits, and the percentage.
    const int room = std::max(0, usable - static_cast<int>(head.size() + tail.size()) - 1);
    line = head + step.left(room).leftJustified(room) + u' ' + tail;
  } else {
    // Percent is clamped before scaling; 50% of a 30-wide bar fills 15 characters.
    const int filled = std::clamp(percent, 0, 100) * bar / 100;
    line = head + step.left(label).leftJustified(label) + QStringLiteral(" [") +
           QString(filled, u'#') + QString(bar - filled, u'-') + QStringLiteral("] ") + tail;
  }
  // The final cut covers a head that alone is wider than the terminal.
  return line.left(usable);
}

void TTerminalBoard::SetOrder(const QStringList& addresses) {
  fOrder = addresses;
  int width = kMinAddressWidth;
  for (const QString& a : addresses)
    width = std::max(width, static_cast<int>(a.size()));
  // leftJustified does not truncate, so an address longer than 15 keeps its full length and pushes
  // the rest of its line right.
  fAddressWidth = std::min(width, kMaxAddressWidth);
}

TTerminalBoard::TLine* TTerminalBoard::Find(const QString& address) {
  const auto it = std::find_if(fRunning.begin(), fRunning.end(),
                               [&](const TLine& l) { return l.Address == address; });
  return it == fRunning.end() ? nullptr : &*it;
}

void TTerminalBoard::Start(const QString& address) {
  // Starting an address twice leaves its existing line untouched.
  if (Find(address)) return;
  const auto rank = [this](const QString& a) {
    const qsizetype i = fOrder.indexOf(a);
    // Addresses missing from the order rank after every listed one.
    return i < 0 ? fOrder.size() : i;
  };
  // The new line goes before the first line of higher rank, so lines of equal rank keep the order
  // in which they started.
  const auto at = std::find_if(fRunning.begin(), fRunning.end(),
                               [&](const TLine& l) { return rank(l.Address) > rank(address); });
  fRunning.insert(at, TLine{address, QString(), 0});
}

void TTerminalBoard::Set(const QString& address, const QString& step, int percent) {
  // Set starts an unknown address on the fly, so it never dereferences a null line.
  if (!Find(address)) Start(address);
  TLine* line = Find(address);
  line->Step = step;
  line->Percent = percent;
}

void TTerminalBoard::Finish(const QString& address) {
  // Finishing an unknown address changes nothing.
  std::erase_if(fRunning, [&](const TLine& l) { return l.Address == address; });
}

QString TTerminalBoard::Wipe() {
  if (fDrawn == 0) return QString();
  QString s = QStringLiteral("\r");
  // Draw joins its lines without a final newline, leaving the cursor on the last line. Going back
  // to column 0 and up fDrawn-1 rows reaches the first line, and \x1b[J clears from there to the
  // end of the screen.
  if (fDrawn > 1) s += QStringLiteral("\x1b[%1A").arg(fDrawn - 1);
  s += QStringLiteral("\x1b[J");
  fDrawn = 0;
  return s;
}

QString TTerminalBoard::Draw(const TTerminalSize& size) {
  QString s = Wipe();
  // One row stays free for the cursor, so the board never scrolls its own first line away.
  const int rows = std::max(size.Rows - 1, 1);
  const int total = static_cast<int>(fRunning.size());
  // When the lines do not fit, one row goes to the "more running" line. For example, 11 rows leave
  // 10; with 12 running, 9 are shown plus "... and 3 more running".
  const int shown = total <= rows ? total : std::max(rows - 1, 0);
  QStringList lines;
  for (int i = 0; i < shown; ++i) {
    const TLine& l = fRunning[static_cast<size_t>(i)];
    lines << ProgressLine(l.Address, fAddressWidth, l.Step, l.Percent, size.Columns);
  }
  if (shown < total)
    lines << QStringLiteral("... and %1 more running")
                 .arg(total - shown)
                 .left(std::max(size.Columns - 1, 1));
  // The count includes the "more running" line, because the next Wipe must move over it too.
  fDrawn = static_cast<int>(lines.size());
  return s + lines.join(u'\n');
}

} // namespace kavelo::cli
