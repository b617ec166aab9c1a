// search and info in-process, and the language of the texts.

#include "cli/CliFixture.h"
#include "cli/CliTexts.h"
#include "update/Languages.h"

#include <cerrno>
#include "common/ScriptedKaveloLink.h"

namespace kavelo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Search tests run the CLI against one scripted device made from the fixture's clock: peers are
// scripted with AnnounceFrom, and the frames the CLI sends are read back from fDevice->Sent.
class CliSearch : public CliTest {
protected:
  // By the time this body runs, fDevice's in-class initializer has already run, so its factory can
  // be handed to LinkFactory; every link the CLI opens in these tests goes through this device.
  CliSearch() { LinkFactory = fDevice->Factory(); }
  void AnnounceFrom(std::vector<QString> peers) { fDevice->AnnounceFrom(std::move(peers)); }
  // Collects the destination of every SendFrameTo whose payload is exactly the four bytes below,
  // in send order with duplicates kept; any other frame or send kind is ignored.
  std::vector<QString> Restarted() const {
    std::vector<QString> out;
    for (const auto& s : fDevice->Sent)
      if (s.Kind == TSentFrame::SendFrameTo && s.Frame == TBytes{0x04, 0x00, 0x31, 0x00})
        out.push_back(s.IPAddress);
    return out;
  }
  // fClock belongs to the CliTest base, which is constructed before this member, so the device
  // shares the fixture's clock and its waits advance NowMs.
  std::shared_ptr<TScriptedDevice> fDevice = MakeScriptedDevice(fClock.get());
};

TEST_F(CliSearch, PrintsEachFoundAddressOnceAndLogsTheWindowsLinesAside) {
  AnnounceFrom({"192.168.0.9", "192.168.0.10", "192.168.0.10"});
  const TCliRun run = Run({"search"});
  EXPECT_EQ(run.Exit, 0);
  // Standard output has each address once, while error output below keeps one Found line and one
  // Restarting line per announcement; on both, .10 comes before .9.
  EXPECT_THAT(run.OutLines(), ElementsAre("192.168.0.10", "192.168.0.9"));
  EXPECT_THAT(run.ErrLines(),
              ElementsAre("Found Peer IP 192.168.0.10", "Found Peer IP 192.168.0.10",
                          "Found Peer IP 192.168.0.9", "Restarting Peer IP 192.168.0.10",
                          "Restarting Peer IP 192.168.0.10", "Restarting Peer IP 192.168.0.9",
                          "Kavelo with IP address 192.168.0.10 found."));
  // Three frames for three announcements: the duplicate address receives the frame twice.
  EXPECT_THAT(Restarted(), ElementsAre("192.168.0.10", "192.168.0.10", "192.168.0.9"));
  // From the adapter of the window's address 192.168.0.100, with the window's waits.
  EXPECT_EQ(fDevice->LastAddress, MakeIP(192, 168, 0, 100));
  // The exact total, 7310 ms of simulated time, fixes every wait of the search; adding or dropping
  // one changes the sum.
  EXPECT_EQ(fClock->NowMs(), 10u + 500 + 500 + 3 * 100 + 6000);
  EXPECT_EQ(fDevice->Link, nullptr); // closed again
}

// No AnnounceFrom call, so nothing answers; the German option shows the not-found text follows the
// chosen language, on error output with standard output empty.
TEST_F(CliSearch, WithNoHandheldItSaysSoAndEndsWithExitThree) {
  const TCliRun run = Run({"search", "--language", "de"});
  EXPECT_EQ(run.Exit, 3);
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_THAT(run.ErrLines(), ElementsAre("Keine Kavelo gefunden!"));
  // With no answer, the clock ends at 6000 ms.
  EXPECT_EQ(fClock->NowMs(), 5000u + 500 + 500);
}

// update --all searches first; with no peer it emits only the message and a summary with an empty
// handhelds array and exit 3.
TEST_F(CliSearch, UpdateAllWithNoHandheldSearchesSaysSoAndEndsWithExitThree) {
  const TCliRun run = Run({"update", "--all", "--json"});
  EXPECT_EQ(run.Exit, 3);
  const auto events = run.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "message");
  EXPECT_EQ(events[0]["text"], "No Kavelo found!");
  EXPECT_EQ(QJsonDocument(events[1]).toJson(QJsonDocument::Compact),
            R"({"event":"summary","exit":3,"handhelds":[]})");
  // The search's own waits, from the adapter of the window's address; nothing else was opened.
  EXPECT_EQ(fDevice->LastAddress, MakeIP(192, 168, 0, 100));
  EXPECT_EQ(fClock->NowMs(), 5000u + 500 + 500);
  EXPECT_EQ(fDevice->Link, nullptr);
}

