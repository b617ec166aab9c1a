// The built-in images and the selection rule.

#include "update/Images.h"
#include "update/SequenceSupport.h"
#include "update/Versions.h"

#include <gmock/gmock.h>

#include <QTemporaryFile>

namespace kavelo {
namespace {

// One built-in image to check: the name given to OpenImage and the byte count that both its size()
// and a full read must equal.
struct ImageCase {
  const char* Name;
  qint64 Length;
};

class BuiltInImages : public ::testing::TestWithParam<ImageCase> {};

// size() and the length of readAll() are checked separately, so a stream that reports one length
// but yields another still fails.
TEST_P(BuiltInImages, AreFoundByNameAsWholeStreamsOfTheirLength) {
  auto stream = OpenImage(GetParam().Name);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->size(), GetParam().Length);
  const QByteArray bytes = stream->readAll();
  EXPECT_EQ(bytes.size(), GetParam().Length);
  // A placeholder says so in its first bytes, so it is never mistaken for real firmware.
  if (bytes.startsWith("KAVELO PLACEHOLDER IMAGE")) {
    // The marker must be followed by a space and the image's own name, so a placeholder opened
    // under another image's name also fails.
    EXPECT_TRUE(bytes.startsWith(QByteArray("KAVELO PLACEHOLDER IMAGE ") + GetParam().Name));
  }
}

// The firmware image's 49056 bytes reappear in the selection test below as the size of the
// built-in handheld choice.
INSTANTIATE_TEST_SUITE_P(Four, BuiltInImages,
                         ::testing::Values(ImageCase{kImageFirmware, 49056}, ImageCase{kImageRadioModule, 232820},
                                           ImageCase{kImageLanguages, 21620},
                                           ImageCase{kImagePersistentData, 261636}));

TEST(ImageSelection, TheBuiltInLabelMeansTheBuiltInImageElseTheLabelIsAFileName) {
  // Each label goes through ChoiceOfLabel with "0x109" and the handheld row, then
  // OpenFirmwareImage for the same row.
  const auto open = [](const QString& label) {
    return OpenFirmwareImage(ChoiceOfLabel(label, QStringLiteral("0x109"), TFirmwareRow::Handheld),
                             TFirmwareRow::Handheld);
  };
  auto builtIn = open(HMFirmwareLabel());
  EXPECT_TRUE(builtIn.BuiltIn);
  ASSERT_NE(builtIn.Stream, nullptr);
  EXPECT_EQ(builtIn.Stream->size(), 49056);

  // The flush puts the ten bytes into the file before it is opened again by name, so the chosen
  // stream sees size 10.
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write("0123456789");
  file.flush();
  auto chosen = open(file.fileName());
  EXPECT_FALSE(chosen.BuiltIn);
  ASSERT_NE(chosen.Stream, nullptr);
  EXPECT_EQ(chosen.Stream->size(), 10);

  // A path that cannot be opened gives no stream and an error naming the path; only the start of
  // the message is checked.
  auto missing = open(QStringLiteral("/nonexistent/file.bin"));
  EXPECT_EQ(missing.Stream, nullptr);
  EXPECT_THAT(missing.Error.toStdString(), ::testing::StartsWith("Cannot open file \"/nonexistent/file.bin\""));
  EXPECT_EQ(OpenImage("Kavelo_Nothing"), nullptr);
}

// The expected answer is true when the second value is at least the first, read in the ways these
// cases pin down.
TEST(VersionQuestion, AsksOnlyForAnInstalledVersionNotBelowTheNewOne) {
  EXPECT_TRUE(AlreadyInstalled(0x109, 0x109));
  EXPECT_TRUE(AlreadyInstalled(0x109, 0x200));
  EXPECT_FALSE(AlreadyInstalled(0x109, 0x108));
  // 0xFFFFFFFF as the second value is expected false, though as unsigned it is above 0x109, while
  // 0x80000000 below is expected true.
  EXPECT_FALSE(AlreadyInstalled(0x109, 0xFFFFFFFF));
  EXPECT_TRUE(AlreadyInstalled(-1, 0));                 // a negative version is below any
  EXPECT_TRUE(AlreadyInstalled(0x109, 0x80000000));     // compared as unsigned, not negative
  EXPECT_FALSE(AlreadyInstalled(0x7FFFFFFF, 0x10));
}

} // namespace
} // namespace kavelo
