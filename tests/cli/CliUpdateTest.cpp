// The update command in-process: the window's sequences through the command line's view, its
// plain lines, its terminal bar, its JSON events and its summary.

#include "cli/CliFixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kavelo::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// A handheld set up with only its address is updated in English; everything printed goes to error
// output, and the expected lines are the connect line, the fixture's HandheldUpdateLog, the box
// text split into lines with its blank line, then the summary.
TEST_F(CliTest, UpdatePrintsTheWindowsLogTheClosingInstructionsAndTheSummary) {
  auto& handheld = Handheld("192.168.0.9");
  const TCliRun run = Run({"update", "192.168.0.9", "--language", "en"});
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  // WithoutTimes drops the timings for the exact comparison; the regex then checks the last line's
  // time on its own, accepting 8.0 through 99.9 s.
  QStringList expected{"Connecting with 192.168.0.9 Port 21105"};
  expected << HandheldUpdateLog() << "Calibrate control knob!"
           << ""
           << "MENU > SETTINGS > RESET > CALIBRATION"
           << "Summary: 1 updated, 0 already up to date, 0 failed"
           << "  192.168.0.9     updated";
  // All for the person: error output; standard output is the results', and an update has none.
  EXPECT_THAT(WithoutTimes(run.ErrLines()), ElementsAreArray(expected));
  // The time of the handheld on its clock: at least the settle delays of two erase units.
  EXPECT_THAT(run.ErrLines().last().toStdString(),
              ::testing::MatchesRegex("  192\\.168\\.0\\.9 +([89]|[1-9][0-9])\\.[0-9] s  updated"));
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_TRUE(HoldsTheHandheldImages(handheld));
  // An hm count of 1 shows exactly one install was counted for this run.
  EXPECT_EQ(handheld.Installs().hm, 1u);
}

// Each line dated, named by its handheld (none for the run's own), a line that opens each run,
// the answer to the question and the outcome.
TEST_F(CliTest, TheLogFileGetsDatedLinesWithTheAddressTheAnswersAndTheOutcomesAndIsAppendedTo) {
  Handheld("192.168.0.9");
  QTemporaryDir dir;
  const QString path = dir.filePath("update.log");
  // Both runs append to the same file, the first with --json and the second with --skip-current,
  // so the file holds the two runs one after the other.
  ASSERT_EQ(Run({"update", "192.168.0.9", "--log", path, "--json"}).Exit, 0);
  ASSERT_EQ(Run({"update", "192.168.0.9", "--log", path, "--skip-current"}).Exit, 0);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Every line begins with the same fixed timestamp; the run's own opening line has an empty
  // address column, hence the two spaces before kavelo-cli.
  const QString at = "2026-12-13 08:30:05 ";
  const QString handheld = at + "192.168.0.9 ";
  QStringList expected{at + " kavelo-cli 1.9.0.3343: update 192.168.0.9 --log " + path + " --json",
                       handheld + "Connecting with 192.168.0.9 Port 21105"};
  for (const QString& line : HandheldUpdateLog())
    expected << handheld + line;
  // The first run ends updated; the second finds the just-written firmware current, answers No
  // because of --skip-current and stops after reading the control block, ending already up to
  // date.
  expected << handheld + "updated (S)"
           << at + " kavelo-cli 1.9.0.3343: update 192.168.0.9 --log " + path + " --skip-current"
           << handheld + "Connecting with 192.168.0.9 Port 21105"
           << handheld + "Initializing update..." << handheld + "Initializing update OK"
           << handheld + "Reading control block..." << handheld + "Reading control block OK"
           << handheld + "Answered No (--skip-current)"
           << handheld + "already up to date (S)";
  // Each outcome line ends with its duration, e.g. (9.4 s), which is replaced by (S) so the lines
  // compare exactly.
  QStringList lines = TCliRun::Lines(QString::fromUtf8(file.readAll()));
  for (QString& line : lines)
    line.replace(QRegularExpression("\\(\\d+\\.\\d s\\)$"), "(S)");
  EXPECT_THAT(lines, ElementsAreArray(expected));
}

