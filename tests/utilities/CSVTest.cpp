// The CSV reader and writer: the reading rules on awkward text, the exact bytes the writer produces, and
// that whatever the writer produces reads back as the same cells.
#include "utilities/CSV.h"
#include "utilities/TextDecoding.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <ostream>
#include <random>
#include <string>

// Readable failure output for cells.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vl::ProductCSVService::CSVRows;
using vl::ProductCSVService::csvData;
using vl::ProductCSVService::csvText;
using vl::ProductCSVService::parseCSV;

// QString::fromUtf8 silently drops a leading byte-order mark; these tests need it kept.
QString u8(const char* s)
{
    // QStringDecoder also drops an initial mark by default; this flag makes it come out as U+FEFF
    // in the string.
    QStringDecoder toText(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // The view ends at the first NUL, so a case text cannot contain one.
    return toText(QByteArrayView(s));
}

// No rows and one row with an empty cell are different results: {} stands for the first and
// rowsOf({{""}}) for the second, and several cases depend on the distinction.
CSVRows rowsOf(std::initializer_list<std::initializer_list<const char*>> rows)
{
    CSVRows out;
    for (const auto& r : rows) {
        QStringList cells;
        for (const char* c : r)
            cells.append(u8(c));
        out.append(cells);
    }
    return out;
}

// One input and the rows it must give. The name describes the rule and appears in failure output
// only.
struct ReadCase {
    const char* name;
    const char* text; // UTF-8
    CSVRows expected;
};

// GoogleTest finds this overload through the namespace of ReadCase; without it a failing parameter
// would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CSVRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CSVRead, GivesTheseRows)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(parseCSV(u8(c.text)), c.expected) << c.name;
}

