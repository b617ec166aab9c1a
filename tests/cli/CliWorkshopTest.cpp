// kavelo-cli updating a box of handhelds at once, in-process over loopback UDP: each handheld's
// bytes, lines and result as a single update's, failures and faults of some that leave the others
// alone, one question at a time, the JSON events, and the bad input of a workshop.

#include "cli/CliWorkshopFixture.h"
#include "cli/HandheldStateCheck.h"

namespace kavelo::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// The requests with each request sent again right after itself counted once.
std::vector<kavelosim::Bytes> WithoutRepeats(std::vector<kavelosim::Bytes> requests) {
  requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
  return requests;
}

// The lines of one handheld of a plain run of several, without their prefix.
QStringList LinesOf(const QStringList& lines, const QString& address) {
  QStringList mine;
  const QString prefix = address + ": ";
  for (const QString& line : lines)
    if (line.startsWith(prefix)) mine << line.mid(prefix.size());
  return mine;
}

TEST_F(CliWorkshop, HandheldsAtOnceGetTheBytesAndLinesOfASingleUpdateAndEndWithTheImages) {
  constexpr size_t kCount = 4;
  StartSimulators(kCount);
  const TCliRun run = Run(QStringList{"update"} + Addresses(kCount));
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_TRUE(run.Out.isEmpty()); // an update has no results for a script but in --json
  std::vector<std::vector<kavelosim::Bytes>> atOnce;
  for (size_t i = 0; i < kCount; ++i) {
    EXPECT_TRUE(HoldsImages(i)) << Address(i).toStdString();
    atOnce.push_back(RequestsReceived(Sim(i)));
  }

  // Every line but the summary names its handheld; each handheld's lines are a single update's.
  const QStringList out = run.ErrLines();
  const qsizetype summary = out.indexOf("Summary: 4 updated, 0 already up to date, 0 failed");
  ASSERT_EQ(summary, out.size() - 1 - static_cast<qsizetype>(kCount));
  QStringList expected;
  expected << "Connecting with %1 Port 21105" << HandheldUpdateLog() << "Calibrate control knob!"
           << ""
           << "MENU > SETTINGS > RESET > CALIBRATION";
  size_t prefixed = 0;
  for (size_t i = 0; i < kCount; ++i) {
    const QStringList mine = LinesOf(out, Address(i));
    prefixed += static_cast<size_t>(mine.size());
    QStringList single = expected;
    single[0] = single[0].arg(Address(i));
    EXPECT_THAT(mine, ElementsAreArray(single)) << Address(i).toStdString();
    EXPECT_EQ(WithoutTimes({out[summary + 1 + static_cast<qsizetype>(i)]}).front(),
              QStringLiteral("  %1 updated").arg(Address(i), -15));
  }
  EXPECT_EQ(prefixed, static_cast<size_t>(summary));

  // The same handhelds afresh, one alone at a time: the same requests, byte for byte. A reply
  // that a loaded machine delivers after the settle time makes the tool send its request again,
  // alone as well as at once; such a try is the same request, so it counts once.
  RestartSimulators();
  for (size_t i = 0; i < kCount; ++i) {
    const TCliRun alone = Run({"update", Address(i)});
    ASSERT_EQ(alone.Exit, 0);
    EXPECT_TRUE(HoldsImages(i)); // and so has taken the restart
    const auto single = WithoutRepeats(RequestsReceived(Sim(i)));
    const auto together = WithoutRepeats(atOnce[i]);
    EXPECT_GT(single.size(), 250u);
    const auto differ =
        std::mismatch(single.begin(), single.end(), together.begin(), together.end());
    EXPECT_TRUE(single == together)
        << Address(i).toStdString() << ": " << single.size() << " requests alone, "
        << together.size() << " at once; the first to differ is number "
        << (differ.first - single.begin());
  }
}

