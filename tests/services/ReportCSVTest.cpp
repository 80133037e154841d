// The report-style CSV file byte for byte: the heading block, the quoting rule and the line ends, for
// the shapes of table the exports hand it.
#include "services/ReportCSV.h"

#include "models/Models.h"
#include "models/Store.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vl;

namespace {

// The expected bytes are split around the "Generated" line because the table test calls data()
// without a moment, so that line changes with the clock. head and tail hold what comes before and
// after it.
struct Case {
    const char* name;
    std::optional<QString> business;   // none: no settings record
    QString title;
    QString period;
    QStringList headers;
    QList<QStringList> rows;
    QByteArray head;   // everything before the "Generated" line, after the byte-order mark
    QByteArray tail;   // everything after it
};

class ReportCSVFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The default must be read before it is replaced, as TearDown puts this value back;
        // otherwise tests run later in the same process would format dates the American way.
        previous_ = QLocale();
        // American English writes "Mar 5, 2025": dates with a comma, which must be quoted.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        store_ = Store::open(dir_.file("inventory.store"));
    }
    void TearDown() override { QLocale::setDefault(previous_); }

    // Declared before store_ and so destroyed after it: the store is gone before the folder that
    // holds its file.
    vltest::TempFolder dir_;
    std::unique_ptr<Store> store_;
    QLocale previous_;
};

TEST_F(ReportCSVFile, WritesTheHeadingAndTableExactly) {
    // Built after SetUp has set the American locale, so both dates carry commas and the period
    // line needs quotes.
    const QString period = ReportCSV::period(QDate(2025, 3, 1), QDate(2025, 3, 31));
    // Each tail starts with the blank line between heading and table. In the fifth case 12" screen
    // becomes "12"" screen": the inner quote is doubled and the cell wrapped. In the last one the
    // missing headers and the empty row each still give a bare line end, hence three in a row.
    const QList<Case> cases = {
        {"plain", QStringLiteral("  Adwoa's Shop "), "Sales History", "As of today", {"Receipt", "Total"},
         {{"S-1", "12.50"}},
         "Adwoa's Shop\r\nSales History\r\nAs of today\r\n", "\r\nReceipt,Total\r\nS-1,12.50\r\n"},
        {"comma in the business name and a locale's dated period", QStringLiteral("Mensah, Sons & Co"),
         "Sales By Day", period, {"Date"}, {},
         "\"Mensah, Sons & Co\"\r\nSales By Day\r\n\"Period: Mar 1, 2025 \xE2\x80\x93 Mar 31, 2025\"\r\n",
         "\r\nDate\r\n"},
        {"business of spaces falls back", QStringLiteral("   "), "T", "P", {"A"}, {{"x"}},
         "Velmora Inventory Manager\r\nT\r\nP\r\n", "\r\nA\r\nx\r\n"},
        {"no settings falls back", std::nullopt, "T", "P", {"A"}, {{"x"}},
         "Velmora Inventory Manager\r\nT\r\nP\r\n", "\r\nA\r\nx\r\n"},
        {"quotes and every line break quoted, formulas untouched", QStringLiteral("Shop"), "T", "P",
         {"Name", "Note"},
         {{"12\" screen", "a\nb"}, {"=SUM(A1)", "c\r\nd"}, {"+1", "e\rf"}, {"-2", "@x"}},
         "Shop\r\nT\r\nP\r\n",
         "\r\nName,Note\r\n\"12\"\" screen\",\"a\nb\"\r\n=SUM(A1),\"c\r\nd\"\r\n+1,\"e\rf\"\r\n-2,@x\r\n"},
        {"no headers and an empty row", QStringLiteral("Shop"), "T", "P", {}, {{}, {"only"}},
         "Shop\r\nT\r\nP\r\n", "\r\n\r\n\r\nonly\r\n"},
    };
    for (const Case& c : cases) {
        AppSettings* settings = nullptr;
        if (c.business) settings = store_->create<AppSettings>(*c.business);
        const QByteArray bytes = ReportCSV::data(c.title, c.period, settings, c.headers, c.rows);
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << c.name;
        const QByteArray body = bytes.mid(3);
        ASSERT_TRUE(body.startsWith(c.head)) << c.name << "\n" << body.toStdString();
        const QByteArray rest = body.mid(c.head.size());
        // The fourth line holds the present moment, which the comma of American dates quotes.
        EXPECT_TRUE(rest.startsWith("\"Generated ")) << c.name << "\n" << rest.toStdString();
        // The first quote followed by a line end closes the Generated line, and the 3 added below
        // steps over quote, CR and LF. A failed search gives -1, and the test stops there before
        // it compares unrelated bytes.
        const qsizetype lineEnd = rest.indexOf("\"\r\n");
        ASSERT_GT(lineEnd, 0) << c.name;
        EXPECT_EQ(rest.mid(lineEnd + 3), c.tail) << c.name;
        EXPECT_TRUE(bytes.endsWith("\r\n")) << c.name;
    }
}

TEST_F(ReportCSVFile, GeneratedLineAndPeriodFollowTheLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // A fixed moment lets the whole file after the three-byte mark be compared. British dates have
    // no comma, so the period stays bare, while the comma before 16:40 still puts the Generated
    // line in quotes.
    const QDateTime moment(QDate(2025, 3, 5), QTime(16, 40), Qt::LocalTime);
    const QByteArray bytes = ReportCSV::data("T", ReportCSV::period(moment, moment), nullptr, {"A"}, {}, moment);
    EXPECT_EQ(bytes.mid(3), QByteArray("Velmora Inventory Manager\r\nT\r\n"
                                       "Period: 5 Mar 2025 \xE2\x80\x93 5 Mar 2025\r\n"
                                       "\"Generated 5 Mar 2025, 16:40\"\r\n\r\nA\r\n"));
}

} // namespace
