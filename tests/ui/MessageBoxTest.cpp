// The real message boxes of the update sequences: their buttons speak the window's language,
// also after a change at run time, and a box opens above the top-most guidance dialog.

#include "ui/SimFormFixture.h"
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace kavelo::test {
namespace {

// Real message boxes: each is looked at once it is up and then answered with the button of the
// given role.
class TRealBoxes {
public:
  // Calls ui::ShowBox and answers the real box it opens. Before the call, a zero-delay timer is
  // queued. It fires inside the modal box's own event loop, where the box is the active modal
  // widget. The callback records the box's text, button labels and stay-on-top flag, then clicks
  // the chosen button, and that click ends the blocking ShowBox call.
  int ShowMessageBox(const QString& Text, const QString& Caption, uint32_t Flags) {
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // When no modal QMessageBox is active as the timer fires, nothing is recorded and no button
      // is clicked.
      if (!box) return;
      TSeen seen{box->text(), {}, box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
      QAbstractButton* answer = nullptr;
      for (QAbstractButton* b : box->buttons()) {
        // Mnemonic ampersands are stripped, so a "&Yes" label compares as "Yes".
        seen.Buttons << b->text().remove(u'&');
        const auto role = box->buttonRole(b);
        // With AnswerYes false the No-role button is picked, and an AcceptRole button matches
        // either way. If several buttons match, the last one in buttons() order is clicked.
        if (role == (AnswerYes ? QMessageBox::YesRole : QMessageBox::NoRole) || role == QMessageBox::AcceptRole)
          answer = b;
      }
      // Recorded before the click, because the click closes the box.
      Seen.push_back(seen);
      if (answer) answer->click();
    });
    // The window's own boxes, as the program shows them.
    const TShowBox test = ui::SetBoxHandler({});
    const int answer = ui::ShowBox(Text, Caption, Flags);
    ui::SetBoxHandler(test);
    return answer;
  }
  struct TSeen {
    QString Text;
    QStringList Buttons;
    bool OnTop;
  };
  std::vector<TSeen> Seen;
  // False by default, so the version question is answered with No, and the tool then only restarts
  // the handheld.
  bool AnswerYes = false;
};

class MessageBoxTest : public SimFormTest {
protected:
  void SetUp() override {
    SimFormTest::SetUp();
    fForm->show();
  }
  // Maps a language base to its menu item: 1000 gives index 0, 2000 gives 1, 6000 gives 5.
  void Choose(int base) { fForm->LanguageItems[static_cast<size_t>(base / 1000 - 1)]->trigger(); }
  std::shared_ptr<TRealBoxes> fBoxes = std::make_shared<TRealBoxes>();
  // Base-class members are built first, so this handler is installed after SimFormTest's recording
  // one. It uses fBoxes, which is declared above it and so already exists.
  TScopedBoxHandler fRealBoxes{[this](const QString& t, const QString& c, uint32_t f) {
    return fBoxes->ShowMessageBox(t, c, f);
  }};
};

struct ButtonCase {
  const char* Name;
  int Base;
  const char* Yes;
  const char* No;
};

class VersionQuestionButtons : public MessageBoxTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(VersionQuestionButtons, SpeakTheLanguageChosenAtRunTime) {
  // The installed versions equal the built-in images, so the tool asks before writing.
  fSim->PresetInstalledVersions(0x109, 0x105, 0x112); // the same version: the tool asks
  Choose(GetParam().Base);
  fForm->BitBtnUpdateHMClick();
  ASSERT_TRUE(AwaitReceived({0x04, 0x00, 0x31, 0x00})); // No: the handheld is only restarted
  ASSERT_EQ(fBoxes->Seen.size(), 1u);
  EXPECT_THAT(fBoxes->Seen[0].Buttons,
              ::testing::UnorderedElementsAre(QString::fromUtf8(GetParam().Yes), QString::fromUtf8(GetParam().No)));
  // Answered No, so nothing is installed.
  EXPECT_EQ(fSim->Installs().hm, 0u);
}

INSTANTIATE_TEST_SUITE_P(Languages, VersionQuestionButtons,
                         ::testing::Values(ButtonCase{"German", 1000, "Ja", "Nein"},
                                           ButtonCase{"Czech", 6000, "Ano", "Ne"},
                                           ButtonCase{"French", 3000, "Oui", "Non"},
                                           ButtonCase{"English", 2000, "Yes", "No"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MessageBoxTest, BackToEnglishTheButtonsAreEnglishAgain) {
  // Switches to German and back, to check that the buttons do not keep the earlier language.
  Choose(1000);
  Choose(2000);
  fSim->PresetInstalledVersions(0x109, 0x105, 0x112);
  fForm->BitBtnUpdateHMClick();
  ASSERT_TRUE(AwaitReceived({0x04, 0x00, 0x31, 0x00}));
  ASSERT_EQ(fBoxes->Seen.size(), 1u);
  EXPECT_THAT(fBoxes->Seen[0].Buttons, ::testing::UnorderedElementsAre("Yes", "No"));
}

TEST_F(MessageBoxTest, ABoxOpenedWhileTheGuidanceIsOpenStaysAboveIt) {
  fForm->MenuGuidanceClick();
  fSim->PresetInstalledVersions(0x109, 0x105, 0x112);
  fForm->BitBtnUpdateHMClick();
  ASSERT_TRUE(AwaitReceived({0x04, 0x00, 0x31, 0x00}));
  ASSERT_EQ(fBoxes->Seen.size(), 1u);
  EXPECT_TRUE(fBoxes->Seen[0].OnTop);
  // Closes the guidance dialog and any other visible window left open, so none outlives the test.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != fForm.get() && w->isVisible()) w->close();
}

TEST_F(MessageBoxTest, WithoutATopMostDialogTheBoxIsAnOrdinaryWindow) {
  fSim->PresetInstalledVersions(0x109, 0x105, 0x112);
  fForm->BitBtnUpdateHMClick();
  ASSERT_TRUE(AwaitReceived({0x04, 0x00, 0x31, 0x00}));
  ASSERT_EQ(fBoxes->Seen.size(), 1u);
  EXPECT_FALSE(fBoxes->Seen[0].OnTop);
}

} // namespace
} // namespace kavelo::test
