#pragma once
// The three update sequences. Each runs to its end on the calling (user interface) thread and
// leaves the four sequence buttons enabled and its streams closed, by whatever route it ends.
// The window runs them from its buttons, the command line from its update command.

#include "update/SequenceEnds.h"
#include "update/UpdateView.h"

namespace kavelo {

// Main-controller firmware and language resources; ends with a restart.
TSequenceEnd UpdateHandheld(IUpdateView& view);
// Radio-module firmware staged in the handheld; ends with a power-off.
TSequenceEnd UpdateRadioModule(IUpdateView& view);
// Persistent flash data; ends with a restart.
TSequenceEnd UpdatePersistentData(IUpdateView& view);
// Reads the control block into the view (its installed versions) and restarts the handheld as it
// was, the way a search leaves it; changes nothing in its flash.
TSequenceEnd ReadInstalledVersions(IUpdateView& view);

// As the window's buttons run them: how the sequence ended is on the screen already.
inline void RunHandheldUpdate(IUpdateView& view) { UpdateHandheld(view); }
inline void RunRadioModuleUpdate(IUpdateView& view) { UpdateRadioModule(view); }
inline void RunPersistentDataUpdate(IUpdateView& view) { UpdatePersistentData(view); }

} // namespace kavelo
