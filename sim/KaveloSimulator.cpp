/*
 * Runs a KaveloDevice on real UDP sockets from a background thread, which waits on the unicast
 * socket and any bound broadcast sockets, hands each received datagram to the device and sends the
 * device's replies only once each reply's delay has passed. Start binds the sockets and launches
 * Run, and Stop sets fStop, wakes the waiter and joins the thread before closing sockets, so Run
 * never has a socket closed under it. Each other public method holds fMutex around one device
 * call. PowerOn and PowerOff also wake the thread and notify fChanged so that Run and WaitFor see
 * the change promptly. Trace lines are gathered under the lock and passed to the sink only after
 * it is released.
 */
#include "KaveloSimulator.h"

#include <algorithm>
#include <map>

namespace kavelosim {

namespace {

using Clock = std::chrono::steady_clock;

// Longest the thread sleeps with nothing scheduled; Stop() does not depend
// on it (the waiter's wake-up ends the wait at once).
constexpr int kIdlePollMs = 200;
// Datagrams taken from one socket before the others get their turn.
constexpr int kMaxDatagramsPerTurn = 64;
constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// An empty note leaves the line as it is, so trace lines carry no trailing empty parentheses.
std::string WithNote(std::string line, const std::string& note) {
  if (!note.empty()) line += "  (" + note + ")";
  return line;
}

// The prefix shows the entry's kind: RX received, -- suppressed, == event with only its note, and
// TX for Sent or any kind the switch does not name.
std::string TraceLine(const LogEntry& e) {
  const std::string what = DescribeFrame(e.bytes.data(), e.bytes.size());
  switch (e.kind) {
  case LogEntry::Kind::Received:
    return WithNote("RX " + EndpointToText(e.peer) + " " + what, e.note);
  case LogEntry::Kind::Suppressed:
    return WithNote("-- " + EndpointToText(e.peer) + " " + what, e.note);
  case LogEntry::Kind::Event:
    return "== " + e.note;
  case LogEntry::Kind::Sent:
    break;
  }
  return WithNote("TX " + EndpointToText(e.peer) + " " + what, e.note);
}

} // namespace

// Delegates with no extra broadcast addresses, interfaceBroadcasts on and no automatic power-on.
KaveloSimulator::KaveloSimulator(const std::string& address, uint16_t port)
    : KaveloSimulator(SimulatorOptions{address, port, {}, true, 0}) {}

// The address is parsed here as well so that the device has one before Start; an unparsable
// address gives 0 here, and Start then fails on it.
KaveloSimulator::KaveloSimulator(SimulatorOptions options) : fOptions(std::move(options)) {
  fOwnIp = ParseIPv4(fOptions.address).value_or(0);
  fDevice.SetOwnAddress(fOwnIp);
  fDevice.SetOwnPort(fOptions.port);
}

// Stop returns early when no thread was started, so CloseSockets still releases whatever a failed
// or never-run Start left open.
KaveloSimulator::~KaveloSimulator() {
  Stop();
  CloseSockets();
}

// A running simulator reports success without rebinding, even if the options have changed since.
// fail closes every socket opened so far, so a failed Start leaves nothing open.
bool KaveloSimulator::Start(std::string* error) {
  if (IsRunning()) return true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    CloseSockets();
    return false;
  };
  const auto ip = ParseIPv4(fOptions.address);
  if (!ip) return fail("not an IPv4 address: " + fOptions.address);
  fOwnIp = *ip;

  std::string why;
  if (!fWaiter.Open(&why)) return fail(why);
  fUnicastFd = OpenUdpSocket(fOwnIp, fOptions.port, false, &why);
  if (fUnicastFd == kNoSocket) return fail(why);

  struct Listen {
    uint32_t ip;
    bool required;
  };
  std::vector<Listen> extra;
  for (const std::string& text : fOptions.broadcastAddresses) {
    const auto a = ParseIPv4(text);
    if (!a) return fail("not an IPv4 address: " + text);
    extra.push_back({*a, true});
  }
  if (fOptions.interfaceBroadcasts) {
    if (const auto subnet = InterfaceBroadcastOf(fOwnIp)) {
      extra.push_back({kLimitedBroadcast, false});
      extra.push_back({*subnet, false});
    }
  }
  std::vector<uint32_t> bound;
  for (const Listen& l : extra) {
    // Each address is bound only once: a subnet broadcast listed in broadcastAddresses and also
    // found from the interface gets a single socket.
    if (l.ip == fOwnIp || std::find(bound.begin(), bound.end(), l.ip) != bound.end()) continue;
    const SocketHandle fd = OpenUdpSocket(l.ip, fOptions.port, true, &why);
    if (fd == kNoSocket) {
      if (l.required) return fail(why);
      continue; // an address found on our own is a bonus, not a promise
    }
    fExtraFds.push_back(fd);
    fExtraAddresses.push_back(IPv4ToText(l.ip));
    bound.push_back(l.ip);
  }