// /dev/full accepts the open but fails every write with ENOSPC; the CLI checks the log before
// sending anything and ends with exit 2, one line on error output.
TEST_F(CliTest, ALogFileThatTakesNothingIsRefusedBeforeAnythingIsSent) {
  // Opened for appending all the same (as root), but every write fails.
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TCliRun run = Run({"update", "192.168.0.9", "--log", "/dev/full"});
  EXPECT_EQ(run.Exit, 2);
  EXPECT_EQ(run.Err, "kavelo-cli: cannot write the log file /dev/full: No space left on device\n");
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_TRUE(fHandhelds.empty());
}

TEST_F(CliTest, JsonGivesEveryStepItsProgressAndResultThenTheMessageResultAndSummary) {
  auto& handheld = Handheld("192.168.0.9");
  const TCliRun run = Run({"update", "192.168.0.9", "--json"});
  EXPECT_EQ(run.Exit, 0);
  const auto events = run.Events();
  ASSERT_FALSE(events.empty());
  // Every event but the summary carries the handheld's address.
  for (const auto& e : events) {
    if (e["event"] != "summary") {
      EXPECT_EQ(e["address"], "192.168.0.9") << e["event"].toString().toStdString();
    }
  }
  EXPECT_EQ(events.front()["event"], "log");
  EXPECT_EQ(events.front()["line"], "Connecting with 192.168.0.9 Port 21105");

  // The steps in the window's order, each announced, then its progress, then its result.
  QStringList steps;
  QString open;
  int lastPercent = -1;
  std::map<QString, int> finalPercent;
  // Event 0 is the connect line, so the step scan starts at 1 and stops at the first message
  // event, the box shown after the restart.
  size_t i = 1;
  for (; i < events.size() && events[i]["event"] != "message"; ++i) {
    const auto& e = events[i];
    const QString kind = e["event"].toString();
    if (kind == "step") {
      // open holds the announced step until its step-result; a second step event before that would
      // mean two steps overlap.
      EXPECT_TRUE(open.isEmpty()) << "two steps open at once";
      open = e["step"].toString();
      steps << open;
      // Percent starts again for each step, so -1 lets the first progress of any step pass the
      // strictly-greater check.
      lastPercent = -1;
    } else if (kind == "progress") {
      EXPECT_EQ(e["step"], open);
      EXPECT_GT(e["percent"].toInt(), lastPercent);
      EXPECT_LE(e["position"].toInt(), e["max"].toInt());
      lastPercent = e["percent"].toInt();
      finalPercent[open] = lastPercent;
    } else {
      ASSERT_EQ(kind, "step-result") << "event " << i;
      EXPECT_EQ(e["step"], open);
      EXPECT_TRUE(e["ok"].toBool());
      EXPECT_EQ(e["error"], "");
      // Results read the step name plus OK, except the restart step, whose line is its bare name.
      EXPECT_EQ(e["line"], open == "Restarting Kavelo" ? open : open + " OK");
      open.clear();
    }
  }
  EXPECT_EQ(steps, (QStringList{"Initializing update", "Reading control block",
                                "Erasing flash memory", "Erasing resources", "Writing firmware",
                                "Writing resources", "Verifying firmware", "Verifying resources",
                                "Writing control block", "Restarting Kavelo"}));
  // These steps must report progress; std::map::operator[] inserts 0 for a step that reported
  // none, so a missing progress fails here as well.
  for (const char* step : {"Erasing flash memory", "Writing firmware", "Writing resources",
                           "Verifying firmware", "Verifying resources", "Writing control block"})
    EXPECT_EQ(finalPercent[step], 100) << step;
  // After the loop i is the message; exactly three events remain: message, result and summary.
  ASSERT_EQ(events.size(), i + 3);
  EXPECT_EQ(events[i]["caption"], "Info about Firmware Update");
  // Plain line breaks, as a script expects them (the table's boxes have CR LF).
  EXPECT_EQ(events[i]["text"], "Calibrate control knob!\n\nMENU > SETTINGS > RESET > CALIBRATION");
  EXPECT_EQ(events[i + 1]["event"], "result");
  EXPECT_EQ(events[i + 1]["outcome"], "updated");
  EXPECT_EQ(events[i + 2]["event"], "summary");
  EXPECT_EQ(events[i + 2]["exit"], 0);
  EXPECT_TRUE(HoldsTheHandheldImages(handheld));
}

