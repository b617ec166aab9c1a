#pragma once
// The window's modal message boxes, and the application's error report.

#include "update/SequenceBoxes.h"

namespace kavelo::ui {

// A modal box of the application: the information or error icon, OK or Yes and No, in the
// language of Qt's installed translation; returns IDOK, IDYES or IDNO.
int ShowBox(const QString& Text, const QString& Caption, uint32_t Flags);
// Tests answer the boxes themselves: installs what ShowBox calls instead of a real box (an empty
// handler restores the real boxes); returns the previous handler.
TShowBox SetBoxHandler(TShowBox handler);

// Socket and file errors that reach the application: one box, never a crash.
void ReportError(const QString& text);

} // namespace kavelo::ui