// A line end closes a row and opens none, so "a,b\r\n" is one row, while "a\r\n\r\n" is two.
// Quotes may open and close anywhere in a cell: ab"c,d"e,f gives abc,de and f. Literals are split
// after a byte escape, as in "\xBF" "a", because a hex escape would otherwise swallow the
// following letter or digit. Tests are numbered by index because GoogleTest allows no spaces in
// parameter names.
INSTANTIATE_TEST_SUITE_P(Rules, CSVRead, ::testing::Values(
    ReadCase{"empty text", "", {}},
    ReadCase{"only a byte-order mark", "\xEF\xBB\xBF", {}},
    ReadCase{"byte-order mark before the first cell", "\xEF\xBB\xBF" "a,b", rowsOf({{"a", "b"}})},
    ReadCase{"a second mark stays in its cell", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", rowsOf({{"\xEF\xBB\xBF" "a"}})},
    ReadCase{"mark inside a row stays", "a,\xEF\xBB\xBF" "b", rowsOf({{"a", "\xEF\xBB\xBF" "b"}})},
    ReadCase{"two cells", "a,b", rowsOf({{"a", "b"}})},
    ReadCase{"final CR LF adds no row", "a,b\r\n", rowsOf({{"a", "b"}})},
    ReadCase{"trailing comma gives an empty cell", "a,", rowsOf({{"a", ""}})},
    ReadCase{"only commas", ",,", rowsOf({{"", "", ""}})},
    ReadCase{"empty line is one empty cell", "a\n\nb", rowsOf({{"a"}, {""}, {"b"}})},
    ReadCase{"blank line at the end", "a\r\n\r\n", rowsOf({{"a"}, {""}})},
    ReadCase{"lone line end", "\n", rowsOf({{""}})},
    ReadCase{"LF ends a row once", "a\nb", rowsOf({{"a"}, {"b"}})},
    ReadCase{"CR ends a row once", "a\rb", rowsOf({{"a"}, {"b"}})},
    ReadCase{"CR LF ends a row once", "a\r\nb", rowsOf({{"a"}, {"b"}})},
    ReadCase{"LF CR is two line ends", "a\n\rb", rowsOf({{"a"}, {""}, {"b"}})},
    ReadCase{"mixed line ends", "a\rb\nc\r\nd", rowsOf({{"a"}, {"b"}, {"c"}, {"d"}})},
    ReadCase{"ragged rows are kept ragged", "a,b,c\nd\ne,f", rowsOf({{"a", "b", "c"}, {"d"}, {"e", "f"}})},
    ReadCase{"no trimming", " a , b ", rowsOf({{" a ", " b "}})},
    ReadCase{"quoted comma", "\"a,b\",c", rowsOf({{"a,b", "c"}})},
    ReadCase{"quoted LF", "\"a\nb\",c", rowsOf({{"a\nb", "c"}})},
    ReadCase{"quoted CR LF becomes LF", "\"a\r\nb\"\r\nc", rowsOf({{"a\nb"}, {"c"}})},
    ReadCase{"quoted CR becomes LF", "\"a\rb\"", rowsOf({{"a\nb"}})},
    ReadCase{"quoted CR CR LF gives two LFs", "\"a\r\r\nb\"", rowsOf({{"a\n\nb"}})},
    ReadCase{"doubled quotes", "\"say \"\"hi\"\"\",x", rowsOf({{"say \"hi\"", "x"}})},
    ReadCase{"only a doubled quote inside quotes", "\"\"\"\"", rowsOf({{"\""}})},
    ReadCase{"quoted text runs on into the cell", "\"ab\"cd", rowsOf({{"abcd"}})},
    ReadCase{"quote in the middle of a cell starts quoting", "ab\"c,d\"e,f", rowsOf({{"abc,de", "f"}})},
    ReadCase{"empty quoted cell at the end adds no row", "a\n\"\"", rowsOf({{"a"}})},
    ReadCase{"empty quoted cell with a line end", "a\n\"\"\n", rowsOf({{"a"}, {""}})},
    ReadCase{"empty quoted cells between commas", "\"\",\"\"", rowsOf({{"", ""}})},
    ReadCase{"unclosed quote takes the rest", "a,\"b,c\nd,e", rowsOf({{"a", "b,c\nd,e"}})},
    ReadCase{"lone quote", "\"", {}},
    ReadCase{"quote at the very end closes", "a,\"b\"", rowsOf({{"a", "b"}})},
    ReadCase{"non-ASCII text passes through", "Caf\xC3\xA9,\xE2\x82\xAC" "5,\xF0\x9F\x93\xA6",
             rowsOf({{"Caf\xC3\xA9", "\xE2\x82\xAC" "5", "\xF0\x9F\x93\xA6"}})},
    ReadCase{"tabs and semicolons are plain characters", "a\tb;c", rowsOf({{"a\tb;c"}})}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return "case" + std::to_string(info.index); });

// The whole table sits in one field so that rowsOf can build it; the test splits off the heading
// row.
struct WriteCase {
    const char* name;
    CSVRows table; // first row is the heading row
    const char* expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class CSVWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CSVWrite, GivesThisText)
{
    const WriteCase& c = GetParam();
    // value(0) gives an empty list for an empty table, where indexing would be out of range.
    const QStringList headers = c.table.value(0);
    const CSVRows rows = c.table.mid(1);
    // Line ends are part of the comparison, and no byte-order mark is expected: csvText gives the
    // text alone, csvData adds the mark.
    EXPECT_EQ(csvText(headers, rows), u8(c.expected)) << c.name;
}

// Only a comma, a quote, a CR or an LF causes quoting, and a quote inside is doubled: 6" nail
// becomes "6"" nail". Every row ends in CR LF, the last one included. A row without cells is
// written as a bare line end, which the reader would give back as one empty cell, so that row does
// not survive a round trip.
INSTANTIATE_TEST_SUITE_P(Rules, CSVWrite, ::testing::Values(
    WriteCase{"heading only ends with CR LF", rowsOf({{"SKU", "Name"}}), "SKU,Name\r\n"},
    WriteCase{"rows joined by CR LF", rowsOf({{"h"}, {"a"}, {"b"}}), "h\r\na\r\nb\r\n"},
    WriteCase{"empty cell between two others", rowsOf({{"a", "", "b"}}), "a,,b\r\n"},
    WriteCase{"leading and trailing spaces are bare", rowsOf({{"  a", "b  "}}), "  a,b  \r\n"},
    WriteCase{"semicolon and tab are bare", rowsOf({{"a;b", "c\td"}}), "a;b,c\td\r\n"},
    WriteCase{"comma is quoted", rowsOf({{"a,b"}}), "\"a,b\"\r\n"},
    WriteCase{"quote is doubled and quoted", rowsOf({{"6\" nail"}}), "\"6\"\" nail\"\r\n"},
    WriteCase{"only a quote", rowsOf({{"\""}}), "\"\"\"\"\r\n"},
    WriteCase{"LF is quoted", rowsOf({{"a\nb"}}), "\"a\nb\"\r\n"},
    WriteCase{"CR is quoted", rowsOf({{"a\rb"}}), "\"a\rb\"\r\n"},
    WriteCase{"CR LF is quoted", rowsOf({{"a\r\nb"}}), "\"a\r\nb\"\r\n"},
    WriteCase{"formula-like cells are written as they are", rowsOf({{"=SUM(A1:A2)", "+1", "-2", "@x"}}),
              "=SUM(A1:A2),+1,-2,@x\r\n"},
    WriteCase{"non-ASCII is bare", rowsOf({{"Caf\xC3\xA9", "\xE2\x82\xB5" "5.00"}}),
              "Caf\xC3\xA9,\xE2\x82\xB5" "5.00\r\n"},
    WriteCase{"a row without cells is an empty line", CSVRows{QStringList{"h"}, QStringList{}}, "h\r\n\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return "case" + std::to_string(info.index); });

TEST(CSVData, IsByteOrderMarkThenUtf8Text)
{
    const QStringList headers{u8("Product Name"), u8("Price")};
    const CSVRows rows = rowsOf({{"Caf\xC3\xA9", "\xE2\x82\xB5" "1"}});
    const QByteArray bytes = csvData(headers, rows);
    // Must hold before going on, because the next line cuts off the mark's three bytes by
    // position.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.mid(3), csvText(headers, rows).toUtf8());
    // With no rows at all, the file is still the mark and a complete heading line.
    EXPECT_EQ(csvData({u8("SKU")}, {}), QByteArray("\xEF\xBB\xBFSKU\r\n"));
}

// A file of one very wide row over many short ones must take memory in proportion to its text: every
// row keeps only the room its own cells need.
TEST(CSVRead, AWideRowLeavesLaterRowsTheirOwnSize)
{
    // "SKU" and 9,999 commas make 10,000 cells. The first of the 100 line ends closes that row and
    // the other 99 each close a row with one empty cell, which makes 100 rows.
    const QString text = QStringLiteral("SKU") + QString(9'999, QLatin1Char(',')) + QString(100, QLatin1Char('\n'));
    const CSVRows rows = parseCSV(text);
    ASSERT_EQ(rows.size(), 100);
    EXPECT_EQ(rows[0].size(), 10'000);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 1);
        // The bound is loose on purpose, as lists may reserve some spare room, but a row sized
        // after the wide one before it would exceed it by far.
        EXPECT_LT(rows[i].capacity(), 64) << "row " << i;
    }
}

// What csvData writes, decoded and read again, must give back every cell unchanged; the only thing that
// changes is a CR or CR LF inside a cell, which always reads back as LF.
TEST(CSVRoundTrip, WrittenFilesReadBackUnchanged)
{
    // Rows differ in length because nothing may be padded or cut on the way. No cell contains a
    // CR, since that would come back changed; the next test covers it.
    const CSVRows table = rowsOf({
        {"Product Name", "SKU", "Options", "Notes"},
        {"Plain", "P-1", "", ""},
        {"Comma, inside", "C-1", "Size: M; Colour: Red", "a,b,,c"},
        {"Quote \" inside", "Q-1", "\"", "\"\""},
        {"\"Starts and ends\"", "Q-2", "x\"", "\"y"},
        {"Line\nbreak", "L-1", "two\nlines\n", "\n"},
        {"  spaces  ", "S-1", " ", "\t"},
        {"=1+1", "+2", "-3", "@SUM(A1)"},
        {"Caf\xC3\xA9 \xE2\x80\x9C" "best\xE2\x80\x9D", "\xE2\x82\xAC" "-1", "\xF0\x9F\x93\xA6", "\xEF\xBB\xBF" "mark"},
        {""},
        {"", ""},
        {"last", "", "", ""},
    });
    const QByteArray bytes = csvData(table.first(), table.mid(1));
    const auto decoded = vl::TextDecoding::decode(bytes);
    // decode chooses the encoding itself, so this confirms the choice before the cells are
    // compared; a wrong one would garble every non-ASCII cell.
    EXPECT_EQ(decoded.encoding, vl::TextDecoding::Encoding::utf8);
    EXPECT_EQ(parseCSV(decoded.text), table);
}

TEST(CSVRoundTrip, CellLineBreaksComeBackAsLF)
{
    // A break at the end of a cell counts as well: "e\r\n" is quoted when written, so it comes
    // back as "e\n" and does not end the row.
    const CSVRows table = rowsOf({{"Notes"}, {"a\r\nb"}, {"c\rd"}, {"e\r\n"}});
    const CSVRows expected = rowsOf({{"Notes"}, {"a\nb"}, {"c\nd"}, {"e\n"}});
    const auto decoded = vl::TextDecoding::decodeUTF8(csvData(table.first(), table.mid(1)));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(parseCSV(*decoded), expected);
}

TEST(CSVRoundTrip, HeadingCellStartingWithAMarkKeepsIt)
{
    // The file's own mark is dropped on reading; a mark that belongs to the first cell is not.
    const QStringList headers{u8("\xEF\xBB\xBF" "SKU"), u8("Name")};
    // These bytes start with two marks, the file's and the cell's. The test passes only if the
    // decoder and the reader together drop exactly one; if each dropped one, the heading would
    // lose its own.
    const auto decoded = vl::TextDecoding::decodeUTF8(csvData(headers, {}));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(parseCSV(*decoded), CSVRows{headers});
}

// Random bytes through the decoder and the reader: nothing may crash, and the rows read must survive being
// written out and read again (the reader's output is always a fixed point of write-then-read).
TEST(CSVRobustness, RandomBytesNeverCrashAndRowsSurviveRewriting)
{
    // A constant seed repeats the same inputs on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611u);
    // Weighted towards the bytes that matter: quotes, separators, line ends, byte-order-mark and UTF-8
    // lead/continuation bytes, and the bytes Windows-1252 leaves undefined.
    const QByteArray interesting("\",\r\n\r\n\"\"a \xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x80\x81\x8D\x8F\x90\x9D\xFF");
    std::uniform_int_distribution<int> length(0, 48);
    std::uniform_int_distribution<int> anyByte(0, 255);
    // The upper bound is inclusive, hence size minus one. Bytes listed more than once, such as the
    // quote and the line ends, are drawn more often.
    std::uniform_int_distribution<int> pick(0, int(interesting.size()) - 1);
    // About seven bytes in ten come from the list above, the rest from the full range 0 to 255.
    std::bernoulli_distribution useInteresting(0.7);

    // Whole UTF-8 pieces, so that half of the inputs decode as UTF-8 rather than falling through.
    const char* const pieces[] = {"\"", "\"\"", ",", "\r", "\n", "\r\n", "a", " ", "\xC3\xA9", "\xE2\x82\xAC",
                                  "\xF0\x9F\x93\xA6", "\xEF\xBB\xBF", "=", "\t"};
    std::uniform_int_distribution<int> pickPiece(0, int(std::size(pieces)) - 1);

    for (int iteration = 0; iteration < 4000; ++iteration) {
        QByteArray bytes;
        // Counts bytes in even iterations and pieces in odd ones, so an odd input can reach 48
        // times 4 = 192 bytes. Zero gives an empty input, which must work too.
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            // Even iterations mix single bytes, which often break UTF-8 sequences; odd ones join
            // whole pieces.
            if (iteration % 2 == 0)
                bytes.append(useInteresting(random) ? interesting.at(pick(random)) : char(anyByte(random)));
            else
                bytes.append(pieces[pickPiece(random)]);
        }

        const auto decoded = vl::TextDecoding::decode(bytes);
        // Complete UTF-8 sequences joined together are still valid UTF-8, so the decoder has no
        // reason to choose anything else. For the byte mixtures either outcome is accepted.
        if (iteration % 2 == 1) {
            ASSERT_EQ(decoded.encoding, vl::TextDecoding::Encoding::utf8) << bytes.toHex().toStdString();
        }
        const CSVRows rows = parseCSV(decoded.text);
        for (const QStringList& row : rows) {
            ASSERT_FALSE(row.isEmpty()) << "every row read has at least one cell";
            for (const QString& cell : row)
                ASSERT_FALSE(cell.contains(QChar(u'\r'))) << "line breaks in cells are stored as LF";
        }
        // Inputs such as an empty text or a lone quote give no rows, and first() must not be
        // called on an empty list.
        if (rows.isEmpty())
            continue;
        // decodeUTF8 is used here instead of decode because the writer's output must be valid
        // UTF-8 whatever the encoding of the input was.
        const auto reread = vl::TextDecoding::decodeUTF8(csvData(rows.first(), rows.mid(1)));
        ASSERT_TRUE(reread.has_value());
        // Rows are compared, not bytes, as the input may have quoted cells the writer leaves bare.
        // The line end written after the last row matters here: without it, a last row of one
        // empty cell would vanish on reading. The hex dump allows a failing input to be rebuilt.
        ASSERT_EQ(parseCSV(*reread), rows) << "bytes: " << bytes.toHex().toStdString();
    }
}

} // namespace