TEST_F(CliWorkshop, JsonEventsOfSeveralEachCarryTheirAddressWithOneResultEachAndOneSummary) {
  StartSimulators(2);
  StartSimulators(1, 0x109); // current: asked, and no terminal answers No
  const QStringList addresses = Addresses(3);
  const TCliRun run = Run(QStringList{"update", "--json", "--jobs", "3"} + addresses);
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  const auto events = run.Events(); // every line parses
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "summary");
  std::vector<QString> resulted;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_TRUE(addresses.contains(events[i]["address"].toString()))
        << QJsonDocument(events[i]).toJson().toStdString();
    EXPECT_NE(events[i]["event"], "summary");
    if (events[i]["event"] == "result") resulted.push_back(events[i]["address"].toString());
  }
  EXPECT_THAT(resulted, UnorderedElementsAreArray(addresses.begin(), addresses.end()));

  // Each handheld's events by themselves read as a single update's.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(Address(i).toStdString());
    const auto mine = EventsOf(events, Address(i));
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine.front()["line"], "Connecting with " + Address(i) + " Port 21105");
    QString open;
    int lastPercent = -1;
    QStringList steps;
    for (const auto& e : mine) {
      if (e["event"] == "step") {
        EXPECT_TRUE(open.isEmpty());
        open = e["step"].toString();
        steps << open;
        lastPercent = -1;
      } else if (e["event"] == "progress") {
        EXPECT_EQ(e["step"], open);
        EXPECT_GT(e["percent"].toInt(), lastPercent);
        lastPercent = e["percent"].toInt();
      } else if (e["event"] == "step-result") {
        EXPECT_EQ(e["step"], open);
        EXPECT_TRUE(e["ok"].toBool());
        open.clear();
      }
    }
    EXPECT_EQ(mine.back()["event"], "result");
    if (i < 2) {
      EXPECT_EQ(steps.size(), 10);
      EXPECT_EQ(mine.back()["outcome"], "updated");
      EXPECT_GE(mine.back()["seconds"].toDouble(), 8.0); // the erase units' settle delays
    } else {
      EXPECT_EQ(steps, (QStringList{"Initializing update", "Reading control block"}));
      EXPECT_EQ(mine.back()["outcome"], "up-to-date");
      const auto question = std::find_if(mine.begin(), mine.end(),
                                         [](const auto& e) { return e["event"] == "question"; });
      ASSERT_NE(question, mine.end());
      EXPECT_EQ((*question)["installed"], "V1.09");
      EXPECT_EQ((*question)["offered"], "V1.09");
      EXPECT_EQ((*question)["answered_by"], "no terminal");
    }
  }
  const QJsonArray handhelds = events.back()["handhelds"].toArray();
  ASSERT_EQ(handhelds.size(), 3);
  for (qsizetype i = 0; i < 3; ++i) {
    EXPECT_EQ(handhelds[i].toObject()["address"], addresses[i]);
    EXPECT_TRUE(handhelds[i].toObject()["seconds"].isDouble());
  }
}

TEST_F(CliWorkshop, TenHandheldsOfWhichThreeVanishHalfwaySevenCompleteAndThreeFailWithTheirStep) {
  constexpr size_t kCount = 10;
  StartSimulators(kCount);
  const std::set<size_t> vanishing = {1, 4, 8};
  for (const size_t i : vanishing) {
    kavelosim::FaultRules faults;
    faults.vanishAfterFrames = 100; // about half of the firmware's writes
    Sim(i).SetFaults(faults);
  }
  const TCliRun run = Run(QStringList{"update", "--json"} + Addresses(kCount));
  EXPECT_EQ(run.Exit, 1);
  const QJsonObject summary = run.Events().back();
  EXPECT_EQ(summary["exit"], 1);
  const QJsonArray handhelds = summary["handhelds"].toArray();
  ASSERT_EQ(handhelds.size(), static_cast<qsizetype>(kCount));
  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(Address(i).toStdString());
    const QJsonObject r = handhelds[static_cast<qsizetype>(i)].toObject();
    EXPECT_EQ(r["address"], Address(i));
    if (vanishing.count(i)) {
      EXPECT_EQ(r["outcome"], "failed");
      EXPECT_EQ(r["step"], "Writing firmware");
      EXPECT_EQ(r["error"], "Nothing received");
      EXPECT_GT(Sim(i).Stats().framesIgnoredAfterVanish, 0u); // the tries of that write
      EXPECT_TRUE(Sim(i).InUpdateMode());                     // never restarted
      EXPECT_EQ(Sim(i).Installs().hm, 0u);
    } else {
      EXPECT_EQ(r["outcome"], "updated");
      EXPECT_TRUE(HoldsImages(i));
    }
    // Its own result event says the same.
    const auto mine = EventsOf(run.Events(), Address(i));
    EXPECT_EQ(std::count_if(mine.begin(), mine.end(),
                            [](const auto& e) { return e["event"] == "result"; }),
              1);
    EXPECT_EQ(mine.back()["outcome"], r["outcome"]);
  }
}