TEST_F(CliSearch, AnAddressOutsideEveryAdapterSearchesFromTheFirstAdapter) {
  AnnounceFrom({"192.168.0.23"});
  const TCliRun run = Run({"search", "10.1.1.1", "--json"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(fDevice->LastAddress, MakeIP(192, 168, 0, 5));
  const auto events = run.Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0]["line"], "LocalIP leer, versuche Adapter 192.168.0.5");
  EXPECT_EQ(events[3]["event"], "message");
  EXPECT_EQ(events[3]["caption"], "Search");
  EXPECT_EQ(events[4]["event"], "found");
  EXPECT_EQ(events[4]["address"], "192.168.0.23");
}

// Without a server endpoint and with EACCES scripted, opening the UDP port fails; the CLI ends
// with exit 3 on one line naming port 21105, the adapter address and the system's error text, and
// sends no frame.
TEST_F(CliSearch, AnEndpointThatCannotBindNamesTheSystemsReason) {
  fDevice->HasServer = false;
  fDevice->OpenError = {EACCES, "Permission denied"};
  const TCliRun run = Run({"search"});
  EXPECT_EQ(run.Exit, 3);
  EXPECT_EQ(run.Err, "kavelo-cli: cannot open UDP port 21105 on 192.168.0.5: Permission denied\n");
  EXPECT_TRUE(fDevice->Sent.empty());
}

// Installed versions 0x108, 0xFFFFFFFF and 0x112 for main controller, radio module and resources;
// a version prints as V with a point after the first hex digit, so 0x108 reads V1.08, while
// 0xFFFFFFFF reads as '-'.
TEST_F(CliTest, InfoPrintsTheInstalledAndBuiltInVersionsAndRestartsTheHandheld) {
  auto& handheld = Handheld("192.168.0.9", 0x108, 0xFFFFFFFF, 0x112);
  const TCliRun run = Run({"info", "192.168.0.9"});
  EXPECT_EQ(run.Exit, 0);
  // The data, one handheld a line, on standard output; the headings are for the person.
  EXPECT_THAT(run.OutLines(),
              ElementsAre("192.168.0.9     V1.08      V1.09      -          V1.05      V1.12      V1.12"));
  // The connection steps, then the two heading lines, go to error output; the run ends by
  // restarting the handheld.
  EXPECT_THAT(run.ErrLines(),
              ElementsAre("Connecting with 192.168.0.9 Port 21105", "Initializing update...",
                          "Initializing update OK", "Reading control block...",
                          "Reading control block OK", "Restarting Kavelo...", "Restarting Kavelo",
                          "                main controller       radio module          resources",
                          "address         installed  built-in   installed  built-in   installed  "
                          "built-in"));
  // The restart takes the handheld out of update mode again.
  EXPECT_FALSE(handheld.InUpdateMode());
}

// 0x109 = 265, 0x105 = 261, 0x112 = 274; 0x12345678 is shown as hex text and 0xFFFFFFFF as none,
// while each _value field keeps the raw number.
TEST_F(CliTest, InfoInJsonGivesTheVersionsAsTextAndValue) {
  Handheld("192.168.0.9", 0x109, 0x12345678, 0xFFFFFFFF);
  const TCliRun run = Run({"info", "192.168.0.9", "--json"});
  EXPECT_EQ(run.Exit, 0);
  // The info object is the last event of the stream.
  const QJsonObject info = run.Events().back();
  EXPECT_EQ(QJsonDocument(info).toJson(QJsonDocument::Compact),
            R"({"address":"192.168.0.9","event":"info",)"
            R"("main_controller":{"built_in":"V1.09","built_in_value":265,)"
            R"("installed":"V1.09","installed_value":265},)"
            R"("radio_module":{"built_in":"V1.05","built_in_value":261,)"
            R"("installed":"0x12345678","installed_value":305419896},)"
            R"("resources":{"built_in":"V1.12","built_in_value":274,)"
            R"("installed":"none","installed_value":4294967295}})");
}

