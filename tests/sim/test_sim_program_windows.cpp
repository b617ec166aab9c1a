// kavelo-sim.exe as a Windows script would use it: the flash file, the
// named stop and power-on events, verbose lines. Simulator and client share
// 127.0.0.1 on ports of their own (21231 to 21235): Wine binds any other
// loopback address to all of loopback, where they would share one port.
#include "ProcessControl.h"
#include "RawUdpClient.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// The build names the program by its path on the build machine; under Wine
// a Unix path is reached through drive Z:.
std::string ProgramPath() {
  // KAVELO_SIM_EXE comes from the build. A leading slash marks a Unix path, so /a/b becomes Z:\a\b
  // after the slash loop below.
  std::string path = KAVELO_SIM_EXE;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// A child process with its standard output and error on a pipe.
class Program {
public:
  // Each argument goes into the command line wrapped in double quotes, so an argument holding
  // blanks stays one argument.
  explicit Program(const std::vector<std::string>& args) {
    // Appended piece by piece: g++ 12 misreads "literal" + std::string at -O2 (-Wrestrict).
    std::string commandLine(1, '"');
    commandLine.append(ProgramPath()).append(1, '"');
    for (const std::string& a : args)
      commandLine.append(" \"").append(a).append(1, '"');
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    // The pipe is created with inheritable handles so that the child can receive the write end. If
    // this fails, fProcess stays null and Started() is false.
    if (!CreatePipe(&fOut, &write, &inherit, 0)) return;
    // The read end is made non-inheritable, or the child would hold it open as well.
    SetHandleInformation(fOut, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write;
    // Standard output and error share one write end, so Output() holds both, interleaved.
    start.hStdError = write;
    PROCESS_INFORMATION info{};
    // Passing TRUE for handle inheritance hands the pipe's write end to the child.
    // CREATE_NO_WINDOW keeps a console window from opening.
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &start, &info)) {
      fProcess = info.hProcess;
      CloseHandle(info.hThread);
    }
    // The parent's copy of the write end is closed whether or not the process started. This leaves
    // the child as the only writer.
    CloseHandle(write);
  }
  ~Program() {
    if (fProcess) {
      // A child still running when the object goes out of scope is ended with exit code 99, so it
      // does not keep holding its port.
      if (WaitForSingleObject(fProcess, 0) == WAIT_TIMEOUT) TerminateProcess(fProcess, 99);
      CloseHandle(fProcess);
    }
    if (fOut) CloseHandle(fOut);
  }

  bool Started() const { return fProcess != nullptr; }

  // Polls instead of blocking. ReadSome never waits, and after a call that read nothing it sleeps
  // 10 ms and checks the deadline again. The search covers everything read so far, so text split
  // across two reads still matches.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (fText.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      if (!ReadSome()) std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Exit code, or -1 when it did not end within `timeout`.
  int Wait(std::chrono::milliseconds timeout = 5s) {
    if (!fProcess) return -1;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      ReadSome();
      // Waits in 10 ms steps and reads in between, so a child that fills the pipe is not left
      // blocked on a write.
      if (WaitForSingleObject(fProcess, 10) == WAIT_OBJECT_0) {
        // After the exit, drains whatever remains in the pipe so that Output() holds the last
        // lines.
        while (ReadSome()) {
        }
        DWORD code = 0;
        GetExitCodeProcess(fProcess, &code);
        return static_cast<int>(code);
      }
    }
    return -1;
  }

  const std::string& Output() const { return fText; }

private:
  // PeekNamedPipe checks first, so ReadFile never blocks. Reads at most 4096 bytes per call, and
  // returns false when nothing was there or the pipe failed.
  bool ReadSome() {
    DWORD available = 0;
    if (!fOut || !PeekNamedPipe(fOut, nullptr, 0, nullptr, &available, nullptr) || available == 0)
      return false;
    char buf[4096];
    DWORD n = 0;
    if (!ReadFile(fOut, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0)
      return false;
    fText.append(buf, n);
    return true;
  }

  HANDLE fProcess = nullptr;
  HANDLE fOut = nullptr;
  std::string fText;
};

// What a script does to reach the simulator at address:21105.
bool SetNamedEvent(const std::string& name) {
  // EVENT_MODIFY_STATE is the access SetEvent needs. OpenEventA fails when no process has the
  // named event open, which the stop test uses to see that the event is gone.
  HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (!e) return false;
  const bool set = SetEvent(e) != 0;
  CloseHandle(e);
  return set;
}

TEST(ProgramWindows, HelpNamesTheEventsAndTheConsole) {
  Program p({"--help"});
  ASSERT_TRUE(p.Started());
  EXPECT_EQ(p.Wait(), 0);
  for (const char* text :
       {"--address", "--flash-file", "--powered-off", "Ctrl+C",
        "Local\\kavelo-sim-ADDRESS-PORT-stop", "Local\\kavelo-sim-ADDRESS-PORT-power-on"})
    EXPECT_NE(p.Output().find(text), std::string::npos) << text;
  EXPECT_EQ(p.Output().find("SIGUSR1"), std::string::npos);
}

