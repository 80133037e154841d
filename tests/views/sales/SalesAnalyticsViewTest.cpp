// The analytics tab: its first period, the presets, the tiles, table and footer, a period holding
// only returns, the export with its Total line, and dates stepped key by key.
#include "views/sales/SalesHistoryFixture.h"
#include "views/sales/SalesAnalyticsView.h"

#include "components/BannerView.h"
#include "components/TwoLineDelegate.h"
#include "platform/FilePanels.h"
#include "utilities/Formatting.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QStackedWidget>
#include <QTableView>

using namespace vl;
using vltest::child;
using SalesAnalytics::Grouping;

namespace {

// Tests store their sales first and then call show(), or build the view themselves when it has to
// stay hidden. The helpers read the view by object name and need it to exist.
class SalesAnalyticsTest : public vltest::SalesHistoryFixture {
protected:
    SalesAnalyticsView* show() {
        view = std::make_unique<SalesAnalyticsView>(context());
        view->resize(1100, 700);
        view->show();
        vltest::processEvents();
        return view.get();
    }
    // Reads one label of the tile with this title: its value, or its note when part is "tileNote".
    // A title without a tile gives a null string.
    QString tile(const char* title, const char* part = "tileValue") {
        auto* t = view->findChild<QWidget*>(QStringLiteral("tile:") + QString::fromUtf8(title));
        return t ? t->findChild<QLabel*>(QString::fromLatin1(part))->text() : QString();
    }
    QString footer() { return child<QLabel>(view.get(), "footerLine")->text(); }
    QTableView* table() { return child<QTableView>(view.get(), "analyticsTable"); }
    // Exports through a scripted file panel and returns the lines of the file written. The path
    // must be chosen before exportTable() asks for it. A file that can't be opened gives an empty
    // list, so callers check the size before they index.
    QList<QByteArray> exported(const QString& name) {
        FilePanels::Script script;
        script.choose(dir.file(name));
        view->exportTable();
        QFile file(dir.file(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        // Lines end in CR LF, so splitting at LF leaves a CR at the end of each one. That is why
        // whole-line comparisons expect "\r".
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();   // after the last CR LF
        return lines;
    }
    vltest::TempFolder dir;
    std::unique_ptr<SalesAnalyticsView> view;
};

TEST_F(SalesAnalyticsTest, FirstShowingAndThePresets) {
    // Taken before the view exists, so that its To, set to the present moment, cannot be earlier.
    const QDateTime before = QDateTime::currentDateTime();
    show();
    EXPECT_EQ(view->grouping(), Grouping::product);
    // 29 days back plus today makes a first period of 30 days.
    EXPECT_EQ(view->from(), before.addDays(-29).date().startOfDay());
    EXPECT_GE(view->to(), before);
    struct Case {
        void (*apply)(SalesAnalyticsView&);
        QDate from;
    };
    const QDate today = QDate::currentDate();
    // setDays() counts the days before today: 0 is today alone, 6 gives seven days and 29 gives
    // thirty. This Month starts on the 1st, however few days that covers.
    for (const Case& c : std::initializer_list<Case>{
             {[](SalesAnalyticsView& v) { v.setDays(0); }, today},
             {[](SalesAnalyticsView& v) { v.setDays(6); }, today.addDays(-6)},
             {[](SalesAnalyticsView& v) { v.setDays(29); }, today.addDays(-29)},
             {[](SalesAnalyticsView& v) { v.setThisMonth(); }, QDate(today.year(), today.month(), 1)},
         }) {
        c.apply(*view);
        EXPECT_EQ(view->from(), c.from.startOfDay()) << c.from.toString().toStdString();
        EXPECT_EQ(view->to().date(), today);
    }
    // Nothing in the period: the empty state, tiles of 0 without notes, the footer's noun.
    EXPECT_EQ(child<QStackedWidget>(view.get(), "analyticsContent")->currentIndex(), 0);
    EXPECT_EQ(tile("Sales"), "0");
    // A tile without a note holds a single space, not an empty string.
    EXPECT_EQ(tile("Profit", "tileNote"), " ");
    EXPECT_EQ(tile("Returns", "tileNote"), " ");
    view->setGrouping(Grouping::category);
    EXPECT_TRUE(footer().startsWith("0 categories \u00B7 sales count on the sale date"));
    const QList<QByteArray> lines = exported("Sales By Category.csv");
    // Five heading lines, then the column headers at index 5 and the Total line at 6. Both are
    // written even when there is nothing to list, and the banner's count of 0 leaves Total out.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[5].startsWith("Category,"));
    EXPECT_TRUE(lines[6].startsWith("Total,"));
    EXPECT_EQ(view->banner()->banner()->text, "Exported 0 rows to Sales By Category.csv.");
}

TEST_F(SalesAnalyticsTest, TilesTableFooterAndExportByProduct) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 50, 1);
    ProductVariant* bread = addItem("Bread", "BRD-1", 50, 2);
    ProductVariant* tea = addItem("Tea", "TEA-1", 50, 1);
    Sale* sale = record({{milk, 4, 2.5}, {bread, 1, 4.0}});
    record({{tea, 2, 3.0}});
    giveBack(sale, {{0, 1}});
    show();
    // The tile counts sales: two, not the three lines or the seven units on them.
    EXPECT_EQ(tile("Sales"), "2");
    EXPECT_EQ(table()->model()->rowCount(), 3);
    EXPECT_EQ(table()->model()->headerData(0, Qt::Horizontal).toString(), "Product");
    // Milk leads with 10.00 sold, or 7.50 after the return, against 6.00 of tea and 4.00 of bread.
    // By name, Bread would come first.
    EXPECT_EQ(table()->model()->index(0, 0).data().toString(), "Milk");
    EXPECT_EQ(table()->model()->index(0, 0).data(TwoLineDelegate::captionRole).toString(), "MLK-1");
    EXPECT_EQ(tile("Returns", "tileNote"), "1 item");
    EXPECT_EQ(tile("Net Sales (ex tax)"), Currency::format(view->rows()[0].netSales() + view->rows()[1].netSales() +
                                                           view->rows()[2].netSales()));
    EXPECT_TRUE(tile("Profit", "tileNote").endsWith(" margin"));
    EXPECT_TRUE(footer().startsWith("3 products \u00B7 "));