TEST_F(CliTest, InfoOfAHandheldThatDoesNotAnswerFails) {
  const TCliRun run = Run({"info", "192.168.0.77"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(run.Out.isEmpty());
  // One line for the failure, with what to do next; not the window's box.
  EXPECT_THAT(run.ErrLines(),
              ElementsAre("Connecting with 192.168.0.77 Port 21105", "Initializing update...",
                          "192.168.0.77: Initializing update failed: Nothing received. Check that "
                          "the Kavelo is switched on and in this network, then run the same "
                          "command again."));
}

// One language case: Name names the instance, Options are appended to the arguments, System
// becomes the fixture's system language, and Base is added to each text number in ResourceText
// (German 1000 up to Dutch 7000).
struct TLanguageCase {
  const char* Name;
  std::vector<const char*> Options;
  QLocale::Language System;
  int Base;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const TLanguageCase& c, std::ostream* os) { *os << c.Name; }

class CliLanguage : public CliTest, public ::testing::WithParamInterface<TLanguageCase> {};

// The step, result and box texts of a handheld that does not answer, in the chosen language.
TEST_P(CliLanguage, TextsComeFromTheMessageTableOfTheChosenLanguage) {
  SystemLanguage = GetParam().System;
  QStringList arguments{"info", "192.168.0.77"};
  // Cases with no Options leave the choice to the system language; Japanese, which has no table
  // here, gets base 2000, the one the English case uses.
  for (const char* o : GetParam().Options)
    arguments << QString::fromLatin1(o);
  const TCliRun run = Run(arguments);
  EXPECT_EQ(run.Exit, 1);
  // Text numbers are offsets within a language's block, e.g. for German text(186) is
  // ResourceText(1186).
  const auto text = [](int number) { return ResourceText(GetParam().Base + number); };
  const QString step = text(186) + " " + text(180);
  // The hint comes from the CLI's own table for the code at index Base / 1000 - 1 in kLanguages
  // (base 3000 gives index 2); value() returns an empty string for a missing entry, hence the
  // assert below.
  const QString hint = cli::CliTextTable(QString::fromLatin1(kLanguages[GetParam().Base / 1000 - 1].Code)).value(782);
  ASSERT_FALSE(hint.isEmpty());
  EXPECT_THAT(run.ErrLines(),
              ElementsAre(text(197) + " 192.168.0.77 Port 21105", step + "...",
                          "192.168.0.77: " + step + " " + text(171) + ": " + text(201) + ". " +
                              hint));
  EXPECT_EQ(LanguageBase(), 2000); // the run leaves the process's language as it was
}

// The option is accepted as two arguments, in = form and in upper case; the System cases pass no
// option at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliLanguage,
    ::testing::Values(TLanguageCase{"German", {"--language", "de"}, QLocale::English, 1000},
                      TLanguageCase{"English", {"--language=en"}, QLocale::German, 2000},
                      TLanguageCase{"French", {"--language", "FR"}, QLocale::English, 3000},
                      TLanguageCase{"Spanish", {"--language", "es"}, QLocale::English, 4000},
                      TLanguageCase{"Italian", {"--language", "it"}, QLocale::English, 5000},
                      TLanguageCase{"Czech", {"--language", "cs"}, QLocale::English, 6000},
                      TLanguageCase{"Dutch", {"--language", "nl"}, QLocale::English, 7000},
                      TLanguageCase{"SystemGerman", {}, QLocale::German, 1000},
                      TLanguageCase{"SystemDutch", {}, QLocale::Dutch, 7000},
                      TLanguageCase{"SystemJapanese", {}, QLocale::Japanese, 2000}),
    [](const auto& info) { return std::string(info.param.Name); });

// The German wording is written out literally here, so a wrong table entry is caught even though
// the parameterized test builds its expectations from the same tables.
TEST_F(CliTest, GermanTextsReadAsTheTableHasThem) {
  const TCliRun run = Run({"info", "192.168.0.77", "--language", "de"});
  EXPECT_THAT(run.ErrLines(),
              ElementsAre("Verbinde mit 192.168.0.77 Port 21105", "Initialisiere Aktualisierung...",
                          "192.168.0.77: Initialisiere Aktualisierung fehlgeschlagen: Nichts "
                          "empfangen. Prüfen, ob die Kavelo eingeschaltet und in diesem Netzwerk "
                          "ist, dann denselben Befehl erneut ausführen."));
}

} // namespace
} // namespace kavelo::test
