// The seven guidance documents: 8-bit RTF in code page 1252 that the reader takes as it is,
// naming the program's own captions in their language.

#include "net/Helpers.h"
#include "richtext/RtfInserter.h"
#include "richtext/RtfReader.h"
#include "ui/guidance/Guidance.h"

#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <gmock/gmock.h>

namespace kavelo::ui {
namespace {

// Parameters of one language: base is the offset of its resource numbers, so caption 177 of the
// French set is resource 3177; reconnectTip and knob are matched verbatim against the shown text.
struct Language {
  int base;
  const char* name;
  const char* reconnectTip; // the last troubleshooting sentence
  const char* knob;         // the handheld's knob, named as the closing box of an update names it
};

// Lets gtest print a failing parameter by its language name instead of the struct's raw bytes;
// gtest finds it by argument-dependent lookup in this namespace.
void PrintTo(const Language& l, std::ostream* os) {
  *os << l.name;
}

// An unopenable file yields an empty array, which the tests then see as an empty or unreadable
// document rather than stopping.
QByteArray Document(int base) {
  QFile file(GuidanceDocumentPath(base));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Every '&' is stripped, so a caption stored with an inline mnemonic marker such as "&Search" is
// looked for as "Search".
QString Caption(int base, int number) {
  return ResourceText(base + number).remove(u'&');
}

class GuidanceDocument : public ::testing::TestWithParam<Language> {
protected:
  // Parses with ReadRtf, inserts the content at the start of an empty QTextDocument and returns
  // its plain text, where paragraphs are joined by '\n'; a parse failure is reported with the
  // reader's reason, but the caller still gets whatever text was inserted.
  QString ShownText() {
    richtext::RtfContent content;
    QString why;
    EXPECT_TRUE(richtext::ReadRtf(Document(GetParam().base), content, &why)) << why.toStdString();
    QTextDocument document;
    QTextCursor cursor(&document);
    richtext::InsertRtfContent(cursor, content);
    return document.toPlainText();
  }
};

TEST_P(GuidanceDocument, IsSevenBitRtfWithCodePage1252) {
  const QByteArray bytes = Document(GetParam().base);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_TRUE(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
  EXPECT_TRUE(bytes.contains("\\uc1"));
  for (const char c : bytes)
    ASSERT_LT(static_cast<uint8_t>(c), 0x80);
  EXPECT_FALSE(bytes.contains("\\pict")); // the dialog adds the one picture
}

// An empty first paragraph makes the plain text start with its break; the floor of 2000 characters
// catches a document that parsed to almost nothing.
TEST_P(GuidanceDocument, StartsWithTheEmptyParagraphThatHoldsThePicture) {
  const QString text = ShownText();
  EXPECT_TRUE(text.startsWith(u'\n'));
  EXPECT_GT(text.size(), 2000);
}

TEST_P(GuidanceDocument, NamesTheCaptionsOfThisLanguage) {
  const QString text = ShownText();
  const int base = GetParam().base;
  // Each number is added to the language base, and the caption must exist in the resources and
  // appear verbatim in the document.
  for (const int number : {151, 152, 154, 156, 158, 161, 163, 177, 215}) {
    const QString caption = Caption(base, number);
    ASSERT_FALSE(caption.isEmpty()) << number;
    EXPECT_TRUE(text.contains(caption)) << number << " " << caption.toStdString();
  }
  // The same port the update tests connect to must be named in every document.
  EXPECT_TRUE(text.contains(QStringLiteral("21105")));
  // Any one of the three spellings of the wireless network is enough.
  EXPECT_TRUE(text.contains(QStringLiteral("Wi-Fi")) || text.contains(QStringLiteral("WLAN")) ||
              text.contains(QStringLiteral("wifi")));
}

// The tip ends the troubleshooting list: only the closing paragraph follows it.
TEST_P(GuidanceDocument, TheLastTipTellsToClickConnectAgain) {
  const QString text = ShownText();
  const QString tip = QString::fromUtf8(GetParam().reconnectTip);
  // Searching for the tip plus '\n' demands that the tip ends its paragraph, not merely that it
  // occurs.
  const qsizetype at = text.indexOf(tip + u'\n');
  ASSERT_GE(at, 0) << GetParam().reconnectTip;
  // The text after the tip's break must hold exactly one more break, so exactly two paragraph
  // pieces follow, and caption 177 must be among them.
  const QString rest = text.mid(at + tip.size() + 1);
  EXPECT_EQ(rest.count(u'\n'), 1) << rest.toStdString();
  EXPECT_TRUE(rest.contains(Caption(GetParam().base, 177))) << rest.toStdString();
}

TEST_P(GuidanceDocument, CalibratesTheKnobThatTheClosingBoxNames) {
  const QString knob = QString::fromUtf8(GetParam().knob);
  // For English this is resource 2214; the document has to use the very term that resource uses.
  EXPECT_TRUE(ResourceText(GetParam().base + 214).contains(knob)) << GetParam().knob;
  EXPECT_TRUE(ShownText().contains(knob)) << GetParam().knob;
}

// Each name becomes a test-name suffix, which gtest accepts only with ASCII letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Languages, GuidanceDocument,
    ::testing::Values(
        Language{1000, "Deutsch",
                 "Hat die Kavelo nach einem Neustart eine neue IP-Adresse, klicken Sie auf "
                 "Trennen, dann "
                 "auf Suchen oder tippen Sie die neue Adresse ein, und klicken Sie wieder auf "
                 "Verbinden.",
                 "Fahrregler"},
        Language{
            2000, "English",
            "If the Kavelo has a new IP address after a restart, click Disconnect, then Search or "
            "type the new address, and click Connect again.",
            "control knob"},
        Language{
            3000, "Francais",
            "Si le Kavelo a une nouvelle adresse IP après un redémarrage, cliquez sur Déconnecter, "
            "puis sur Rechercher ou saisissez la nouvelle adresse, et cliquez de nouveau sur "
            "Connecter.",
            "molette de commande"},
        Language{
            4000, "Espanol",
            "Si el Kavelo tiene una nueva dirección IP después de reiniciarse, haga clic en "
            "Desconectar, luego en Buscar o escriba la nueva dirección, y vuelva a hacer clic en "
            "Conectar.",
            "regulador giratorio"},
        Language{5000, "Italiano",
                 "Se dopo un riavvio il Kavelo ha un nuovo indirizzo IP, fare clic su Disconnetti, "
                 "poi su "
                 "Cerca o digitare il nuovo indirizzo, e fare di nuovo clic su Connetti.",
                 "manopola di comando"},
        Language{
            6000, "Cestina",
            "Pokud má ovladač Kavelo po restartu novou IP adresu, klikněte na Odpojit, potom na "
            "Hledat nebo zadejte novou adresu a znovu klikněte na Připojit.",
            "ovládací knoflík"},
        Language{7000, "Nederlands",
                 "Heeft de Kavelo na een herstart een nieuw IP-adres, klik dan op Loskoppelen, "
                 "daarna op "
                 "Zoeken of typ het nieuwe adres, en klik opnieuw op Verbinden.",
                 "draaiknop"}),
    [](const auto& info) { return std::string(info.param.name); });

// Besides finding the escapes in the raw bytes, it reads and inserts the base-6000 document and
// checks whole words holding those letters, so escapes and fallback characters must decode to the
// right text.
TEST(GuidanceDocuments, CzechLettersOutsideCodePage1252AreUnicodeEscapes) {
  const QByteArray bytes = Document(6000);
  for (const char* escape : {"\\u283?", "\\u269?", "\\u345?", "\\u367?"}) // ě č ř ů
    EXPECT_TRUE(bytes.contains(escape)) << escape;
  richtext::RtfContent content;
  ASSERT_TRUE(richtext::ReadRtf(bytes, content));
  QTextDocument document;
  QTextCursor cursor(&document);
  richtext::InsertRtfContent(cursor, content);
  const QString text = document.toPlainText();
  for (const char* word : {"Připojit", "průběhu", "Zavřít", "rádiový modul", "síťový"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
}

TEST(GuidanceDocuments, FrenchCallsTheHandheldARegulateurPortatif) {
  richtext::RtfContent content;
  ASSERT_TRUE(richtext::ReadRtf(Document(3000), content));
  QTextDocument document;
  QTextCursor cursor(&document);
  richtext::InsertRtfContent(cursor, content);
  const QString text = document.toPlainText();
  // The full phrase must appear, and "à main" must occur nowhere in the shown text.
  EXPECT_TRUE(text.contains(QString::fromUtf8("votre régulateur portatif Kavelo")));
  EXPECT_FALSE(text.contains(QString::fromUtf8("à main")));
}

TEST(GuidanceDocuments, DocumentByLanguageBase) {
  EXPECT_EQ(GuidanceDocumentName(1000), QStringLiteral("Kavelo_Info_Deutsch"));
  EXPECT_EQ(GuidanceDocumentName(2000), QStringLiteral("Kavelo_Info_English"));
  EXPECT_EQ(GuidanceDocumentName(3000), QStringLiteral("Kavelo_Info_Francais"));
  EXPECT_EQ(GuidanceDocumentName(4000), QStringLiteral("Kavelo_Info_Espanol"));
  EXPECT_EQ(GuidanceDocumentName(5000), QStringLiteral("Kavelo_Info_Italiano"));
  EXPECT_EQ(GuidanceDocumentName(6000), QStringLiteral("Kavelo_Info_Cestina"));
  EXPECT_EQ(GuidanceDocumentName(7000), QStringLiteral("Kavelo_Info_Nederlands"));
  // Any base other than the seven, such as 1234 or 0, falls back to the English document.
  EXPECT_EQ(GuidanceDocumentName(1234), QStringLiteral("Kavelo_Info_English"));
  EXPECT_EQ(GuidanceDocumentName(0), QStringLiteral("Kavelo_Info_English"));
  // The path adds the ":/guidance/" resource prefix and ".rtf" to the name.
  EXPECT_EQ(GuidanceDocumentPath(6000), QStringLiteral(":/guidance/Kavelo_Info_Cestina.rtf"));
}

} // namespace
} // namespace kavelo::ui
