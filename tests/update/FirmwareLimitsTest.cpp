// A chosen firmware file against the limit of its sequence, on the virtual clock against the
// simulator's device model: refused before anything is sent, or staged whole without touching
// the persistent data. And why each limit lies where it does.

#include "common/FakePlatform.h"
#include "common/SimDeviceLink.h"
#include "common/BoxView.h"
#include "common/VirtualClock.h"
#include "handheld/Kavelo.h"
#include "update/Images.h"
#include "update/SequenceSupport.h"
#include "update/Sequences.h"
#include "update/Versions.h"

#include <gmock/gmock.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace kavelo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Takes its firmware from the path in File, tracks the last enabled state of the sequence buttons,
// and records announced steps, errors and failed steps; OnStep runs after a step is recorded, so a
// test can act at that moment.
class TFileView : public TBoxView {
public:
  TKavelo& Kavelo() override { return fKavelo; }
  TControlBlock& ControlBlock() override { return fBlock; }
  void SetStatusText(const QString&) override {}
  void AppendLog(const QString&) override {}
  void SetSequenceButtonsEnabled(bool enabled) override { ButtonsEnabled = enabled; }
  bool StepMode(TFirmwareRow) override { return false; }
  TFirmwareChoice Firmware(TFirmwareRow row) override {
    // The same file, with the fixed label "0x10A", is offered for whichever row the sequence asks
    // about.
    TFirmwareChoice choice = ChoiceOfLabel(File, QStringLiteral("0x10A"), row);
    return choice;
  }
  void ShowControlBlockField(int, uint32_t) override {}
  void UpdateControlStates(bool) override {}
  void ReportError(const QString& text) override { Errors << text; }
  void StepAnnounced(const QString& step) override {
    Steps << step;
    if (OnStep) OnStep(step);
  }
  // Only failures are kept, as "step: error", and they are joined into the message of a failed
  // Completed check.
  void StepFinished(const QString& step, bool succeeded, const QString& err) override {
    if (!succeeded) Failures << step + ": " + err;
  }

  QString File;
  QStringList Errors;
  QStringList Steps;
  QStringList Failures;
  // Starts true; the length test expects it true again after the sequence, whether the file was
  // refused or staged.
  bool ButtonsEnabled = true;
  std::function<void(const QString&)> OnStep;

private:
  TKavelo fKavelo;
  TControlBlock fBlock{};
};

// Firmware bytes of which none is 0xFF, so every one of them differs from erased flash.
QByteArray FirmwareBytes(qint64 length, int seed = 0) {
  QByteArray bytes(length, Qt::Uninitialized);
  for (qint64 i = 0; i < length; ++i)
    bytes[i] = static_cast<char>((i * 131 + seed) % 255);
  return bytes;
}

// Copies into the simulator's byte container so flash contents can be compared with ==.
kavelosim::Bytes SimBytes(const QByteArray& bytes) {
  return kavelosim::Bytes(bytes.begin(), bytes.end());
}

// Limit is the largest accepted length, Kind the word the refusal message uses for the row, and
// Sequence the update that reads the file.
struct TRow {
  const char* Name;
  TFirmwareRow Row;
  qint64 Limit; // written out, not taken from the code under test
  const char* Kind;
  TSequenceEnd (*Sequence)(IUpdateView&);
  // The steps between the control-block read and the control-block write, in the sequence's
  // order.
  std::vector<const char*> Staging;
};

// Erases both areas before writing either, and verifies only after both writes.
const TRow kMainController{"MainController",
                           TFirmwareRow::Handheld,
                           195584,
                           "main-controller",
                           UpdateHandheld,
                           {"Erasing flash memory", "Erasing resources", "Writing firmware",
                            "Writing resources", "Verifying firmware", "Verifying resources"}};
// Writes and verifies the resources before the firmware, and has no resource erase step.
const TRow kRadioModule{"RadioModule",
                        TFirmwareRow::RadioModule,
                        235519,
                        "radio-module",
                        UpdateRadioModule,
                        {"Erasing flash memory", "Writing resources", "Verifying resources",
                         "Writing firmware", "Verifying firmware"}};

