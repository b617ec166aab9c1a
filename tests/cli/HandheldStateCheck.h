/*
 * Ranks the report's stage by its place in a fixed list, then checks two flash regions. Each
 * region is compared with the snapshot taken before the run, with all-0xFF erased bytes, or with
 * the built-in images. Each check holds for a range of ranks. Naming the cut-short step lifts only
 * the check that step would break, since that step may have partly written or erased its region.
 */
#pragma once
// Whether a simulated handheld holds what an interrupted run's report says of it: every stage the
// report names as reached is in its flash, nothing of a later stage is, and only the step that
// was cut short may be partly done.

#include "cli/CliFixture.h"

#include <QString>
#include <algorithm>

namespace kavelo::test {

// before must be the whole flash as read before the run, because unchanged slices it directly, up
// to 0x40000 for the resource unit. An empty cutShort means no step was cut short.
inline ::testing::AssertionResult HoldsWhatTheReportSays(const kavelosim::KaveloDevice& device,
                                                         const kavelosim::Bytes& before,
                                                         const QString& stage,
                                                         const QString& cutShort) {
  static const QStringList order{"untouched",         "update-mode",      "staging-erased",
                                 "resources-erased",  "firmware-written", "resources-written",
                                 "firmware-verified", "resources-verified", "announced"};
  // For example "firmware-written" gives rank 4; an unknown name fails at once rather than passing
  // every range check.
  const qsizetype rank = order.indexOf(stage);
  if (rank < 0) return ::testing::AssertionFailure() << "no stage of an update: " << stage.toStdString();
  static const auto firmware = ImageBytes(kImageFirmware);
  static const auto languages = ImageBytes(kImageLanguages);
  const auto unchanged = [&](uint32_t address, size_t length) {
    return device.ReadFlash(address, length) ==
           kavelosim::Bytes(before.begin() + address, before.begin() + address + length);
  };
  const auto erased = [&](uint32_t address, size_t length) {
    const auto bytes = device.ReadFlash(address, length);
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
  };
  const auto holds = [&](uint32_t address, const kavelosim::Bytes& image) {
    return device.ReadFlash(address, image.size()) == image;
  };
  const auto cut = [&cutShort](const char* step) { return cutShort == QLatin1String(step); };
  constexpr uint32_t kUnit = 0x10000;
  constexpr uint32_t kResourceUnit = 0x30000;
  const auto fail = [&](const char* what) {
    return ::testing::AssertionFailure() << what << " at stage " << stage.toStdString()
                                         << (cutShort.isEmpty() ? "" : ", cut short: ")
                                         << cutShort.toStdString();
  };
  // Untouched means the whole snapshot matches, and update mode is not required.
  if (rank == 0) return unchanged(0, before.size()) ? ::testing::AssertionSuccess()
                                                    : fail("the flash changed");
  if (!device.InUpdateMode()) return fail("not in update mode");
  if (device.Installs().hm != 0) return fail("the firmware was taken over");
  // The staging unit with the control block.
  if (rank < 2 && !cut("Erasing flash memory") && !unchanged(0, kUnit))
    return fail("the staging unit changed");
  // At ranks 2 and 3 the staging unit is wholly erased; a cut-short firmware write may already
  // have put bytes in it.
  if (rank >= 2 && rank < 4 && !cut("Writing firmware") && !erased(0, kUnit))
    return fail("the staging unit is not erased");
  if (rank >= 4 && !holds(0x400, firmware)) return fail("the firmware is not staged");
  // The control block stays erased from rank 2 until "announced" (rank 8), where it must hold
  // something.
  if (rank >= 2 && rank < 8 && !cut("Writing control block") && !erased(0, 0x100))
    return fail("the control block is not erased");
  if (rank >= 8 && erased(0, 0x100)) return fail("no control block");
  // The resource unit.
  if (rank < 3 && !cut("Erasing resources") && !unchanged(kResourceUnit, kUnit))
    return fail("the resource unit changed");
  if (rank >= 3 && rank < 5 && !cut("Writing resources") && !erased(kResourceUnit, kUnit))
    return fail("the resource unit is not erased");
  // From rank 5 the languages image must sit at 0x3A000, inside the resource unit.
  if (rank >= 5 && !holds(0x3A000, languages)) return fail("the resources are not written");
  return ::testing::AssertionSuccess();
}

} // namespace kavelo::test