  {
    // Set again under the lock because other threads may already reach the device through the
    // public methods.
    std::lock_guard<std::mutex> lock(fMutex);
    fDevice.SetOwnAddress(fOwnIp);
    fDevice.SetOwnPort(fOptions.port);
  }
  // Cleared so that Start after a Stop runs the loop again.
  fStop = false;
  fThread = std::thread(&KaveloSimulator::Run, this);
  return true;
}

void KaveloSimulator::Stop() {
  if (!fThread.joinable()) return;
  fStop = true;
  Wake();
  fThread.join();
  CloseSockets();
}

void KaveloSimulator::CloseSockets() {
  CloseFd(fUnicastFd);
  for (SocketHandle& fd : fExtraFds)
    CloseFd(fd);
  fExtraFds.clear();
  fExtraAddresses.clear();
  fWaiter.Close();
}

void KaveloSimulator::Wake() {
  fWaiter.Wake();
}

std::vector<std::string> KaveloSimulator::ListeningAddresses() const {
  std::vector<std::string> out{fOptions.address};
  out.insert(out.end(), fExtraAddresses.begin(), fExtraAddresses.end());
  return out;
}

void KaveloSimulator::Run() {
  struct Pending {
    Endpoint to;
    Bytes bytes;
    std::string note;
  };
  // Replies ordered by when they are due; replies due at the same moment stay in the order the
  // device produced them.
  std::multimap<Clock::time_point, Pending> pending;
  // When a switched-off device switches itself on again; max() = not armed.
  constexpr Clock::time_point kNever = Clock::time_point::max();
  Clock::time_point powerOnAt = kNever;
  // Taken as on, so that a device started switched off arms the
  // power-on timer just as a power-off during the run does.
  bool wasOn = true;

  // Trace lines are collected under the lock and handed to the sink only
  // after it is released: a sink that takes a lock of its own (the program's
  // print lock) while another thread holds that lock and calls into the
  // simulator would otherwise deadlock.
  std::vector<std::string> lines;
  auto trace = [this, &lines](std::string line) {
    if (fTrace) lines.push_back(std::move(line));
  };
  auto flushTrace = [this, &lines] {
    if (lines.empty()) return;
    std::function<void(const std::string&)> sink;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      sink = fTrace;
    }
    for (const std::string& line : lines)
      if (sink) sink(line);
    lines.clear();
  };

  // Received frames, faults and power events, in the device's own order;
  // sent frames are traced when they really leave, after their delay.
  auto traceNew = [this, &trace] {
    const auto& log = fDevice.Log();
    if (log.empty()) return;
    // Sequence numbers are consecutive, so the first untraced entry is found
    // by arithmetic rather than by a walk over a long log.
    const uint64_t first = log.front().seq;
    // Example: the log starts at seq 100 and fTracedSeq is 104, so i starts at 5, the entry with
    // seq 105. If everything still in the log is untraced, i starts at 0.
    for (size_t i = fTracedSeq + 1 > first ? fTracedSeq + 1 - first : 0; i < log.size(); ++i) {
      fTracedSeq = log[i].seq;
      if (log[i].kind != LogEntry::Kind::Sent) trace(TraceLine(log[i]));
    }
  };

  std::vector<SocketHandle> sockets{fUnicastFd};
  sockets.insert(sockets.end(), fExtraFds.begin(), fExtraFds.end());
  std::vector<bool> readable;

  while (!fStop) {
    auto now = Clock::now();
    auto until = now + std::chrono::milliseconds(kIdlePollMs);
    if (!pending.empty()) until = std::min(until, pending.begin()->first);
    until = std::min(until, powerOnAt);
    // Sleeps until the first of the idle poll, the next due reply and the power-on time. Rounding
    // up avoids waking a fraction of a millisecond early and spinning, and an overdue time gives a
    // wait of 0.
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    fWaiter.Wait(sockets, static_cast<int>(std::max<int64_t>(0, waitMs)), readable);
    // Stop wakes the waiter, so this check ends the loop without handling more datagrams.
    if (fStop) break;

    for (size_t i = 0; i < sockets.size(); ++i) {
      if (!readable[i]) continue;
      Datagram d;
      // Capped so that one busy socket cannot hold back the others or the sending of due replies.
      for (int k = 0; k < kMaxDatagramsPerTurn && ReceiveDatagram(sockets[i], d); ++k) {
        std::lock_guard<std::mutex> lock(fMutex);
        // A truncated datagram never reaches the device but still counts toward this socket's
        // turn.
        if (d.truncated) {
          trace("RX " + EndpointToText(d.from) + " dropped: datagram too long");
          continue;
        }
        // All replies to one datagram are timed from the same moment of receipt.
        const auto at = Clock::now();
        for (Reply& r : fDevice.HandleDatagram(d.bytes.data(), d.bytes.size(), d.from)) {
          pending.emplace(at + std::chrono::milliseconds(r.delayMs),
                          Pending{r.to, std::move(r.bytes), std::move(r.note)});
        }
      }
    }

    std::unique_lock<std::mutex> lock(fMutex);
    traceNew();
    now = Clock::now();
    // Due replies always leave from the unicast socket, even for requests that arrived on a
    // broadcast socket.
    while (!pending.empty() && pending.begin()->first <= now) {
      Pending p = std::move(pending.begin()->second);
      pending.erase(pending.begin());
      // fSent counts only datagrams the socket accepted.
      if (SendDatagram(fUnicastFd, p.to, p.bytes)) {
        ++fSent;
        if (fTrace)
          trace(WithNote("TX " + EndpointToText(p.to) + " " +
                             DescribeFrame(p.bytes.data(), p.bytes.size()),
                         p.note));
      } else {
        trace("TX " + EndpointToText(p.to) + " failed: " + LastSocketErrorText());
      }
    }

    bool on = fDevice.IsPoweredOn();
    // The timer is armed only on the change from on to off, so a device that stays off keeps its
    // first power-on time.
    if (wasOn && !on && fOptions.powerOnAfterMs > 0) {
      powerOnAt = now + std::chrono::milliseconds(fOptions.powerOnAfterMs);
    }
    // A device switched on from outside disarms any pending automatic power-on.
    if (on) powerOnAt = kNever;
    if (!on && powerOnAt != kNever && now >= powerOnAt) {
      fDevice.PowerOn();
      powerOnAt = kNever;
      on = true;
    }
    wasOn = on;

    // Picks up the log entries written by the automatic power-on just above.
    traceNew();
    lock.unlock();
    // Notified after unlocking so that a woken WaitFor can take the lock at once. The trace is
    // flushed last, with no lock held.
    fChanged.notify_all();
    flushTrace();
  }
}

