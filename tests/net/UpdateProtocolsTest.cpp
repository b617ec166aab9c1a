// The two update protocols behind a command station, over real UDP on loopback against a
// scripted station: the handheld boot loader through the tunnel, and the decoder update through
// caller-built frames with a result byte.

#include "common/FakePlatform.h"
#include "common/LoopbackPair.h"
#include "common/HexBytes.h"
#include "net/StationLinkFixture.h"
#include "common/ScriptedPeer.h"
#include "net/OrvoCommDevice.h"

#include <QString>
#include <cstdio>
#include <gmock/gmock.h>
#include <sstream>

namespace kavelo {
namespace {

using namespace std::chrono;
using test::TBytes;
using test::Frame;
using test::H;
using test::Hex;
using test::TScriptedPeer;
using test::TScriptedReply;

// The tunnel's data frame follows its acknowledgement after this delay, as a device's would:
// the link takes the data only once it has taken the acknowledgement and waits again.
constexpr int kTunnelDataDelayMs = 50;

// A tunnel request as it goes out: the message and its XOR byte in a header-0x41 frame.
TBytes Tunnel(const char* message) {
  TBytes m = H(message);
  // The appended byte is the XOR of the message, so "D2 01 00" gets D3, and Tunnel("D2 01 00")
  // equals the spelled-out "08 00 41 00 D2 01 00 D3" of the first HMU row.
  m.push_back(XorOf(m.data(), m.size()));
  return Frame(0x41, m);
}

using TAnswer = std::vector<TScriptedReply>;
// Second byte zero is the accepted acknowledgement; BadAck differs only in that byte, and the rows
// show the link treating it as a refusal.
TAnswer Ack() {
  return {{Frame(0x41, {0x00, 0x00}), 0}};
}
TAnswer BadAck() {
  return {{Frame(0x41, {0x00, 0x01}), 0}};
}
// The acknowledgement comes at once and the data frame kTunnelDataDelayMs later, both timed on the
// fixture's virtual clock.
TAnswer AckAndData(const char* reply) {
  return {{Frame(0x41, {0x00, 0x00}), 0}, {Frame(0x41, H(reply)), kTunnelDataDelayMs}};
}
// One result byte in a header-0x20 frame; a frame with two bytes, as MalformedResult sends, makes
// the raw result -1, as the DUX_EraseFlash row shows.
TAnswer Result(uint8_t code) {
  return {{Frame(0x20, {code}), 0}};
}
TAnswer MalformedResult() {
  return {{Frame(0x20, {0x01, 0x02}), 0}};
}

// The defaulted == compares the returned number and the stored bytes together, and PrintTo shows
// both in hex when a row fails.
struct TOutcome {
  int64_t Result = 0;
  TBytes Values; // what the operation stored for the caller
  bool operator==(const TOutcome&) const = default;
};

void PrintTo(const TOutcome& o, std::ostream* os) {
  *os << "{result " << o.Result << ", values " << Hex(o.Values) << "}";
}

using TCall = std::function<TOutcome(TOrvoCommDevice&)>;

// Sent lists every datagram the station must see, in order; an empty list means the call may send
// nothing at all.
struct TCase {
  std::string Name;
  TCall Call;
  std::vector<TBytes> Sent;
  std::vector<TAnswer> Answers; // to the first, second ... datagram
  TOutcome Expected;
};

// Prints only the name, so a failing row is reported by its name rather than by its byte lists.
void PrintTo(const TCase& c, std::ostream* os) {
  *os << c.Name;
}

// For calls that only return a number: a bool becomes 0 or 1, and Values stays empty.
template <class F> TCall R(F f) {
  return [f](TOrvoCommDevice& d) { return TOutcome{static_cast<int64_t>(f(d)), {}}; };
}

// Plain fixture for the timing tests; the table subclass only adds the row parameter.
class UpdateProtocolLinkTest : public test::TStationLinkTest {};

class UpdateProtocolTableTest : public UpdateProtocolLinkTest,
                                public ::testing::WithParamInterface<TCase> {};

TEST_P(UpdateProtocolTableTest, SendsItsFramesAndJudgesTheReplies) {
  const TCase& c = GetParam();
  auto link = Open();
  ASSERT_NE(link->Server(), nullptr);
  // Script comes after Open, and the k-th datagram then gets Answers[k]; datagrams beyond the
  // table get no reply.
  Script(c.Answers);
  const TOutcome outcome = c.Call(*link);
  ExpectSent(c.Sent);
  EXPECT_EQ(outcome, c.Expected);
}

// ---- the handheld boot loader ----

TCall VersionInfo() {
  return [](TOrvoCommDevice& d) {
    // The 0xCC prefills show whether the method writes its outputs; the failure rows expect zeros,
    // so it clears them whenever the reply is rejected.
    uint8_t version = 0xCC, sub = 0xCC;
    uint16_t software = 0xCCCC;
    const bool ok = d.HMU_GetVersionInfo(version, sub, software);
    // Software is stored high byte first, so the reply bytes 01 2C read back as 0x012C split into
    // 01 and 2C.
    return TOutcome{
        ok, {version, sub, static_cast<uint8_t>(software >> 8), static_cast<uint8_t>(software)}};
  };
}

TCall SendData(int32_t size) {
  return R([size](TOrvoCommDevice& d) {
    // Twenty bytes 1..20; the size argument limits how many may go out, and with 20 only the first
    // 14 are sent and 14 is returned.
    TBytes data(20);
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<uint8_t>(i + 1);
    return d.HMU_SendData(data.data(), size);
  });
}

TCall WriteBlock(uint8_t segment, uint8_t fill) {
  return R([segment, fill](TOrvoCommDevice& d) {
    const TBytes block(128, fill);
    return d.HMU_WriteBlock(segment, block.data());
  });
}

// The ten pieces of an encoded block followed by the write command.
std::vector<TBytes> BlockFrames(const char* first, const char* middle, const char* last,
                                const char* write) {
  // The init request, then a first piece, eight middle pieces and a last piece: nine pieces of 14
  // bytes plus one of 2 make the 128 bytes. The pieces go out as given, not wrapped by Tunnel.
  std::vector<TBytes> frames{Tunnel("D1 D1"), H(first)};
  for (int i = 0; i < 8; ++i)
    frames.push_back(H(middle));
  frames.push_back(H(last));
  frames.push_back(Tunnel(write));
  return frames;
}

std::vector<TAnswer> BlockAnswers(size_t acks, TAnswer write) {
  // Answers in frame order: the init data reply, one acknowledgement per piece, then the reply to
  // the write command; ten acknowledgements cover all ten pieces.
  std::vector<TAnswer> answers{AckAndData("D1 D1 00")};
  for (size_t i = 0; i < acks; ++i)
    answers.push_back(Ack());
  answers.push_back(std::move(write));
  return answers;
}

std::vector<TCase> HmuRows() {
  // clang-format off
  const char* zeroFirst = "15 00 41 00 DF D2 00 FF FF FF FF FF FF FF FF FF FF FF FF FF F2";
  const char* onesPiece = "15 00 41 00 DF D2 FF FF FF FF FF FF FF FF FF FF FF FF FF FF 0D";
  const char* onesLast = "09 00 41 00 D3 D2 FF FF 01";
  std::vector<TBytes> zeroBlock = BlockFrames(zeroFirst, onesPiece, onesLast, "D3 D3 02 00");
  // The init request plus three pieces, for the row where the third piece gets a bad
  // acknowledgement and nothing further is sent.
  std::vector<TBytes> firstThree(zeroBlock.begin(), zeroBlock.begin() + 4);

  // A refused reply makes a bool call return 0 and a count call return -1. HMU_WriteBlock gives -1
  // for a missing buffer, -2 for an unacknowledged piece and -3 for a wrong init or write echo.
  // HMU_ResetIntoBootMode and HMU_ResetCPU(false) return 1 whatever comes back, while
  // HMU_ResetCPU(true) keeps polling past bad and wrong replies until a version reply arrives.
  return {
      {"HMU_EnterTestMode", R([](auto& d) { return d.HMU_EnterTestMode(); }), {H("08 00 41 00 D2 01 00 D3")}, {AckAndData("D2 01 00")}, {1, {}}},
      {"HMU_EnterTestMode_WrongEcho", R([](auto& d) { return d.HMU_EnterTestMode(); }), {Tunnel("D2 01 00")}, {AckAndData("D2 00 00")}, {0, {}}},
      {"HMU_EnterTestMode_WrongKind", R([](auto& d) { return d.HMU_EnterTestMode(); }), {Tunnel("D2 01 00")}, {AckAndData("E2 01 00")}, {0, {}}},
      {"HMU_EnterTestMode_ReplyTooShort", R([](auto& d) { return d.HMU_EnterTestMode(); }), {Tunnel("D2 01 00")}, {AckAndData("D2 01")}, {0, {}}},
      {"HMU_EnterTestMode_BadAcknowledgement", R([](auto& d) { return d.HMU_EnterTestMode(); }), {Tunnel("D2 01 00")}, {BadAck()}, {0, {}}},
      {"HMU_ExitTestMode", R([](auto& d) { return d.HMU_ExitTestMode(); }), {H("08 00 41 00 D2 00 00 D2")}, {AckAndData("D2 00 00")}, {1, {}}},
      {"HMU_GetVersionInfo", VersionInfo(), {H("07 00 41 00 D1 0B DA")}, {AckAndData("D3 0B 03 06 01 2C")}, {1, {3, 6, 0x01, 0x2C}}},
      {"HMU_GetVersionInfo_WrongEchoGivesZeros", VersionInfo(), {Tunnel("D1 0B")}, {AckAndData("D3 0C 03 06 01 2C")}, {0, {0, 0, 0, 0}}},
      {"HMU_GetVersionInfo_TooShortForTheFieldsGivesZeros", VersionInfo(), {Tunnel("D1 0B")}, {AckAndData("D1 0B 03")}, {0, {0, 0, 0, 0}}},
      {"HMU_EnterBootMode", R([](auto& d) { return d.HMU_EnterBootMode(); }), {H("07 00 41 00 D1 D0 01")}, {AckAndData("D1 D0 00")}, {1, {}}},
      {"HMU_InitData", R([](auto& d) { return d.HMU_InitData(); }), {H("07 00 41 00 D1 D1 00")}, {AckAndData("D1 D1 00")}, {1, {}}},
      {"HMU_ExitBootMode", R([](auto& d) { return d.HMU_ExitBootMode(); }), {H("07 00 41 00 D1 D4 05")}, {AckAndData("D1 D4 00")}, {1, {}}},
      {"HMU_ExitBootMode_WrongEcho", R([](auto& d) { return d.HMU_ExitBootMode(); }), {Tunnel("D1 D4")}, {AckAndData("D1 D0 00")}, {0, {}}},
      {"HMU_ResetIntoBootMode_ReplyNotJudged", R([](auto& d) { return d.HMU_ResetIntoBootMode(); }), {H("07 00 41 00 D1 DD 0C")}, {BadAck()}, {1, {}}},
      {"HMU_WriteData", R([](auto& d) { return d.HMU_WriteData(5, 0x7E); }), {H("09 00 41 00 D3 D3 05 7E 7B")}, {AckAndData("D3 D3 00")}, {1, {}}},
      {"HMU_SendData_20Bytes", SendData(20), {H("15 00 41 00 DF D2 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 02")}, {Ack()}, {14, {}}},
      {"HMU_SendData_2Bytes", SendData(2), {H("09 00 41 00 D3 D2 01 02 02")}, {Ack()}, {2, {}}},
      {"HMU_SendData_BadAcknowledgement", SendData(2), {Tunnel("D3 D2 01 02")}, {BadAck()}, {-1, {}}},
      {"HMU_SendData_RefusesAMissingBuffer", R([](auto& d) { return d.HMU_SendData(nullptr, 2); }), {}, {}, {-1, {}}},
      {"HMU_SendData_RefusesANegativeSize", SendData(-1), {}, {}, {-1, {}}},
      {"HMU_Release", R([](auto& d) { return d.HMU_Release(); }), {H("04 00 41 00")}, {Ack()}, {1, {}}},
      {"HMU_Release_BadAcknowledgement", R([](auto& d) { return d.HMU_Release(); }), {H("04 00 41 00")}, {BadAck()}, {0, {}}},
      {"HMU_ResetCPU_WithoutWaiting", R([](auto& d) { return d.HMU_ResetCPU(false); }), {H("07 00 41 00 D1 09 D8")}, {BadAck()}, {1, {}}},
      {"HMU_ResetCPU_PollsUntilTheBootLoaderAnswers", R([](auto& d) { return d.HMU_ResetCPU(true); }),
       {Tunnel("D1 09"), Tunnel("D1 0B"), Tunnel("D1 0B"), Tunnel("D1 0B")},
       {AckAndData("D1 09 00"), BadAck(), AckAndData("D1 0C 00"), AckAndData("D3 0B 03 06 01 2C")}, {1, {}}},
      // 00 then 127 bytes FF, checksum 00; all FF gives 128 bytes FF, checksum 00.
      {"HMU_WriteBlock_AllZero", WriteBlock(2, 0x00), zeroBlock, BlockAnswers(10, AckAndData("D3 D3 00")), {128, {}}},
      {"HMU_WriteBlock_AllOnes", WriteBlock(2, 0xFF), BlockFrames(onesPiece, onesPiece, onesLast, "D3 D3 02 00"),
       BlockAnswers(10, AckAndData("D3 D3 00")), {128, {}}},
      {"HMU_WriteBlock_InitRefused", WriteBlock(2, 0x00), {Tunnel("D1 D1")}, {AckAndData("D1 D2 00")}, {-3, {}}},
      {"HMU_WriteBlock_PieceNotAcknowledged", WriteBlock(2, 0x00), firstThree, BlockAnswers(2, BadAck()), {-2, {}}},
      {"HMU_WriteBlock_WriteRefused", WriteBlock(2, 0x00), zeroBlock, BlockAnswers(10, AckAndData("D3 D4 00")), {-3, {}}},
      {"HMU_WriteBlock_RefusesAMissingBuffer", R([](auto& d) { return d.HMU_WriteBlock(2, nullptr); }), {}, {}, {-1, {}}},
  };
  // clang-format on
}

// ---- the decoder update ----

TCall ReadCV(uint16_t cv) {
  return [cv](TOrvoCommDevice& d) {
    // Failure rows expect the bits gathered before the stop, or 0x00 if none, so the 0xCC prefill
    // shows the method always writes the value.
    uint8_t value = 0xCC;
    const bool ok = d.DUX_ReadCV(cv, value);
    return TOutcome{ok, {value}};
  };
}

std::vector<TBytes> BitReads(const char* first) {
  // Eight reads, one per bit: the caller's own frame first, then seven copies of a fixed frame. A
  // reply of 2 sets bit k-1 for the k-th read, so {2,1,1,1,1,1,1,2} gives 0x81.
  std::vector<TBytes> frames{H(first)};
  for (int i = 0; i < 7; ++i)
    frames.push_back(H("11 00 20 00 04 00 01 00 00 00 00 00 10 27 00 00 FF"));
  return frames;
}

// One single-byte result per datagram, in order.
std::vector<TAnswer> Results(std::initializer_list<uint8_t> codes) {
  std::vector<TAnswer> answers;
  for (uint8_t c : codes)
    answers.push_back(Result(c));
  return answers;
}

std::vector<TCase> DuxRows() {
  // clang-format off
  const char* readCV = "13 00 20 00 04 00 03 00 00 00 00 00 10 27 00 00 01 01 02";
  TBytes flashBlock(256);
  // Bytes 0..255 in order; their XOR is zero, which the trailing byte below records.
  for (size_t i = 0; i < flashBlock.size(); ++i) flashBlock[i] = static_cast<uint8_t>(i);
  // Same layout as the DUX_Send row: the count 05 01 is 261, covering the four bytes after it, the
  // 256-byte block and the XOR byte. That is also the largest count DUX_Send accepts.
  TBytes flashFrame = H("15 01 20 00 04 00 05 01 00 00 00 00 A0 86 01 00 03 55 12 34");
  flashFrame.insert(flashFrame.end(), flashBlock.begin(), flashBlock.end());
  flashFrame.push_back(0x00); // XOR of 0 .. 255
  auto writeFlash = [flashBlock](TOrvoCommDevice& d) { return d.DUX_WriteFlash(0x00123456, flashBlock.data()); };
  // One byte over the 261-byte limit, for the refusal rows.
  const TBytes tooMuch(262, 0x11);

  // Each call reads the result in its own way: DUX_Enable and DUX_Disable succeed on 0,
  // DUX_WriteCV on 1 and DUX_WriteFlash on 2, while DUX_EraseFlash and DUX_Send return the raw
  // byte. Refused input sends nothing and returns -1, except DUX_WriteFlash, which returns 0.
  return {
      {"DUX_Enable", R([](auto& d) { return d.DUX_Enable(); }), {H("05 00 20 00 02")}, {Result(0)}, {1, {}}},
      {"DUX_Enable_NonZeroResult", R([](auto& d) { return d.DUX_Enable(); }), {H("05 00 20 00 02")}, {Result(1)}, {0, {}}},
      {"DUX_Disable", R([](auto& d) { return d.DUX_Disable(); }), {H("05 00 20 00 01")}, {Result(0)}, {1, {}}},
      {"DUX_WriteCV_1_3", R([](auto& d) { return d.DUX_WriteCV(1, 3); }), {H("15 00 20 00 04 00 05 00 00 00 00 00 10 27 00 00 02 AA 00 01 03")}, {Result(1)}, {1, {}}},
      {"DUX_WriteCV_HighByteFirst", R([](auto& d) { return d.DUX_WriteCV(0x0304, 0xFE); }), {H("15 00 20 00 04 00 05 00 00 00 00 00 10 27 00 00 02 AA 03 04 FE")}, {Result(1)}, {1, {}}},
      {"DUX_WriteCV_ResultTwoIsAFailure", R([](auto& d) { return d.DUX_WriteCV(1, 3); }), {H("15 00 20 00 04 00 05 00 00 00 00 00 10 27 00 00 02 AA 00 01 03")}, {Result(2)}, {0, {}}},
      {"DUX_EraseFlash", R([](auto& d) { return d.DUX_EraseFlash(); }), {H("14 00 20 00 04 00 04 00 00 00 00 00 00 87 93 03 03 55 FF FF")}, {Result(7)}, {7, {}}},
      {"DUX_EraseFlash_MalformedResult", R([](auto& d) { return d.DUX_EraseFlash(); }), {H("14 00 20 00 04 00 04 00 00 00 00 00 00 87 93 03 03 55 FF FF")}, {MalformedResult()}, {-1, {}}},
      {"DUX_WriteFlash", R(writeFlash), {flashFrame}, {Result(2)}, {1, {}}},
      {"DUX_WriteFlash_ResultOneIsAFailure", R(writeFlash), {flashFrame}, {Result(1)}, {0, {}}},
      {"DUX_WriteFlash_RefusesAMissingBuffer", R([](auto& d) { return d.DUX_WriteFlash(0, nullptr); }), {}, {}, {0, {}}},
      {"DUX_Send_FrameLayout", R([](auto& d) {
         const uint8_t data[] = {1, 2, 3};
         // Traced into the frame: command 09, then 05, the count 03 00, 0x1234 as 34 12, 0x5678 as
         // 78 56, 0x9ABCDEF0 as F0 DE BC 9A, then the data; multi-byte fields go low byte first.
         return d.DUX_Send(9, data, 3, 5, 0x1234, 0x5678, 0x9ABCDEF0);
       }), {H("13 00 20 00 09 05 03 00 34 12 78 56 F0 DE BC 9A 01 02 03")}, {Result(0x42)}, {0x42, {}}},
      {"DUX_Send_EmptyListSendsTheShortFrame", R([](auto& d) { return d.DUX_Send(7, std::vector<uint8_t>{}, 1, 2, 3, 500); }), {H("05 00 20 00 07")}, {Result(0)}, {0, {}}},
      {"DUX_Send_List", R([](auto& d) { return d.DUX_Send(7, std::vector<uint8_t>{0xAB}, 1, 2, 3, 4); }), {H("11 00 20 00 07 01 01 00 02 00 03 00 04 00 00 00 AB")}, {Result(0)}, {0, {}}},
      {"DUX_Send_RefusesAMissingBuffer", R([](auto& d) { return d.DUX_Send(4, nullptr, 3, 0, 0, 0, 500); }), {}, {}, {-1, {}}},
      {"DUX_Send_RefusesMoreThan261Bytes", R([tooMuch](auto& d) { return d.DUX_Send(4, tooMuch.data(), 262, 0, 0, 0, 500); }), {}, {}, {-1, {}}},
      {"DUX_Send_ListRefusesMoreThan261Bytes", R([tooMuch](auto& d) { return d.DUX_Send(4, tooMuch, 0, 0, 0, 500); }), {}, {}, {-1, {}}},
      {"DUX_ReadCV_0x81", ReadCV(0x0102), BitReads(readCV), Results({2, 1, 1, 1, 1, 1, 1, 2}), {1, {0x81}}},
      {"DUX_ReadCV_ResultAboveTwoReadsAsZero", ReadCV(0x0102), BitReads(readCV), Results({2, 3, 3, 3, 3, 3, 3, 3}), {1, {0x01}}},
      {"DUX_ReadCV_FirstMinusOneStops", ReadCV(0x0102), {H(readCV)}, {MalformedResult()}, {0, {0x00}}},
      {"DUX_ReadCV_FirstZeroStops", ReadCV(0x0102), {H(readCV)}, Results({0}), {0, {0x00}}},
      {"DUX_ReadCV_ZeroLaterStopsAndKeepsTheBits", ReadCV(0x0102), {H(readCV), BitReads(readCV)[1], BitReads(readCV)[2]}, Results({2, 1, 0}), {0, {0x01}}},
      {"DUX_ReadDecoderType", [](TOrvoCommDevice& d) {
         uint8_t type = 0xCC;
         const bool ok = d.DUX_ReadDecoderType(type);
         return TOutcome{ok, {type}};
       }, BitReads("11 00 20 00 04 00 01 00 00 00 00 00 10 27 00 00 04"), Results({1, 2, 1, 1, 1, 1, 1, 1}), {1, {0x02}}},
  };
  // clang-format on
}

std::vector<TCase> AllRows() {
  std::vector<TCase> rows = HmuRows();
  const std::vector<TCase> dux = DuxRows();
  // Both tables feed one parameterized suite, so row names must stay unique across the two.
  rows.insert(rows.end(), dux.begin(), dux.end());
  return rows;
}

// Each row's Name becomes the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, UpdateProtocolTableTest, ::testing::ValuesIn(AllRows()),
                         [](const auto& info) { return info.param.Name; });

// ---- waiting times, measured on the link's (virtual) clock ----

TEST_F(UpdateProtocolLinkTest, DuxEnableWaitsOneSecondForItsResult) {
  auto link = Open();
  const uint64_t start = fClock->NowMs();
  // No answers are scripted, so DUX_Enable times out; the virtual clock bounds the wait to one
  // second plus under ten milliseconds.
  EXPECT_FALSE(link->DUX_Enable());
  const uint64_t elapsed = fClock->NowMs() - start;
  EXPECT_GE(elapsed, 1000u);
  EXPECT_LT(elapsed, 1010u);
  EXPECT_EQ(ReceivedHex(1), std::vector<std::string>{"05 00 20 00 02"});
}

TEST_F(UpdateProtocolLinkTest, DuxEnableTakesAResultThatComesLateWithinItsSecond) {
  auto link = Open();
  // The reply comes 800 ms late on the virtual clock, inside the one-second wait, so the call
  // still succeeds.
  fPeer.SetResponder([](const TBytes&) { return TAnswer{{Frame(0x20, {0x00}), 800}}; });
  EXPECT_TRUE(link->DUX_Enable());
}

TEST_F(UpdateProtocolLinkTest, DuxReadCVStopsAtAFirstTimeout) {
  auto link = Open();
  uint8_t value = 0xCC;
  const uint64_t start = fClock->NowMs();
  // Nothing answers the first bit read, so the method gives up after one datagram and one timeout
  // instead of trying all eight bits.
  EXPECT_FALSE(link->DUX_ReadCV(1, value));
  const uint64_t elapsed = fClock->NowMs() - start;
  EXPECT_GE(elapsed, 1010u); // 10000 us give 1010 ms
  EXPECT_LT(elapsed, 1020u);
  EXPECT_EQ(value, 0x00);
  EXPECT_EQ(ReceivedHex(1).size(), 1u);
}

TEST_F(UpdateProtocolLinkTest, HmuResetCPUGivesUpAfterFiveSecondsOfSilence) {
  auto link = Open();
  Script({AckAndData("D1 09 00")}); // the polls then go unanswered
  const uint64_t start = fClock->NowMs();
  // After the reset reply every poll goes unanswered, so the method returns false once about five
  // seconds have passed.
  EXPECT_FALSE(link->HMU_ResetCPU(true));
  const uint64_t elapsed = fClock->NowMs() - start;
  EXPECT_GE(elapsed, 5000u);
  EXPECT_LT(elapsed, 6100u); // the last poll may start just before the five seconds end
  const auto sent = ReceivedHex(1);
  // The reset request plus at least five polls, each poll waiting out its second before the next
  // is sent.
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(sent[0], Hex(Tunnel("D1 09")));
  for (size_t i = 1; i < sent.size(); ++i)
    EXPECT_EQ(sent[i], Hex(Tunnel("D1 0B")));
  EXPECT_LE(sent.size(), 7u); // one poll per second of the tunnel's wait
}

} // namespace
} // namespace kavelo
