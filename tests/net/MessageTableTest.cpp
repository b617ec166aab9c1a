/*
 * Checks the built-in message table through ResourceText, which looks a text up by a language base
 * plus a message number. Seventy message numbers are checked under each of seven bases: every text
 * must be present, keep the English placeholders, carry an ampersand accelerator only when it is a
 * caption, use French spacing, stay within the length limit and match a few fixed texts.
 * ParseMessageTable is tested on raw tab-separated input. LocalizedText and FormatText are tested
 * against the base chosen by SetLanguageBase, under a fixture that restores 2000 afterwards.
 */
#include "net/Helpers.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

#include <set>

namespace kavelo {
namespace {

// Seven language bases; a key is base plus message number, so 2151 is the English and 1151 the
// German text of message 151, as the fixed-text test shows.
constexpr int kBases[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000};
// Message numbers of the captions, the only texts that must hold an ampersand accelerator; every
// other number must hold none.
constexpr int kCaptions[] = {151, 152, 154, 156, 158, 161, 163, 177, 500, 550, 590, 591};

// Builds the 65 numbers 151 through 215 plus five from 500 on, seventy in all, which the first
// test asserts before relying on the list.
std::vector<int> MessageNumbers() {
  std::vector<int> numbers;
  for (int n = 151; n <= 215; ++n) numbers.push_back(n);
  for (int n : {500, 550, 590, 591, 592}) numbers.push_back(n);
  return numbers;
}

// Collects each percent sign together with the character after it, in order of appearance, so "%u,
// last page: %u" gives two "%u" entries and two lists compare position by position.
QStringList Placeholders(const QString& text) {
  QStringList found;
  static const QRegularExpression re(QStringLiteral("%."));
  for (auto it = re.globalMatch(text); it.hasNext();) found << it.next().captured();
  return found;
}

class LanguageGuard : public ::testing::Test {
protected:
  // Restores English when each test of this fixture ends, even after a failed assertion, so later
  // tests that call LocalizedText do not inherit another language.
  ~LanguageGuard() override { SetLanguageBase(2000); }
};

TEST(MessageTable, HoldsSeventyMessagesInEveryLanguage) {
  const auto numbers = MessageNumbers();
  ASSERT_EQ(numbers.size(), 70u);
  for (int base : kBases)
    for (int n : numbers) EXPECT_FALSE(ResourceText(base + n).isEmpty()) << base + n;
}

TEST(MessageTable, EnglishAndGermanReadAsListed) {
  EXPECT_EQ(ResourceText(2151), "Cl&ose");
  EXPECT_EQ(ResourceText(1151), QString::fromUtf8("S&chließen"));
  EXPECT_EQ(ResourceText(2168), "Kavelo with IP address ");
  EXPECT_EQ(ResourceText(2169), " found.");
  EXPECT_EQ(ResourceText(1168), "Kavelo mit IP-Adresse ");
  EXPECT_EQ(ResourceText(1169), " gefunden.");
  EXPECT_EQ(ResourceText(2201), "Nothing received");
  EXPECT_EQ(ResourceText(1202), QString::fromUtf8("Ungültige Paketlänge"));
  EXPECT_EQ(ResourceText(2211), "Verification failed (page number: %u, last page: %u)");
  EXPECT_EQ(ResourceText(1215), "MENU > EINSTELLUNGEN > ZURUECKSETZEN > KALIBRIEREN");
  EXPECT_EQ(ResourceText(2592), "Info about");
  EXPECT_EQ(ResourceText(1592), QString::fromUtf8("Info über"));
}

TEST(MessageTable, TranslationsKeepTheEnglishPlaceholdersOrNone) {
  for (int base : kBases) {
    for (int n : MessageNumbers()) {
      const QStringList english = Placeholders(ResourceText(2000 + n));
      const QStringList translated = Placeholders(ResourceText(base + n));
      // German message 202 is the one text allowed to drop the English placeholders; further down,
      // FormatText returns it unchanged even when given two arguments.
      if (translated.isEmpty() && base == 1000 && n == 202) continue;
      EXPECT_EQ(translated, english) << base + n << ": " << ResourceText(base + n).toStdString();
    }
  }
}

TEST(MessageTable, CaptionsCarryExactlyOneAcceleratorAndOtherTextsNone) {
  const std::set<int> captions(std::begin(kCaptions), std::end(kCaptions));
  for (int base : kBases) {
    for (int n : MessageNumbers()) {
      const QString text = ResourceText(base + n);
      const auto amps = text.count(u'&');
      // Counting on a set gives 1 for a caption and 0 otherwise, so a caption needs exactly one
      // ampersand and any other text none.
      EXPECT_EQ(amps, captions.count(n) ? 1 : 0) << base + n << ": " << text.toStdString();
      if (amps == 1) {
        const auto at = text.indexOf(u'&');
        // An ampersand at the very end would have no letter to mark; asserting first keeps at(at +
        // 1) inside the string.
        ASSERT_LT(at + 1, text.size()) << base + n;
        EXPECT_TRUE(text.at(at + 1).isLetter()) << base + n;
      }
    }
  }
}

TEST(MessageTable, FrenchDoublePunctuationStandsAfterANoBreakSpace) {
  for (int n : MessageNumbers()) {
    const QString text = ResourceText(3000 + n);
    for (qsizetype i = 0; i < text.size(); ++i) {
      // Each colon, semicolon, exclamation or question mark in a French text needs U+00A0 right
      // before it; a mark at index 0 fails because nothing precedes it.
      if (QStringView(u":;!?").contains(text.at(i))) {
        EXPECT_TRUE(i > 0 && text.at(i - 1) == QChar(0x00A0)) << 3000 + n << ": " << text.toStdString();
      }
    }
  }
}

// The failure box and the failure line put the stop or the colon after these themselves.
TEST(MessageTable, FailureWordsEndWithoutPunctuationInEveryLanguage) {
  for (int base : kBases)
    for (int n : {171, 172}) {
      const QString text = ResourceText(base + n);
      // Asserting non-empty first keeps back() from reading an empty string.
      ASSERT_FALSE(text.isEmpty()) << base + n;
      EXPECT_TRUE(text.back().isLetter()) << base + n << ": " << text.toStdString();
    }
}

// The translated texts as a native read mended them; German and English stay as listed.
TEST(MessageTable, MendedTranslationsReadAsMended) {
  struct Case {
    int Base;
    int Number;
    const char* Text;
  };
  for (const Case& c : {Case{3000, 168, "Kavelo trouvé à l'adresse IP "},
                        Case{3000, 169, "."},
                        Case{3000, 171, "en échec"},
                        Case{3000, 194, "– résultat\u00A0:"},
                        Case{4000, 168, "Kavelo encontrado en la dirección IP "},
                        Case{4000, 169, "."},
                        Case{4000, 171, "sin éxito"},
                        Case{4000, 194, "con resultado"},
                        Case{5000, 168, "Kavelo trovato all'indirizzo IP "},
                        Case{5000, 169, "."},
                        Case{5000, 194, "con esito"},
                        Case{6000, 168, "Ovladač Kavelo byl nalezen na IP adrese "},
                        Case{6000, 169, "."},
                        Case{6000, 171, "skončilo chybou"},
                        Case{6000, 194, "skončilo s výsledkem"},
                        Case{7000, 181, "van het besturingsblok"},
                        Case{7000, 214, "Kalibreer de draaiknop!"}})
    EXPECT_EQ(ResourceText(c.Base + c.Number).toStdString(), c.Text) << c.Base + c.Number;
}

TEST(MessageTable, UnknownNumbersAreEmptyAndNothingIsTooLong) {
  for (int base : kBases) {
    // Numbers 1 and 216 lie outside the seventy, so they must read as empty in every language, as
    // must the keys below that fall under no base.
    EXPECT_TRUE(ResourceText(base + 1).isEmpty());
    EXPECT_TRUE(ResourceText(base + 216).isEmpty());
    // No stored text may exceed 254 characters, the same limit ParseMessageTable cuts to.
    for (int n : MessageNumbers()) EXPECT_LE(ResourceText(base + n).size(), 254);
  }
  EXPECT_TRUE(ResourceText(0).isEmpty());
  EXPECT_TRUE(ResourceText(-1).isEmpty());
  EXPECT_TRUE(ResourceText(99999).isEmpty());
}

TEST(MessageTable, ParsingCutsTextsAt254CharactersAndSkipsBrokenLines) {
  const QString longText(300, u'x');
  const auto table = ParseMessageTable(
      QStringLiteral("151\t") + longText + "\n152\t ab \nnot a line\n\t153\n154\n", 2000);
  EXPECT_EQ(table.value(2151), QString(254, u'x'));
  EXPECT_EQ(table.value(2152), " ab ");
  EXPECT_EQ(table.size(), 2);
}

TEST_F(LanguageGuard, LocalizedTextFollowsTheLanguageBaseAtEveryCall) {
  SetLanguageBase(2000);
  EXPECT_EQ(LocalizedText(201), "Nothing received");
  SetLanguageBase(1000);
  EXPECT_EQ(LocalizedText(201), "Nichts empfangen");
  EXPECT_EQ(FormatText(LocalizedText(202), {260, 4}), QString::fromUtf8("Ungültige Paketlänge"));
  // Messages 168 and 169 wrap an address inserted between them, so each half must carry its own
  // spacing in every language.
  EXPECT_EQ(LocalizedText(168) + "192.168.0.23" + LocalizedText(169),
            "Kavelo mit IP-Adresse 192.168.0.23 gefunden.");
  SetLanguageBase(2000);
  EXPECT_EQ(LocalizedText(168) + "192.168.0.23" + LocalizedText(169),
            "Kavelo with IP address 192.168.0.23 found.");
  // An unknown number gives an empty string rather than failing.
  EXPECT_EQ(LocalizedText(1), "");
}

} // namespace
} // namespace kavelo
