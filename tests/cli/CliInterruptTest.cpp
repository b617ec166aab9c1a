// A run stopped on purpose (Ctrl+C): each handheld ends after the exchange under way, the report
// says what it holds, which is what its flash holds, and the same command run again finishes it.

#include "cli/CliFixture.h"
#include "cli/HandheldStateCheck.h"

#include <QJsonArray>

namespace kavelo::test {
namespace {

using ::testing::HasSubstr;

struct TStopCase {
  const char* Name;
  const char* Event;  // the event ("step": its announcement, "progress") that asks the run to stop
  const char* Step;   // of this step
  const char* Stage;  // the stage the handheld is reported at
  bool During;        // reported as cut short in that step, else stopped before it
};
void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Name; }

class CliStop : public CliTest, public ::testing::WithParamInterface<TStopCase> {
protected:
  // Stops the run at the first event of that kind about that step.
  void StopAtEvent(const QString& event, const QString& step) {
    Stop = [this] { return fStopped; };
    OnOut = [this, event, step](const QString& out) {
      const QString line = out.section(u'\n', -2, -2);
      if (line.contains(QStringLiteral(R"("event":"%1")").arg(event)) &&
          line.contains(QStringLiteral(R"("step":"%1")").arg(step)))
        fStopped = true;
    };
  }
  bool fStopped = false;
};

TEST_P(CliStop, EndsAfterTheExchangeReportsWhatTheHandheldHoldsAndARunAgainFinishesIt) {
  const TStopCase& c = GetParam();
  auto& handheld = Handheld("192.168.0.9");
  const kavelosim::Bytes before = handheld.Flash();
  StopAtEvent(QString::fromLatin1(c.Event), QString::fromLatin1(c.Step));
  const TCliRun run = Run({"update", "192.168.0.9", "--json"});
  EXPECT_EQ(run.Exit, 130);

  // The run ends with the handheld's result and the summary, both interrupted.
  const auto events = run.Events();
  ASSERT_GE(events.size(), 2u);
  const QJsonObject result = events[events.size() - 2];
  const QJsonObject summary = events.back();
  EXPECT_EQ(result["event"], "result");
  EXPECT_EQ(result["outcome"], "interrupted");
  const bool started = QLatin1String(c.Stage) != QLatin1String("untouched");
  EXPECT_EQ(result["started"], started);
  EXPECT_EQ(result["stage"], c.Stage);
  if (started) {
    EXPECT_EQ(result["step"], c.Step);
    EXPECT_EQ(result["during"], c.During);
  }
  EXPECT_EQ(result["state"].toArray().isEmpty(), !started);
  EXPECT_EQ(result["hint"], "Run the same command again to finish the update.");
  EXPECT_EQ(summary["event"], "summary");
  EXPECT_EQ(summary["exit"], 130);
  EXPECT_EQ(summary["handhelds"].toArray()[0].toObject()["outcome"], "interrupted");
  // The person reads that the run is stopping, once, and then where the handheld stands.
  EXPECT_EQ(run.Err.count("Stopping: "), 1) << run.Err.toStdString();
  for (const auto& sentence : result["state"].toArray())
    EXPECT_THAT(run.Err.toStdString(), HasSubstr(sentence.toString().toStdString()));
  const QString cutShort = c.During ? result["step"].toString() : QString();
  EXPECT_TRUE(HoldsWhatTheReportSays(handheld, before, c.Stage, cutShort));

  // Run again, uninterrupted: it finishes the update.
  Stop = nullptr;
  OnOut = nullptr;
  const TCliRun again = Run({"update", "192.168.0.9"});
  EXPECT_EQ(again.Exit, 0) << again.Err.toStdString();
  EXPECT_TRUE(HoldsTheHandheldImages(handheld));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CliStop,
    ::testing::Values(
        TStopCase{"BeforeTheUpdateModeRequest", "step", "Initializing update", "untouched", false},
        TStopCase{"BeforeTheControlBlockRead", "step", "Reading control block", "update-mode",
                  false},
        TStopCase{"BeforeTheErase", "step", "Erasing flash memory", "update-mode", false},
        TStopCase{"InTheErase", "progress", "Erasing flash memory", "update-mode", true},
        TStopCase{"InTheFirmwareWrite", "progress", "Writing firmware", "resources-erased", true},
        TStopCase{"InTheResourceVerify", "progress", "Verifying resources", "firmware-verified",
                  true},
        TStopCase{"BeforeTheControlBlockWrite", "step", "Writing control block",
                  "resources-verified", false},
        TStopCase{"BeforeTheRestart", "step", "Restarting Kavelo", "announced", false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliTest, PlainLinesTellWhereAStoppedHandheldStandsAndWhatToDo) {
  auto& handheld = Handheld("192.168.0.9");
  bool stopped = false;
  Stop = [&stopped] { return stopped; };
  OnErr = [&stopped](const QString& err) {
    if (err.contains("Writing firmware...\n")) stopped = true;
  };
  const TCliRun run = Run({"update", "192.168.0.9"});
  EXPECT_EQ(run.Exit, 130);
  EXPECT_TRUE(run.Out.isEmpty());
  const QStringList lines = WithoutTimes(run.ErrLines());
  const qsizetype at = lines.indexOf("192.168.0.9: interrupted before Writing firmware.");
  ASSERT_GE(at, 0) << run.Err.toStdString();
  EXPECT_EQ(lines.mid(at + 1),
            (QStringList{"  It is in update mode.",
                         "  The staging area and the control block are erased.",
                         "  The language resources are erased.",
                         "  Switched off and on, it starts its installed firmware.",
                         "Run the same command again to finish the update.",
                         "Summary: 0 updated, 0 already up to date, 0 failed, 1 interrupted",
                         "  192.168.0.9     interrupted: Writing firmware"}));
  EXPECT_TRUE(handheld.InUpdateMode());
  EXPECT_EQ(handheld.Installs().hm, 0u);
}

// The version question gives way to the stop: nothing is answered for the person, the
// handheld is restarted as it was.
TEST_F(CliTest, AStopWhileTheQuestionWaitsRestartsTheHandheldUnchanged) {
  auto& handheld = Handheld("192.168.0.9", 0x109);
  const kavelosim::Bytes before = handheld.Flash();
  InIsTerminal = true;
  bool stopped = false;
  Stop = [&stopped] { return stopped; };
  OnErr = [&stopped](const QString& err) {
    if (err.contains("[y/N]")) stopped = true;
  };
  const TCliRun run = Run({"update", "192.168.0.9", "--json"});
  EXPECT_EQ(run.Exit, 130);
  const auto events = run.Events();
  ASSERT_GE(events.size(), 2u);
  const QJsonObject result = events[events.size() - 2];
  EXPECT_EQ(result["outcome"], "interrupted");
  EXPECT_EQ(result["stage"], "restarted");
  EXPECT_EQ(result["state"].toArray(), QJsonArray{"It was restarted with its flash unchanged."});
  EXPECT_FALSE(handheld.InUpdateMode());
  EXPECT_EQ(handheld.Flash(), before);
}

} // namespace
} // namespace kavelo::test
