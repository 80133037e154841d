// Decoding the bytes of an imported file: strict UTF-8, then Windows-1252, then Mac Roman, and real
// spreadsheet exports in each of them read through to their cells.
#include "utilities/CSV.h"
#include "utilities/TextDecoding.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vl::TextDecoding::decode;
using vl::TextDecoding::decodeMacRoman;
using vl::TextDecoding::decodeUTF8;
using vl::TextDecoding::decodeWindows1252;
using vl::TextDecoding::Encoding;

// QString::fromUtf8 silently drops a leading byte-order mark; these tests need it kept.
QString u8(const char* s)
{
    QStringDecoder toText(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return toText(QByteArrayView(s));
}
QByteArray bytesOf(const char* s) { return QByteArray(s); }

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool valid;
    QString expected; // when valid
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class StrictUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(StrictUtf8, AcceptsOnlyWellFormedText)
{
    const Utf8Case& c = GetParam();
    const auto text = decodeUTF8(c.bytes);
    ASSERT_EQ(text.has_value(), c.valid) << c.name;
    if (c.valid) {
        EXPECT_EQ(*text, c.expected) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, StrictUtf8, ::testing::Values(
    Utf8Case{"empty", QByteArray(), true, QString()},
    Utf8Case{"ASCII", bytesOf("SKU,Name\r\n"), true, u8("SKU,Name\r\n")},
    Utf8Case{"NUL byte is text", QByteArray("a\0b", 3), true, QStringView(u"a\0b", 3).toString()},
    Utf8Case{"two-byte", bytesOf("Caf\xC3\xA9"), true, u8("Caf\xC3\xA9")},
    Utf8Case{"three-byte", bytesOf("\xE2\x82\xAC\xE2\x82\xB5"), true, QStringView(u"\u20AC\u20B5").toString()},
    Utf8Case{"four-byte", bytesOf("\xF0\x9F\x93\xA6"), true, QStringView(u"\U0001F4E6").toString()},
    Utf8Case{"highest code point", bytesOf("\xF4\x8F\xBF\xBF"), true, QStringView(u"\U0010FFFF").toString()},
    Utf8Case{"byte-order mark is kept", bytesOf("\xEF\xBB\xBF" "a"), true, QStringView(u"\uFEFFa").toString()},
    Utf8Case{"lone continuation byte", bytesOf("a\x80"), false, {}},
    Utf8Case{"Windows-1252 e-acute", bytesOf("Caf\xE9"), false, {}},
    Utf8Case{"lead byte then ASCII", bytesOf("\xC3(x"), false, {}},
    Utf8Case{"truncated at the end", bytesOf("ok\xE2\x82"), false, {}},
    Utf8Case{"truncated four-byte", bytesOf("\xF0\x9F\x93"), false, {}},
    Utf8Case{"overlong two-byte", bytesOf("\xC0\xAF"), false, {}},
    Utf8Case{"overlong C1", bytesOf("\xC1\xBF"), false, {}},
    Utf8Case{"overlong three-byte", bytesOf("\xE0\x80\xAF"), false, {}},
    Utf8Case{"overlong four-byte", bytesOf("\xF0\x8F\xBF\xBF"), false, {}},
    Utf8Case{"UTF-16 surrogate", bytesOf("\xED\xA0\x80"), false, {}},
    Utf8Case{"above U+10FFFF", bytesOf("\xF4\x90\x80\x80"), false, {}},
    Utf8Case{"F5 lead byte", bytesOf("\xF5\x80\x80\x80"), false, {}},
    Utf8Case{"FF byte", bytesOf("\xFF"), false, {}}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return "case" + std::to_string(info.index); });

TEST(StrictUtf8View, StopsAtTheEndOfTheViewNotOfTheBuffer)
{
    // The bytes after the view would complete the sequence; the decoder must not look at them.
    const QByteArray buffer("ok\xE2\x82\xAC");
    EXPECT_FALSE(decodeUTF8(QByteArrayView(buffer).first(4)).has_value());
    EXPECT_EQ(decodeUTF8(QByteArrayView(buffer).first(2)), u8("ok"));
}

TEST(Windows1252, MapsTheHighBytesAndRefusesTheFiveUndefinedOnes)
{
    // Euro, smart quotes, dashes and the Latin-1 half.
    EXPECT_EQ(decodeWindows1252("\x80\x93\x94\x91\x92\x96\x97\x85\x99\x8A\x9F"),
              QStringView(u"\u20AC\u201C\u201D\u2018\u2019\u2013\u2014\u2026\u2122\u0160\u0178").toString());
    EXPECT_EQ(decodeWindows1252("Caf\xE9 \xA0\xFF"), QStringView(u"Caf\u00E9 \u00A0\u00FF").toString());
    for (const char undefined : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
        EXPECT_FALSE(decodeWindows1252(QByteArray("ok") + undefined).has_value()) << int(uchar(undefined));
}

TEST(MacRoman, MapsEveryByte)
{
    EXPECT_EQ(decodeMacRoman("Caf\x8E"), u8("Caf\xC3\xA9"));
    EXPECT_EQ(decodeMacRoman("\x80\x8F\x9E\xA7\xCA\xD2\xD3\xD4\xD5\xDB\xF0\xFF"),
              QStringView(u"\u00C4\u00E8\u00FB\u00DF\u00A0\u201C\u201D\u2018\u2019\u20AC\uF8FF\u02C7").toString());
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = decodeMacRoman(all);
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 128; ++b)
        EXPECT_EQ(text.at(b).unicode(), b);
}

struct FallbackCase {
    const char* name;
    QByteArray bytes;
    Encoding encoding;
    QString text;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class DecodeFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(DecodeFallback, PicksTheFirstEncodingThatReadsTheBytes)
{
    const FallbackCase& c = GetParam();
    const auto decoded = decode(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << c.name;
    EXPECT_EQ(decoded.text, c.text) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Order, DecodeFallback, ::testing::Values(
    FallbackCase{"plain ASCII is UTF-8", bytesOf("a,b"), Encoding::utf8, u8("a,b")},
    FallbackCase{"valid UTF-8 wins", bytesOf("Caf\xC3\xA9"), Encoding::utf8, u8("Caf\xC3\xA9")},
    // Valid UTF-8 that also reads as Windows-1252 mojibake stays UTF-8.
    FallbackCase{"UTF-8 with mark", bytesOf("\xEF\xBB\xBF\xE2\x82\xAC"), Encoding::utf8,
                 QStringView(u"\uFEFF\u20AC").toString()},
    FallbackCase{"invalid UTF-8 falls to Windows-1252", bytesOf("Caf\xE9"), Encoding::windows1252,
                 u8("Caf\xC3\xA9")},
    // Mac Roman text with no byte that Windows-1252 leaves undefined is read as Windows-1252.
    FallbackCase{"Mac Roman without an undefined byte", bytesOf("Caf\x8E"), Encoding::windows1252,
                 QStringView(u"Caf\u017D").toString()},
    FallbackCase{"an undefined Windows-1252 byte falls to Mac Roman", bytesOf("Cr\x8Fme"), Encoding::macRoman,
                 QStringView(u"Cr\u00E8me").toString()},
    FallbackCase{"empty", QByteArray(), Encoding::utf8, QString()}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return "case" + std::to_string(info.index); });

using vl::ProductCSVService::CSVRows;
using vl::ProductCSVService::parseCSV;

// A product list saved by a spreadsheet on Windows: Windows-1252, CR LF, quotes only where needed,
// no byte-order mark.
TEST(SpreadsheetFile, Windows1252ExportReadsToItsCells)
{
    const QByteArray file =
        "Product Name,SKU,Retail Price,Category,Notes\r\n"
        "Caf\xE9 Latte,CAF-001,\x80" "12.50,Caf\xE9,\x93House\x94 blend\r\n"
        "\"Tea, green\",TEA-002,9.00,Tea,\"He said \"\"fresh\"\" \x96 really\"\r\n"
        "Cr\xE8me Br\xFBl\xE9" "e,DES-003,,Desserts,\r\n"
        ",,,,\r\n";
    const auto decoded = decode(file);
    ASSERT_EQ(decoded.encoding, Encoding::windows1252);
    const CSVRows expected{
        {u8("Product Name"), u8("SKU"), u8("Retail Price"), u8("Category"), u8("Notes")},
        {u8("Caf\xC3\xA9 Latte"), u8("CAF-001"), u8("\xE2\x82\xAC" "12.50"), u8("Caf\xC3\xA9"),
         u8("\xE2\x80\x9CHouse\xE2\x80\x9D blend")},
        {u8("Tea, green"), u8("TEA-002"), u8("9.00"), u8("Tea"), u8("He said \"fresh\" \xE2\x80\x93 really")},
        {u8("Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9" "e"), u8("DES-003"), u8(""), u8("Desserts"), u8("")},
        {u8(""), u8(""), u8(""), u8(""), u8("")},
    };
    EXPECT_EQ(parseCSV(decoded.text), expected);
}

// The same kind of list saved by an older Mac program: Mac Roman with CR line ends. The è (0x8F) is one of
// the bytes Windows-1252 leaves undefined, so the file reaches the Mac Roman table.
TEST(SpreadsheetFile, MacRomanExportReadsToItsCells)
{
    const QByteArray file =
        "Product Name,SKU,Retail Price,Notes\r"
        "Cr\x8Fme Br\x9El\x8E" "e,DES-003,\xDB" "7.00,\xD2" "Chef\xD5s\xD3 pick\r"
        "Caf\x8E" " \x8D" "a va,CAF-004,5.00,\"Note \xD1 two\rlines\"\r";
    const auto decoded = decode(file);
    ASSERT_EQ(decoded.encoding, Encoding::macRoman);
    const CSVRows expected{
        {u8("Product Name"), u8("SKU"), u8("Retail Price"), u8("Notes")},
        {u8("Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9" "e"), u8("DES-003"), u8("\xE2\x82\xAC" "7.00"),
         u8("\xE2\x80\x9C" "Chef\xE2\x80\x99s\xE2\x80\x9D pick")},
        {u8("Caf\xC3\xA9 \xC3\xA7" "a va"), u8("CAF-004"), u8("5.00"), u8("Note \xE2\x80\x94 two\nlines")},
    };
    EXPECT_EQ(parseCSV(decoded.text), expected);
}

// A UTF-8 export of our own, mark included, reads back with the mark gone from the first heading.
TEST(SpreadsheetFile, Utf8FileWithMarkReadsToItsCells)
{
    const QByteArray file = "\xEF\xBB\xBFProduct Name,SKU\r\nKente \xE2\x80\x93 gold,KEN-1\r\n";
    const auto decoded = decode(file);
    ASSERT_EQ(decoded.encoding, Encoding::utf8);
    const CSVRows expected{{u8("Product Name"), u8("SKU")}, {u8("Kente \xE2\x80\x93 gold"), u8("KEN-1")}};
    EXPECT_EQ(parseCSV(decoded.text), expected);
}

} // namespace
