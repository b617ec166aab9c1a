#pragma once
// The version question of every handheld of a run goes through one broker: the options answer
// it, or the person at the terminal, one handheld at a time, told which handheld holds what.

#include "cli/CliOptions.h"
#include "cli/CliReport.h"
#include "update/Images.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace kavelo::cli {

// y or yes, or yes in another language of the table by its first letter (ja, oui, sí, sì, ano).
bool IsYes(const QString& answer);

// "192.168.0.23 holds V1.09; the built-in firmware is V1.09. Update anyway?", in the user's
// language.
QString NamedVersionPrompt(const QString& address, TFirmwareRow row, const QString& installed,
                           const QString& offered);

// How a question was answered: "terminal", "--yes", "--skip-current" or "no terminal"; stopped
// when the run's stop came first (the answer is then No).
struct TAnswer {
  bool Yes = false;
  QString By;
  bool Stopped = false;
};

class TQuestionBroker {
public:
  using TReadAnswer = std::function<std::optional<QString>()>;
  // readAnswer is used only when the input is a terminal; without one, the answer is No. It gives
  // nothing at the end of the input, and when the run's stop (asked through stop) came first.
  TQuestionBroker(TVersionAnswer answer, bool inputIsTerminal, TReadAnswer readAnswer,
                  ICliReport& report, std::function<bool()> stop);
  // A run of several handhelds names the handheld and both versions in its prompt; a run of one
  // asks the window's question.
  void SetNameHandhelds(bool name) { fNameHandhelds = name; }

  // From any worker: true to update all the same. While one handheld waits for its answer, the
  // others' questions wait for theirs; nothing else does.
  TAnswer AskVersion(const QString& address, TFirmwareRow row, uint32_t installed,
                     int32_t offered);

private:
  const TVersionAnswer fAnswer;
  const bool fInputIsTerminal;
  const TReadAnswer fReadAnswer;
  ICliReport& fReport;
  const std::function<bool()> fStop;
  bool fNameHandhelds = false; // set before the workers start
  std::mutex fTerminal;        // one question on the terminal at a time
};

} // namespace kavelo::cli