TEST(ProgramWindows, TheStopEventEndsItAndTheFlashFileCarriesOver) {
  const std::string file =
      ::testing::TempDir() + "kavelo-sim-flash-" + std::to_string(GetCurrentProcessId()) + ".bin";
  // Removed first so that the first program starts without an existing flash file.
  std::remove(file.c_str());
  // The client binds 21232 and, through SetPeerPort, sends to the simulator's --port 21231 by
  // default.
  RawUdpClient client("127.0.0.1", 21232);
  client.SetPeerPort(21231);
  ASSERT_TRUE(client.ok()) << client.error();
  const std::string stop = kavelosim::StopEventName("127.0.0.1", 21231);
  {
    Program p({"--address", "127.0.0.1", "--port", "21231", "--flash-file", file, "--hm-version",
               "0x109"});
    ASSERT_TRUE(p.WaitForOutput("listening on 127.0.0.1 port 21231")) << p.Output();
    client.SendTo("127.0.0.1", UpdateModeReq(127, 0, 0, 1));
    // Two datagrams arrive: the update-mode reply and the announcement.
    ASSERT_EQ(client.ReceiveAll(150ms).size(), 2u);
    // A write reply is 12 bytes followed by the written data: 12 + 2 = 14.
    ASSERT_EQ(client.Exchange("127.0.0.1", WriteReq(0x400, {0xDE, 0xAD})).size(), 14u);
    ASSERT_TRUE(SetNamedEvent(stop));
    EXPECT_EQ(p.Wait(), 0) << p.Output();
    EXPECT_NE(p.Output().find("kavelo-sim: stopped"), std::string::npos) << p.Output();
  }
  // Once the first program has ended, opening its stop event fails.
  EXPECT_FALSE(SetNamedEvent(stop)) << "the event goes with the program";
  {
    Program p({"--address", "127.0.0.1", "--port", "21231", "--flash-file", file});
    ASSERT_TRUE(p.WaitForOutput("listening on 127.0.0.1 port 21231")) << p.Output();
    client.SendTo("127.0.0.1", UpdateModeReq(127, 0, 0, 1));
    ASSERT_EQ(client.ReceiveAll(150ms).size(), 2u);
    const Bytes data = client.Exchange("127.0.0.1", ReadReq(0x400, 2));
    // A read reply is 11 bytes followed by the data: 11 + 2 = 13. The data at offset 11 is what
    // the first program wrote, kept in the file.
    ASSERT_EQ(data.size(), 13u);
    EXPECT_EQ(Bytes(data.begin() + 11, data.end()), (Bytes{0xDE, 0xAD}));
    const Bytes cb = client.Exchange("127.0.0.1", ReadReq(0, 256));
    // Reading 256 bytes at 0 gives 11 + 256 = 267 bytes. The little-endian 32-bit value at data
    // offset 8 is the --hm-version given to the first program.
    ASSERT_EQ(cb.size(), 267u);
    EXPECT_EQ(Le32At(cb, 11 + 8), 0x109u);
    ASSERT_TRUE(SetNamedEvent(stop));
    EXPECT_EQ(p.Wait(), 0) << p.Output();
  }
  std::remove(file.c_str());
}

TEST(ProgramWindows, VerboseLinesAndPowerOnByTheNamedEvent) {
  RawUdpClient client("127.0.0.1", 21234);
  client.SetPeerPort(21233);
  ASSERT_TRUE(client.ok()) << client.error();
  Program p({"--address", "127.0.0.1", "--port", "21233", "--powered-off", "-v"});
  ASSERT_TRUE(p.WaitForOutput("listening on 127.0.0.1 port 21233 (switched off)")) << p.Output();
  client.SendTo("127.0.0.1", UpdateModeReq(127, 0, 0, 1));
  // While switched off, the simulator sends nothing back within 150 ms.
  EXPECT_FALSE(client.Receive(150ms).has_value()) << "switched off";
  ASSERT_TRUE(SetNamedEvent(kavelosim::PowerOnEventName("127.0.0.1", 21233)));
  ASSERT_TRUE(p.WaitForOutput("power on")) << p.Output();
  client.SendTo("127.0.0.1", UpdateModeReq(127, 0, 0, 1));
  EXPECT_EQ(client.ReceiveAll(150ms).size(), 2u);
  client.Exchange("127.0.0.1", WriteReq(0x400, Bytes(256, 0)));
  // With -v, each frame gives an RX line and its reply a TX line. Both name the client's address
  // and port, the command, the address and the length.
  EXPECT_TRUE(p.WaitForOutput("RX 127.0.0.1:21234 E4 addr=0x00000400 n=256")) << p.Output();
  EXPECT_TRUE(p.WaitForOutput("TX 127.0.0.1:21234 E4 addr=0x00000400 n=256")) << p.Output();
  ASSERT_TRUE(SetNamedEvent(kavelosim::StopEventName("127.0.0.1", 21233)));
  EXPECT_EQ(p.Wait(), 0) << p.Output();
}

TEST(ProgramWindows, ASecondSimulatorOnTheSameAddressIsRefused) {
  Program first({"--address", "127.0.0.1", "--port", "21235"});
  ASSERT_TRUE(first.WaitForOutput("listening on 127.0.0.1 port 21235")) << first.Output();
  Program second({"--address", "127.0.0.1", "--port", "21235"});
  // The second program cannot bind the port the first holds. It exits with 1 and names the address
  // and port in its message.
  EXPECT_EQ(second.Wait(), 1) << second.Output();
  EXPECT_NE(second.Output().find("bind 127.0.0.1:21235"), std::string::npos) << second.Output();
  ASSERT_TRUE(SetNamedEvent(kavelosim::StopEventName("127.0.0.1", 21235)));
  EXPECT_EQ(first.Wait(), 0) << first.Output();
}

} // namespace