    QList<QByteArray> lines = exported("Sales By Product.csv");
    // Five heading lines, the headers, three products and Total.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[1], "Sales By Product\r");
    EXPECT_TRUE(lines[5].startsWith("Product,SKU,"));
    EXPECT_TRUE(lines[6].startsWith("Milk,MLK-1,"));
    // Total has an empty SKU cell, which keeps its figures under their own columns. Groupings
    // without a SKU column write a single comma there.
    EXPECT_TRUE(lines[9].startsWith("Total,,"));
    EXPECT_EQ(view->banner()->banner()->text, "Exported 3 rows to Sales By Product.csv.");

    view->setGrouping(Grouping::customer);
    EXPECT_EQ(table()->model()->headerData(0, Qt::Horizontal).toString(), "Customer");
    lines = exported("Sales By Customer.csv");
    // Room for the headings, the headers and Total at least; how many customer rows the two
    // unnamed sales give is left open.
    ASSERT_GE(lines.size(), 7);
    EXPECT_FALSE(lines[5].contains("SKU"));
    EXPECT_TRUE(lines[5].startsWith("Customer,"));
}

TEST_F(SalesAnalyticsTest, APeriodWithOnlyReturnsShowsTheirGroups) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 50, 1);
    Sale* sale = record({{milk, 5, 2.0}});
    // record() stamps the sale with the present, so it is moved back afterwards. 60 days ago lies
    // outside the first period of 30 days, while the return made below is dated now and lies
    // inside it.
    sale->setSaleDate(QDateTime::currentDateTime().addDays(-60));
    store().save();
    // Half of the 5 sold. A fraction shows that the note counts quantities, not return lines.
    std::vector<ReturnRequestLine> request{{sale->sortedLines()[0]->id(), 2.5, false}};
    context().environment.sales().processReturn(*sale, request, "Sour", PaymentMethod::cash, admin,
                                                QDateTime::currentDateTime());
    show();
    EXPECT_EQ(tile("Sales"), "0");
    // Milk gets a row from its return alone, with no sale in the period, and so the table is shown
    // instead of the empty state.
    EXPECT_EQ(table()->model()->rowCount(), 1);
    EXPECT_EQ(child<QStackedWidget>(view.get(), "analyticsContent")->currentIndex(), 1);
    EXPECT_EQ(tile("Returns", "tileNote"), "2.5 items");
    EXPECT_EQ(tile("Returns"), Currency::format(view->rows()[0].returns));
}

