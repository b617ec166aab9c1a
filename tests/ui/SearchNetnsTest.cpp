// The search end to end: the tool in one network namespace, two simulated handhelds in another,
// joined by a veth pair, so that the broadcasts never touch the host's own interfaces.

#include "common/NetNamespace.h"
#include "handheld/Waiting.h"
#include "net/Helpers.h"
#include "platform/Platform.h"
#include "platform/UdpSocket.h"
#include "ui/FormFixture.h"

#include <QThread>

#include <atomic>
#include <thread>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

namespace kavelo::test {
namespace {

using ::testing::ElementsAre;

// The simulators answer from another namespace, over a veth pair: the clock gives them that
// much real time before the search's fixed waits pass on virtual time.
constexpr uint32_t kNamespaceSettleMs = 150;

// Real waits on the event loop; message boxes are recorded and answered with OK.
class TRecordingWaiter : public TEventLoopWaiter {
public:
  // Records every box and answers it with IDOK at once, so the search never blocks on a box.
  int ShowMessageBox(const QString& Text, const QString& Caption, uint32_t Flags) {
    Boxes.push_back({Text, Caption, Flags});
    return IDOK;
  }
  std::vector<TVirtualClock::TBox> Boxes;
};

class SearchNetnsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipped rather than failed where namespaces cannot be made.
    if (!CanUseNetNamespaces()) GTEST_SKIP() << "needs root and iproute2";
    ASSERT_TRUE(fTool.Ok() && fHandhelds.Ok());
    // One end of the veth pair lies in each namespace, so the only link between tool and
    // simulators is this pair.
    ASSERT_EQ(Shell("ip link add kvt0 netns " + fTool.Name() + " type veth peer name kvs0 netns " +
                    fHandhelds.Name()), 0);
    ASSERT_EQ(fTool.Exec("ip addr add 192.168.0.5/24 broadcast 192.168.0.255 dev kvt0"), 0);
    ASSERT_EQ(fTool.Exec("ip link set kvt0 up"), 0);
    // The tool is at .5, and the handhelds are at .9 and .10 in the same /24 with the same
    // broadcast address, so a single broadcast reaches both.
    ASSERT_EQ(fHandhelds.Exec("ip addr add 192.168.0.9/24 broadcast 192.168.0.255 dev kvs0"), 0);
    ASSERT_EQ(fHandhelds.Exec("ip addr add 192.168.0.10/24 broadcast 192.168.0.255 dev kvs0"), 0);
    ASSERT_EQ(fHandhelds.Exec("ip link set kvs0 up"), 0);
    // Kept so that TearDown can move this thread back, since OpenWindowInsideTheToolsNamespace
    // switches the calling thread's namespace with setns.
    fOwnNamespace = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fOwnNamespace, 0);
  }
  void TearDown() override {
    // The form goes first so that its sockets close inside the tool's namespace. Each simulator is
    // then terminated and reaped with waitpid so that none lingers. Finally the language base is
    // set back to 2000, the English entry.
    fForm.reset();
    SetWaiter(nullptr);
    if (fOwnNamespace >= 0) {
      setns(fOwnNamespace, CLONE_NEWNET);
      close(fOwnNamespace);
    }
    for (pid_t pid : fSims) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    SetLanguageBase(2000);
  }
  void StartSimulator(const std::string& address) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execlp("ip", "ip", "netns", "exec", fHandhelds.Name().c_str(), KAVELO_SIM_PATH, "--address",
             address.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit keeps the forked child from running the parent's
      // destructors or exit handlers.
      _exit(127);
    }
    fSims.push_back(pid);
  }
  // The window lives in the tool's namespace: its sockets are opened by this thread.
  ui::TMainForm& OpenWindowInsideTheToolsNamespace() {
    // ip netns keeps each named namespace as a file under /run/netns.
    const int fd = open(("/run/netns/" + fTool.Name()).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(setns(fd, CLONE_NEWNET), 0);
    close(fd);
    // fRealTime must be set before this call, because the waiter is chosen here once.
    if (fRealTime)
      SetWaiter(fRealWaiter);
    else
      SetWaiter(fClock);
    ui::TMainFormEnvironment env;
    env.LanguageStore = std::make_shared<TMemoryLanguageStore>();
    env.SystemLanguage = QLocale::English;
    fForm = std::make_unique<ui::TMainForm>(env);
    return *fForm;
  }
  QStringList Log() const {
    const QString text = fForm->MemoLog->toPlainText();
    // Splitting an empty QString would yield one empty line, so an empty log becomes an empty
    // list.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
  }
  // The simulators need a moment to bind before the first broadcast.
  static void LetTheSimulatorsStart() { QThread::msleep(300); }

  TNetNamespace fTool{"kvtool"};
  TNetNamespace fHandhelds{"kvhh"};
  int fOwnNamespace = -1;
  std::vector<pid_t> fSims;
  const std::vector<TVirtualClock::TBox>& Boxes() const {
    // Reads from whichever waiter answered the boxes, and that follows fRealTime.
    return fRealTime ? fRealWaiter->Boxes : fClock->Boxes();
  }

  std::shared_ptr<TVirtualClock> fClock = [] {
    auto clock = std::make_shared<TVirtualClock>();
    clock->SetSettleMs(kNamespaceSettleMs);
    return clock;
  }();
  // For a test whose subject is what happens over real time.
  bool fRealTime = false;
  std::shared_ptr<TRecordingWaiter> fRealWaiter = std::make_shared<TRecordingWaiter>();
  TScopedBoxHandler fBoxHandler{[this](const QString& t, const QString& c, uint32_t f) {
    // Dispatches on fRealTime at each box, so the choice matches the waiter in use.
    return fRealTime ? fRealWaiter->ShowMessageBox(t, c, f) : fClock->ShowMessageBox(t, c, f);
  }};
  std::unique_ptr<ui::TMainForm> fForm;
};

