// The main window: control states, relabelling, start-up language, geometry, RX lines, progress.

#include "ui/FormFixture.h"

#include "ui/AboutDialog.h"
#include "ui/guidance/InfoDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMap>
#include <QMenuBar>

#include <map>

namespace kavelo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

// The buttons that UpdateControlStates sets, in its order.
std::vector<bool> ButtonStates(ui::TMainForm& f) {
  std::vector<bool> states;
  // The list order is the column order of the table below, so a button added here needs a column
  // in every row.
  for (QPushButton* b : {f.BitBtnSearch, f.BitBtnConnect, f.BitBtnDisconnect, f.BitBtnUpdateHM,
                         f.BitBtnUpdateRM, f.BitBtnHMUpdate, f.BitBtnRestart, f.BitBtnErase,
                         f.BitBtnRead, f.BitBtnWrite, f.BitBtnVerify, f.BitBtnUpdatePFD,
                         f.BitBtnReadControlBlock, f.BitBtnWriteControlBlock})
    states.push_back(!b->testAttribute(Qt::WA_ForceDisabled)); // its own flag: the panel is disabled
  return states;
}

// One row: whether to connect, whether to read control block 0 through the connection, the file
// name to type, the flag passed to UpdateControlStates, and the expected enabled state of each
// button.
struct StateCase {
  const char* Name;
  bool Connect;
  bool ReadBlock;
  const char* FileName;
  bool Argument;
  std::vector<bool> Expected;
};

class ControlStates : public FormTest, public ::testing::WithParamInterface<StateCase> {};

// The rows show that the flag passed in, not the actual link, decides the pattern: the last row is
// connected with a file and a block yet passes false and gets the not-connected states. Erase,
// Write and Verify follow the file name, and WrCB follows the read block.
TEST_P(ControlStates, FollowTheConnectionTheFileNameAndTheControlBlock) {
  const auto& c = GetParam();
  auto& form = Make();
  // Installed before any request, so the control block read below can be answered.
  AnswerWithFlash();
  if (c.Connect) ConnectTo();
  if (c.ReadBlock) {
    TControlBlock block{};
    QString err;
    ASSERT_TRUE(form.Kavelo().ReadControlBlock(0, block, err));
  }
  form.LabeledEditFileName->setText(QString::fromLatin1(c.FileName));
  form.UpdateControlStates(c.Argument);
  EXPECT_EQ(ButtonStates(form), c.Expected);
}

