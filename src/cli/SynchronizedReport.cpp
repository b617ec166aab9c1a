// One report for the workers of a run: each call whole, one at a time, so that lines, the board
// and JSON objects never mix.

#include "cli/CliReport.h"

#include <mutex>

namespace kavelo::cli {

namespace {

// Wraps another report and forwards every call under one mutex. Concurrent calls run one after
// another and never interleave. The wrapped report must not call back into this wrapper during a
// call, because std::mutex is not recursive.
class TSynchronizedReport : public ICliReport {
public:
  // Takes ownership of the wrapped report for the wrapper's whole life.
  explicit TSynchronizedReport(std::unique_ptr<ICliReport> report) : fReport(std::move(report)) {}

  void BeginRun(const QStringList& addresses, bool atOnce) override {
    Locked([&] { fReport->BeginRun(addresses, atOnce); });
  }
  void BeginHandheld(const QString& address) override {
    Locked([&] { fReport->BeginHandheld(address); });
  }
  void LogLine(const QString& address, const QString& line, bool stepLine) override {
    Locked([&] { fReport->LogLine(address, line, stepLine); });
  }
  void StepAnnounced(const QString& address, const QString& step) override {
    Locked([&] { fReport->StepAnnounced(address, step); });
  }
  void StepFinished(const QString& address, const QString& step, bool succeeded, const QString& err,
                    const QString& line) override {
    Locked([&] { fReport->StepFinished(address, step, succeeded, err, line); });
  }
  void Progress(const QString& address, const QString& step, int percent, int32_t position,
                int32_t max) override {
    Locked([&] { fReport->Progress(address, step, percent, position, max); });
  }
  // The lock is held only while the prompt is written. The question broker reads the answer after
  // this returns, so other workers' calls are not blocked during the wait.
  void Prompt(const QString& address, const QString& text) override {
    Locked([&] { fReport->Prompt(address, text); });
  }
  void Question(const QString& address, const TVersionQuestion& question, bool yes,
                const QString& answeredBy) override {
    Locked([&] { fReport->Question(address, question, yes, answeredBy); });
  }
  void Message(const QString& address, TMessageKind kind, const QString& caption,
               const QString& text) override {
    Locked([&] { fReport->Message(address, kind, caption, text); });
  }
  void Failure(const QString& address, const QString& step, const QString& err,
               const QString& hint, const QString& caption, const QString& boxText) override {
    Locked([&] { fReport->Failure(address, step, err, hint, caption, boxText); });
  }
  void Stopping() override {
    Locked([&] { fReport->Stopping(); });
  }
  void Interruption(const std::vector<THandheldResult>& results, const QString& hint) override {
    // The whole list of results is written in one locked call, so no other worker's line can fall
    // between its lines.
    Locked([&] { fReport->Interruption(results, hint); });
  }
  void Error(const QString& address, const QString& text) override {
    Locked([&] { fReport->Error(address, text); });
  }
  void Found(const QStringList& addresses) override {
    Locked([&] { fReport->Found(addresses); });
  }
  void Versions(const QString& address, const TControlBlock& block) override {
    Locked([&] { fReport->Versions(address, block); });
  }
  void Result(const THandheldResult& result) override {
    Locked([&] { fReport->Result(result); });
  }
  void Summary(const std::vector<THandheldResult>& results, int exitCode) override {
    Locked([&] { fReport->Summary(results, exitCode); });
  }

private:
  // Each forwarding lambda captures its arguments by reference and runs before the call returns,
  // so nothing is copied.
  template <class F> void Locked(F&& f) {
    std::lock_guard lock(fMutex);
    f();
  }

  std::mutex fMutex;
  // Every use of the wrapped report goes through Locked.
  const std::unique_ptr<ICliReport> fReport;
};

} // namespace

// The returned report owns the one given; callers share it among workers in place of the original.
std::unique_ptr<ICliReport> MakeSynchronizedReport(std::unique_ptr<ICliReport> report) {
  return std::make_unique<TSynchronizedReport>(std::move(report));
}

} // namespace kavelo::cli
