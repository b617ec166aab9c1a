/*
 * Turns what a handheld went through before its run ended into text for the user: sentences on its
 * state after an interruption, a fixed key per stage for scripts, and a hint after a failed step.
 * Order gives the stages of each kind of run in sequence. StateSentences ranks the recorded stage
 * in that sequence and reports each group of stages (staging, resources, firmware, persistent
 * data) only as far as the run got. ChangesFlash looks at the step's text to decide whether an
 * erase or write was under way; if so, the flash may have changed even at UpdateMode.
 */
#include "cli/HandheldState.h"

#include "cli/CliTexts.h"
#include "net/Helpers.h"

#include <algorithm>
#include <vector>

namespace kavelo::cli {

namespace {

// The verbs of the step texts that change the flash.
constexpr int kMsgErasing = 187;
constexpr int kMsgWriting = 189;

// Whether the step of that text erases or writes flash.
bool ChangesFlash(const QString& step) {
  // A step counts only when its text begins with the translated verb followed by a space. The
  // check uses LocalizedText, so it matches step texts in the user's current language.
  return step.startsWith(LocalizedText(kMsgErasing) + u' ') ||
         step.startsWith(LocalizedText(kMsgWriting) + u' ');
}

// The stages in the order each sequence reaches them.
std::vector<TStage> Order(TRunKind kind) {
  // A stage that is not in a kind's list ranks -1 in StateSentences, so it never counts as reached
  // for that kind. For example, ResourcesErased never counts for a radio-module run. Info, and any
  // value the switch does not return for, gets the three-stage list.
  switch (kind) {
  case TRunKind::Handheld:
    // The handheld sequence erases resources after staging and writes firmware before resources.
    // The radio-module sequence writes resources first and ends at SwitchedOff instead of
    // Restarted.
    return {TStage::Untouched,        TStage::UpdateMode,       TStage::StagingErased,
            TStage::ResourcesErased,  TStage::FirmwareWritten,  TStage::ResourcesWritten,
            TStage::FirmwareVerified, TStage::ResourcesVerified, TStage::Announced,
            TStage::Restarted};
  case TRunKind::RadioModule:
    return {TStage::Untouched,        TStage::UpdateMode,      TStage::StagingErased,
            TStage::ResourcesWritten, TStage::ResourcesVerified, TStage::FirmwareWritten,
            TStage::FirmwareVerified, TStage::Announced,       TStage::SwitchedOff};
  case TRunKind::PersistentData:
    return {TStage::Untouched, TStage::UpdateMode, TStage::PersistentDataErased,
            TStage::PersistentDataWritten, TStage::PersistentDataVerified, TStage::Restarted};
  case TRunKind::Info:
    break;
  }
  return {TStage::Untouched, TStage::UpdateMode, TStage::Restarted};
}

} // namespace

QStringList StateSentences(const THandheldState& s) {
  QStringList out;
  // RestartedUnchanged outranks every other field: it gives this single sentence whatever the
  // stage.
  if (s.RestartedUnchanged) return {CliText(txt::RestartedUnchanged)};
  const std::vector<TStage> order = Order(s.Kind);
  const auto rank = [&order](TStage stage) {
    const auto it = std::find(order.begin(), order.end(), stage);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  };
  // A stage missing from the kind's order ranks -1, and the clamp to 0 makes it count like
  // Untouched for reached().
  const int at = std::max(rank(s.Stage), 0);
  // Worked example: a Handheld run stopped at FirmwareWritten (rank 4) reaches StagingErased (2)
  // and ResourcesErased (3) but not ResourcesWritten (5). It yields InUpdateMode, StagingErased,
  // ResourcesErased, FirmwareWritten and PowerCycleInstalled.
  const auto reached = [&](TStage stage) { return rank(stage) >= 0 && at >= rank(stage); };
  // At Untouched, the one sentence is said only if a step was cut short.
  if (s.Stage == TStage::Untouched) {
    // Only the update-mode request can have gone out.
    if (s.CutShort.isEmpty()) return {};
    return {CliText(txt::MayBeInUpdateMode)};
  }
  // A handheld that restarted or was switched off has left update mode, so there is nothing to
  // report.
  if (s.Stage == TStage::Restarted || s.Stage == TStage::SwitchedOff) return {};
  // A cut-short erase or write may have changed the flash before any stage of it was reached.
  const bool flashChanged = s.Stage != TStage::UpdateMode || ChangesFlash(s.CutShort);
  out << CliText(flashChanged ? txt::InUpdateMode : txt::InUpdateModeUnchanged);
  const bool announced = reached(TStage::Announced);
  // The staging sentence is given only until Announced is reached.
  if (reached(TStage::StagingErased) && !announced) out << CliText(txt::StagingErased);
  if (reached(TStage::ResourcesVerified))
    out << CliText(txt::ResourcesVerified);
  else if (reached(TStage::ResourcesWritten))
    out << CliText(txt::ResourcesWritten);
  else if (reached(TStage::ResourcesErased) ||
           (reached(TStage::StagingErased) && s.StagingEraseTakesResources))
    out << CliText(txt::ResourcesErased);
  if (reached(TStage::FirmwareVerified))
    out << CliText(txt::FirmwareVerified);
  else if (reached(TStage::FirmwareWritten))
    out << CliText(txt::FirmwareWritten);
  if (reached(TStage::PersistentDataVerified))
    out << CliText(txt::PersistentDataVerified);
  else if (reached(TStage::PersistentDataWritten))
    out << CliText(txt::PersistentDataWritten);
  else if (reached(TStage::PersistentDataErased))
    out << CliText(txt::PersistentDataErased);
  if (announced)
    out << CliText(s.Kind == TRunKind::RadioModule ? txt::AnnouncedRadioModule : txt::Announced);
  // The cut-short step's text is passed as the sentence's argument.
  if (!s.CutShort.isEmpty()) out << CliText(txt::CutShort, {s.CutShort});
  // Before the announcement, a power cycle starts the installed firmware; afterwards it starts the
  // new one, worded per kind.
  if (!announced)
    out << CliText(txt::PowerCycleInstalled);
  else
    out << CliText(s.Kind == TRunKind::RadioModule ? txt::PowerCycleRadioModule
                                                   : txt::PowerCycleNew);
  return out;
}

// The keys are fixed lowercase hyphenated words that do not depend on the user's language. The
// final return gives an empty string only for a value outside the listed ones.
QString StageKey(TStage stage) {
  switch (stage) {
  case TStage::Untouched:
    return QStringLiteral("untouched");
  case TStage::UpdateMode:
    return QStringLiteral("update-mode");
  case TStage::StagingErased:
    return QStringLiteral("staging-erased");
  case TStage::ResourcesErased:
    return QStringLiteral("resources-erased");
  case TStage::FirmwareWritten:
    return QStringLiteral("firmware-written");
  case TStage::ResourcesWritten:
    return QStringLiteral("resources-written");
  case TStage::FirmwareVerified:
    return QStringLiteral("firmware-verified");
  case TStage::ResourcesVerified:
    return QStringLiteral("resources-verified");
  case TStage::Announced:
    return QStringLiteral("announced");
  case TStage::PersistentDataErased:
    return QStringLiteral("persistent-data-erased");
  case TStage::PersistentDataWritten:
    return QStringLiteral("persistent-data-written");
  case TStage::PersistentDataVerified:
    return QStringLiteral("persistent-data-verified");
  case TStage::Restarted:
    return QStringLiteral("restarted");
  case TStage::SwitchedOff:
    return QStringLiteral("switched-off");
  }
  return QString();
}

// Untouched gives the switched-on hint. UpdateMode gives the update-mode hint only when the failed
// step neither erases nor writes. Any later stage, or an erase or write failing at UpdateMode,
// gives the finish hint.
QString FailureHint(TStage stage, const QString& failedStep) {
  if (stage == TStage::Untouched) return CliText(txt::HintSwitchedOn);
  if (stage == TStage::UpdateMode && !ChangesFlash(failedStep)) return CliText(txt::HintUpdateMode);
  return CliText(txt::HintFinish);
}

} // namespace kavelo::cli