TEST_F(SearchNetnsTest, FindsBothHandheldsAndRestartsThemTheFirstInTextOrderFirst) {
  StartSimulator("192.168.0.9");
  StartSimulator("192.168.0.10");
  LetTheSimulatorsStart();
  auto& form = OpenWindowInsideTheToolsNamespace();
  form.BitBtnSearchClick();
  EXPECT_THAT(Log(), ElementsAre("Found Peer IP 192.168.0.10", "Found Peer IP 192.168.0.9",
                                 "Restarting Peer IP 192.168.0.10", "Restarting Peer IP 192.168.0.9"));
  EXPECT_EQ(form.LabeledEditIPAddress->text(), "192.168.0.10");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "Kavelo with IP address 192.168.0.10 found.");
  EXPECT_EQ(Boxes()[0].Caption, "Search");
  EXPECT_FALSE(form.Kavelo().Connected());
}

TEST_F(SearchNetnsTest, WithoutAHandheldItSaysNoKaveloFoundAfterTheFullWaits) {
  auto& form = OpenWindowInsideTheToolsNamespace();
  const uint64_t start = fClock->NowMs();
  form.BitBtnSearchClick();
  const uint64_t elapsed = fClock->NowMs() - start;
  // On the virtual clock, a search with no answer takes the sum of its fixed waits, 6000 ms, with
  // under 100 ms of slack.
  EXPECT_GE(elapsed, 5000u + 500 + 500);
  EXPECT_LT(elapsed, 5000u + 500 + 500 + 100);
  EXPECT_TRUE(Log().isEmpty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "No Kavelo found!");
}