// A tab given its period before it is shown, or left hidden while sales come in, shows the figures
// of the store as it is when it comes on screen, and answers for them when asked while hidden.
TEST_F(SalesAnalyticsTest, AHiddenTabCatchesUpWhenShownOrAsked) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 50, 1);
    record({{milk, 1, 2.0}});
    // Built here and not by show(), because the view has to take its period and answer for its
    // rows while it is still hidden.
    view = std::make_unique<SalesAnalyticsView>(context());
    view->setDays(6);
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_DOUBLE_EQ(view->rows()[0].quantitySold, 1);
    record({{milk, 2, 2.0}});
    vltest::processEvents();
    // 1 + 2: asking a hidden view brings in the sale recorded since the last answer.
    EXPECT_DOUBLE_EQ(view->rows()[0].quantitySold, 3);
    // This time nobody asks before the view is shown, so the showing itself has to catch up: three
    // sales, and 1 + 2 + 4 = 7 units in the table.
    record({{milk, 4, 2.0}});
    vltest::processEvents();
    view->resize(1100, 700);
    view->show();
    vltest::processEvents();
    EXPECT_EQ(tile("Sales"), "3");
    EXPECT_EQ(table()->model()->index(0, 1).data().toString(), "7");
    view->hide();
    record({{milk, 1, 2.0}});
    vltest::processEvents();
    view->show();
    vltest::processEvents();
    EXPECT_EQ(tile("Sales"), "4");
}

// From stepped a year back per Down key: every key moves the field at once and works nothing out;
// the figures of the last date come once, a moment after the last key, or as soon as the field is
// left or the figures are asked for.
TEST_F(SalesAnalyticsTest, SteppedDatesAreWorkedOutOnceTheySettle) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 500, 1);
    const QDateTime now = QDateTime::currentDateTime();
    for (int years = 0; years <= 5; ++years) {
        Sale* sale = record({{milk, 1, 2.0}});
        // The sales lie 1, 367, 733, 1099, 1465 and 1831 days back. From starts 29 days back, and
        // each step adds a year of 365 or 366 days, so each of the first five steps takes in one
        // more sale: the tile goes from 1 to 6.
        sale->setSaleDate(now.addDays(-366 * years - 1));
    }
    store().save();
    show();
    // Connected after show(), so the figures worked out for the first showing are not counted.
    QSignalSpy computed(view.get(), &SalesAnalyticsView::figuresComputed);
    auto* from = child<QDateEdit>(view.get(), "fromDate");
    from->setFocus();
    const QDate first = from->date();

    struct Case {
        const char* name;
        int keys;
        // What ends the stepping in this case. Each way must lead to exactly one calculation.
        void (*settle)(SalesAnalyticsView&, QDateEdit*);
    };
    // The wait of 600 ms has to be longer than the view's delay after the last key. Return
    // finishes the editing without waiting, and rows() has to bring the figures up to date before
    // it can answer.
    const Case cases[] = {
        {"a moment after the last key", 5, [](SalesAnalyticsView&, QDateEdit*) { QTest::qWait(600); }},
        {"the field left", 1, [](SalesAnalyticsView&, QDateEdit* f) { QTest::keyClick(f, Qt::Key_Return); }},
        {"the figures asked for", 2, [](SalesAnalyticsView& v, QDateEdit*) { (void)v.rows(); }},
    };
    // Runs on across the cases, as the field is not reset between them: after 5, 1 and 2 keys From
    // is eight years back.
    int stepped = 0;
    for (const Case& c : cases) {
        computed.clear();
        const QString salesBefore = tile("Sales");
        for (int k = 0; k < c.keys; ++k) {
            // Down changes the section the cursor is in, so the year is selected before each key;
            // otherwise a month or a day could be stepped.
            from->setCurrentSection(QDateTimeEdit::YearSection);
            QTest::keyClick(from, Qt::Key_Down);
            ++stepped;
            vltest::processEvents();
            EXPECT_EQ(view->from(), first.addYears(-stepped).startOfDay()) << c.name;
            EXPECT_EQ(computed.count(), 0) << c.name;
            // Until the dates settle the tile keeps its old figure, although from() already gives
            // the new date.
            EXPECT_EQ(tile("Sales"), salesBefore) << c.name;
        }
        c.settle(*view, from);
        vltest::processEvents();
        EXPECT_EQ(computed.count(), 1) << c.name;
        const QDateTime start = view->from();
        int inWindow = 0;
        // Works out the expected count from the same dates the sales were given, so the check
        // holds for whatever date From has reached.
        for (int years = 0; years <= 5; ++years)
            if (now.addDays(-366 * years - 1) >= start) ++inWindow;
        EXPECT_EQ(tile("Sales"), QString::number(inWindow)) << c.name;
        QTest::qWait(400);   // nothing left waiting to work the same dates out again
        EXPECT_EQ(computed.count(), 1) << c.name;
    }
    EXPECT_EQ(stepped, 8);
}

} // namespace
