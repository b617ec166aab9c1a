// Search, Connect and Disconnect: which handheld the tool talks to.

#include "handheld/Search.h"
#include "ui/MainForm.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace kavelo::ui {

void TMainForm::BitBtnSearchClick() {
  // Counts as a long operation, so a close asked for during the search waits until this handler
  // returns.
  TOperation operation(*this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  BitBtnSearch->setEnabled(false);
  BitBtnConnect->setEnabled(false);
  // The callback repaints the log after each line, so progress shows even though the search holds
  // the event loop until it returns.
  const TSearchResult result =
      SearchHandhelds(*fKavelo, LabeledEditIPAddress->text(), static_cast<uint16_t>(GetPort()),
                      [this](const QString& line) {
                        AppendLog(line);
                        MemoLog->repaint(); // seen before the waits that follow
                      });
  // Only the first found address is used. With none, Found is empty, the typed address stays, and
  // the box gets the not-found text.
  const QString Found = result.Found.isEmpty() ? QString() : result.Found.first();
  BitBtnSearch->setEnabled(true);
  BitBtnConnect->setEnabled(true);
  QApplication::restoreOverrideCursor();
  // The found address replaces the typed one, so a following Connect uses it.
  if (!Found.isEmpty()) {
    LabeledEditIPAddress->setText(Found);
    LabeledEditIPAddress->repaint();
  }
  ShowBox(SearchResultText(Found), SearchCaption(), MB_ICONINFORMATION_OK);
}

void TMainForm::BitBtnConnectClick() {
  const QString IpText = LabeledEditIPAddress->text();
  const uint16_t Port = static_cast<uint16_t>(GetPort());
  // When Connect fails, the controls, progress bar and log stay as they were.
  if (!fKavelo->Connect(IpText, Port)) return;
  UpdateControlStates(true);
  fLabelStatus->clear();
  ProgressBar1->setValue(0);
  ProgressBar1->repaint();
  AppendLog(ConnectLogLine(IpText, Port));
}

void TMainForm::BitBtnDisconnectClick() {
  fKavelo->Disconnect();
  UpdateControlStates(false);
  fLabelStatus->clear();
  ProgressBar1->setValue(0);
  ProgressBar1->repaint();
  // The fields are cleared in one pass and disabled in a second, so all seven end up empty and
  // disabled.
  const auto fields = ControlBlockFields();
  for (QComboBox* field : fields) field->setEditText(QString());
  for (QComboBox* field : fields) field->setEnabled(false);
}

} // namespace kavelo::ui