class FirmwareFileTest : public ::testing::Test {
protected:
  // Flash and versions are preset before any test connects, so each test starts from the same
  // snapshot.
  FirmwareFileTest() {
    fPlatform->Arp = std::vector<TArpRow>{};
    SetLanguageBase(2000);
    fBench->Device.PresetInstalledVersions(0x100, 0x100, 0x100);
    // Calibration and settings, which no firmware sequence may touch.
    fBench->Device.PresetFlash(PersistentDataAddress, SimBytes(FirmwareBytes(0x40000, 77)));
  }
  // Always the same path, truncated, so a second call replaces the file the view already points
  // at.
  QString WriteFile(const QByteArray& bytes) {
    const QString path = fDir.filePath(QStringLiteral("firmware.bin"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
  }
  void Connect() {
    fView.Kavelo().SetLinkFactory(fBench->Factory());
    ASSERT_TRUE(fView.Kavelo().Connect("192.168.0.9", 21105));
  }
  // The end of the highest range that an erase or a write request of the run reached.
  uint64_t HighestAddressChanged() const {
    uint64_t highest = 0;
    for (const auto& e : fBench->Device.Log()) {
      const auto& f = e.bytes;
      // Only received frames of at least 11 bytes whose byte 2 is 0xB0 count, with the
      // little-endian address at offset 5.
      if (e.kind != kavelosim::LogEntry::Kind::Received || f.size() < 11 || f[2] != 0xB0) continue;
      const uint32_t address = ReadLE32(f.data() + 5);
      // A 0xE1 frame covers 0x10000 bytes from its address, and a 0xE4 frame covers the 16-bit
      // length at offset 9, so a 0xE4 frame at 0x3FF00 with length 0x100 ends at 0x40000; with no
      // such frame the result is 0.
      if (f[4] == 0xE1) highest = std::max<uint64_t>(highest, uint64_t{address} + 0x10000);
      if (f[4] == 0xE4)
        highest = std::max<uint64_t>(highest, uint64_t{address} + ReadLE16(f.data() + 9));
    }
    return highest;
  }

  // Order matters: fPlatformScope needs fPlatform, and fBench is built on fClock, which must
  // already exist.
  std::shared_ptr<TFakePlatform> fPlatform = std::make_shared<TFakePlatform>();
  TScopedPlatform fPlatformScope{fPlatform};
  TScopedVirtualClock fClock;
  std::shared_ptr<TSimDeviceBench> fBench = MakeSimDeviceBench(&*fClock);
  QTemporaryDir fDir;
  TFileView fView;
};

// Of turns the row's limit into a file length, and Accepted says whether the sequence must take a
// file of that length.
struct TLength {
  const char* Name;
  std::function<qint64(qint64 limit)> Of;
  bool Accepted;
};
void PrintTo(const TRow& r, std::ostream* os) {
  *os << r.Name;
}
void PrintTo(const TLength& l, std::ostream* os) {
  *os << l.Name;
}

class FirmwareFileLength : public FirmwareFileTest,
                           public ::testing::WithParamInterface<std::tuple<TRow, TLength>> {};

// A refused length must leave everything untouched: NotStarted, exactly one error with the exact
// message, no frame, step or box, and flash equal to the snapshot; an accepted one must complete,
// with the file at FirmwareOffset and the persistent area equal to the snapshot's tail.
TEST_P(FirmwareFileLength, IsRefusedBeforeAnythingIsSentOrStagedWhole) {
  const auto& [row, length] = GetParam();
  const QByteArray bytes = FirmwareBytes(length.Of(row.Limit));
  fView.File = WriteFile(bytes);
  const kavelosim::Bytes before = fBench->Device.Flash();
  Connect();
  const TSequenceEnd end = row.Sequence(fView);
  EXPECT_TRUE(fView.ButtonsEnabled);
  if (!length.Accepted) {
    EXPECT_EQ(end, TSequenceEnd::NotStarted);
    const QString expected =
        bytes.isEmpty()
            ? fView.File + " is 0 bytes; a firmware file cannot be empty. Nothing was sent."
            : QStringLiteral(
                  "%1 is %2 bytes; a %3 firmware can be at most %4 bytes. Nothing was sent.")
                  .arg(fView.File, QString::number(bytes.size()), row.Kind,
                       QString::number(row.Limit));
    EXPECT_THAT(fView.Errors, ElementsAre(expected));
    EXPECT_EQ(fBench->FramesSent, 0u);
    EXPECT_TRUE(fView.Steps.isEmpty());
    EXPECT_TRUE(fClock->Boxes().empty());
    EXPECT_TRUE(fBench->Device.Flash() == before);
    return;
  }
  EXPECT_EQ(end, TSequenceEnd::Completed) << fView.Failures.join(", ").toStdString();
  EXPECT_TRUE(fView.Errors.isEmpty());
  EXPECT_EQ(fBench->Device.ReadFlash(FirmwareOffset, static_cast<size_t>(bytes.size())),
            SimBytes(bytes));
  EXPECT_TRUE(fBench->Device.ReadFlash(PersistentDataAddress, 0x40000) ==
              kavelosim::Bytes(before.begin() + PersistentDataAddress, before.end()));
  EXPECT_LE(HighestAddressChanged(), PersistentDataAddress);
  // The steps of the replay below are the sequence's own.
  QStringList staging;
  for (const char* step : row.Staging)
    staging << step;
  // The first two announced steps come before staging, so the row's list must follow from index 2,
  // in order.
  EXPECT_EQ(fView.Steps.mid(2, staging.size()), staging);
}

// For the radio module TheLimit is 235519 and OneOverTheLimit 235520; 300000 is above both rows'
// limits.
const TLength kLengths[] = {
    {"Empty", [](qint64) { return qint64{0}; }, false},
    {"OneByte", [](qint64) { return qint64{1}; }, true},
    {"TheLimit", [](qint64 limit) { return limit; }, true},
    {"OneOverTheLimit", [](qint64 limit) { return limit + 1; }, false},
    {"ThreeHundredThousand", [](qint64) { return qint64{300000}; }, false},
};

// Test names read like "RadioModule_OneOverTheLimit".
INSTANTIATE_TEST_SUITE_P(Rows, FirmwareFileLength,
                         ::testing::Combine(::testing::Values(kMainController, kRadioModule),
                                            ::testing::ValuesIn(kLengths)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" +
                                  std::get<1>(info.param).Name;
                         });

// The file becomes 300000 bytes when the erase step is announced; since FirmwareBytes never yields
// 0xFF, the erased byte after the original 5000 shows that nothing of the new file was staged.
TEST_F(FirmwareFileTest, AFileChangedAfterItWasCheckedIsStagedAsItWasRead) {
  const QByteArray bytes = FirmwareBytes(5000, 3);
  fView.File = WriteFile(bytes);
  fView.OnStep = [&](const QString& step) {
    if (step == "Erasing flash memory") WriteFile(FirmwareBytes(300000, 9));
  };
  Connect();
  EXPECT_EQ(UpdateHandheld(fView), TSequenceEnd::Completed)
      << fView.Failures.join(", ").toStdString();
  EXPECT_EQ(fBench->Device.ReadFlash(FirmwareOffset, 5001), SimBytes(bytes + char(0xFF)));
  EXPECT_LE(HighestAddressChanged(), PersistentDataAddress);
}

// The row's staging steps replayed with the sequence's own operations and arguments, but with the
// check left out: what a file of that length does to the handheld.
struct TReplay {
  const char* Name;
  TRow Row;
  std::function<qint64(qint64 limit)> Length;
  const char* Failure; // the step that fails and its error; empty: all pass
  // Whether the persistent area must still equal the snapshot once the replay stops.
  bool PersistentDataKept;
};

void PrintTo(const TReplay& r, std::ostream* os) {
  *os << r.Name;
}

class WithoutTheCheck : public FirmwareFileTest, public ::testing::WithParamInterface<TReplay> {};

// Enters update mode, then runs the row's staging steps in order, stopping at the first failure;
// its "step: error" must equal Failure, and the persistent area must match the snapshot exactly
// when PersistentDataKept is set.
TEST_P(WithoutTheCheck, AFileOverTheLimitFailsItsRowsOwnVerify) {
  const TReplay& c = GetParam();
  QBuffer firmware;
  firmware.setData(FirmwareBytes(c.Length(c.Row.Limit)));
  ASSERT_TRUE(firmware.open(QIODevice::ReadOnly));
  const auto languages = OpenImage(kImageLanguages);
  ASSERT_TRUE(languages);
  const kavelosim::Bytes before = fBench->Device.Flash();
  Connect();
  TKavelo& k = fView.Kavelo();
  // All operations are built up front over the same buffer; the row's Staging list picks which run
  // and in what order.
  std::map<std::string, TStepOperation> operations{
      {"Erasing flash memory", EraseStagingArea(k, firmware)},
      {"Erasing resources", EraseRange(k, ResourceBlockBegin, ResourceBlockEnd)},
      {"Writing firmware", WriteImage(k, FirmwareOffset, firmware)},
      {"Writing resources", WriteImage(k, LanguageAddress, *languages)},
      {"Verifying firmware", VerifyImage(k, FirmwareOffset, firmware)},
      {"Verifying resources", VerifyImage(k, LanguageAddress, *languages)}};
  QString err;
  ASSERT_TRUE(UpdateModeEntry(k)(err)) << err.toStdString();
  QString failure;
  for (const char* step : c.Row.Staging) {
    if (!operations.at(step)(err)) {
      failure = QString(step) + ": " + err;
      break;
    }
  }
  EXPECT_EQ(failure, c.Failure);
  const kavelosim::Bytes persistent(before.begin() + PersistentDataAddress, before.end());
  EXPECT_EQ(fBench->Device.ReadFlash(PersistentDataAddress, 0x40000) == persistent,
            c.PersistentDataKept);
}

// The main controller's limit, 195584, is 0x2FC00; the radio module's, 235519, is one below
// 0x39800.
INSTANTIATE_TEST_SUITE_P(
    Lengths, WithoutTheCheck,
    ::testing::Values(
        TReplay{"MainControllerAtTheLimit", kMainController, [](qint64 l) { return l; }, "", true},
        // Its last byte lies at 0x30000, where the resources' verify expects erased flash.
        TReplay{"MainControllerOneOver", kMainController, [](qint64 l) { return l + 1; },
                "Verifying resources: Verification failed (page number: 0, last page: 404)", true},
        // The file that cost a handheld its calibration: erased and overwritten from 0x40000 on.
        TReplay{"MainController300000", kMainController, [](qint64) { return qint64{300000}; },
                "Writing resources: Memory differs", false},
        TReplay{"RadioModuleAtTheLimit", kRadioModule, [](qint64 l) { return l; }, "", true},
        // Its verify's last page, counted with the offset twice, is the resources' first page.
        TReplay{"RadioModuleOneOver", kRadioModule, [](qint64 l) { return l + 1; },
                "Verifying firmware: Verification failed (page number: 928, last page: 928)",
                true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file that opens but fails while being read must yield no stream and an error naming the path,
// the reason and "Nothing was sent."
TEST(FirmwareFileLimits, AFileThatFailsWhileItIsReadIsRefused) {
  // Linux answers a read of this process's memory at address 0 with an I/O error.
  const QString path = QStringLiteral("/proc/self/mem");
  if (!QFile::exists(path)) GTEST_SKIP() << "needs Linux's /proc";
  const TOpenedImage image = ReadFirmwareFile(path, TFirmwareRow::Handheld);
  EXPECT_FALSE(image.Stream);
  EXPECT_THAT(
      image.Error.toStdString(),
      ::testing::MatchesRegex("/proc/self/mem could not be read whole: .+\\. Nothing was sent\\."));
}

// The limits are checked against the same literal numbers as in TRow; each built-in image must fit
// its row's limit.
TEST(FirmwareFileLimits, FollowFromTheFlashMapAndLetTheBuiltInImagesThrough) {
  EXPECT_EQ(FirmwareFileLimit(TFirmwareRow::Handheld), 195584u);
  EXPECT_EQ(FirmwareFileLimit(TFirmwareRow::RadioModule), 235519u);
  for (const auto& [row, name] : {std::pair{TFirmwareRow::Handheld, kImageFirmware},
                                  std::pair{TFirmwareRow::RadioModule, kImageRadioModule}}) {
    const auto image = OpenImage(name);
    ASSERT_TRUE(image);
    EXPECT_LE(image->size(), FirmwareFileLimit(row)) << name;
    // The built-in image goes through as it is stored, unread and unchecked.
    const TOpenedImage opened = OpenFirmwareImage(TFirmwareChoice{}, row);
    EXPECT_TRUE(opened.BuiltIn);
    ASSERT_TRUE(opened.Stream);
    // The class name comes from Qt's meta-object, so a stream of any other QIODevice class, such
    // as a buffer holding a copy, fails here.
    EXPECT_EQ(std::string(opened.Stream->metaObject()->className()), "QFile");
  }
}

} // namespace
} // namespace kavelo::test