// Wake makes Run re-check the power state now instead of after its current wait.
void KaveloSimulator::PowerOn() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fDevice.PowerOn();
  }
  Wake();
  fChanged.notify_all();
}

void KaveloSimulator::PowerOff() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fDevice.PowerOff();
  }
  Wake();
  fChanged.notify_all();
}

bool KaveloSimulator::IsPoweredOn() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.IsPoweredOn();
}

bool KaveloSimulator::InUpdateMode() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.InUpdateMode();
}

void KaveloSimulator::SetPowerOnAfterMs(uint32_t ms) {
  std::lock_guard<std::mutex> lock(fMutex);
  fOptions.powerOnAfterMs = ms;
}

Bytes KaveloSimulator::ReadFlash(uint32_t addr, size_t n) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.ReadFlash(addr, n);
}

Bytes KaveloSimulator::FlashImage() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.Flash();
}

bool KaveloSimulator::PresetFlash(uint32_t addr, const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.PresetFlash(addr, bytes);
}

bool KaveloSimulator::LoadFlash(const Bytes& image) {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.LoadFlash(image);
}

void KaveloSimulator::EraseAllFlash() {
  std::lock_guard<std::mutex> lock(fMutex);
  fDevice.EraseAllFlash();
}

uint64_t KaveloSimulator::FlashChangeCount() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.FlashChangeCount();
}

ControlBlock KaveloSimulator::GetControlBlock() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.GetControlBlock();
}

void KaveloSimulator::PresetControlBlock(const ControlBlock& cb) {
  std::lock_guard<std::mutex> lock(fMutex);
  fDevice.PresetControlBlock(cb);
}

void KaveloSimulator::PresetInstalledVersions(uint32_t hm, uint32_t rm, uint32_t resources) {
  std::lock_guard<std::mutex> lock(fMutex);
  fDevice.PresetInstalledVersions(hm, rm, resources);
}

InstallCounts KaveloSimulator::Installs() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.Installs();
}

void KaveloSimulator::SetFaults(const FaultRules& rules) {
  std::lock_guard<std::mutex> lock(fMutex);
  fDevice.SetFaults(rules);
}

FaultRules KaveloSimulator::Faults() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.Faults();
}

FaultStats KaveloSimulator::Stats() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fDevice.Stats();
}

std::vector<LogEntry> KaveloSimulator::Log() const {
  std::lock_guard<std::mutex> lock(fMutex);
  // A copy made under the lock, so the caller can keep it while the device goes on logging.
  return {fDevice.Log().begin(), fDevice.Log().end()};
}

void KaveloSimulator::ClearLog() {
  std::lock_guard<std::mutex> lock(fMutex);
  fDevice.ClearLog();
}

// The predicate always runs under the lock. Example: with a 25 ms timeout and no notification, it
// is checked at the start and after waits of 10, 10 and 5 ms, and then false is returned.
bool KaveloSimulator::WaitFor(const std::function<bool(const KaveloDevice&)>& pred,
                              std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock<std::mutex> lock(fMutex);
  while (!pred(fDevice)) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto slice = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10));
    fChanged.wait_for(lock, slice);
  }
  return true;
}

// flushTrace reads the sink under the lock, so a new sink takes effect from the next flush.
void KaveloSimulator::SetTrace(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(fMutex);
  fTrace = std::move(sink);
}

} // namespace kavelosim
