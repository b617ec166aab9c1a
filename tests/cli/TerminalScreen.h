#pragma once
// What a person sees on a terminal of a given width: the few control sequences kavelo-cli writes
// (carriage return, new line, cursor up, erase to the end of the line or of the screen) applied to
// a screen that keeps every line. Writing past the last column wraps, as a terminal does, and is
// counted.

#include <QString>
#include <QStringList>
#include <algorithm>

namespace kavelo::test {

class TTerminalScreen {
public:
  explicit TTerminalScreen(int columns) : fColumns(columns), fLines{QString()} {}

  void Write(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == u'\r') {
        fColumn = 0;
      } else if (c == u'\n') {
        NewLine();
      } else if (c == u'\x1b' && i + 1 < text.size() && text[i + 1] == u'[') {
        qsizetype j = i + 2;
        int n = 0;
        bool digits = false;
        while (j < text.size() && text[j].isDigit()) {
          n = n * 10 + text[j].digitValue();
          digits = true;
          ++j;
        }
        if (j >= text.size()) return;
        Control(text[j], digits ? n : 1);
        i = j;
      } else {
        if (fColumn >= fColumns) {
          ++Wraps;
          NewLine();
        }
        QString& line = fLines[fRow];
        if (line.size() <= fColumn) line = line.leftJustified(fColumn + 1);
        line[fColumn++] = c;
      }
    }
  }

  // Every line on the screen, trailing blanks cut, empty lines at the end dropped.
  QStringList Lines() const {
    QStringList lines;
    for (const QString& l : fLines) {
      QString t = l;
      while (t.endsWith(u' '))
        t.chop(1);
      lines << t;
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }
  int Wraps = 0;

private:
  void NewLine() {
    fColumn = 0;
    ++fRow;
    if (fRow >= fLines.size()) fLines << QString();
  }
  void Control(QChar command, int n) {
    if (command == u'A') {
      fRow = std::max<qsizetype>(0, fRow - n);
    } else if (command == u'K') {
      fLines[fRow] = fLines[fRow].left(fColumn);
    } else if (command == u'J') {
      fLines[fRow] = fLines[fRow].left(fColumn);
      fLines.erase(fLines.begin() + fRow + 1, fLines.end());
    }
  }

  const int fColumns;
  QStringList fLines;
  qsizetype fRow = 0;
  int fColumn = 0;
};

} // namespace kavelo::test
