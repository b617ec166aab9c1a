/*
 * Backs the signal with one manual-reset event, created unsignalled and held in both fields. Raise
 * sets it, Clear resets it, and a null handle from a failed CreateEventW makes Valid false.
 */
#include "WakeSignal.h"

#include <windows.h>

namespace kavelo {

TWakeSignal::TWakeSignal() {
  // Manual reset keeps the event signalled through the loop's wait until Clear runs, so one Raise
  // is not consumed by the wait itself.
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  fRead = reinterpret_cast<TNativeHandle>(event);
  fWrite = fRead;
}

TWakeSignal::~TWakeSignal() {
  if (fRead) CloseHandle(reinterpret_cast<HANDLE>(fRead));
}

bool TWakeSignal::Valid() const { return fRead != 0; }

void TWakeSignal::Raise() {
  if (fWrite) SetEvent(reinterpret_cast<HANDLE>(fWrite));
}

void TWakeSignal::Clear() {
  if (fRead) ResetEvent(reinterpret_cast<HANDLE>(fRead));
}

} // namespace kavelo
