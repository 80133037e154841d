// The report heading and the report PDF, read back with Qt Pdf: page sizes, the heading and its
// continued form, headers repeated on every page with rows, the note, the footers, and every text
// inside its page.
#include "services/ReportPDF.h"

#include "InsightFixture.h"
#include "services/ReceiptDocument.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>

using namespace vl;
using vltest::InsightShop;

namespace {

// The three lists run in step, one entry a page, so an index means the same page in each. Sizes
// are in points.
struct ReadBack {
    QString title;
    std::vector<QSizeF> sizes;
    QStringList pages;
    std::vector<QRectF> textBounds;   // the box of all text of each page
};

ReadBack readBack(const QByteArray& pdf) {
    // QBuffer works on a non-const array, so it gets a copy. The buffer is declared before the
    // reader and so outlives it, as the reader may go on reading from the device after load().
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument reader;
    reader.load(&buffer);
    ReadBack r;
    // An EXPECT, since the ASSERT macros return without a value and this function has to return
    // one.
    EXPECT_EQ(reader.status(), QPdfDocument::Status::Ready);
    r.title = reader.metaData(QPdfDocument::MetaDataField::Title).toString();
    for (int i = 0; i < reader.pageCount(); ++i) {
        r.sizes.push_back(reader.pagePointSize(i));
        const QPdfSelection all = reader.getAllText(i);
        r.pages << all.text();
        r.textBounds.push_back(all.boundingRectangle());
    }
    return r;
}

// The moment is fixed at 17:05 on 31 March, so a test can build the expected Generated text from a
// second call of heading(), whatever name or training flag the printed one had.
ReportHeading heading(const QString& name = "Adwoa's Fabrics", bool training = false) {
    ReportHeading h;
    h.businessName = name;
    h.contactLine = "12 Ring Road · 030 222 1111";
    h.period = "Period: Mar 1, 2026 – Mar 31, 2026";
    h.generatedAt = QDateTime(QDate(2026, 3, 31), QTime(17, 5));
    h.isTraining = training;
    return h;
}

// The amount in row r, column c is r × c, so row 1 ends with ₵3.00 when there are four columns.
// The period set here differs from the one in heading(), and the pages are checked for the
// heading's.
ReportTable table(int rows, int columns = 4, const QString& note = "Cost is each product's current cost price.") {
    ReportTable t;
    t.title = "Inventory Valuation";
    t.period = "As of Mar 31, 2026";
    for (int c = 0; c < columns; ++c) t.headers << (c == 0 ? QString("Item") : QString("Figure %1").arg(c));
    for (int r = 1; r <= rows; ++r) {
        // Padded to four digits, 7 as 0007, so that no item name is the start of another and "Item
        // 0" finds a row but not the Item header.
        QStringList cells{QString("Item %1").arg(r, 4, 10, QChar('0'))};
        for (int c = 1; c < columns; ++c) cells << QString("₵%1.00").arg(r * c);
        t.rows.push_back({QString::number(r), cells, std::nullopt});
    }
    QStringList total{QString("Total (%1 items)").arg(rows)};
    for (int c = 1; c < columns; ++c) total << "₵1.00";
    t.total = total;
    for (int c = 1; c < columns; ++c) t.numeric.insert(c);
    t.note = note;
    return t;
}

// Each text in the page text, in order.
::testing::AssertionResult inOrder(const QString& text, const QStringList& expected) {
    qsizetype from = 0;
    for (const QString& e : expected) {
        const qsizetype at = text.indexOf(e, from);
        if (at < 0)
            return ::testing::AssertionFailure() << "\"" << e.toStdString() << "\" missing after position " << from
                                                 << " in:\n" << text.toStdString();
        // The search goes on behind the match, so a text listed twice must be printed twice, and
        // one printed too early counts as missing.
        from = at + e.size();
    }
    return ::testing::AssertionSuccess();
}

void expectTextInsideMargins(const ReadBack& r) {
    for (size_t i = 0; i < r.sizes.size(); ++i) {
        const QRectF page(QPointF(0, 0), r.sizes[i]);
        // On an upright page of 595 × 842 points the text must lie within x 35 to 560 and y 35 to
        // 822; at the foot only 20 points have to stay clear.
        const QRectF inside = page.adjusted(35, 35, -35, -20);
        EXPECT_TRUE(inside.contains(r.textBounds[i])) << "page " << i + 1 << ": text at " << r.textBounds[i].x() << ","
                                                      << r.textBounds[i].y() << " " << r.textBounds[i].width() << "×"
                                                      << r.textBounds[i].height();
    }
}

} // namespace

