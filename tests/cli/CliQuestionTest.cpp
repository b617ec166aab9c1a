// The question "same or newer version already installed": asked on a terminal, answered by
// --yes or --skip-current, and answered No where nobody can be asked.

#include "cli/CliFixture.h"

namespace kavelo::test {
namespace {

using ::testing::HasSubstr;

// One way the question can be met on an already current handheld. Options are added to the update,
// and Terminal says whether input counts as a terminal. Updates is the expected decision, and
// AnsweredBy is the expected answered_by field of the JSON question event.
struct TQuestionCase {
  const char* Name;
  std::vector<const char*> Options;
  bool Terminal;
  std::optional<const char*> Typed; // nothing: the input ends
  bool Updates;
  const char* AnsweredBy;
};
void PrintTo(const TQuestionCase& c, std::ostream* os) { *os << c.Name; }

class CliQuestion : public CliTest, public ::testing::WithParamInterface<TQuestionCase> {
protected:
  // Must be called before Run. It sets the fixture's input-terminal flag and, if the case types
  // something, queues that line as the answer.
  void InTerminal(const TQuestionCase& c) {
    InIsTerminal = c.Terminal;
    if (c.Typed) Typed.push_back(QString::fromUtf8(*c.Typed));
  }
};

TEST_P(CliQuestion, IsAnsweredAsTheOptionsAndTheTerminalSay) {
  const auto& c = GetParam();
  // radio chooses which question text is expected, the radio module's or the Kavelo's.
  const bool radio = std::find_if(c.Options.begin(), c.Options.end(), [](const char* o) {
                       return std::string(o) == "--radio-module";
                     }) != c.Options.end();
  // The change count is taken before the run, so that afterwards it tells whether anything was
  // written. An older version, 0x108 in the last test, is not asked about.
  auto& handheld = Handheld("192.168.0.9", 0x109, 0x105); // both already current
  const uint64_t flashChanges = handheld.FlashChangeCount();
  InTerminal(c);
  QStringList arguments{"update", "192.168.0.9", "--json"};
  for (const char* o : c.Options)
    arguments << QString::fromLatin1(o);
  const TCliRun run = Run(arguments);
  // Exit is 0 in every case: declining the update counts as success.
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();

  const QString text =
      radio ? "There exists already a same or higher firmware version in the radio module."
            : "There exists already a same or higher firmware version in the Kavelo.";
  std::vector<QJsonObject> questions;
  for (const auto& e : run.Events())
    if (e["event"] == "question") questions.push_back(e);
  // Exactly one question event per run, whatever answers it.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0]["caption"], "Info about Firmware Update");
  EXPECT_EQ(questions[0]["text"], text + "\nDo you still want to continue with the firmware update?");
  EXPECT_EQ(questions[0]["answer"], c.Updates ? "yes" : "no");
  EXPECT_EQ(questions[0]["answered_by"], c.AnsweredBy);
  // Asked on the terminal, the question goes to error output: standard output is the script's.
  EXPECT_EQ(run.Err.contains("continue with the firmware update? [y/N] "),
            std::string(c.AnsweredBy) == "terminal");

  // The event before the last is taken as the handheld's result; the last one is the summary.
  const QJsonObject result = run.Events()[run.Events().size() - 2];
  EXPECT_EQ(result["outcome"], c.Updates ? "updated" : "up-to-date");
  // An update changes the flash at least once; a declined one leaves the count where it was.
  if (c.Updates) {
    EXPECT_GT(handheld.FlashChangeCount(), flashChanges);
  } else {
    // Restarted (not switched off) with its flash untouched.
    EXPECT_EQ(handheld.FlashChangeCount(), flashChanges);
    // After a No, the handheld has left update mode and is still powered on.
    EXPECT_FALSE(handheld.InUpdateMode());
    EXPECT_TRUE(handheld.IsPoweredOn());
  }
}

// YesOnATerminalAsksNothing queues "n" yet expects an update by --yes, so -y answers before the
// terminal is read. TypedJa shows that " Ja\n", leading space and all, counts as yes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliQuestion,
    ::testing::Values(
        TQuestionCase{"Yes", {"--yes"}, false, std::nullopt, true, "--yes"},
        TQuestionCase{"YesOnATerminalAsksNothing", {"-y"}, true, "n", true, "--yes"},
        TQuestionCase{
            "SkipCurrent", {"--skip-current"}, false, std::nullopt, false, "--skip-current"},
        TQuestionCase{"NoTerminal", {}, false, std::nullopt, false, "no terminal"},
        TQuestionCase{"TypedY", {}, true, "y\n", true, "terminal"},
        TQuestionCase{"TypedJa", {}, true, " Ja\n", true, "terminal"},
        TQuestionCase{"TypedN", {}, true, "n\n", false, "terminal"},
        TQuestionCase{"TypedNothing", {}, true, "\n", false, "terminal"},
        TQuestionCase{"InputEnded", {}, true, std::nullopt, false, "terminal"},
        TQuestionCase{"RadioModuleTypedY", {"--radio-module"}, true, "y", true, "terminal"},
        TQuestionCase{"RadioModuleSkipCurrent",
                      {"--radio-module", "--skip-current"},
                      false,
                      std::nullopt,
                      false,
                      "--skip-current"}),
    [](const auto& info) { return std::string(info.param.Name); });

// With no terminal the question is still printed, followed by the No and the two options that
// would change it, then the summary.
TEST_F(CliTest, WithoutATerminalThePlainLinesSayHowToUpdateAnyway) {
  Handheld("192.168.0.9", 0x109);
  const TCliRun run = Run({"update", "192.168.0.9"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_TRUE(run.Out.isEmpty());
  const QStringList out = WithoutTimes(run.ErrLines());
  EXPECT_EQ(out.mid(out.size() - 5),
            (QStringList{"There exists already a same or higher firmware version in the Kavelo.",
                         "Do you still want to continue with the firmware update?",
                         "Answered No (no terminal); --yes updates anyway, --skip-current skips "
                         "without asking",
                         "Summary: 0 updated, 1 already up to date, 0 failed",
                         "  192.168.0.9     already up to date"}));
}

// Error output to a file or a pipe: the question once, after the line it follows and before the
// answer is read, then the answer on a line of its own.
TEST_F(CliTest, LinesToAFileAskOnceAfterTheLineTheQuestionFollowsAndKeepTheAnswer) {
  Handheld("192.168.0.9", 0x109);
  // Input counts as a terminal, so the question is asked. Error output is not set as a terminal
  // here, so the prompt "[y/N] " is ended by a newline and the answer follows on its own line.
  InIsTerminal = true;
  Typed.push_back(QStringLiteral("yes\n"));
  const TCliRun run = Run({"update", "192.168.0.9"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_TRUE(run.Out.isEmpty());
  // The question text appears once: the answer line does not repeat it.
  EXPECT_EQ(run.Err.count("There exists already"), 1);
  EXPECT_THAT(run.Err.toStdString(),
              HasSubstr("Reading control block OK\n"
                        "There exists already a same or higher firmware version in the Kavelo.\n"
                        "Do you still want to continue with the firmware update? [y/N] \n"
                        "Answered Yes (terminal)\n"
                        "Erasing flash memory...\n"));
}

// Calls RunCli directly with its own environment, so that ReadAnswer can capture error output at
// the moment the answer is read.
TEST_F(CliTest, TheQuestionIsOnErrorOutputBeforeTheAnswerIsRead) {
  Handheld("192.168.0.9", 0x109);
  InIsTerminal = true;
  ErrIsTerminal = true;
  QString errWhenRead;
  cli::TCliEnvironment env;
  TCliRun run;
  env.Out = [&run](const QByteArray& bytes) { run.Out += QString::fromLocal8Bit(bytes); };
  env.Err = [&run](const QByteArray& bytes) { run.Err += QString::fromLocal8Bit(bytes); };
  env.ErrIsTerminal = true;
  env.InIsTerminal = true;
  // Snapshots error output when the answer is requested, then answers No.
  env.ReadAnswer = [&]() -> std::optional<QString> {
    errWhenRead = run.Err;
    return QStringLiteral("n\n");
  };
  // fClock and HandheldsFactory come from the fixture, so the timing and the handhelds match what
  // Run uses.
  env.Clock = fClock;
  env.SystemLanguage = QLocale::English;
  env.LinkFactory = HandheldsFactory();
  run.Exit = cli::RunCli({"update", "192.168.0.9"}, env);
  EXPECT_EQ(run.Exit, 0);
  // The prompt must be the very end of what was written when reading began, with no newline after
  // "[y/N] ".
  EXPECT_TRUE(errWhenRead.endsWith("Reading control block OK\n"
                                   "There exists already a same or higher firmware version in "
                                   "the Kavelo.\n"
                                   "Do you still want to continue with the firmware update? [y/N] "))
      << errWhenRead.toStdString();
  // On the terminal the typed answer stands after it: nothing repeats the question.
  EXPECT_EQ(run.Err.count("There exists already"), 1);
  EXPECT_TRUE(run.Out.isEmpty());
}

// 0x108 is below the current firmware, so the update goes ahead without the question, even on a
// terminal with nothing typed.
TEST_F(CliTest, AnOlderInstalledVersionIsNotAskedAbout) {
  Handheld("192.168.0.9", 0x108);
  InIsTerminal = true;
  const TCliRun run = Run({"update", "192.168.0.9"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_THAT(run.Err.toStdString(), ::testing::Not(HasSubstr("same or higher")));
  EXPECT_TRUE(run.Out.isEmpty());
}

} // namespace
} // namespace kavelo::test
