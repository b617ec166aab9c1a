// Malformed RTF must be refused without crashing or allocating beyond its own size: the
// reader reports an error, and the viewer then shows the bytes as plain text.

#include "RtfTestData.h"
#include "richtext/Cp1252.h"
#include "richtext/RichEdit.h"
#include "richtext/RtfReader.h"

#include <QBuffer>
#include <QSet>
#include <gmock/gmock.h>
#include <random>
#include <vector>

namespace kavelo::richtext::test {
namespace {

struct Row {
  const char* name;
  QByteArray rtf;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

QByteArray Pict(const QByteArray& words, const QByteArray& hex) {
  return "{\\rtf1 {\\pict" + words + " " + hex + "}}";
}

QByteArray WithField(QByteArray dib, int offset, uint32_t value) {
  QByteArray le;
  PutLe32(le, value);
  dib.replace(offset, 4, le);
  return dib;
}

std::vector<Row> Rows() {
  const QByteArray red = RedPixelDib();
  const QByteArray redHex = Hex(red);
  return {
      {"empty", ""},
      {"not_rtf", "hello world"},
      {"rtf_word_missing", "{\\ansi x}"},
      {"missing_closing_brace", "{\\rtf1 abc"},
      {"missing_inner_closing_brace", "{\\rtf1 {abc}"},
      {"extra_closing_brace", "{\\rtf1 abc}}"},
      {"closing_brace_first", "}{\\rtf1 a}"},
      {"text_after_document", "{\\rtf1 a}garbage"},
      {"truncated_hex_letter", "{\\rtf1 \\'4"},
      {"bad_hex_letter", "{\\rtf1 \\'zz}"},
      {"lone_backslash_at_end", "{\\rtf1 a\\"},
      {"overlong_control_word", "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefgh x}"},
      {"overlong_parameter", "{\\rtf1 \\fs12345678901 x}"},
      {"nesting_too_deep", "{\\rtf1 " + QByteArray(300, '{') + "x" + QByteArray(300, '}') + "}"},
      {"nesting_very_deep_unbalanced", "{\\rtf1 " + QByteArray(100000, '{')},
      {"odd_length_hex_block", Pict("\\dibitmap", redHex.left(87))},
      {"truncated_hex_block", Pict("\\dibitmap", redHex.left(80))},
      {"hex_block_cut_by_end_of_input", "{\\rtf1 {\\pict\\dibitmap " + redHex.left(60)},
      {"non_hex_in_picture", Pict("\\dibitmap", "28zz")},
      {"header_lies_about_size",
       Pict("\\dibitmap", Hex(Dib24(1000, 1000, {}).left(40)) + "00FF00FF")},
      {"header_huge_width", Pict("\\dibitmap", Hex(WithField(red, 4, 0x7FFFFFFF)))},
      {"header_min_int_height", Pict("\\dibitmap", Hex(WithField(red, 8, 0x80000000)))},
      {"header_size_field_lies", Pict("\\dibitmap", Hex(WithField(red, 0, 0xFFFFFFFF)))},
      {"header_colour_table_too_long",
       Pict("\\dibitmap", Hex(DibHeader(1, 1, 8, 0, 100000) + QByteArray(8, '\0')))},
      {"header_zero_planes",
       Pict("\\dibitmap", Hex(red.left(12) + QByteArray(2, '\0') + red.mid(14)))},
      {"header_bad_bit_count",
       Pict("\\dibitmap", Hex(red.left(14) + QByteArray("\x07\x00", 2) + red.mid(16)))},
      {"huge_picw_with_lying_header", Pict("\\dibitmap\\picw2147483647\\pich2147483647",
                                           Hex(WithField(WithField(red, 4, 60000), 8, 60000)))},
      {"binary_block_past_end", "{\\rtf1 {\\pict\\dibitmap\\bin100 abc}}"},
      {"binary_block_negative", "{\\rtf1 {\\pict\\dibitmap\\bin-5 abc}}"},
      {"png_garbage", Pict("\\pngblip", "0102030405")},
      {"png_header_claims_huge_size", Pict("\\pngblip", Hex(PngHeaderOnly(100000, 100000)))},
      {"png_header_without_data", Pict("\\pngblip", Hex(PngHeaderOnly(4, 4)))},
  };
}

class RtfMalformed : public ::testing::TestWithParam<Row> {};

TEST_P(RtfMalformed, ReaderRefusesIt) {
  RtfContent content;
  QString why;
  EXPECT_FALSE(ReadRtf(GetParam().rtf, content, &why));
  EXPECT_FALSE(why.isEmpty());
}

TEST_P(RtfMalformed, ViewerFallsBackToPlainText) {
  const QByteArray& bytes = GetParam().rtf;
  TRichEdit edit;
  QByteArray copy = bytes;
  QBuffer stream(&copy);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  ASSERT_TRUE(edit.LoadStream(stream));
  QString expected;
  for (const char c : bytes)
    expected.append(Cp1252ToUnicode(static_cast<uint8_t>(c)));
  EXPECT_EQ(edit.toPlainText(), expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RtfMalformed, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfMalformedStream, PicturesAreLimitedTogetherToo) {
  // Three one-bit pictures of 4096 x 4096 pixels: each within the limit, together not.
  QByteArray dib = DibHeader(4096, 4096, 1) + QByteArray(8, '\0');
  dib.append(QByteArray(4096 / 8 * 4096, '\0'));
  const QByteArray picture =
      "{\\pict\\dibitmap\\bin" + QByteArray::number(dib.size()) + " " + dib + "}";
  RtfContent content;
  QString why;
  EXPECT_TRUE(ReadRtf("{\\rtf1 " + picture + "}", content, &why)) << why.toStdString();
  EXPECT_FALSE(ReadRtf("{\\rtf1 " + picture + picture + picture + "}", content, &why));
  EXPECT_EQ(why, QStringLiteral("pictures too large together"));
}

TEST(RtfMalformedStream, BinaryThatIsNeitherRtfNorTextGivesTheError) {
  TRichEdit edit;
  QByteArray bytes("{\\rtf1 \0 x", 10);
  QBuffer stream(&bytes);
  ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
  EXPECT_FALSE(edit.LoadStream(stream));
  EXPECT_EQ(edit.LastError(), QStringLiteral("Stream konnte nicht geladen werden"));
  EXPECT_TRUE(edit.document()->isEmpty());
}

TEST(RtfMalformedStream, UnreadableStreamGivesTheError) {
  TRichEdit edit;
  QBuffer closed;
  EXPECT_FALSE(edit.LoadStream(closed));
  EXPECT_EQ(edit.LastError(), QString::fromLatin1(kStreamLoadError));
}

// A small valid document with a heading, a tab, code-page and Unicode escapes and a picture.
QByteArray DamageTarget() {
  return "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Tahoma;}}\\uc1\\pard\\qc\\b "
         "Title\\b0\\par\\pard\\li360\\fi-240 1.\\tab Gr\\'fc\\'dfe "
         "\\u345?\\par{\\pict\\dibitmap " +
         Hex(RedPixelDib()) + "}\\par}";
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every letter a reader may make of these bytes: the bytes themselves in code page 1252, what
// each \'hh and \uN in them stands for, and the few letters that control words and symbols
// stand for. Anything else in a loaded document came from nowhere.
QSet<QChar> LettersTheBytesCanGive(const QByteArray& rtf) {
  QSet<QChar> letters;
  for (const char c : rtf)
    letters.insert(Cp1252ToUnicode(static_cast<uint8_t>(c)));
  for (const char16_t c : {u'\t', u'\u2028', u'\u00A0', u'\u00AD', u'\u2011', u'\uFFFD', u'\u2014',
                           u'\u2013', u'\u2022', u'\u2018', u'\u2019', u'\u201C', u'\u201D',
                           u'\u2003', u'\u2002', u'\u2005', u'\u200D', u'\u200C'})
    letters.insert(QChar(c));
  for (qsizetype i = 0; i + 1 < rtf.size(); ++i) {
    if (rtf[i] != '\\') continue;
    if (rtf[i + 1] == '\'' && i + 3 < rtf.size() && IsHexDigit(rtf[i + 2]) &&
        IsHexDigit(rtf[i + 3]))
      letters.insert(Cp1252ToUnicode(static_cast<uint8_t>(rtf.mid(i + 2, 2).toUInt(nullptr, 16))));
    if (rtf[i + 1] != 'u') continue;
    qsizetype at = i + 2;
    const bool negative = at < rtf.size() && rtf[at] == '-';
    if (negative) ++at;
    qsizetype end = at;
    while (end < rtf.size() && end - at < 10 && rtf[end] >= '0' && rtf[end] <= '9')
      ++end;
    if (end == at) continue;
    const long long value = (negative ? -1 : 1) * rtf.mid(at, end - at).toLongLong();
    const long long unit = value < 0 ? value + 65536 : value;
    if (unit >= 0 && unit <= 0xFFFF) letters.insert(QChar(static_cast<char16_t>(unit)));
  }
  return letters;
}

// Random damage to a valid document: changed, lost and added bytes anywhere. The reader always
// comes to a verdict, and what it loads is made only of the damaged bytes: no letter that
// neither a byte nor one of its escapes stands for, no more letters than bytes, and no more
// paragraphs than there are control words and symbols to end them.
TEST(RtfMalformedStream, RandomDamageGivesAVerdictAndNothingTheBytesDoNotHold) {
  const QByteArray valid = DamageTarget();
  const char alphabet[] = "{}\\'0123456789abcdefABCDEF-* ?\r\n";
  std::mt19937 random(20240607);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    QByteArray damaged = valid;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const auto at = static_cast<qsizetype>(random() % static_cast<uint32_t>(damaged.size()));
      switch (random() % 3) {
      case 0:
        damaged[at] = alphabet[random() % (sizeof(alphabet) - 1)];
        break;
      case 1:
        damaged.remove(at, 1 + static_cast<qsizetype>(random() % 8));
        break;
      default:
        damaged.insert(at, alphabet[random() % (sizeof(alphabet) - 1)]);
        break;
      }
      if (damaged.isEmpty()) damaged = "{";
    }
    RtfContent content;
    QString why = QStringLiteral("not set");
    const bool ok = ReadRtf(damaged, content, &why);
    const std::string input = damaged.toStdString();
    if (!ok) {
      ++refused;
      EXPECT_FALSE(why.isEmpty()) << input;
      EXPECT_NE(why, QStringLiteral("not set")) << input;
      continue;
    }
    ++loaded;
    EXPECT_TRUE(why.isEmpty()) << why.toStdString() << ": " << input;
    ASSERT_FALSE(content.paragraphs.empty()) << input;
    EXPECT_LE(content.paragraphs.size(), static_cast<size_t>(damaged.count('\\')) + 1) << input;
    const QSet<QChar> possible = LettersTheBytesCanGive(damaged);
    qsizetype letters = 0;
    for (const RtfParagraph& paragraph : content.paragraphs)
      for (const RtfInline& item : paragraph.inlines) {
        if (item.kind == RtfInline::Kind::Picture) {
          EXPECT_FALSE(item.picture.isNull()) << input;
          continue;
        }
        letters += item.text.size();
        for (const QChar c : item.text)
          EXPECT_TRUE(possible.contains(c))
              << "U+" << std::hex << unsigned(c.unicode()) << " from " << input;
      }
    EXPECT_LE(letters, damaged.size()) << input;
  }
  // Both verdicts must be common, or the checks above saw too little.
  EXPECT_GT(loaded, 300);
  EXPECT_GT(refused, 300);
}

// Damage to the text alone, never to a brace, a backslash, a control word or the picture: the
// picture stays the one red pixel in the paragraph it stood in, and the paragraphs stay as many,
// line breaks typed into the text included (in RTF they are no text).
TEST(RtfMalformedStream, DamageToTheTextKeepsThePictureAndTheParagraphs) {
  const QByteArray valid = DamageTarget();
  RtfContent undamaged;
  ASSERT_TRUE(ReadRtf(valid, undamaged));
  ASSERT_EQ(undamaged.paragraphs.size(), 4u); // heading, list item, picture, and the empty end
  ASSERT_EQ(undamaged.paragraphs[2].inlines.size(), 1u);
  const QImage picture = undamaged.paragraphs[2].inlines[0].picture;
  ASSERT_EQ(picture.size(), QSize(1, 1));

  // Text runs that follow a blank or a \'hh, so that nothing typed at their front can join the
  // word before them. The "?" after \u345 is left out: without it the fallback skip would take
  // the \par that follows.
  struct TRun {
    qsizetype Begin, End;
  };
  std::vector<TRun> runs;
  for (const auto& [anchor, length] : {std::pair<const char*, qsizetype>{"Tahoma;", 7},
                                       {"Title", 5},
                                       {"1.", 2},
                                       {"Gr\\'", 2},
                                       {"e \\u", 2}}) {
    const qsizetype at = valid.indexOf(anchor);
    ASSERT_GE(at, 0) << anchor;
    ASSERT_EQ(valid.indexOf(anchor, at + 1), -1) << anchor;
    runs.push_back({at, at + length});
  }
  ASSERT_LT(runs.back().End, valid.indexOf("{\\pict"));

  const char alphabet[] = "abcdefxyzXYZ0123456789 .,;:?-'\r\n";
  std::mt19937 random(20240611);
  for (int round = 0; round < 1000; ++round) {
    QByteArray damaged = valid;
    std::vector<TRun> edited = runs;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t r = random() % edited.size();
      const qsizetype begin = edited[r].Begin;
      const qsizetype length = edited[r].End - begin;
      const char letter = alphabet[random() % (sizeof(alphabet) - 1)];
      const auto anyOf = [&](qsizetype n) {
        return static_cast<qsizetype>(random() % static_cast<uint32_t>(n));
      };
      qsizetype shift = 0;
      switch (random() % 3) {
      case 0:
        if (length > 0) damaged[begin + anyOf(length)] = letter;
        break;
      case 1:
        if (length > 0) {
          damaged.remove(begin + anyOf(length), 1);
          shift = -1;
        }
        break;
      default:
        damaged.insert(begin + anyOf(length + 1), letter);
        shift = 1;
        break;
      }
      edited[r].End += shift;
      for (size_t later = r + 1; later < edited.size(); ++later) {
        edited[later].Begin += shift;
        edited[later].End += shift;
      }
    }
    const std::string input = damaged.toStdString();
    RtfContent content;
    QString why;
    ASSERT_TRUE(ReadRtf(damaged, content, &why)) << why.toStdString() << ": " << input;
    ASSERT_EQ(content.paragraphs.size(), 4u) << input;
    ASSERT_EQ(content.paragraphs[2].inlines.size(), 1u) << input;
    EXPECT_EQ(content.paragraphs[2].inlines[0].kind, RtfInline::Kind::Picture) << input;
    EXPECT_EQ(content.paragraphs[2].inlines[0].picture, picture) << input;
  }
}

} // namespace
} // namespace kavelo::richtext::test