// A name of nothing but spaces and line breaks falls back to the default name, the other texts are
// trimmed, and an empty phone drops out together with its dot, so that no separator is left over.
// Without settings the contact line is empty.
TEST(ReportHeadingTest, TakesTheShopFromTheSettingsWithItsFallbacks) {
    InsightShop shop;
    auto* settings = shop.store->create<AppSettings>(QStringLiteral("  \n "));
    settings->setAddress("  12 Ring Road\n");
    settings->setPhone("");
    const ReportHeading h = ReportHeading::current(settings, "As of today", false);
    EXPECT_EQ(h.businessName, "Velmora Inventory Manager");
    EXPECT_EQ(h.contactLine, "12 Ring Road");
    EXPECT_EQ(h.period, "As of today");
    EXPECT_LE(qAbs(h.generatedAt.secsTo(QDateTime::currentDateTime())), 5);
    settings->setBusinessName(" Adwoa's ");
    settings->setPhone("030 222 1111");
    EXPECT_EQ(ReportHeading::current(settings, "", false).contactLine, "12 Ring Road · 030 222 1111");
    EXPECT_EQ(ReportHeading::current(settings, "", false).businessName, "Adwoa's");
    EXPECT_TRUE(ReportHeading::current(nullptr, "", false).contactLine.isEmpty());

    // Without a contact line the heading has four lines and a space of 8 follows the name. With
    // one, the name is followed by 1 and the 8 moves behind the contact line, so the title keeps
    // its distance from the line above.
    ReportHeading none = heading("Velmora Inventory Manager");
    none.contactLine.clear();
    using L = ReportPDF::HeadingLine;
    EXPECT_EQ(ReportPDF::headingLines("Stock Movement", none),
              (std::vector<L>{{"Velmora Inventory Manager", 12, true, false, 8},
                              {"Stock Movement", 17, true, false, 3},
                              {"Period: Mar 1, 2026 – Mar 31, 2026", 10.5, false, false, 2},
                              {"Generated " + ReceiptDocument::dateTimeText(none.generatedAt), 9, false, true, 0}}));
    const auto withContact = ReportPDF::headingLines("Stock Movement", heading("Adwoa's Fabrics", true));
    ASSERT_EQ(withContact.size(), 5u);
    EXPECT_EQ(withContact[0].spaceAfter, 1);
    EXPECT_EQ(withContact[1], (L{"12 Ring Road · 030 222 1111", 9, false, true, 8}));
    EXPECT_EQ(withContact[4].text, "Training store · Generated " + ReceiptDocument::dateTimeText(none.generatedAt));
}

TEST(ReportPdfColumns, FitFillsThePageOrNarrowsTheWidestFirst) {
    struct Case {
        std::vector<double> widths;
        double into;
        std::vector<double> fitted;
    };
    // The first set adds up to 570, which is 47 too many, and the widest column alone pays: 220 −
    // 47 = 173. With room to spare, the 100 left over gives each of two equal columns 50. Columns
    // of width 0 stay at 0. Narrowing stops once no column is above 44, even if the table is still
    // too wide; 44.6 gives up one whole point and ends at 43.6.
    const std::vector<Case> cases{
        {{220, 150, 100, 100}, 523, {173, 150, 100, 100}},
        {{100, 100}, 300, {150, 150}},
        {{}, 523, {}},
        {{0, 0}, 523, {0, 0}},
        {{200, 200}, 396, {198, 198}},                 // equal widest columns narrowed by turns
        {{200, 201}, 398, {199, 199}},
        {{44, 44, 50}, 100, {44, 44, 44}},             // never below 44: the table stays too wide
        {{45, 300}, 100, {45, 55}},
        {{44.6, 300}, 80, {43.6, 43.6}},               // a last step of at least one point
    };
    for (const Case& c : cases) {
        const auto fitted = ReportPDF::fit(c.widths, c.into);
        ASSERT_EQ(fitted.size(), c.fitted.size());
        for (size_t i = 0; i < fitted.size(); ++i) EXPECT_NEAR(fitted[i], c.fitted[i], 1e-9) << "column " << i << " into " << c.into;
    }

    // Header, body and bold widths are measured in their fonts, rounded up, padded by 8 and capped at 220.
    const auto widths = ReportPDF::naturalWidths({"Item", ""}, {{"A", "Rice"}, {QString(200, 'W')}}, 1, 3);
    // The third argument is the index of the bold row, -1 for none, and the fourth the number of
    // columns. Three columns are asked for with two headers, so the last one has no text at all
    // and keeps just its padding of 8.
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], 220);
    EXPECT_EQ(widths[2], 0 + 8);
    EXPECT_EQ(widths[1], std::ceil(widths[1]));
    EXPECT_GT(widths[1], 8);
    const auto bold = ReportPDF::naturalWidths({}, {{"Rice Rice Rice"}}, 0, 1);
    const auto body = ReportPDF::naturalWidths({}, {{"Rice Rice Rice"}}, -1, 1);
    EXPECT_GT(bold[0], body[0]);
}

