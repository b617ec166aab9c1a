// The command-station records byte for byte, and the booster description's text operations.

#include "net/CommandStationRecords.h"

#include <cstring>
#include <gmock/gmock.h>
#include <type_traits>
#include <vector>

namespace kavelo {
namespace {

using TBytes = std::vector<uint8_t>;
using ::testing::ElementsAreArray;

// Copies the record's object representation into a vector of exactly sizeof(TRecord) bytes. The
// static_assert keeps memcpy defined for the type.
template <class TRecord> TBytes BytesOf(const TRecord& record) {
  static_assert(std::is_trivially_copyable_v<TRecord>);
  TBytes bytes(sizeof(TRecord));
  std::memcpy(bytes.data(), &record, sizeof(TRecord));
  return bytes;
}

// Builds a record from a byte table, the inverse of BytesOf. A table whose length differs from
// sizeof(TRecord) fails the test.
template <class TRecord> TRecord FromBytes(const TBytes& bytes) {
  TRecord record;
  EXPECT_EQ(bytes.size(), sizeof(TRecord));
  std::memcpy(&record, bytes.data(), sizeof(TRecord));
  return record;
}

// The header holds these at compile time; here a record whose size drifts is named in the
// report with the size a payload of it has on the wire.
#define KAVELO_RECORD(T, wire)                                                                     \
  RecordSize {                                                                                     \
#T, sizeof(T), wire                                                                            \
  }

// One row per record: the stringised type name, its sizeof, and the payload size expected on the
// wire.
struct RecordSize {
  const char* Name;
  size_t Actual;
  size_t Wire;
};

// Only sizeof is compared, so any padding or widened field shows up as a mismatch, reported under
// the type's name.
TEST(CommandStationRecordsTest, EveryRecordHasItsWireSize) {
  for (const RecordSize& r :
       {KAVELO_RECORD(TCommonSettings, 10), KAVELO_RECORD(TMMDCCSettings, 16),
        KAVELO_RECORD(THwInfo, 8), KAVELO_RECORD(TSystemState, 16), KAVELO_RECORD(TRailComData, 13),
        KAVELO_RECORD(TCANMessage, 16), KAVELO_RECORD(TBoosterCommonSettings, 7),
        KAVELO_RECORD(TBoosterMMDCCSettings, 18), KAVELO_RECORD(TBoosterSystemState, 24),
        KAVELO_RECORD(TDecoderSystemState, 44), KAVELO_RECORD(TDecoderCVSettings, 100),
        KAVELO_RECORD(TBoosterDescription, 32), KAVELO_RECORD(TGlidraData, 13),
        KAVELO_RECORD(TGlidraDataExt, 63), KAVELO_RECORD(TGlidraDataExt2, 136),
        KAVELO_RECORD(TGlidraInput, 2), KAVELO_RECORD(TGlidraInputExt, 42),
        KAVELO_RECORD(TGlidraSettings, 24)})
    EXPECT_EQ(r.Actual, r.Wire) << r.Name;
}

#undef KAVELO_RECORD

// Casting to uint8_t pins each enumerator's numeric value, which is what the records store. The
// next test shows StopState taking a single byte.
TEST(CommandStationRecordsTest, EnumerationsStartAtZeroInOneByte) {
  EXPECT_EQ(static_cast<uint8_t>(TProgrammingType::ptNothing), 0);
  EXPECT_EQ(static_cast<uint8_t>(TProgrammingType::ptBoth), 3);
  EXPECT_EQ(static_cast<uint8_t>(TGlidraLocoType::LT_UNKNOWN), 3);
  EXPECT_EQ(static_cast<uint8_t>(TGlidraFindState::FIND_SCAN), 2);
  EXPECT_EQ(static_cast<uint8_t>(TGlidraStopStateType::STOP_MID), 5);
  EXPECT_EQ(static_cast<uint8_t>(TGlidraState::GLS_GO), 21);
  EXPECT_EQ(static_cast<uint8_t>(TGlidraState::GLS_TEST_RAILCOM_CV29), 30);
}

TEST(CommandStationRecordsTest, GlidraDataExtPutsItsUnalignedIntegersLittleEndian) {
  TGlidraDataExt ext{};
  ext.LocoAddress_Scan_Failed = 0xA1;
  ext.LocoCV29 = 0xA2;
  ext.Kp = 0x11223344;
  ext.PosDeviation = -2;
  ext.pwm_hi_bwd = 0xBEEF;
  ext.StopState = TGlidraStopStateType::STOP_L2;
  ext.Dis_L1 = 0x55667788;
  ext.DistanceViolation = 0x01020304;
  ext.hw_monitor_motor_2 = 0xCAFE;
  const TBytes bytes = BytesOf(ext);
  EXPECT_EQ(bytes[0], 0xA1);
  EXPECT_EQ(bytes[1], 0xA2);
  // Kp follows two one-byte fields directly, so it starts at offset 2 with no padding, lowest byte
  // first: 0x11223344 gives 44 33 22 11.
  EXPECT_THAT(TBytes(bytes.begin() + 2, bytes.begin() + 6),
              ElementsAreArray({0x44, 0x33, 0x22, 0x11}));
  // PosDeviation of -2 is stored in two's complement across offsets 30 to 33.
  EXPECT_THAT(TBytes(bytes.begin() + 30, bytes.begin() + 34),
              ElementsAreArray({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_THAT(TBytes(bytes.begin() + 36, bytes.begin() + 38), ElementsAreArray({0xEF, 0xBE}));
  // StopState takes exactly one byte, and STOP_L2 has the value 4.
  EXPECT_EQ(bytes[38], 4);
  // Dis_L1 starts at the odd offset 39, directly after that one-byte field.
  EXPECT_THAT(TBytes(bytes.begin() + 39, bytes.begin() + 43),
              ElementsAreArray({0x88, 0x77, 0x66, 0x55}));
  EXPECT_THAT(TBytes(bytes.begin() + 51, bytes.begin() + 55),
              ElementsAreArray({0x04, 0x03, 0x02, 0x01}));
  // hw_monitor_motor_2 fills the last two of the 63 bytes, so the record ends with no trailing
  // padding.
  EXPECT_THAT(TBytes(bytes.begin() + 61, bytes.end()), ElementsAreArray({0xFE, 0xCA}));
}

TEST(CommandStationRecordsTest, RecordsReadTheirFieldsFromTheWireBytes) {
  const auto rail = FromBytes<TRailComData>(
      {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0x01, 0x02, 0x03, 0x04, 0x05});
  // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a multi-byte field
  // of a packed record, so each such field is copied to a local first.
  const uint16_t locoAddress = rail.LocoAddress;
  const uint32_t receiveCounter = rail.ReceiveCounter;
  const uint16_t errorCounter = rail.ErrorCounter;
  const uint8_t qos = rail.QoS;
  // The first two wire bytes, 0x34 then 0x12, read back as 0x1234.
  EXPECT_EQ(locoAddress, 0x1234);
  EXPECT_EQ(receiveCounter, 0x12345678u);
  EXPECT_EQ(errorCounter, 0xABCD);
  EXPECT_EQ(qos, 0x04);

  const auto state = FromBytes<TSystemState>({0xFF, 0xFF, 0x02, 0x00, 0x03, 0x00, 0x2A, 0x00, 0x10,
                                              0x27, 0x88, 0x13, 0x01, 0x02, 0x03, 0x04});
  const int16_t mainCurrent = state.MainCurrent;
  const uint16_t supply = state.SupplyVoltage;
  const uint8_t lastXBus = state.LastXBusAddress;
  // MainCurrent is signed: the leading FF FF reads as -1, not 65535.
  EXPECT_EQ(mainCurrent, -1);
  // 10000 is 0x2710, which arrives as 0x10, 0x27 at offsets 8 and 9.
  EXPECT_EQ(supply, 10000);
  EXPECT_EQ(lastXBus, 0x03);

  const auto glidra =
      FromBytes<TGlidraData>({18, 1, 0x03, 0x00, 0x80, 0x34, 0x12, 0x78, 0x56, 2, 50, 7, 8});
  const uint16_t maxSpeed = glidra.Max_Speed;
  const uint16_t minSpeed = glidra.Min_Speed;
  // One-byte enum fields are compared directly: byte 18 reads as GLS_READY and byte 1 as LT_MM_3L.
  EXPECT_EQ(glidra.State, TGlidraState::GLS_READY);
  EXPECT_EQ(glidra.LocoType, TGlidraLocoType::LT_MM_3L);
  EXPECT_EQ(maxSpeed, 0x1234);
  EXPECT_EQ(minSpeed, 0x5678);
  // The byte 2 at offset 9 is FIND_SCAN, the value pinned in the enumeration test.
  EXPECT_EQ(glidra.Find_State, TGlidraFindState::FIND_SCAN);

  // A flag byte that is neither 0 nor 1 is kept as it came, never read as a broken bool.
  const auto common = FromBytes<TCommonSettings>({0x02, 0x01, 0x03, 0x03, 0x00, 5, 6, 7, 8, 9});
  EXPECT_EQ(common.EnableRailCom, 0x02);
  EXPECT_EQ(common.ProgrammingType, TProgrammingType::ptBoth);
}

TEST(CommandStationRecordsTest, MMDCCSettingsAndCanMessageLayout) {
  TMMDCCSettings settings{};
  settings.ExternalSCDLimit = 0x0102;
  settings.InternalSCDLimit = 0x0304;
  settings.MMDCCFlags = 0x5A;
  settings.ProgrammingVoltage = 0xA0B0;
  // Only four fields are set, and the rest stay zero from the {} initialisation. This places
  // ExternalSCDLimit at offsets 6–7, InternalSCDLimit at 8–9, MMDCCFlags at 11 and
  // ProgrammingVoltage at 14–15.
  EXPECT_THAT(BytesOf(settings), ElementsAreArray({0, 0, 0, 0, 0, 0, 0x02, 0x01, 0x04, 0x03, 0,
                                                   0x5A, 0, 0, 0xB0, 0xA0}));
  TCANMessage message{};
  message.Protocol = 1;
  message.Length = 2;
  message.Format = 3;
  message.Typ = 4;
  message.MessageID = 0x1A000000;
  message.Data = {9, 8, 7, 6, 5, 4, 3, 2};
  // The four one-byte fields come first. MessageID 0x1A000000 is stored low byte first, so 1A
  // lands at offset 7, and the eight data bytes follow in order.
  EXPECT_THAT(BytesOf(message),
              ElementsAreArray({1, 2, 3, 4, 0x00, 0x00, 0x00, 0x1A, 9, 8, 7, 6, 5, 4, 3, 2}));
}

TEST(BoosterDescriptionTest, ClearZeroesAllBytes) {
  TBoosterDescription description;
  // Every byte starts nonzero, so Clear must overwrite all 32 of them.
  description.Description.fill(0x41);
  description.Clear();
  EXPECT_EQ(BytesOf(description), TBytes(32, 0x00));
  // A zero first byte reads back as an empty string.
  EXPECT_EQ(description.ToString(), QString());
}

TEST(BoosterDescriptionTest, SetStringKeepsThirtyOneCharactersAndAZero) {
  TBoosterDescription description;
  description.Description.fill(0xEE);
  const QString forty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
  // Guards the literal's length, so the cut at 31 characters is really exercised.
  ASSERT_EQ(forty.size(), 40);
  description.SetString(forty);
  const TBytes bytes = BytesOf(description);
  for (int i = 0; i < 31; ++i)
    EXPECT_EQ(bytes[i], static_cast<uint8_t>(forty[i].unicode()));
  // The last byte is always set to zero, even when the text would fill it.
  EXPECT_EQ(bytes[31], 0x00);
  // ToString reads back only up to that zero.
  EXPECT_EQ(description.ToString(), forty.left(31));
}

TEST(BoosterDescriptionTest, SetStringZeroesEverythingAfterTheText) {
  TBoosterDescription description;
  // The 0xEE fill would show through in any byte SetString left untouched.
  description.Description.fill(0xEE);
  description.SetString(QStringLiteral("Boost"));
  TBytes expected(32, 0x00);
  std::memcpy(expected.data(), "Boost", 5);
  // Expected layout: the five bytes of the text, then 27 zeros.
  EXPECT_EQ(BytesOf(description), expected);
  EXPECT_EQ(description.ToString(), QStringLiteral("Boost"));
}

TEST(BoosterDescriptionTest, SetStringStoresTheLowEightBitsOfEachCharacter) {
  TBoosterDescription description;
  // U+0141 (L with stroke) keeps 0x41; U+00E9 fits in one byte as it is.
  description.SetString(QString(QChar(0x0141)) + QChar(0x00E9) + QChar(0x2603));
  EXPECT_EQ(description.Description[0], 0x41);
  EXPECT_EQ(description.Description[1], 0xE9);
  // U+2603 likewise keeps only its low byte, 0x03.
  EXPECT_EQ(description.Description[2], 0x03);
  EXPECT_EQ(description.Description[3], 0x00);
  // ToString widens each byte to a character of the same code. So 0xE9 round-trips, while U+0141
  // comes back as 0x41.
  EXPECT_EQ(description.ToString(), QString(QChar(0x41)) + QChar(0xE9) + QChar(0x03));
}

TEST(BoosterDescriptionTest, ToStringStopsAtAnErasedByteAsAtAZero) {
  TBoosterDescription description;
  description.Description.fill(0x42);
  // The 0xFF at index 3 ends the text before the zero at index 5 is reached, so only three
  // characters are read.
  description.Description[3] = 0xFF;
  description.Description[5] = 0x00;
  EXPECT_EQ(description.ToString(), QStringLiteral("BBB"));
}

TEST(BoosterDescriptionTest, ToStringOfAFullRecordGivesAllThirtyTwoCharacters) {
  TBoosterDescription description;
  for (size_t i = 0; i < 32; ++i)
    description.Description[i] = static_cast<uint8_t>(0x61 + i % 26);
  const QString text = description.ToString();
  // With no terminator, ToString stops at the record's end instead of reading past it.
  ASSERT_EQ(text.size(), 32);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(text[i].unicode(), 0x61 + i % 26);
}

} // namespace
} // namespace kavelo