TEST_F(CliWorkshop, LateAndDuplicatedRepliesOnAllAtOnceLeaveEachWithItsOwnImages) {
  constexpr size_t kCount = 4;
  StartSimulators(kCount);
  using kavelosim::Command;
  using kavelosim::ReplySelector;
  for (size_t i = 0; i < kCount; ++i) {
    kavelosim::FaultRules rules;
    rules.seed = 40 + i;
    rules.late = {ReplySelector::Nth(Command::Write, 3 + static_cast<uint32_t>(i)),
                  ReplySelector::Nth(Command::Verify, 2)};
    rules.duplicate = {ReplySelector::Nth(Command::Write, 2), ReplySelector::Nth(Command::Read, 1),
                       ReplySelector::Nth(Command::Erase, 1),
                       ReplySelector::Nth(Command::UpdateMode, 1)};
    Sim(i).SetFaults(rules);
  }
  const TCliRun run = Run(QStringList{"update", "--json"} + Addresses(kCount));
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  for (size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(Address(i).toStdString());
    EXPECT_TRUE(HoldsImages(i));
    EXPECT_EQ(Sim(i).Stats().late, 2u);
    EXPECT_EQ(Sim(i).Stats().duplicated, 4u);
    EXPECT_EQ(Sim(i).Installs().hm, 1u);
  }
}

