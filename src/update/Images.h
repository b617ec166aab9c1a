#pragma once
// The images the tool installs, found by name and read as whole byte streams, and where they go.

#include "handheld/HandheldProtocol.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

namespace kavelo {

inline constexpr char kImageFirmware[] = "Kavelo_Firmware";
inline constexpr char kImageRadioModule[] = "Kavelo_ESP8266";
inline constexpr char kImageLanguages[] = "Kavelo_Languages";
inline constexpr char kImagePersistentData[] = "Kavelo_PersistentFlashData";

inline constexpr uint32_t ControlBlockAddress = 0x00000;
inline constexpr uint32_t FirmwareOffset = 0x400;
inline constexpr uint32_t ResourceBlockBegin = 0x30000;
inline constexpr uint32_t ResourceBlockEnd = 0x3FFFF;
inline constexpr uint32_t LanguageAddress = 0x3A000;
inline constexpr uint32_t PersistentDataAddress = 0x40000;
inline constexpr uint32_t kTransferSize = 256;

// Where the erase of the staging area ends for an image of that length: twice FirmwareOffset past
// its length, not once. It starts at 0, so it takes the control block in the first unit with it.
constexpr uint32_t StagingEraseEnd(uint32_t imageLength) { return imageLength + 2 * FirmwareOffset; }

// The two firmware images that a user may replace by a file of their own.
enum class TFirmwareRow { Handheld, RadioModule };

// The longest firmware file each sequence can stage. Both sequences verify the language resources
// over the whole 64 KB unit they lie in, comparing what lies before LanguageAddress with erased
// flash, and the firmware up to a last page that counts FirmwareOffset twice, comparing what lies
// after the image with erased flash. A longer file fails one of these verifies, after the staging
// area and the control block were erased.
//
// The main controller's sequence verifies the resources last: its image must end where their unit
// begins.
inline constexpr uint32_t kMainControllerFirmwareLimit =
    LanguageAddress - LanguageAddress % handheld::kEraseUnitSize - FirmwareOffset;
// The radio module's sequence verifies the resources before it writes the firmware, so its image
// may reach into their unit; but its firmware verify's last page, (length + 2 * FirmwareOffset) / 256,
// must stay below the resources' first page.
inline constexpr uint32_t kRadioModuleFirmwareLimit = LanguageAddress - 2 * FirmwareOffset - 1;
static_assert(LanguageAddress % handheld::kPageSize == 0,
              "the radio module's limit counts whole pages below the resources");
static_assert(kMainControllerFirmwareLimit + FirmwareOffset == ResourceBlockBegin);
// Neither sequence's staging erase reaches the persistent data.
static_assert(StagingEraseEnd(kMainControllerFirmwareLimit) <= PersistentDataAddress);
static_assert(StagingEraseEnd(kRadioModuleFirmwareLimit) <= PersistentDataAddress);

uint32_t FirmwareFileLimit(TFirmwareRow row);

// Why a chosen firmware file of that length cannot go into the row's sequence (empty, or longer
// than its limit); empty when it can. One sentence that names the file, its length and the limit.
QString CheckFirmwareFile(const QString& name, qint64 length, TFirmwareRow row);

// The built-in image of that name, opened for reading; nothing if the build lacks it.
std::unique_ptr<QIODevice> OpenImage(const char* name);

// Why a chosen firmware file is refused, for a user who reads another language than Error's.
enum class TFileRefusal { None, CannotOpen, Empty, TooLong, NotReadWhole };

// An opened firmware image: the built-in one, or a file the user chose.
struct TOpenedImage {
  std::unique_ptr<QIODevice> Stream;
  bool BuiltIn = false;
  QString Error; // why it could not be opened, or why it is refused
  TFileRefusal Refusal = TFileRefusal::None;
  qint64 Length = 0; // the refused file's length (Empty, TooLong)
  QString Reason;    // the system's words (CannotOpen, NotReadWhole)
};

// A chosen firmware file, read whole into memory once, so that the bytes checked are the bytes
// written and verified whatever happens to the file afterwards; refused by CheckFirmwareFile.
TOpenedImage ReadFirmwareFile(const QString& name, TFirmwareRow row);

// The firmware a sequence installs, and the version it writes into the control block.
struct TFirmwareChoice {
  bool BuiltIn = true; // the row's built-in image; else the file below
  QString File;        // the chosen file's name, as the user gave it
  // The file's bytes when they were read already (read once for a whole run of the command
  // line); read when the sequence starts otherwise.
  std::shared_ptr<const QByteArray> Bytes;
  QString VersionText; // as typed: "0x109", "265"; a text that is no number ends the sequence
};

// The selection rule of the window's firmware rows: the row's built-in image when its label shows
// the built-in label text, else the label's text taken as a file name.
TFirmwareChoice ChoiceOfLabel(const QString& labelCaption, const QString& versionText,
                              TFirmwareRow row);
// What the "Opening file" step names: the built-in label text, or the file.
QString ChoiceCaption(const TFirmwareChoice& choice, TFirmwareRow row);

// Opens the chosen image: the built-in one, or the file's bytes, refused by CheckFirmwareFile.
TOpenedImage OpenFirmwareImage(const TFirmwareChoice& choice, TFirmwareRow row);

} // namespace kavelo
