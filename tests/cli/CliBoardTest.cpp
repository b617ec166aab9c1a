// On a terminal: one progress line per running handheld, fitted to the terminal's width and
// redrawn in place, the finished handhelds' result lines above it.

#include "cli/CliWorkshopFixture.h"
#include "cli/TerminalBoard.h"
#include "cli/TerminalScreen.h"

#include <QRegularExpression>

namespace kavelo::test {
namespace {

using ::testing::ElementsAreArray;

// One ProgressLine case: the terminal width in columns, the address put in front of the line
// (empty for a single handheld), and the exact line expected.
struct TLineCase {
  int Columns;
  const char* Address;
  const char* Expected; // nothing: only the width and the parts are checked
};
// Names a failing case by width and address only, so gtest does not print the long expected line.
void PrintTo(const TLineCase& c, std::ostream* os) {
  *os << c.Columns << " " << c.Address;
}

class ProgressLineFit : public ::testing::TestWithParam<TLineCase> {};

// ProgressLine takes the address, 11, the step text, the percent (45) and the width; whatever the
// width, the line is at most Columns - 1 characters and still starts with the address.
TEST_P(ProgressLineFit, KeepsAddressStepAndPercentWithinTheWidth) {
  const auto& c = GetParam();
  const QString address = QString::fromLatin1(c.Address);
  const QString line = cli::ProgressLine(address, 11, "Writing control block", 45, c.Columns);
  EXPECT_LE(line.size(), c.Columns - 1) << line.toStdString();
  if (c.Expected) {
    EXPECT_EQ(line.toStdString(), c.Expected);
  }
  EXPECT_TRUE(line.startsWith(address)) << line.toStdString();
  // Only from 20 columns up are the step's first word and the right-aligned percent required; at
  // 12 columns with an 11-character address, only the width and the prefix are checked.
  if (c.Columns >= 20) {
    EXPECT_TRUE(line.endsWith(" 45%")) << line.toStdString();
    EXPECT_TRUE(line.contains("Writing")) << line.toStdString();
  }
}

// As the width shrinks, the bar narrows first (30 cells at 80 and 100, 8 at 40 and 50 with an
// address) and the step text is cut next; at 30 columns the bar is gone. The filled cells are 45%
// rounded down: 13 of 30, 8 of 19, 3 of 8.
INSTANTIATE_TEST_SUITE_P(
    Widths, ProgressLineFit,
    ::testing::Values(
        // As wide as it has always been: the bar of the single handheld, byte for byte.
        TLineCase{80, "",
                  "Writing control block                [#############-----------------]  45%"},
        TLineCase{100, "192.168.0.9",
                  "192.168.0.9 Writing control block                "
                  "[#############-----------------]  45%"},
        TLineCase{
            80, "192.168.0.9",
            "192.168.0.9 Writing control block         [#############-----------------]  45%"},
        TLineCase{50, "192.168.0.9", "192.168.0.9 Writing control block [###-----]  45%"},
        TLineCase{50, "", "Writing control block  [########-----------]  45%"},
        TLineCase{40, "192.168.0.9", "192.168.0.9 Writing con [###-----]  45%"},
        TLineCase{30, "192.168.0.9", "192.168.0.9 Writing cont  45%"},
        TLineCase{12, "192.168.0.9", nullptr}),
    [](const auto& info) {
      // Gives names such as 80Alone and 80WithAddress; each width appears at most once per kind,
      // so the names stay unique.
      return std::to_string(info.param.Columns) + (*info.param.Address ? "WithAddress" : "Alone");
    });

TEST(TerminalBoard, MoreHandheldsThanRowsEndInALineThatCountsTheRest) {
  cli::TTerminalBoard board;
  const QStringList addresses{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"};
  // The run's order fixes the rows' order, whatever order the handhelds are Set in.
  board.SetOrder(addresses);
  // Started out of order, shown in the run's order.
  for (const char* a : {"10.0.0.4", "10.0.0.2", "10.0.0.5", "10.0.0.1", "10.0.0.3"})
    board.Set(a, "Erasing flash memory", 0);
  board.Finish("10.0.0.1");
  TTerminalScreen screen(60);
  screen.Write(board.Draw({60, 4}));
  EXPECT_EQ(screen.Lines(),
            (QStringList{cli::ProgressLine("10.0.0.2", 8, "Erasing flash memory", 0, 60),
                         cli::ProgressLine("10.0.0.3", 8, "Erasing flash memory", 0, 60),
                         "... and 2 more running"}));
  // Drawn again in place, not below.
  screen.Write(board.Draw({60, 24}));
  // With 24 rows all four running handhelds fit. The screen holds four lines, not the earlier
  // three plus four, because the new board overwrote the old one.
  EXPECT_EQ(screen.Lines().size(), 4);
  // Wipe returns the text that erases every line the board drew.
  screen.Write(board.Wipe());
  EXPECT_TRUE(screen.Lines().isEmpty());
}

class CliBoard : public CliWorkshop, public ::testing::WithParamInterface<int> {};

TEST_P(CliBoard, ShowsOneFittedLineForEachRunningHandheldAndTheirResultsAbove) {
  const int columns = GetParam();
  StartSimulators(3);
  // With a terminal on error output and a Size, the command line draws the board on error output
  // at that width.
  ErrIsTerminal = true;
  Size = {columns, 24};
  TTerminalScreen screen(columns);
  // OnErr gets all error output so far, so fed keeps the length already written to the screen and
  // only the new tail is fed. mostShown is the most distinct addresses on progress lines at any
  // one moment.
  qsizetype fed = 0;
  size_t mostShown = 0;
  QStringList progressLines;
  // A progress line reads address, step text, a bar of # and -, and a percent; capture 1 is the
  // address.
  const QRegularExpression progress(QStringLiteral("^(\\S+) +(\\S.*\\S) +\\[[#-]+\\] +\\d+%$"));
  OnErr = [&](const QString& err) {
    screen.Write(err.mid(fed));
    fed = err.size();
    std::set<QString> shown;
    for (const QString& line : screen.Lines()) {
      const auto m = progress.match(line);
      if (!m.hasMatch()) continue;
      shown.insert(m.captured(1));
      progressLines << line;
    }
    mostShown = std::max(mostShown, shown.size());
  };
  const TCliRun run = Run(QStringList{"update"} + Addresses(3));
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.isEmpty());
  // No write ran past the screen's width.
  EXPECT_EQ(screen.Wraps, 0);
  // At some moment all three handhelds had a progress line at once.
  EXPECT_EQ(mostShown, 3u);
  for (const QString& line : progressLines)
    ASSERT_LE(line.size(), columns - 1) << line.toStdString();
  EXPECT_FALSE(progressLines.filter("Writing firmware").isEmpty());

  // What stays: each handheld's result line as it ended, the closing instructions once, the
  // summary.
  QStringList kept = WithoutTimes(screen.Lines());
  // The three result lines, the three closing lines, then a summary header and one summary line
  // per handheld.
  ASSERT_EQ(kept.size(), 3 + 3 + 4);
  QStringList results = kept.mid(0, 3);
  // Handhelds finish in any order, so the result lines are compared sorted.
  std::sort(results.begin(), results.end());
  QStringList expected;
  for (size_t i = 0; i < 3; ++i)
    expected << QStringLiteral("  %1 updated").arg(Address(i), -15);
  // The two added spaces let WithoutTimes match, since its pattern needs a leading "  " to strip
  // the time column.
  EXPECT_THAT(WithoutTimes(QStringList{"  " + results[0], "  " + results[1], "  " + results[2]}),
              ElementsAreArray(expected));
  EXPECT_EQ(kept.mid(3, 3),
            (QStringList{"Calibrate control knob!", "", "MENU > SETTINGS > RESET > CALIBRATION"}));
  EXPECT_EQ(kept[6], "Summary: 3 updated, 0 already up to date, 0 failed");
  // The summary lists the handhelds in address order, unlike the result lines.
  EXPECT_EQ(kept.mid(7), expected);
}

// One handheld alone: its bar is fitted to the terminal as well, redrawn in place.
TEST_P(CliBoard, ASingleHandheldsBarIsFittedToTheTerminal) {
  const int columns = GetParam();
  StartSimulators(1);
  ErrIsTerminal = true;
  Size = {columns, 24};
  TTerminalScreen screen(columns);
  qsizetype fed = 0;
  QStringList bars;
  OnErr = [&](const QString& err) {
    screen.Write(err.mid(fed));
    fed = err.size();
    for (const QString& line : screen.Lines())
      if (line.contains(u'[')) bars << line;
  };
  const TCliRun run = Run({"update", Address(0)});
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_EQ(screen.Wraps, 0);
  ASSERT_FALSE(bars.filter("Writing firmware").isEmpty());
  for (const QString& line : bars)
    ASSERT_LE(line.size(), columns - 1) << line.toStdString();
  // Once wiped, no fragment of a bar is left.
  EXPECT_TRUE(screen.Lines().filter(QStringLiteral("[")).isEmpty()) << screen.Lines().join(u'\n').toStdString();
  EXPECT_EQ(WithoutTimes(screen.Lines()).last(), QStringLiteral("  %1 updated").arg(Address(0), -15));
}

INSTANTIATE_TEST_SUITE_P(Widths, CliBoard, ::testing::Values(50, 100),
                         [](const auto& info) { return std::to_string(info.param) + "Columns"; });

} // namespace
} // namespace kavelo::test