TEST_F(CliWorkshop, TheVersionQuestionIsAskedOneHandheldAtATimeAndAnsweredForThatOneAlone) {
  StartSimulators(2, 0x109); // both current: both asked
  StartSimulators(1, 0x108); // older: not asked, and updated meanwhile
  const uint64_t declinedChanges = Sim(1).FlashChangeCount();
  InIsTerminal = true;
  QStringList prompts;
  bool oneAtATime = true;
  bool othersWentOn = false;
  ReadAnswer = [&]() -> std::optional<QString> {
    // The person reads the question on the screen and answers for the handheld it names.
    const QStringList asked = ErrSoFar().split(QStringLiteral("[y/N] "), Qt::SkipEmptyParts);
    oneAtATime = oneAtATime && asked.size() == prompts.size() + 1;
    prompts << asked.back().trimmed() + " [y/N]";
    if (prompts.size() == 1) {
      // While this question waits, the handheld that is not asked finishes its update.
      const QString itsResult = R"("address":")" + Address(2) + R"(","event":"result")";
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!(othersWentOn = OutSoFar().contains(itsResult)) &&
             std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return prompts.back().startsWith(Address(0) + " ") ? QStringLiteral("y\n")
                                                       : QStringLiteral("n\n");
  };
  const TCliRun run = Run(QStringList{"update", "--json"} + Addresses(3));
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_TRUE(othersWentOn);
  EXPECT_TRUE(oneAtATime);
  EXPECT_THAT(prompts, UnorderedElementsAreArray(
                           {Address(0) + " holds V1.09; the built-in firmware is V1.09. Update "
                                         "anyway? [y/N]",
                            Address(1) + " holds V1.09; the built-in firmware is V1.09. Update "
                                         "anyway? [y/N]"}));
  std::map<QString, QString> outcome;
  for (const auto& e : run.Events()) {
    if (e["event"] == "result") outcome[e["address"].toString()] = e["outcome"].toString();
    if (e["event"] == "question") {
      EXPECT_EQ(e["answered_by"], "terminal");
      EXPECT_EQ(e["answer"], e["address"] == Address(0) ? "yes" : "no");
      EXPECT_EQ(e["installed"], "V1.09");
    }
  }
  EXPECT_EQ(outcome[Address(0)], "updated");
  EXPECT_EQ(outcome[Address(1)], "up-to-date");
  EXPECT_EQ(outcome[Address(2)], "updated");
  EXPECT_TRUE(HoldsImages(0));
  EXPECT_TRUE(HoldsImages(2));
  // Declined: restarted (the last frame, which the tool does not await), its flash untouched.
  EXPECT_EQ(Sim(1).FlashChangeCount(), declinedChanges);
  EXPECT_TRUE(Sim(1).WaitFor([](const kavelosim::KaveloDevice& d) { return !d.InUpdateMode(); },
                             std::chrono::milliseconds(2000)));
}

TEST_F(CliWorkshop, AnAddressGivenTwiceIsUpdatedOnceAndOneThatNeverAnswersFailsAlone) {
  StartSimulators(2);
  const QString silent = QString::fromStdString(At(9)); // no handheld there
  const TCliRun run =
      Run({"update", Address(0), silent, Address(0), Address(1), "--json", "--language", "en"});
  EXPECT_EQ(run.Exit, 1);
  const QJsonArray handhelds = run.Events().back()["handhelds"].toArray();
  ASSERT_EQ(handhelds.size(), 3);
  EXPECT_EQ(handhelds[0].toObject()["address"], Address(0));
  EXPECT_EQ(handhelds[0].toObject()["outcome"], "updated");
  EXPECT_EQ(handhelds[1].toObject()["address"], silent);
  EXPECT_EQ(handhelds[1].toObject()["outcome"], "failed");
  EXPECT_EQ(handhelds[1].toObject()["step"], "Initializing update");
  EXPECT_EQ(handhelds[1].toObject()["error"], "Nothing received");
  EXPECT_EQ(handhelds[2].toObject()["outcome"], "updated");
  EXPECT_TRUE(HoldsImages(0));
  EXPECT_TRUE(HoldsImages(1));
  EXPECT_EQ(UpdateModeRequests(Sim(0)), 1u);
  EXPECT_EQ(Sim(0).Installs().hm, 1u);
}

TEST_F(CliWorkshop, APortInUseEndsTheRunWithExitThreeBeforeAnythingIsSent) {
  StartSimulators(3);
  TUdpSocket other; // another program on the tool's address and port
  ASSERT_TRUE(other.Bind(StrToIP(QString::fromStdString(At(1)), InvalidIP), 21105));
  const TCliRun run = Run(QStringList{"update", "--jobs", "2"} + Addresses(3));
  EXPECT_EQ(run.Exit, 3);
  EXPECT_THAT(run.Err.toStdString(), HasSubstr("kavelo-cli: cannot open UDP port 21105 on " +
                                               At(1) + ": Address already in use"));
  // Said once; the summary then lists each handheld as left as it was, for that reason.
  EXPECT_EQ(run.Err.count("kavelo-cli: cannot open"), 1);
  EXPECT_TRUE(run.Out.isEmpty());
  const QStringList out = WithoutTimes(run.ErrLines()).mid(1);
  ASSERT_EQ(out.size(), 4);
  EXPECT_EQ(out[0], "Summary: 0 updated, 0 already up to date, 3 failed");
  for (qsizetype i = 0; i < 3; ++i)
    EXPECT_TRUE(out[i + 1].startsWith(QStringLiteral("  %1 failed: cannot open UDP port 21105")
                                          .arg(Address(static_cast<size_t>(i)), -15)))
        << out[i + 1].toStdString();
  for (size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(Sim(i).Log().empty()) << Address(i).toStdString();
}

TEST_F(CliWorkshop, InfoReadsSeveralAtOnceAndPrintsEachHandheldsVersionsWhole) {
  StartSimulators(2);
  StartSimulators(1, 0x109);
  const TCliRun run = Run(QStringList{"info"} + Addresses(3));
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  // Standard output: one whole line a handheld, in the order they were read.
  const QStringList out = run.OutLines();
  ASSERT_EQ(out.size(), 3);
  QStringList read;
  for (const QString& row : out) {
    const QStringList fields = row.split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 7) << row.toStdString();
    read << fields[0];
    EXPECT_EQ(fields[1], fields[0] == Address(2) ? "V1.09" : "V1.08") << row.toStdString();
    EXPECT_EQ(fields.mid(2), (QStringList{"V1.09", "V1.04", "V1.05", "V1.12", "V1.12"}));
  }
  const QStringList addresses = Addresses(3);
  EXPECT_THAT(read, UnorderedElementsAreArray(addresses.begin(), addresses.end()));
  // The log lines aside, each named by its handheld; the headings once.
  const QStringList err = run.ErrLines();
  EXPECT_EQ(err.filter("installed  built-in").size(), 1);
  for (const QString& line : err) {
    if (line.contains("main controller") || line.contains("installed  built-in")) continue;
    EXPECT_TRUE(line.startsWith(Address(0) + ": ") || line.startsWith(Address(1) + ": ") ||
                line.startsWith(Address(2) + ": "))
        << line.toStdString();
  }
}

TEST_F(CliWorkshop, AStopEndsEveryHandheldAfterItsExchangeReportsWhatEachHoldsAndARunAgainEndsIt) {
  constexpr size_t kCount = 3;
  StartSimulators(kCount);
  std::vector<kavelosim::Bytes> before;
  for (size_t i = 0; i < kCount; ++i)
    before.push_back(Sim(i).ReadFlash(0, kavelosim::KaveloDevice::kFlashBytes));
  std::atomic<bool> stop{false};
  Stop = [&stop] { return stop.load(); };
  OnOut = [&stop](const QString& out) {
    if (out.contains(R"("event":"step","step":"Writing firmware")")) stop = true;
  };
  const QStringList command = QStringList{"update", "--json", "--jobs", "2"} + Addresses(kCount);
  const TCliRun run = Run(command);
  EXPECT_EQ(run.Exit, 130);
  const auto events = run.Events();
  ASSERT_FALSE(events.empty());
  const QJsonObject summary = events.back();
  EXPECT_EQ(summary["exit"], 130);
  const QJsonArray handhelds = summary["handhelds"].toArray();
  ASSERT_EQ(handhelds.size(), static_cast<qsizetype>(kCount));
  for (qsizetype i = 0; i < handhelds.size(); ++i) {
    const QJsonObject r = handhelds[i].toObject();
    SCOPED_TRACE(r["address"].toString().toStdString());
    EXPECT_EQ(r["outcome"], "interrupted");
    EXPECT_EQ(r["hint"], "Run the same command again to finish the update.");
    const size_t sim = static_cast<size_t>(i);
    // The two at work stop at a step of theirs, their flash as reported; the third is never
    // started and has heard nothing.
    if (i < 2) {
      EXPECT_EQ(r["started"], true);
      EXPECT_FALSE(r["step"].toString().isEmpty());
      EXPECT_FALSE(r["state"].toArray().isEmpty());
      Sim(sim).WithDevice([&](kavelosim::KaveloDevice& d) {
        EXPECT_TRUE(HoldsWhatTheReportSays(d, before[sim], r["stage"].toString(),
                                           r["during"].toBool() ? r["step"].toString()
                                                                : QString()));
      });
    } else {
      EXPECT_EQ(r["started"], false);
      EXPECT_EQ(r["stage"], "untouched");
      EXPECT_TRUE(Sim(sim).Log().empty());
    }
    EXPECT_EQ(Sim(sim).Installs().hm, 0u);
  }
  // Each handheld's result event comes before the summary, one each.
  size_t results = 0;
  for (const auto& e : events)
    if (e["event"] == "result") ++results;
  EXPECT_EQ(results, kCount);

  Stop = nullptr;
  OnOut = nullptr;
  const TCliRun again = Run(command);
  EXPECT_EQ(again.Exit, 0) << again.Err.toStdString();
  for (size_t i = 0; i < kCount; ++i)
    EXPECT_TRUE(HoldsImages(i)) << Address(i).toStdString();
}

} // namespace
} // namespace kavelo::test