TEST_F(CliTest, OnATerminalABarShowsTheRunningStepAndOnlyResultLinesStay) {
  Handheld("192.168.0.9");
  // ErrIsTerminal switches the output to a bar redrawn in place with carriage returns.
  ErrIsTerminal = true;
  const TCliRun run = Run({"update", "192.168.0.9"});
  EXPECT_EQ(run.Exit, 0);
  // The bar has 30 cells: at 50% 15 are # and 15 are -, and the percent is right-aligned in three
  // columns.
  EXPECT_THAT(
      run.Err.toStdString(),
      HasSubstr("\rWriting firmware                     [###############---------------]  50%"));
  EXPECT_THAT(
      run.Err.toStdString(),
      HasSubstr("\rWriting firmware                     [##############################] 100%"));
  EXPECT_TRUE(run.Out.isEmpty());
  // What stays on the screen once the bar lines are wiped: the results, no announcements.
  QStringList kept;
  for (QString line : run.ErrLines()) {
    // Keeping only what follows the last CR gives what the terminal finally shows on that line;
    // the erase-to-end-of-line escape, three characters, is stripped as well.
    line = line.mid(line.lastIndexOf(u'\r') + 1);
    if (line.startsWith("\x1b[K")) line = line.mid(3);
    kept << line;
  }
  EXPECT_EQ(kept.mid(0, 4),
            (QStringList{"Connecting with 192.168.0.9 Port 21105", "Initializing update OK",
                         "Reading control block OK", "Erasing flash memory OK"}));
  // Announcement lines end in ... and are drawn over by their result, so none may remain.
  EXPECT_TRUE(kept.filter("...").isEmpty());
  // The restart result carries no OK suffix.
  EXPECT_TRUE(kept.contains("Restarting Kavelo"));
}