TEST(ReportPdfPages, PortraitUpTo523PointsOfColumnsLandscapeBeyond) {
    // One column of exactly 83 or 84 points beside two capped at 220.
    auto columnOf = [](double wanted) -> QString {
        // Up to 59 letters i followed by up to 7 of r give many close widths, so a text of the
        // wanted width is searched for and not tied to one font's measures. The exact comparison
        // works because natural widths are rounded up to whole points. An empty text means none
        // was found, and the caller stops on it.
        for (int r = 0; r < 8; ++r)
            for (int i = 1; i < 60; ++i) {
                const QString text = QString(i, 'i') + QString(r, 'r');
                if (ReportPDF::naturalWidths({text}, {}, -1, 1)[0] == wanted) return text;
            }
        return {};
    };
    for (double last : {83.0, 84.0}) {
        const QString third = columnOf(last);
        ASSERT_FALSE(third.isEmpty()) << last;
        ReportTable t;
        t.title = "Wide";
        // 300 capitals run past the cap, so these two columns are 220 each and the last one
        // decides: 440 + 83 = 523 still fits upright, 524 turns the page.
        t.headers = {QString(300, 'W'), QString(300, 'M'), third};
        t.total = QStringList{"", "", ""};
        const auto natural = ReportPDF::naturalWidths(t.headers, t.exportRows(), 0, 3);
        EXPECT_EQ(natural[0] + natural[1] + natural[2], 440 + last);
        const ReadBack r = readBack(ReportPDF::data(t, heading()));
        ASSERT_EQ(r.sizes.size(), 1u);
        EXPECT_EQ(r.sizes[0], last == 83 ? QSizeF(595, 842) : QSizeF(842, 595)) << last;
    }
}

// 120 rows give at least three pages, so there is a first, a middle and a last one to check. The
// page count is read from the file, as the rows a page holds depend on the fonts.
TEST(ReportPdfPages, RepeatsHeadersAndAContinuedHeadingOnEveryPageAndNumbersThemAll) {
    const ReportTable t = table(120);
    const QByteArray pdf = ReportPDF::data(t, heading("Adwoa's Fabrics", true));
    const ReadBack r = readBack(pdf);
    EXPECT_EQ(r.title, "Inventory Valuation");
    ASSERT_GE(r.pages.size(), 3);
    const int n = int(r.pages.size());
    const QString generated = ReceiptDocument::dateTimeText(heading().generatedAt);
    EXPECT_TRUE(inOrder(r.pages[0], {"Adwoa's Fabrics", "12 Ring Road · 030 222 1111", "Inventory Valuation",
                                     "Period: Mar 1, 2026 – Mar 31, 2026", "Training store · Generated " + generated,
                                     "Item", "Figure 1", "Figure 3", "Item 0001", "₵3.00", "Item 0002"}));
    QString all;
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k + 1);
        const QString& page = r.pages[k];
        all += page;
        if (k > 0) {
            EXPECT_TRUE(page.startsWith("Inventory Valuation (continued) — Adwoa's Fabrics")) << page.left(80).toStdString();
            EXPECT_FALSE(page.contains("12 Ring Road"));
            EXPECT_TRUE(inOrder(page, {"Item", "Figure 1", "Figure 2", "Figure 3", "Item 0"}));
        }
        EXPECT_TRUE(page.contains("Adwoa's Fabrics · Inventory Valuation · Generated " + generated));
        EXPECT_TRUE(page.contains(QString("Page %1 of %2").arg(k + 1).arg(n)));
    }
    EXPECT_EQ(all.count("Training store"), 1) << "the mark belongs to the heading's generated line only";
    // Every row exactly once, in order, the total and the note at the end.
    QStringList rows;
    for (int i = 1; i <= 120; ++i) rows << QString("Item %1").arg(i, 4, 10, QChar('0'));
    // Order alone would let a row be printed twice, so one row from the middle is counted as well.
    EXPECT_TRUE(inOrder(all, rows));
    EXPECT_EQ(all.count("Item 0060"), 1);
    EXPECT_TRUE(inOrder(r.pages.last(), {"Item 0120", "Total (120 items)", "Cost is each product's current cost price."}));
    expectTextInsideMargins(r);
}

