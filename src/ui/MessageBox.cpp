/*
 * Shows the application's modal boxes, either through a handler installed by tests or as a
 * QMessageBox. The handler lives in a global guarded by a mutex. ShowBox copies it under the lock
 * and calls it outside the lock, so a handler may itself show a box or swap the handler without
 * deadlocking.
 */
#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <mutex>

namespace kavelo::ui {

namespace {

std::mutex gHandlerMutex;
TShowBox gHandler;

int ShowWidgetBox(const QString& Text, const QString& Caption, uint32_t Flags) {
  // Only 0x10 in the high nibble gives the error icon. For example, 0x14 shows Critical with Yes
  // and No, and 0x40 shows Information with OK.
  const QMessageBox::Icon icon =
      (Flags & 0xF0) == 0x10 ? QMessageBox::Critical : QMessageBox::Information;
  QMessageBox box(icon, Caption, Text, QMessageBox::NoButton, QApplication::activeWindow());
  // The guidance and about dialogs stay above every window; a box that did not would open
  // beneath them and block the program out of sight.
  const auto windows = QApplication::topLevelWidgets();
  if (std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      }))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const bool yesNo = (Flags & 0x0F) == 0x04;
  if (yesNo) {
    box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
  } else {
    box.addButton(QMessageBox::Ok);
  }
  const int pressed = box.exec();
  // Any result other than Yes counts as No; a box with only OK returns IDOK however it was closed.
  if (yesNo) return pressed == QMessageBox::Yes ? IDYES : IDNO;
  return IDOK;
}

} // namespace

int ShowBox(const QString& Text, const QString& Caption, uint32_t Flags) {
  TShowBox handler;
  {
    std::lock_guard lock(gHandlerMutex);
    handler = gHandler;
  }
  return handler ? handler(Text, Caption, Flags) : ShowWidgetBox(Text, Caption, Flags);
}

TShowBox SetBoxHandler(TShowBox handler) {
  std::lock_guard lock(gHandlerMutex);
  // The swap leaves the old handler in the parameter, which is returned.
  std::swap(gHandler, handler);
  return handler;
}

void ReportError(const QString& text) {
  ShowBox(text, QApplication::applicationDisplayName(), MB_ICONERROR_OK);
}

} // namespace kavelo::ui