//                                  Srch Conn Disc UpHM UpRM Upd  Rst  Ers  Read Wrt  Ver  PFD  RdCB WrCB
INSTANTIATE_TEST_SUITE_P(
    Table, ControlStates,
    ::testing::Values(
        StateCase{"NotConnected", false, false, "", false,
                  {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        StateCase{"NotConnectedWithFile", false, false, "image.bin", false,
                  {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        StateCase{"ConnectedWithoutFile", true, false, "", true,
                  {0, 0, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 0}},
        StateCase{"ConnectedWithFile", true, false, "image.bin", true,
                  {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        StateCase{"ConnectedWithControlBlock", true, true, "", true,
                  {0, 0, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1}},
        StateCase{"ConnectedWithFileAndControlBlock", true, true, "image.bin", true,
                  {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        StateCase{"DisconnectedStatesWhileHoldingABlock", true, true, "image.bin", false,
                  {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A freshly built form already shows the states that UpdateControlStates(false) sets, so calling
// it changes nothing; the developer panel starts disabled.
TEST_F(FormTest, ConstructionLeavesTheFlagsOfUpdateControlStatesFalse) {
  auto& form = Make();
  const auto initial = ButtonStates(form);
  form.UpdateControlStates(false);
  EXPECT_EQ(ButtonStates(form), initial);
  EXPECT_FALSE(form.GroupBoxDevTest->isEnabled());
}

// Base is the form's language base; its item in LanguageItems is Base / 1000 - 1, so 3000 is item
// 2.
struct LanguageCase {
  const char* Name;
  int Base;
  const char* File; // its message file among the resources
};

// Lets gtest name the parameter in failure output by its Name.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.Name; }

// Listed in the order of the form's language items, which the index rule Base / 1000 - 1 relies
// on.
const LanguageCase kLanguages[] = {{"Deutsch", 1000, "de.txt"},   {"English", 2000, "en.txt"},
                                   {"Francais", 3000, "fr.txt"},  {"Espanol", 4000, "es.txt"},
                                   {"Italiano", 5000, "it.txt"},  {"Cestina", 6000, "cs.txt"},
                                   {"Nederlands", 7000, "nl.txt"}};

// A message as its language's file has it, read past the program's table and its language base.
QString MessageInFile(const char* file, int number) {
  // Lines have the form number, tab, text; the tab in the prefix keeps 151 from matching a line
  // for 1510. A missing file or number gives an empty string, which the caller treats as a
  // failure.
  QFile f(QStringLiteral(":/messages/") + QLatin1String(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString prefix = QString::number(number) + u'\t';
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size());
  return {};
}

// What ApplyLanguage sets, in its order, with the message each one shows.
struct Relabelled {
  const char* Control;
  QString (*Shown)(ui::TMainForm&);
  int Message;
};

// Twenty-two entries; 151 and 177 each appear twice because the Close button and Exit item, and
// the guidance button and menu item, share a text.
const Relabelled kRelabelled[] = {
    {"BitBtnClose caption", [](ui::TMainForm& f) { return f.BitBtnClose->text(); }, 151},
    {"LabeledEditIPAddress label",
     [](ui::TMainForm& f) { return f.LabeledEditIPAddressLabel->text(); }, 152},
    {"LabeledEditIPAddress hint",
     [](ui::TMainForm& f) { return f.LabeledEditIPAddress->toolTip(); }, 153},
    {"BitBtnConnect caption", [](ui::TMainForm& f) { return f.BitBtnConnect->text(); }, 154},
    {"BitBtnConnect hint", [](ui::TMainForm& f) { return f.BitBtnConnect->toolTip(); }, 155},
    {"BitBtnDisconnect caption", [](ui::TMainForm& f) { return f.BitBtnDisconnect->text(); }, 156},
    {"BitBtnDisconnect hint", [](ui::TMainForm& f) { return f.BitBtnDisconnect->toolTip(); }, 157},
    {"BitBtnSearch caption", [](ui::TMainForm& f) { return f.BitBtnSearch->text(); }, 158},
    {"BitBtnSearch hint", [](ui::TMainForm& f) { return f.BitBtnSearch->toolTip(); }, 159},
    {"GroupBoxFWUpdate caption", [](ui::TMainForm& f) { return f.GroupBoxFWUpdate->title(); }, 160},
    {"BitBtnUpdateHM caption", [](ui::TMainForm& f) { return f.BitBtnUpdateHM->text(); }, 161},
    {"BitBtnUpdateHM hint", [](ui::TMainForm& f) { return f.BitBtnUpdateHM->toolTip(); }, 162},
    {"BitBtnUpdateRM caption", [](ui::TMainForm& f) { return f.BitBtnUpdateRM->text(); }, 163},
    {"BitBtnUpdateRM hint", [](ui::TMainForm& f) { return f.BitBtnUpdateRM->toolTip(); }, 164},
    {"BitBtnGuidance caption", [](ui::TMainForm& f) { return f.BitBtnGuidance->text(); }, 177},
    {"BitBtnGuidance hint", [](ui::TMainForm& f) { return f.BitBtnGuidance->toolTip(); }, 178},
    {"MenuFile caption", [](ui::TMainForm& f) { return f.MenuFile->title(); }, 500},
    {"MenuExit caption", [](ui::TMainForm& f) { return f.MenuExit->text(); }, 151},
    {"MenuLanguage caption", [](ui::TMainForm& f) { return f.MenuLanguage->title(); }, 550},
    {"MenuHelp caption", [](ui::TMainForm& f) { return f.MenuHelp->title(); }, 590},
    {"MenuGuidance caption", [](ui::TMainForm& f) { return f.MenuGuidance->text(); }, 177},
    {"MenuAbout caption", [](ui::TMainForm& f) { return f.MenuAbout->text(); }, 591}};

class Relabelling : public FormTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Relabelling, ApplyLanguageSetsTheTwentyTwoTextsAndTheVersionLabels) {
  const auto& c = GetParam();
  // A number swapped in the code shows only if the two messages read differently.
  std::map<QString, int> numberOf;
  // Each text is mapped to the first number it came from; the same text under a different number
  // fails at once, while a number listed twice, such as 151, passes.
  for (const Relabelled& r : kRelabelled) {
    const QString text = MessageInFile(c.File, r.Message);
    ASSERT_FALSE(text.isEmpty()) << r.Message;
    const auto [it, fresh] = numberOf.emplace(text, r.Message);
    ASSERT_TRUE(fresh || it->second == r.Message)
        << r.Message << " and " << it->second << " read alike";
  }

  // English because the fixture presets the store to 2000.
  auto& form = Make(); // starts in English
  const QString caption = form.windowTitle();
  // The language names are taken before the switch and compared afterwards, so they must not be
  // relabelled.
  std::vector<QString> names;
  for (QAction* item : form.LanguageItems) names.push_back(item->text());
  // Italiano, base 5000, gives index 4.
  const size_t index = static_cast<size_t>(c.Base / 1000 - 1);
  form.LanguageItems[index]->trigger();
  EXPECT_EQ(form.Language(), c.Base);
  EXPECT_TRUE(form.LanguageItems[index]->isChecked());
  for (const Relabelled& r : kRelabelled)
    EXPECT_EQ(r.Shown(form).toStdString(), MessageInFile(c.File, r.Message).toStdString())
        << r.Control << " (" << r.Message << ")";
  // The HM and RM labels join the translated message to a fixed version; the PFD label stays
  // untranslated.
  EXPECT_EQ(form.LabelHMFirmware->text(), MessageInFile(c.File, 165) + " V1.09");
  EXPECT_EQ(form.LabelRMFirmware->text(), MessageInFile(c.File, 166) + " V1.05");
  EXPECT_EQ(form.LabelPFDFirmware->text(), "R1.05");
  // Switching language leaves the window title as it was.
  EXPECT_EQ(form.windowTitle(), caption);
  EXPECT_EQ(caption, "Orvo Kavelo Update Tool");
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(form.LanguageItems[i]->text(), names[i]);
  // Exactly one language item may be checked after the switch.
  int checked = 0;
  for (QAction* item : form.LanguageItems) checked += item->isChecked();
  EXPECT_EQ(checked, 1);
}

INSTANTIATE_TEST_SUITE_P(SevenLanguages, Relabelling, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.Name); });

// The letter that Alt (or, in an open menu, the bare key) picks in a caption: the first "&" that
// does not stand for itself as "&&"; none when there is no such "&".
QChar Accelerator(const QString& caption) {
  // The loop stops one short of the end, so a trailing & picks nothing. For "R&&D &Test" the pair
  // at 1 and 2 is skipped and the & at 5 returns T; the letter is upper-cased so n and N clash.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption.at(i) != u'&') continue;
    if (caption.at(i + 1) == u'&') {
      ++i;
      continue;
    }
    return caption.at(i + 1).toUpper();
  }
  return {};
}

// The captions that share one keyboard: a letter that two of them claim only moves the focus
// between them and never presses either.
class TAcceleratorScope {
public:
  // A caption with no accelerator is left out entirely, neither owner nor claim, so Owners lists
  // only the captions that pick a letter, in the order added.
  void Add(const QString& owner, const QString& caption) {
    const QChar letter = Accelerator(caption);
    if (letter.isNull()) return;
    fOwners.push_back(owner);
    fClaims[letter] << owner + " \"" + caption + "\"";
  }
  const std::vector<QString>& Owners() const { return fOwners; }
  // Each letter that more than one caption claims, with the claims.
  std::vector<std::string> Clashes() const {
    std::vector<std::string> clashes;
    // Each line reads like Alt+A: A "&Alpha", B "&Apply"; QMap keeps the letters sorted, so
    // clashes come out in letter order.
    for (auto it = fClaims.cbegin(); it != fClaims.cend(); ++it)
      if (it.value().size() > 1)
        clashes.push_back((QStringLiteral("Alt+") + it.key() + ": " + it.value().join(", ")).toStdString());
    return clashes;
  }

private:
  std::vector<QString> fOwners;
  // Keyed by the upper-cased letter, each entry holding owner and caption of every claim.
  QMap<QChar, QStringList> fClaims;
};

// What the window offers at once: its shown buttons, buddy labels and group boxes, and the
// titles of the menu bar.
TAcceleratorScope WindowAccelerators(ui::TMainForm& form) {
  TAcceleratorScope scope;
  // isVisibleTo counts only controls the window would show, so the hidden developer panel and its
  // children stay out even before the window is shown.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&form)) continue;
    // Buttons come first; a label counts only with a buddy, since in Qt a label's mnemonic acts
    // only by moving focus to that buddy.
    if (auto* button = qobject_cast<QAbstractButton*>(w))
      scope.Add(button->objectName(), button->text());
    else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
      scope.Add(label->objectName(), label->text());
    else if (auto* group = qobject_cast<QGroupBox*>(w))
      scope.Add(group->objectName(), group->title());
  }
  // The menu titles are owned by their menus' object names, which the test below expects.
  for (QAction* title : form.menuBar()->actions())
    if (title->isVisible() && title->menu()) scope.Add(title->menu()->objectName(), title->text());
  return scope;
}

TAcceleratorScope MenuAccelerators(QMenu* menu) {
  TAcceleratorScope scope;
  // Separators and hidden items take no part.
  for (QAction* item : menu->actions())
    if (item->isVisible() && !item->isSeparator()) scope.Add(item->objectName(), item->text());
  return scope;
}

class Accelerators : public FormTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Accelerators, AreUniqueInTheWindowAndInEachMenu) {
  auto& form = Make();
  const int base = GetParam().Base;
  // Each language is switched to from the English start before the captions are gathered.
  form.LanguageItems[static_cast<size_t>(base / 1000 - 1)]->trigger();
  ASSERT_EQ(form.Language(), base);

  const TAcceleratorScope window = WindowAccelerators(form);
  EXPECT_THAT(window.Clashes(), IsEmpty());
  // A superset, since other visible controls may also claim letters; these eleven must each carry
  // one.
  EXPECT_THAT(window.Owners(),
              IsSupersetOf({"LabeledEditIPAddressLabel", "BitBtnSearch", "BitBtnConnect", "BitBtnDisconnect",
                            "BitBtnGuidance", "BitBtnUpdateHM", "BitBtnUpdateRM", "BitBtnClose", "MenuFile",
                            "MenuLanguage", "MenuHelp"}));

  // Each menu forms its own scope; its owners must match these lists exactly and in order, so each
  // item needs an accelerator of its own.
  const std::map<QMenu*, std::vector<QString>> menus{
      {form.MenuFile, {"MenuExit"}},
      {form.MenuLanguage,
       {"MenuDeutsch", "MenuEnglish", "MenuFrancais", "MenuEspanol", "MenuItaliano", "MenuCestina",
        "MenuNederlands"}},
      {form.MenuHelp, {"MenuGuidance", "MenuAbout"}}};
  for (const auto& [menu, items] : menus) {
    const TAcceleratorScope scope = MenuAccelerators(menu);
    EXPECT_THAT(scope.Clashes(), IsEmpty()) << menu->objectName().toStdString();
    EXPECT_THAT(scope.Owners(), ElementsAreArray(items)) << menu->objectName().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(SevenLanguages, Accelerators, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AcceleratorLetter, IsTheFirstAmpersandThatIsNoLiteralOne) {
  struct Case {
    const char* Caption;
    QChar Letter;
  };
  // "Ná&vod" checks a non-ASCII caption read as UTF-8; "&n&ame" shows that only the first &
  // counts.
  for (const Case& c : {Case{"Cl&ose", u'O'}, Case{"&IP-Adresse", u'I'}, Case{"Ná&vod", u'V'},
                        Case{"R&&D &Test", u'T'}, Case{"R&&D", QChar()}, Case{"Close", QChar()},
                        Case{"Close&", QChar()}, Case{"&n&ame", u'N'}})
    EXPECT_EQ(Accelerator(QString::fromUtf8(c.Caption)), c.Letter) << c.Caption;
}

// Stored is what the store returns, nullopt when nothing was saved; System is the locale passed to
// Make.
struct StartupCase {
  const char* Name;
  std::optional<int> Stored;
  QLocale::Language System;
  int Expected;
};

class StartupChoice : public FormTest, public ::testing::WithParamInterface<StartupCase> {};

// The rows fix the rule: a stored base wins over the system language; an unknown stored value such
// as 1234 gives English, not the system's German; zero falls back to the system language, Dutch
// giving 7000; system languages without an item, such as Portuguese or Japanese, give English.
TEST_P(StartupChoice, StoredValueElseSystemLanguageAndStoredAgainAtExit) {
  const auto& c = GetParam();
  fStore->Stored = c.Stored;
  auto& form = Make(c.System);
  EXPECT_EQ(form.Language(), c.Expected);
  // The choice also sets the language base that LanguageBase reports, which the fixture resets
  // after each test.
  EXPECT_EQ(LanguageBase(), c.Expected);
  EXPECT_TRUE(form.LanguageItems[static_cast<size_t>(c.Expected / 1000 - 1)]->isChecked());
  // Base plus 154 is the connect caption, the same message kRelabelled reads for it.
  EXPECT_EQ(form.BitBtnConnect->text(), ResourceText(c.Expected + 154));
  // Destroying the form writes the language exactly once, even when it equals the stored value.
  fForm.reset();
  EXPECT_THAT(fStore->Written, ElementsAre(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupChoice,
    ::testing::Values(StartupCase{"StoredItalian", 5000, QLocale::German, 5000},
                      StartupCase{"StoredUnknownValue", 1234, QLocale::German, 2000},
                      StartupCase{"NothingStoredCzech", std::nullopt, QLocale::Czech, 6000},
                      StartupCase{"NothingStoredPortuguese", std::nullopt, QLocale::Portuguese, 2000},
                      StartupCase{"NothingStoredJapanese", std::nullopt, QLocale::Japanese, 2000},
                      StartupCase{"StoredZeroDutch", 0, QLocale::Dutch, 7000},
                      StartupCase{"NothingStoredGerman", std::nullopt, QLocale::German, 1000},
                      StartupCase{"NothingStoredSpanish", std::nullopt, QLocale::Spanish, 4000},
                      StartupCase{"NothingStoredFrench", std::nullopt, QLocale::French, 3000},
                      StartupCase{"NothingStoredItalian", std::nullopt, QLocale::Italian, 5000}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FormTest, AChangedLanguageIsStoredAtExit) {
  auto& form = Make();
  // Item 4 is Italiano, base 5000.
  form.LanguageItems[4]->trigger();
  fForm.reset();
  EXPECT_THAT(fStore->Written, ElementsAre(5000));
}

class WindowGeometry : public FormTest, public ::testing::WithParamInterface<int> {};

// A parameter of 0 keeps the default width; 800 widens the window first.
TEST_P(WindowGeometry, IsTwoHundredFiftyFiveHighWithCloseEightAboveTheBottom) {
  auto& form = Make();
  form.show();
  if (GetParam() != 0) form.resize(GetParam(), form.height());
  EXPECT_EQ(form.frameGeometry().height(), 255);
  // mapTo gives the button's place in window coordinates, whatever widget holds it.
  const QRect close(form.BitBtnClose->mapTo(&form, QPoint(0, 0)), form.BitBtnClose->size());
  EXPECT_EQ(form.height() - (close.y() + close.height()), 8);
  EXPECT_NEAR(close.center().x(), form.width() / 2.0, 2.0);
  // The update group grows with the window; the panel and its log never show.
  const QRect group(form.GroupBoxFWUpdate->mapTo(&form, QPoint(0, 0)), form.GroupBoxFWUpdate->size());
  EXPECT_EQ(form.width() - (group.x() + group.width()), 8);
  EXPECT_FALSE(form.GroupBoxDevTest->isVisible());
  EXPECT_FALSE(form.MemoLog->isVisible());
  // After the height grows to 700 the Close button still sits 8 above the bottom, and the hidden
  // parts stay hidden.
  form.resize(form.width(), 700);
  EXPECT_FALSE(form.GroupBoxDevTest->isVisible());
  EXPECT_FALSE(form.MemoLog->isVisible());
  EXPECT_EQ(form.height() - (form.BitBtnClose->mapTo(&form, QPoint(0, 0)).y() + form.BitBtnClose->height()), 8);
}

INSTANTIATE_TEST_SUITE_P(TwoWidths, WindowGeometry, ::testing::Values(0, 800));

TEST_F(FormTest, ReceivedFramesAreLoggedOnlyWithShowRX) {
  auto& form = Make();
  ConnectTo();
  // Clearing the log drops the lines written while connecting.
  form.MemoLog->clear();
  fDevice->Deliver(0x00B0, {0x01, 0xA2, 0xFF});
  EXPECT_TRUE(Log().isEmpty());
  form.CheckBoxLogRX->setChecked(true);
  fDevice->Deliver(0x00B0, {0x01, 0xA2, 0xFF});
  fDevice->Deliver(0x00B0, {});
  fDevice->Deliver(0x0010, {0x12});
  fDevice->Deliver(0x0099, {0x12}); // not reported by the connection
  // Each line holds the length, the header in four hex digits and the payload bytes in upper-case
  // hex; an empty payload ends after the header.
  EXPECT_THAT(Log(), ElementsAre("RX Len = 3 Header = 0x00B0 01 A2 FF", "RX Len = 0 Header = 0x00B0",
                                 "RX Len = 1 Header = 0x0010 12"));
}

TEST_F(FormTest, TheRXTraceMarksFramesTheConnectionRefused) {
  auto& form = Make();
  ConnectTo();
  // Connecting works without it, as the test above shows; the erase below needs the flash
  // responder.
  AnswerWithFlash();
  QString err;
  // The erase is answered by the flash responder; its echo is then replayed once it is no longer
  // awaited.
  ASSERT_TRUE(form.Kavelo().EraseFlash(0x10000, 0x10001, err));
  form.MemoLog->clear();
  form.CheckBoxLogRX->setChecked(true);
  fDevice->Deliver(0x00B0, {0xE1, 0x00, 0x00, 0x01, 0x00}); // the erase echo again, now late
  // A different peer address makes the next frame count as coming from elsewhere; the line names
  // that address.
  fDevice->PeerIP = "192.168.0.66";
  fDevice->Deliver(0x0041, {0x01});
  EXPECT_THAT(Log(), ElementsAre("RX ignored (late reply) Len = 5 Header = 0x00B0 E1 00 00 01 00",
                                 "RX ignored (not from the handheld: 192.168.0.66) Len = 1 Header = 0x0041 01"));
}

// Max and Position go to ProgressPercent; Percent is the expected bar value.
struct ProgressCase {
  int32_t Max, Position;
  int Percent;
};

class Progress : public FormTest, public ::testing::WithParamInterface<ProgressCase> {};

// Halves round to even: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, 27 of 200 is
// 13.5 and gives 14. A Max of zero or below gives 0.
TEST_P(Progress, RoundsHalvesToEven) {
  auto& form = Make();
  EXPECT_EQ(ui::TMainForm::ProgressPercent(GetParam().Max, GetParam().Position), GetParam().Percent);
  // Preset to 77, a value no row expects, so the callback must really set the bar.
  form.ProgressBar1->setValue(77);
  // The connection's progress callback reaches the same bar with the same rounding.
  form.Kavelo().Progress()(nullptr, GetParam().Max, GetParam().Position);
  EXPECT_EQ(form.ProgressBar1->value(), GetParam().Percent);
}

INSTANTIATE_TEST_SUITE_P(Table, Progress,
                         ::testing::Values(ProgressCase{0, 5, 0}, ProgressCase{-3, 1, 0},
                                           ProgressCase{8, 1, 12}, ProgressCase{8, 3, 38},
                                           ProgressCase{200, 27, 14}, ProgressCase{2, 1, 50},
                                           ProgressCase{3, 1, 33}, ProgressCase{3, 2, 67},
                                           ProgressCase{8, 8, 100}, ProgressCase{8, 0, 0}));

TEST_F(FormTest, TheHiddenControlsStayHiddenAndThePresetsAreInPlace) {
  auto& form = Make();
  form.show();
  for (QWidget* w : std::initializer_list<QWidget*>{form.CheckBoxStepHM, form.CheckBoxStepRM, form.BitBtnOpenHM,
                                                    form.BitBtnOpenRM, form.ComboBoxHMVersion,
                                                    form.ComboBoxRMVersion, form.LabelNewVersion,
                                                    form.GroupBoxDevTest})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_EQ(form.ComboBoxHMVersion->currentText(), "0x109");
  EXPECT_EQ(form.ComboBoxRMVersion->currentText(), "0x105");
  EXPECT_EQ(form.LabeledEditIPAddress->text(), "192.168.0.100");
  EXPECT_EQ(form.ComboBoxAddress->currentText(), "0x40000");
  EXPECT_EQ(form.ComboBoxReadLen->count(), 5);
  EXPECT_EQ(form.ComboBoxOldFirmwareHM->itemText(3), "0xFFFFFFFF");
  // The status label lies over the progress bar as its child, equally wide, and starts empty.
  EXPECT_EQ(form.fLabelStatus->parentWidget(), form.ProgressBar1);
  EXPECT_EQ(form.fLabelStatus->width(), form.ProgressBar1->width());
  EXPECT_TRUE(form.fLabelStatus->text().isEmpty());
  // The Spanish item picks S rather than its first letter.
  EXPECT_EQ(form.LanguageItems[3]->text(), "E&spanol");
}

} // namespace
} // namespace kavelo::test

namespace kavelo::test {
namespace {

// Collects visible top-level windows of type T; dynamic_cast skips every other kind.
template <typename T> std::vector<T*> OpenDialogs() {
  std::vector<T*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<T*>(w); d && d->isVisible()) out.push_back(d);
  return out;
}

TEST_F(FormTest, AboutDialogShowsTheVersionsWithALocalizedCaption) {
  auto& form = Make();
  form.LanguageItems[0]->trigger(); // German
  // Triggered twice, giving two open dialogs, since the dialog is not modal.
  form.MenuAbout->trigger();
  form.MenuAbout->trigger();
  const auto dialogs = OpenDialogs<ui::TAboutDialog>();
  ASSERT_EQ(dialogs.size(), 2u);
  for (auto* d : dialogs) {
    // The German caption shows the title is taken in the language active when the dialog opens.
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Info über Orvo Kavelo Update Tool"));
    EXPECT_EQ(d->LabelVersion->text(), "Version V1.09 build 3343");
    EXPECT_EQ(d->LabelHMFwVersion->text(), QString::fromUtf8("WLAN-VINDRA® Firmware Version V1.09"));
    EXPECT_EQ(d->LabelRMFwVersion->text(), "WLAN Radio Module Firmware Version V1.05");
    EXPECT_EQ(d->LabelLangVersion->text(), QString::fromUtf8("WLAN-VINDRA® Language Version V1.12"));
    EXPECT_GE(d->LabelHMFwVersion->width(), 250);
    EXPECT_TRUE(d->BitBtnOk->isDefault());
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(d->isModal());
    EXPECT_FALSE(d->ImageHeader->pixmap().isNull());
    EXPECT_EQ(d->ImageIcon->pixmap().size(), QSize(48, 48));
  }
  form.LanguageItems[1]->trigger(); // an open dialog keeps its caption
  EXPECT_EQ(dialogs[0]->windowTitle(), QString::fromUtf8("Info über Orvo Kavelo Update Tool"));
  for (auto* d : dialogs) d->BitBtnOk->click();
  // Lets the closing run before the open dialogs are counted again.
  QApplication::processEvents();
  EXPECT_TRUE(OpenDialogs<ui::TAboutDialog>().empty());
}

TEST_F(FormTest, GuidanceButtonAndMenuOpenTheGuidanceInTheCurrentLanguage) {
  auto& form = Make();
  form.LanguageItems[5]->trigger(); // Czech
  // The button and the menu item each open a dialog of their own.
  form.BitBtnGuidance->click();
  form.MenuGuidance->trigger();
  const auto dialogs = OpenDialogs<ui::TInfoDialog>();
  ASSERT_EQ(dialogs.size(), 2u);
  for (auto* d : dialogs) {
    EXPECT_EQ(d->windowTitle(), ResourceText(6179));
    // Closed here so no dialog remains open for the next test.
    d->close();
  }
}

} // namespace
} // namespace kavelo::test
