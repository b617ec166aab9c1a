// An update interrupted on purpose: once the view asks to stop, no request goes out after the
// exchange under way, no failure is reported, the view learns how far the handheld got, and a
// second run completes.

#include "reliability/ReliabilityFixture.h"

namespace kavelo::test {
namespace {

// Asks to stop once the handheld has received a given number of frames.
class TStoppingView : public TRecordingView {
public:
  TStoppingView(const TSimDeviceBench& bench, uint64_t stopAfterFrames)
      : fBench(bench), fStopAfter(stopAfterFrames) {
    Kavelo().SetStopRequest([this] { return StopRequested(); });
  }
  bool StopRequested() override { return fBench.FramesSent >= fStopAfter; }
  void StageReached(TStage stage) override { Stages.push_back(stage); }
  void StepInterrupted(const QString& step) override { Interrupted << step; }

  std::vector<TStage> Stages;
  QStringList Interrupted;

private:
  const TSimDeviceBench& fBench;
  uint64_t fStopAfter;
};

struct TStopCase {
  const char* Name;
  uint64_t StopAfterFrames;
  TStage Stage;           // the last stage reached
  const char* Interrupted; // the step cut short, or "" when the stop came between two steps
};

void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Name; }

class InterruptedUpdate : public ReliabilityTest, public ::testing::WithParamInterface<TStopCase> {};

// Frames of a run: 1 update mode, 2 the answer to the announcement, 3 control block read, 4-5
// erase of the staging area, 6-7 of the resources, 8-199 firmware, 200-284 resources, 285-288
// verifies, 289 control block, 290 restart.
TEST_P(InterruptedUpdate, StopsAfterTheExchangeUnderWayAndSaysHowFarItGot) {
  const auto& c = GetParam();
  auto bench = NewHandheld();
  {
    TStoppingView view(*bench, c.StopAfterFrames);
    view.Kavelo().SetLinkFactory(bench->Factory());
    ASSERT_TRUE(view.Kavelo().Connect("192.168.0.9", 21105));
    EXPECT_EQ(UpdateHandheld(view), TSequenceEnd::Interrupted);
    EXPECT_EQ(bench->FramesSent, c.StopAfterFrames) << "a request went out after the stop";
    EXPECT_TRUE(fClock->Boxes().empty()) << "an interruption is no failure";
    for (const QString& line : view.Log) EXPECT_FALSE(line.contains("failed")) << line.toStdString();
    ASSERT_FALSE(view.Stages.empty());
    EXPECT_EQ(view.Stages.back(), c.Stage);
    EXPECT_EQ(view.Interrupted.join(""), c.Interrupted);
    EXPECT_TRUE(view.ButtonsEnabled);
  }
  EXPECT_EQ(Run(*bench, RunHandheldUpdate), TOutcome::Completed);
  EXPECT_TRUE(HoldsTheHandheldUpdate(*bench));
}

INSTANTIATE_TEST_SUITE_P(
    AtFrames, InterruptedUpdate,
    ::testing::Values(TStopCase{"AfterTheControlBlockRead", 3, TStage::UpdateMode, ""},
                      TStopCase{"DuringTheStagingErase", 4, TStage::UpdateMode, "Erasing flash memory"},
                      TStopCase{"DuringTheFirmwareWrite", 100, TStage::ResourcesErased, "Writing firmware"},
                      TStopCase{"DuringTheResourceWrite", 250, TStage::FirmwareWritten, "Writing resources"},
                      TStopCase{"AfterTheControlBlockWrite", 289, TStage::Announced, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kavelo::test
