// Several handhelds updated at once over the one shared endpoint of their local address, each
// connection on a worker thread of its own, against simulated handhelds on loopback.

#include "handheld/WorkshopFixture.h"

namespace kavelo::test {
namespace {

using kavelosim::Command;
using kavelosim::ReplySelector;
using ::testing::IsEmpty;

// Real ranges of the handheld's flash, one per handheld, clear of the control block's unit.
const std::vector<TFlashCase> kCases = {{0x10000, 49056, 11},
                                        {0x3A000, 21620, 12},
                                        {0x40000, 65536 + 300, 13},
                                        {0x60000, 32768 + 7, 14}};

// The frames a handheld received but the answers to its announcements.
std::vector<TBytes> Requests(const std::vector<TBytes>& frames) {
  std::vector<TBytes> requests;
  for (const auto& f : frames)
    if (f.size() < 4 || ReadLE16(f.data() + 2) != 0x0010) requests.push_back(f);
  return requests;
}

class WorkshopSimTest : public WorkshopTest {
protected:
  static int Host(size_t i) { return 2 + static_cast<int>(i); }
  void StartSimulators(size_t count) {
    for (size_t i = 0; i < count; ++i)
      fSims.push_back(StartSimulator(i));
  }
  std::unique_ptr<kavelosim::KaveloSimulator> StartSimulator(size_t i) {
    std::string error;
    auto sim = StartLoopbackSimulator(At(Host(i)), &error);
    EXPECT_TRUE(sim) << error;
    return sim;
  }
  // Each case on a worker of its own, all at once, after the run's endpoints were opened up
  // front; returns once all are through.
  std::vector<TFlashOutcome> RunAtOnce(const std::vector<TFlashCase>& cases) {
    std::vector<uint32_t> handhelds;
    for (size_t i = 0; i < cases.size(); ++i)
      handhelds.push_back(Ip(Host(i)));
    TEndpointFailure failure;
    EXPECT_TRUE(fPool->OpenFor(handhelds, &failure)) << failure.Error.Text;
    std::vector<TFlashOutcome> outcomes(cases.size());
    const TKaveloLinkFactory factory = fPool->LinkFactory();
    std::vector<std::unique_ptr<TWorker>> workers;
    for (size_t i = 0; i < cases.size(); ++i)
      workers.push_back(std::make_unique<TWorker>([&, i] {
        TKavelo kavelo;
        kavelo.SetLinkFactory(factory);
        if (!kavelo.Connect(AtText(Host(i)), 21105)) {
          outcomes[i].Failure = QStringLiteral("connect");
          return;
        }
        outcomes[i] = RunFlashCase(kavelo, cases[i]);
      }));
    workers.clear();
    return outcomes;
  }
  void ExpectByteExact(size_t i, const TFlashCase& c, const TFlashOutcome& outcome) {
    SCOPED_TRACE("handheld " + At(Host(i)));
    EXPECT_EQ(outcome.Failure.toStdString(), "");
    EXPECT_EQ(outcome.ReadBack, ImageOf(c));
    EXPECT_EQ(fSims[i]->ReadFlash(c.Address, c.Size), ImageOf(c));
    const TControlBlock expected = BlockFor(c);
    EXPECT_EQ(std::memcmp(&outcome.Block, &expected, sizeof expected), 0);
    EXPECT_EQ(fSims[i]->GetControlBlock().newFirmwareHM, expected.NewFirmwareHM);
  }

  std::vector<std::unique_ptr<kavelosim::KaveloSimulator>> fSims;
};

TEST_F(WorkshopSimTest, HandheldsUpdatedAtOnceEndByteExactWithTheFramesOfASingleRun) {
  StartSimulators(kCases.size());
  const auto outcomes = RunAtOnce(kCases);
  EXPECT_EQ(fPool->EndpointCount(), 1u); // one /24, one local address, one socket
  std::vector<std::vector<TBytes>> framesAtOnce;
  for (size_t i = 0; i < kCases.size(); ++i) {
    ExpectByteExact(i, kCases[i], outcomes[i]);
    framesAtOnce.push_back(ReceivedFrames(*fSims[i]));
  }
  EXPECT_THAT(fTrace.Lines(), IsEmpty()); // no datagram went astray or was dropped

  // The same case alone, over the handheld's own endpoint, to a fresh handheld at the same address.
  fPool.reset();
  for (size_t i = 0; i < kCases.size(); ++i) {
    SCOPED_TRACE("handheld " + At(Host(i)));
    fSims[i].reset();
    const auto sim = StartSimulator(i);
    ASSERT_TRUE(sim);
    TKavelo kavelo;
    ASSERT_TRUE(kavelo.Connect(AtText(Host(i)), 21105));
    ASSERT_EQ(RunFlashCase(kavelo, kCases[i]).Failure.toStdString(), "");
    const auto alone = ReceivedFrames(*sim);
    EXPECT_GT(alone.size(), 150u);
    // The answers to its announcement go out whenever the connection's thread next waits; the
    // requests keep their order.
    EXPECT_TRUE(Requests(alone) == Requests(framesAtOnce[i]))
        << Requests(alone).size() << " requests alone, " << Requests(framesAtOnce[i]).size()
        << " at once";
    EXPECT_EQ(alone.size(), framesAtOnce[i].size());
  }
}

TEST_F(WorkshopSimTest, LateAndDuplicatedRepliesOnAllAtOnceStillEndByteExact) {
  StartSimulators(kCases.size());
  for (size_t i = 0; i < fSims.size(); ++i) {
    kavelosim::FaultRules rules;
    rules.seed = 20 + i;
    rules.late = {ReplySelector::Nth(Command::Write, 3), ReplySelector::Nth(Command::Read, 5),
                  ReplySelector::Nth(Command::Verify, 2)};
    rules.duplicate = {ReplySelector::Nth(Command::Write, 2), ReplySelector::Nth(Command::Read, 2),
                       ReplySelector::Nth(Command::Erase, 1),
                       ReplySelector::Nth(Command::UpdateMode, 1)};
    fSims[i]->SetFaults(rules);
  }
  const auto outcomes = RunAtOnce(kCases);
  for (size_t i = 0; i < kCases.size(); ++i) {
    ExpectByteExact(i, kCases[i], outcomes[i]);
    const auto stats = fSims[i]->Stats();
    EXPECT_EQ(stats.late, 3u);
    EXPECT_EQ(stats.duplicated, 4u);
  }
}

TEST_F(WorkshopSimTest, AHandheldThatVanishesFailsAloneWhileTheOthersFinish) {
  const std::vector<TFlashCase> cases(kCases.begin(), kCases.begin() + 3);
  StartSimulators(cases.size());
  kavelosim::FaultRules rules;
  // The update-mode entry, the erase and its blank check, then 57 of the 85 writes.
  rules.vanishAfterFrames = 60;
  fSims[1]->SetFaults(rules);
  const auto outcomes = RunAtOnce(cases);
  EXPECT_EQ(outcomes[1].Failure.toStdString(), "write: Nothing received");
  EXPECT_GT(fSims[1]->Stats().framesIgnoredAfterVanish, 0u); // the tries of that write
  for (size_t i : {0u, 2u})
    ExpectByteExact(i, cases[i], outcomes[i]);
}

} // namespace
} // namespace kavelo::test
