// --firmware with a file its sequence cannot stage without harm: a usage error of one sentence,
// before the port is opened; a file up to the limit is staged whole.

#include "cli/CliFixture.h"

#include <QTemporaryDir>

#include <functional>

namespace kavelo::test {
namespace {

using ::testing::HasSubstr;

// One firmware row: extra options that select it, its largest accepted file in bytes, and the word
// the error sentence uses for it.
struct TRowCase {
  const char* Name;
  std::vector<const char*> Options; // besides --firmware and --version
  qint64 Limit;
  const char* Kind;
};

// Of derives the file's length from the row's limit; Accepted says whether that length is staged
// or refused.
struct TLengthCase {
  const char* Name;
  std::function<qint64(qint64 limit)> Of;
  bool Accepted;
};

void PrintTo(const TRowCase& r, std::ostream* os) {
  *os << r.Name;
}
void PrintTo(const TLengthCase& l, std::ostream* os) {
  *os << l.Name;
}

class CliFirmwareFile : public CliTest,
                        public ::testing::WithParamInterface<std::tuple<TRowCase, TLengthCase>> {};

TEST_P(CliFirmwareFile, IsAUsageErrorBeforeThePortOpensOrIsStagedWhole) {
  const auto& [row, length] = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("firmware.bin");
  QByteArray bytes(length.Of(row.Limit), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 31 + 1) % 255);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
  file.close();

  auto& handheld = Handheld("192.168.0.9");
  // Calibration and settings, which no firmware may touch.
  handheld.PresetFlash(0x40000, kavelosim::Bytes(0x40000, 0x5A));
  // Compared whole after a refusal, and above 0x40000 after an accepted staging.
  const kavelosim::Bytes before = handheld.Flash();
  int linksOpened = 0;
  const TKaveloLinkFactory handhelds = HandheldsFactory();
  // Counts the links opened while handing each one to the simulated handheld; a refusal must open
  // none.
  LinkFactory = [&](uint32_t address, TKaveloDataEvent handler, uint16_t port, uint16_t localPort) {
    ++linksOpened;
    return handhelds(address, std::move(handler), port, localPort);
  };
  QStringList arguments{"update", "192.168.0.9", "--firmware", path, "--firmware-version", "0x10A"};
  for (const char* option : row.Options)
    arguments << option;
  const TCliRun run = Run(arguments);

  if (!length.Accepted) {
    EXPECT_EQ(run.Exit, 2);
    const QString sentence =
        bytes.isEmpty()
            ? path + " is 0 bytes; a firmware file cannot be empty. Nothing was sent."
            : QStringLiteral(
                  "%1 is %2 bytes; a %3 firmware can be at most %4 bytes. Nothing was sent.")
                  .arg(path, QString::number(bytes.size()), row.Kind, QString::number(row.Limit));
    // Exactly one line: the program's name, the sentence, a newline.
    EXPECT_EQ(run.Err, "kavelo-cli: " + sentence + "\n");
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_EQ(linksOpened, 0);
    EXPECT_EQ(fHandhelds.at("192.168.0.9")->FramesSent, 0u);
    EXPECT_TRUE(handheld.Flash() == before);
    return;
  }
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_EQ(linksOpened, 1);
  // An accepted file lands at 0x400 with every byte, up to the limit.
  EXPECT_EQ(handheld.ReadFlash(0x400, static_cast<size_t>(bytes.size())),
            kavelosim::Bytes(bytes.begin(), bytes.end()));
  EXPECT_TRUE(handheld.ReadFlash(0x40000, 0x40000) ==
              kavelosim::Bytes(before.begin() + 0x40000, before.end()));
}

// Two rows times five lengths gives ten cases. The limit itself is accepted and one byte over it
// is refused, and 300000 is over both limits.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliFirmwareFile,
    ::testing::Combine(
        ::testing::Values(TRowCase{"MainController", {}, 195584, "main-controller"},
                          TRowCase{"RadioModule", {"--radio-module"}, 235519, "radio-module"}),
        ::testing::Values(
            TLengthCase{"Empty", [](qint64) { return qint64{0}; }, false},
            TLengthCase{"OneByte", [](qint64) { return qint64{1}; }, true},
            TLengthCase{"TheLimit", [](qint64 limit) { return limit; }, true},
            TLengthCase{"OneOverTheLimit", [](qint64 limit) { return limit + 1; }, false},
            TLengthCase{"ThreeHundredThousand", [](qint64) { return qint64{300000}; }, false})),
    [](const auto& info) {
      // Names like MainController_OneOverTheLimit.
      return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

TEST_F(CliTest, TheUsageNamesBothLimits) {
  const TCliRun run = Run({"--help"});
  // Wherever the help's lines break.
  EXPECT_THAT(run.Out.simplified().toStdString(),
              HasSubstr("at most 195584 bytes, with --radio-module at most 235519 bytes"));
}

} // namespace
} // namespace kavelo::test