// How many rows fill a page depends on the fonts, so the count is searched for: rows are added
// until a second page appears without table headers, which means that no row went there. If 30 to
// 59 rows never lead to that, the test fails.
TEST(ReportPdfPages, ANoteThatDoesNotFitGetsAPageOfItsOwn) {
    // Add rows until the note no longer fits under the last one.
    for (int rows = 30; rows < 60; ++rows) {
        const ReadBack r = readBack(ReportPDF::data(table(rows), heading()));
        const QString& last = r.pages.last();
        if (r.pages.size() == 2 && !last.contains("Figure 1")) {
            EXPECT_TRUE(inOrder(last, {"Inventory Valuation (continued) — Adwoa's Fabrics", "Cost is each product's",
                                       "Page 2 of 2"}));
            EXPECT_FALSE(last.contains("Item 0"));
            EXPECT_TRUE(r.pages[0].contains(QString("Total (%1 items)").arg(rows)));
            EXPECT_FALSE(r.pages[0].contains("Cost is each product's"));
            return;
        }
    }
    FAIL() << "no row count left the note for a page of its own";
}

TEST(ReportPdfPages, AnEmptyReportSaysSoOnOnePage) {
    ReportTable t = table(0);
    // table() makes a total even for no rows; with it the table would still have a line to print.
    t.total.reset();
    const ReadBack r = readBack(ReportPDF::data(t, heading()));
    ASSERT_EQ(r.pages.size(), 1);
    EXPECT_EQ(r.sizes[0], QSizeF(595, 842));
    EXPECT_TRUE(inOrder(r.pages[0], {"Adwoa's Fabrics", "Inventory Valuation", "Item", "Figure 3",
                                     "Nothing to show for these filters.", "Cost is each product's", "Page 1 of 1"}));
    expectTextInsideMargins(r);
}

TEST(ReportPdfPages, ATwoPageLandscapeReportLooksRight) {
    ReportTable t = table(40, 11);
    t.title = "Sales By Product";
    t.headers[1] = "SKU";
    t.numeric.erase(1);
    // The wrapped text makes every row taller, so 40 rows need at least two pages. The column now
    // holds text, which is why it was taken out of the numeric ones above.
    for (ReportRow& row : t.rows) row.cells[1] = "A long stock keeping unit that wraps inside its narrowed column";
    const QByteArray pdf = ReportPDF::data(t, heading());
    const ReadBack r = readBack(pdf);
    ASSERT_GE(r.pages.size(), 2);
    EXPECT_EQ(r.sizes[0], QSizeF(842, 595));
    expectTextInsideMargins(r);
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    const QString folder = QDir::temp().filePath("velmora-report-pages");
    QDir().mkpath(folder);
    for (int i = 0; i < 2; ++i) {
        // One and a half times the page: 842 × 1.5 = 1263, and 595 × 1.5 = 892.5 is rounded up.
        // The two pictures have fixed names in the temp folder and stay there after the test.
        const QImage image = doc.render(i, QSize(1263, 893));
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QString("%1/landscape-page-%2.png").arg(folder).arg(i + 1)));
    }
}

TEST(ReportPdfPages, NamesReadBackAsWrittenWhateverTheirLetters) {
    ReportTable t = table(3);
    const QStringList names{"Adom Toffees 25g", "Ɛkuɔ Kɔkɔɔ Garí", "Cafe\u0301 au lait"};
    // The amounts still follow the row number, so below ₵3.00 closes row 1 and ₵6.00 row 2. Just
    // "Caf" and "au lait" are looked for, which leaves open whether the accented e reads back as
    // one character or two.
    for (int i = 0; i < 3; ++i) t.rows[size_t(i)].cells[0] = names[i];
    const ReadBack r = readBack(ReportPDF::data(t, heading()));
    ASSERT_EQ(r.pages.size(), 1);
    // Set from the font's glyphs ("ff", the open vowels) or shaped (a combining accent), each reads back.
    EXPECT_TRUE(inOrder(r.pages[0], {"Adom Toffees 25g", "₵1.00", "₵3.00", "Ɛkuɔ Kɔkɔɔ Garí", "₵6.00", "Caf", "au lait",
                                     "Total (3 items)"}));
    expectTextInsideMargins(r);
}
