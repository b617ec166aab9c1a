// The command line: what it accepts, and the usage errors that end a run before anything is
// sent.

#include "cli/CliOptions.h"

#include "cli/CliFixture.h"

#include <QTemporaryDir>

namespace kavelo::test {
namespace {

using ::testing::HasSubstr;

// One usage-error case. Name becomes the instance's name through the name generator and through
// PrintTo. Arguments are handed to the program one by one as UTF-8 strings.
struct TUsageCase {
  const char* Name;
  std::vector<const char*> Arguments;
  const char* Message; // a part of the error line
};
// Lets gtest print a failing parameter by its case name rather than by its raw bytes.
void PrintTo(const TUsageCase& c, std::ostream* os) {
  *os << c.Name;
}

// Parameterised over TUsageCase while keeping CliTest's in-process run.
class CliUsage : public CliTest, public ::testing::WithParamInterface<TUsageCase> {};

// Every case must exit 2, name its reason and the help hint on error output, print nothing to
// standard output and open no link.
TEST_P(CliUsage, EndsWithExitTwoAndSaysWhySendingNothing) {
  int linksOpened = 0;
  // Replaces the fixture's link factory with one that only counts calls and returns an empty
  // pointer. Any attempt to reach a handheld therefore shows as linksOpened above zero.
  LinkFactory = [&](uint32_t, TKaveloDataEvent, uint16_t, uint16_t) {
    ++linksOpened;
    return std::unique_ptr<IKaveloLink>();
  };
  QStringList arguments;
  for (const char* a : GetParam().Arguments)
    arguments << QString::fromUtf8(a);
  const TCliRun run = Run(arguments);
  EXPECT_EQ(run.Exit, 2);
  EXPECT_THAT(run.Err.toStdString(), HasSubstr(GetParam().Message));
  // The help hint follows every usage error, whatever its reason.
  EXPECT_THAT(run.Err.toStdString(), HasSubstr("Try 'kavelo-cli --help'"));
  // Standard output stays empty, so a script reading it gets no partial result from a refused
  // command line.
  EXPECT_TRUE(run.Out.isEmpty());
  EXPECT_EQ(linksOpened, 0);
}

// The lambda at the end turns each case's Name into the instance name, so a failure reads as
// Cases/CliUsage.NotAnAddress, for example.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(
        TUsageCase{"NoCommand", {}, "no command given"},
        TUsageCase{"UnknownCommand", {"flash", "192.168.0.9"}, "unknown command flash"},
        TUsageCase{"UnknownOption", {"update", "192.168.0.9", "--force"}, "unknown option --force"},
        TUsageCase{
            "NotAnAddress", {"update", "kavelo.local"}, "kavelo.local is not an IPv4 address"},
        TUsageCase{"UpdateWithoutAddress", {"update", "--yes"}, "update needs the address"},
        TUsageCase{"InfoWithoutAddress", {"info"}, "info needs the address"},
        TUsageCase{
            "SearchWithTwoAddresses", {"search", "192.168.0.1", "10.0.0.1"}, "at most one address"},
        TUsageCase{"YesWithInfo", {"info", "192.168.0.9", "--yes"}, "belong to the update command"},
        TUsageCase{
            "RadioModuleWithSearch", {"search", "--radio-module"}, "belong to the update command"},
        TUsageCase{"RadioAndPersistent",
                   {"update", "192.168.0.9", "--radio-module", "--persistent-data"},
                   "--radio-module and --persistent-data exclude each other"},
        TUsageCase{"YesAndSkip",
                   {"update", "192.168.0.9", "--yes", "--skip-current"},
                   "--yes and --skip-current exclude each other"},
        TUsageCase{"FirmwareWithoutVersion",
                   {"update", "192.168.0.9", "--firmware", "CMakeCache.txt"},
                   "--firmware and --firmware-version go together"},
        TUsageCase{"VersionWithoutFirmware",
                   {"update", "192.168.0.9", "--firmware-version", "0x109"},
                   "--firmware and --firmware-version go together"},
        // The old spelling of the firmware's version: --version is the program's now.
        TUsageCase{"VersionWithAValue",
                   {"update", "192.168.0.9", "--version", "0x109"},
                   "--version prints the program's version and takes nothing else"},
        TUsageCase{
            "MissingFirmwareFile",
            {"update", "192.168.0.9", "--firmware", "/nonexistent/fw.bin", "--firmware-version",
             "0x109"},
            "cannot read the firmware file /nonexistent/fw.bin"},
        TUsageCase{"FirmwareWithPersistentData",
                   {"update", "192.168.0.9", "--persistent-data", "--firmware",
                    "/nonexistent/fw.bin", "--firmware-version", "1"},
                   "--firmware does not apply"},
        TUsageCase{"UnknownLanguage",
                   {"update", "192.168.0.9", "--language", "pt"},
                   "unknown language pt"},
        TUsageCase{"LanguageWithoutValue",
                   {"update", "192.168.0.9", "--language"},
                   "option --language needs a value"},
        TUsageCase{"FlagWithAValue",
                   {"update", "192.168.0.9", "--json=1"},
                   "option --json takes no value"},
        TUsageCase{"NoJobs", {"update", "192.168.0.9", "--jobs", "0"}, "--jobs 0 is not a number"},
        TUsageCase{"TooManyJobs",
                   {"update", "192.168.0.9", "--jobs=65"},
                   "--jobs 65 is not a number from 1 to 64"},
        TUsageCase{"JobsInWords",
                   {"update", "192.168.0.9", "--jobs", "eight"},
                   "--jobs eight is not a number"},
        TUsageCase{"JobsWithSearch", {"search", "--jobs", "2"}, "--jobs belongs to the info"},
        TUsageCase{"AllWithTwoAddresses",
                   {"update", "--all", "192.168.0.1", "10.0.0.1"},
                   "--all takes at most one address"},
        TUsageCase{"AllWithInfo", {"info", "--all"}, "belong to the update command"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unlike MissingFirmwareFile, the file here exists and can be read. The only fault left is the
// version "1.10", which the parser rejects because it is not a plain number.
TEST_F(CliTest, AVersionThatIsNoNumberIsAUsageError) {
  // QTemporaryDir removes the directory and fw.bin when the test ends.
  QTemporaryDir dir;
  QFile file(dir.filePath("fw.bin"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The contents do not matter: 1000 bytes only give the parser a file it can read.
  file.write(QByteArray(1000, '\x5A'));
  file.close();
  const TCliRun run =
      Run({"update", "192.168.0.9", "--firmware", file.fileName(), "--firmware-version", "1.10"});
  EXPECT_EQ(run.Exit, 2);
  EXPECT_THAT(run.Err.toStdString(), HasSubstr("--firmware-version 1.10 is not a number"));
  EXPECT_TRUE(fHandhelds.empty());
}

// A log path in a directory that does not exist is refused while the options are read, with exit
// 2, before any handheld is contacted.
TEST_F(CliTest, ALogFileThatCannotBeWrittenEndsTheRunBeforeAnythingIsSent) {
  const TCliRun run = Run({"update", "192.168.0.9", "--log", "/nonexistent/dir/kavelo.log"});
  EXPECT_EQ(run.Exit, 2);
  EXPECT_THAT(run.Err.toStdString(),
              HasSubstr("cannot write the log file /nonexistent/dir/kavelo.log"));
  EXPECT_TRUE(fHandhelds.empty());
}

// --help wins over anything around it: a command before it, the short form -h, or an unknown
// option after it. Each still gives exit 0, the usage on standard output and empty error output.
TEST_F(CliTest, HelpPrintsTheUsageAndSucceedsWhateverFollows) {
  for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"update", "-h"},
                                       QStringList{"--help", "--no-such-option"}}) {
    const TCliRun run = Run(arguments);
    EXPECT_EQ(run.Exit, 0);
    // The usage opens with the search line and also lists --skip-current, so the update options
    // are checked to be in the same text.
    EXPECT_TRUE(run.Out.startsWith("Usage: kavelo-cli search [ADDRESS] [OPTION]..."));
    EXPECT_THAT(run.Out.toStdString(), HasSubstr("--skip-current"));
    EXPECT_TRUE(run.Err.isEmpty());
  }
}

// Calls the parser directly, without a run. The global --json before the command, a second address
// after an option and --language=DE in the equals form all land in their fields.
TEST(CliOptions, ReadTheUpdateWithItsOptionsInAnyOrder) {
  cli::TCliOptions o;
  QString error;
  ASSERT_TRUE(
      cli::ParseCommandLine({"--json", "update", "192.168.0.9", "--radio-module", "192.168.0.10",
                             "--skip-current", "--language=DE", "--log", "run.log"},
                            o, error))
      << error.toStdString();
  EXPECT_EQ(o.Command, cli::TCommand::Update);
  // Addresses keep the order they were given in, even when an option stands between them.
  EXPECT_EQ(o.Addresses, (QStringList{"192.168.0.9", "192.168.0.10"}));
  EXPECT_EQ(o.Kind, cli::TUpdateKind::RadioModule);
  EXPECT_EQ(o.Answer, cli::TVersionAnswer::SkipCurrent);
  EXPECT_TRUE(o.Json);
  // The language value is kept as written, upper case included.
  EXPECT_EQ(o.Language, "DE");
  EXPECT_EQ(o.LogFile, "run.log");
  // No --firmware was given, so the firmware file field stays empty.
  EXPECT_TRUE(o.FirmwareFile.isEmpty());
}

// One TCliOptions is reused over three parses. Jobs falling back from 16 to kDefaultJobs, and All
// from true to false, show that each parse resets what the previous one set.
TEST(CliOptions, UpdateAllTakesTheNetworksAddressAndJobsAtMost) {
  cli::TCliOptions o;
  QString error;
  // 16 lies inside the range from 1 to 64 that TooManyJobs names.
  ASSERT_TRUE(cli::ParseCommandLine({"update", "--all", "--jobs", "16"}, o, error))
      << error.toStdString();
  EXPECT_TRUE(o.All);
  EXPECT_EQ(o.Jobs, 16);
  EXPECT_TRUE(o.Addresses.isEmpty());
  // --all accepts one address and keeps it in Addresses.
  ASSERT_TRUE(cli::ParseCommandLine({"update", "10.0.0.7", "--all"}, o, error));
  EXPECT_EQ(o.Addresses, QStringList{"10.0.0.7"});
  EXPECT_EQ(o.Jobs, cli::kDefaultJobs);
  // --jobs is accepted by info as well as by update, here in the equals form with two addresses.
  ASSERT_TRUE(cli::ParseCommandLine({"info", "10.0.0.7", "10.0.0.8", "--jobs=1"}, o, error));
  EXPECT_EQ(o.Jobs, 1);
  EXPECT_FALSE(o.All);
}

// search accepts no address or one; two is the SearchWithTwoAddresses usage error.
TEST(CliOptions, SearchTakesNoAddressOrOne) {
  cli::TCliOptions o;
  QString error;
  ASSERT_TRUE(cli::ParseCommandLine({"search"}, o, error));
  EXPECT_EQ(o.Command, cli::TCommand::Search);
  EXPECT_TRUE(o.Addresses.isEmpty());
  ASSERT_TRUE(cli::ParseCommandLine({"search", "10.0.0.7", "--json"}, o, error));
  EXPECT_EQ(o.Addresses, QStringList{"10.0.0.7"});
  // A search leaves the update-only fields at their defaults: Ask for the answer and Handheld for
  // the kind.
  EXPECT_EQ(o.Answer, cli::TVersionAnswer::Ask);
  EXPECT_EQ(o.Kind, cli::TUpdateKind::Handheld);
}

} // namespace
} // namespace kavelo::test