TEST_F(SearchNetnsTest, AnAddressInNoLocalSubnetFallsBackToTheFirstAdapter) {
  StartSimulator("192.168.0.9");
  LetTheSimulatorsStart();
  auto& form = OpenWindowInsideTheToolsNamespace();
  form.LabeledEditIPAddress->setText("10.1.1.1");
  form.BitBtnSearchClick();
  EXPECT_THAT(Log(), ElementsAre("LocalIP leer, versuche Adapter 192.168.0.5", "Found Peer IP 192.168.0.9",
                                 "Restarting Peer IP 192.168.0.9"));
  EXPECT_EQ(form.LabeledEditIPAddress->text(), "192.168.0.9");
}

// Garbage from another host in the handhelds' namespace, until stopped (at most 20 s).
class TNamespaceFlood {
public:
  TNamespaceFlood(const std::string& ns, const std::string& from, const std::string& to) {
    // Runs in its own thread, since setns changes only the calling thread's namespace and the
    // test's thread must stay in the tool's namespace.
    fThread = std::thread([=, this] {
      const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) return;
      close(fd);
      TUdpSocket socket;
      if (!socket.Bind(StrToIP(QString::fromStdString(from), 0), 0)) return;
      const uint32_t target = StrToIP(QString::fromStdString(to), 0);
      std::vector<uint8_t> buffer(60000);
      uint32_t seed = 11;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!fStop && std::chrono::steady_clock::now() < end) {
        // A linear congruential step with a fixed seed, so every run sends the same sequence.
        seed = seed * 1103515245u + 12345u;
        // When (seed >> 8) % 3 is zero the datagram is 60000 bytes; otherwise it is under 9000
        // bytes.
        size_t size = (seed >> 8) % 3 == 0 ? 60000 : (seed >> 12) % 9000;
        // Only the first 64 bytes are varied. Each byte takes the seed shifted by i % 24.
        for (size_t i = 0; i < std::min<size_t>(size, 64); ++i) buffer[i] = static_cast<uint8_t>(seed >> (i % 24));
        // A datagram whose third byte is 0xB0, 0x41 or 0x10 never keeps a zero fourth byte.
        if (size >= 4 && (buffer[2] == 0xB0 || buffer[2] == 0x41 || buffer[2] == 0x10) && buffer[3] == 0) buffer[3] = 1;
        // Counts only sends that succeed.
        if (socket.SendTo(target, 21105, buffer.data(), size)) ++fSent;
        // The 300 µs pause caps the rate at about 3300 datagrams a second.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  ~TNamespaceFlood() {
    // The thread also ends by itself after 20 s; the join waits at most one loop pass after fStop
    // is set.
    fStop = true;
    if (fThread.joinable()) fThread.join();
  }
  uint64_t Sent() const { return fSent; }

private:
  std::atomic<bool> fStop{false};
  std::atomic<uint64_t> fSent{0};
  std::thread fThread;
};

TEST_F(SearchNetnsTest, FindsTheHandheldWhileAnotherHostFloodsThePort) {
  fRealTime = true; // the flood must go on through the search's real waits
  // A third address for the flood's sender, so the garbage comes from a host that is not the
  // simulated handheld.
  ASSERT_EQ(fHandhelds.Exec("ip addr add 192.168.0.11/24 dev kvs0"), 0);
  StartSimulator("192.168.0.9");
  LetTheSimulatorsStart();
  auto& form = OpenWindowInsideTheToolsNamespace();
  TNamespaceFlood flood(fHandhelds.Name(), "192.168.0.11", "192.168.0.5");
  // Lets the flood get going before the search starts.
  QThread::msleep(200);
  form.BitBtnSearchClick();
  // Shows the flood really ran during the search, with more than 1000 datagrams sent.
  EXPECT_GT(flood.Sent(), 1000u);
  EXPECT_THAT(Log(), ElementsAre("Found Peer IP 192.168.0.9", "Restarting Peer IP 192.168.0.9"));
  EXPECT_EQ(form.LabeledEditIPAddress->text(), "192.168.0.9");
}

} // namespace
} // namespace kavelo::test
