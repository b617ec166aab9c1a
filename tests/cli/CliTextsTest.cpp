// The command line's own texts: a table for each of the seven languages, complete, with the
// English placeholders in their order, and a run in another language that prints no English
// sentence of its own.

#include "cli/CliFixture.h"
#include "cli/CliTexts.h"
#include "cli/Interrupt.h"
#include "update/Languages.h"

#include <QRegularExpression>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace kavelo::test {
namespace {

using ::testing::HasSubstr;

// The words of a text outside its placeholders, in runs of at least three words: what would
// show that an English sentence was left in a translated output.
QStringList EnglishPhrases() {
  QStringList phrases;
  const QHash<int, QString> english = cli::CliTextTable(QStringLiteral("en"));
  static const QRegularExpression placeholder(QStringLiteral("\\{[a-z_]+\\}"));
  for (const QString& text : english) {
    for (const QString& part : text.split(placeholder)) {
      const QString phrase = part.trimmed();
      if (phrase.split(u' ', Qt::SkipEmptyParts).size() >= 3) phrases << phrase;
    }
  }
  return phrases;
}

class CliTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(CliTexts, AreCompleteWithTheEnglishPlaceholdersInOrderAndNoAccelerators) {
  const QString code = QString::fromLatin1(GetParam());
  const QHash<int, QString> english = cli::CliTextTable(QStringLiteral("en"));
  const QHash<int, QString> table = cli::CliTextTable(code);
  ASSERT_EQ(english.size(), cli::txt::Last - cli::txt::Usage + 1);
  EXPECT_EQ(table.size(), english.size());
  int sameAsEnglish = 0;
  for (int number = cli::txt::Usage; number <= cli::txt::Last; ++number) {
    SCOPED_TRACE(code.toStdString() + " " + std::to_string(number));
    ASSERT_TRUE(table.contains(number));
    const QString& text = table[number];
    EXPECT_FALSE(text.trimmed().isEmpty());
    EXPECT_EQ(cli::Placeholders(text), cli::Placeholders(english[number])) << text.toStdString();
    EXPECT_FALSE(text.contains(u'&')) << text.toStdString();
    EXPECT_FALSE(text.contains(u'\r') || text.contains(u'\t')) << text.toStdString();
    if (code != QLatin1String("en") && text == english[number]) {
      ++sameAsEnglish;
      // A word may be the same in both languages; a sentence may not.
      EXPECT_LT(text.split(u' ').size(), 2) << text.toStdString();
    }
  }
  EXPECT_LE(sameAsEnglish, 4);
}

INSTANTIATE_TEST_SUITE_P(Languages, CliTexts,
                         ::testing::Values("de", "en", "fr", "es", "it", "cs", "nl"),
                         [](const auto& info) { return std::string(info.param); });

TEST(CliTextFillIn, TakesTheArgumentsInOrderOnceAndLeavesBracesInThemAlone) {
  EXPECT_EQ(cli::FillIn("{address}: {step} failed", {"10.0.0.1", "{x}"}), "10.0.0.1: {x} failed");
  EXPECT_EQ(cli::FillIn("{a} and {b}", {"1"}), "1 and {b}");
  EXPECT_EQ(cli::FillIn("{a}", {"1", "2"}), "1");
  EXPECT_EQ(cli::Placeholders("{address} holds {installed}"),
            (QStringList{"address", "installed"}));
}

struct TLanguageRun {
  const char* Code;
  const char* YesNo; // the prompt's letters
};
void PrintTo(const TLanguageRun& c, std::ostream* os) { *os << c.Code; }

class CliInLanguage : public CliTest, public ::testing::WithParamInterface<TLanguageRun> {};

// A failure, a question, an interruption, info, help and a usage error in one language: none of
// the command line's English sentences is left in what the person or the script reads.
TEST_P(CliInLanguage, PrintsNoEnglishSentenceOfItsOwn) {
  const QString code = QString::fromLatin1(GetParam().Code);
  const auto language = QStringList{"--language", code};
  QString all;
  const auto keep = [&all](const TCliRun& run) { all += run.Out + run.Err; };

  keep(Run(QStringList{"--help"} + language));
  keep(Run(QStringList{"update", "--yes", "--skip-current"} + language));
  keep(Run(QStringList{"info", "192.168.0.77"} + language)); // never answers: fails
  Handheld("192.168.0.9");
  keep(Run(QStringList{"info", "192.168.0.9"} + language));
  // Current: asked on the terminal, answered No.
  Handheld("192.168.0.10", 0x109);
  InIsTerminal = true;
  Typed.push_back(QStringLiteral("n\n"));
  const TCliRun asked = Run(QStringList{"update", "192.168.0.10"} + language);
  EXPECT_THAT(asked.Err.toStdString(), HasSubstr(std::string(" ") + GetParam().YesNo + " "));
  keep(asked);
  InIsTerminal = false;
  // Stopped while writing the firmware.
  bool stopped = false;
  Stop = [&stopped] { return stopped; };
  OnErr = [&stopped](const QString& err) {
    if (err.contains(u'\n') && err.count(u'\n') >= 10) stopped = true;
  };
  const TCliRun interrupted = Run(QStringList{"update", "192.168.0.9"} + language);
  EXPECT_EQ(interrupted.Exit, 130);
  keep(interrupted);

  for (const QString& phrase : EnglishPhrases())
    EXPECT_FALSE(all.contains(phrase)) << code.toStdString() << ": \"" << phrase.toStdString()
                                       << "\"";
  // The window's table speaks the language too: no English step or result text.
  for (const char* english : {"Initializing update", "Nothing received", "failed", "Restarting"})
    EXPECT_FALSE(all.contains(QLatin1String(english))) << english;
}

INSTANTIATE_TEST_SUITE_P(Languages, CliInLanguage,
                         ::testing::Values(TLanguageRun{"de", "[j/N]"}, TLanguageRun{"fr", "[o/N]"},
                                           TLanguageRun{"es", "[s/N]"}, TLanguageRun{"it", "[s/N]"},
                                           TLanguageRun{"cs", "[a/N]"}, TLanguageRun{"nl", "[j/N]"}),
                         [](const auto& info) { return std::string(info.param.Code); });

// The signal handlers, in a child of the test: the first signal asks the run to stop and lets it
// go on, a read that waits for the person gives way to it, and the second ends at once with 130.
TEST(CliSignalsDeathTest, TheFirstAsksTheRunToStopAndTheSecondEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(10);
        cli::interrupt::Install(false);
        if (cli::interrupt::Requested()) std::_Exit(11);
        // The person has typed nothing; the signal comes while the answer is awaited.
        std::thread signal([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          kill(getpid(), SIGINT);
        });
        const std::optional<QString> answer = cli::interrupt::ReadLine(fds[0]);
        signal.join();
        if (answer || !cli::interrupt::Requested()) std::_Exit(12);
        kill(getpid(), SIGTERM);
        std::_Exit(13); // not reached: the second signal ends the program
      },
      ::testing::ExitedWithCode(130), "");
}

} // namespace
} // namespace kavelo::test