TEST_F(CliTest, TwoHandheldsAreUpdatedOneAfterTheOtherWithOneSummary) {
  auto& first = Handheld("192.168.0.9");
  // The second has no version installed in any of the three parts and is updated all the same.
  auto& second = Handheld("192.168.0.10", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  // --jobs 1 makes the two updates run in turn, so the connect lines come in argument order.
  const TCliRun run = Run({"update", "192.168.0.9", "192.168.0.10", "--json", "--jobs", "1"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_TRUE(HoldsTheHandheldImages(first));
  EXPECT_TRUE(HoldsTheHandheldImages(second));
  QStringList order;
  for (const auto& e : run.Events())
    if (e["event"] == "log") order << e["line"].toString();
  EXPECT_EQ(order, (QStringList{"Connecting with 192.168.0.9 Port 21105",
                                "Connecting with 192.168.0.10 Port 21105"}));
  QJsonObject summary = run.Events().back();
  QJsonArray handhelds = summary["handhelds"].toArray();
  // Iterating a non-const QJsonArray yields QJsonValueRef, so assigning h writes back into
  // handhelds; seconds is checked, then removed so the rest compares as text.
  for (auto h : handhelds) {
    QJsonObject o = h.toObject();
    // Each update's own time: the second began when the first had ended.
    EXPECT_GE(o["seconds"].toDouble(), 8.0);
    o.remove("seconds");
    h = o;
  }
  // handhelds is a copy taken from summary, so it is put back before the comparison.
  summary["handhelds"] = handhelds;
  EXPECT_EQ(
      QJsonDocument(summary).toJson(QJsonDocument::Compact),
      R"({"event":"summary","exit":0,"handhelds":[{"address":"192.168.0.9","outcome":"updated"},)"
      R"({"address":"192.168.0.10","outcome":"updated"}]})");
}

// FramesAnswered goes to vanishAfterFrames in the handheld's fault rules; FailedStep and Hint are
// the step and the advice the CLI must report for that point.
struct TVanishCase {
  const char* Name;
  uint32_t FramesAnswered;
  const char* FailedStep;
  const char* Hint;
};
void PrintTo(const TVanishCase& c, std::ostream* os) { *os << c.Name; }

class CliVanish : public CliTest, public ::testing::WithParamInterface<TVanishCase> {};

TEST_P(CliVanish, AHandheldThatVanishesFailsAtItsStepAndTheNextOneIsStillUpdated) {
  auto& vanishing = Handheld("192.168.0.9");
  kavelosim::FaultRules faults;
  faults.vanishAfterFrames = GetParam().FramesAnswered;
  vanishing.SetFaults(faults);
  auto& next = Handheld("192.168.0.10");
  // The first fails, the second still succeeds, and the one failure makes the exit 1.
  const TCliRun run = Run({"update", "192.168.0.9", "192.168.0.10", "--jobs", "1"});
  EXPECT_EQ(run.Exit, 1);
  const QString step = QString::fromLatin1(GetParam().FailedStep);
  const QStringList out = WithoutTimes(run.ErrLines());
  EXPECT_TRUE(run.Out.isEmpty());
  // One failure, one line: the handheld, the step, the error and what to do next; not the
  // window's box ("... failed." and "Abort.").
  EXPECT_EQ(out.filter("192.168.0.9: ").size(), 1) << run.Err.toStdString();
  EXPECT_TRUE(out.filter(QRegularExpression(" failed\\.$")).isEmpty());
  EXPECT_TRUE(out.contains("192.168.0.9: " + step + " failed: Nothing received. " +
                           QString::fromLatin1(GetParam().Hint)))
      << run.Err.toStdString();
  EXPECT_FALSE(out.contains("Abort."));
  // The summary closes the output: the counts, then one line per handheld in argument order, the
  // failure with its step and error.
  EXPECT_EQ(out.mid(out.size() - 3),
            (QStringList{"Summary: 1 updated, 0 already up to date, 1 failed",
                         "  192.168.0.9     failed: " + step + ": Nothing received",
                         "  192.168.0.10    updated"}));
  // It vanished before the restart step, so it is left in update mode.
  EXPECT_TRUE(vanishing.InUpdateMode()); // never restarted
  EXPECT_TRUE(HoldsTheHandheldImages(next));
}

// 1 frame fails at Reading control block, 4 in the erase, 12 in the firmware write; once the erase
// may have run, the hint changes.
INSTANTIATE_TEST_SUITE_P(Cases, CliVanish,
                         ::testing::Values(
                             TVanishCase{"AfterUpdateMode", 1, "Reading control block",
                                         "The Kavelo is in update mode with its flash unchanged: "
                                         "run the same command again, or switch it off and on to "
                                         "leave it as it was."},
                             // An erase that went unanswered may have been done all the same.
                             TVanishCase{"InTheErase", 4, "Erasing flash memory",
                                         "The Kavelo stays in update mode and still starts its "
                                         "installed firmware when switched off and on: run the "
                                         "same command again to finish the update."},
                             TVanishCase{"InTheFirmware", 12, "Writing firmware",
                                         "The Kavelo stays in update mode and still starts its "
                                         "installed firmware when switched off and on: run the "
                                         "same command again to finish the update."}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliTest, AHandheldThatNeverAnswersFailsItsFirstStep) {
  const TCliRun run = Run({"update", "192.168.0.77", "--json"});
  EXPECT_EQ(run.Exit, 1);
  // The result is second to last; the summary is last.
  QJsonObject result = run.Events()[run.Events().size() - 2];
  // The one try of the update-mode request waits 5 s for its answer.
  EXPECT_GE(result["seconds"].toDouble(), 5.0);
  EXPECT_LT(result["seconds"].toDouble(), 6.0);
  // seconds is removed so the rest compares as exact compact JSON.
  result.remove("seconds");
  EXPECT_EQ(
      QJsonDocument(result).toJson(QJsonDocument::Compact),
      R"({"address":"192.168.0.77","error":"Nothing received","event":"result",)"
      R"("hint":"Check that the Kavelo is switched on and in this network, then run the same )"
      R"(command again.","outcome":"failed","step":"Initializing update"})");
  // The person watching reads the failure on error output too, on one line.
  EXPECT_EQ(run.Err, "192.168.0.77: Initializing update failed: Nothing received. Check that the "
                     "Kavelo is switched on and in this network, then run the same command "
                     "again.\n");
}

// --radio-module writes the radio image into flash at 0x400, records 0x105 as newFirmwareRM and
// switches the handheld off; the person is told to switch it on to start the radio update.
TEST_F(CliTest, TheRadioModuleIsStagedAndTheHandheldSwitchedOff) {
  auto& handheld = Handheld("192.168.0.9");
  const TCliRun run = Run({"update", "192.168.0.9", "--radio-module"});
  EXPECT_EQ(run.Exit, 0);
  const QStringList out = run.ErrLines();
  EXPECT_TRUE(out.contains("Turning off Kavelo"));
  EXPECT_TRUE(
      out.contains("Turn on the Kavelo to start the internal radio module update procedure."));
  EXPECT_FALSE(handheld.IsPoweredOn());
  static const auto radio = ImageBytes(kImageRadioModule);
  EXPECT_EQ(handheld.ReadFlash(0x400, radio.size()), radio);
  EXPECT_EQ(handheld.GetControlBlock().newFirmwareRM, 0x105u);
}

// --persistent-data writes its image at 0x40000, leaves the control block byte for byte as it was,
// and emits no message event.
TEST_F(CliTest, ThePersistentDataAreRewrittenWithoutAControlBlockOrABox) {
  auto& handheld = Handheld("192.168.0.9");
  const auto before = handheld.GetControlBlock().ToBytes();
  const TCliRun run = Run({"update", "192.168.0.9", "--persistent-data", "--json"});
  EXPECT_EQ(run.Exit, 0);
  static const auto data = ImageBytes(kImagePersistentData);
  EXPECT_EQ(handheld.ReadFlash(0x40000, data.size()), data);
  EXPECT_EQ(handheld.GetControlBlock().ToBytes(), before);
  for (const auto& e : run.Events())
    EXPECT_NE(e["event"], "message");
}

TEST_F(CliTest, AChosenFirmwareFileIsWrittenWithItsVersionAndNeverAsked) {
  QTemporaryDir dir;
  QFile file(dir.filePath("custom.bin"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 3000 bytes of the pattern i*7 truncated to a char, so the file holds none of the known images.
  QByteArray bytes;
  for (int i = 0; i < 3000; ++i)
    bytes.append(static_cast<char>(i * 7));
  file.write(bytes);
  file.close();
  // The installed 0x200 is above the given 0x10A; with a chosen file no question event is emitted
  // even so.
  auto& handheld = Handheld("192.168.0.9", 0x200); // newer than the file: no question all the same
  const TCliRun run =
      Run({"update", "192.168.0.9", "--firmware", file.fileName(), "--firmware-version", "0x10A", "--json"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(handheld.ReadFlash(0x400, 3000), kavelosim::Bytes(bytes.begin(), bytes.end()));
  // The control block's oldFirmwareHM takes the value given with --firmware-version, 0x10A.
  EXPECT_EQ(handheld.GetControlBlock().oldFirmwareHM, 0x10Au);
  for (const auto& e : run.Events())
    EXPECT_NE(e["event"], "question");
}

} // namespace
} // namespace kavelo::test
