// The sales history: its day window on the sale date, the type filter and search, the summary, the
// empty states, the two bus requests and the CSV file.
#include "views/sales/SalesHistoryFixture.h"
#include "views/sales/SalesHistoryView.h"
#include "views/sales/SalesView.h"
#include "views/sales/SaleDetailView.h"

#include "app/ActionBus.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "platform/FilePanels.h"
#include "services/ReceiptDocument.h"
#include "utilities/Formatting.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimeZone>
#include <QToolButton>

#include <ctime>

using namespace vl;
using vltest::child;

namespace {

// A local time in 2025. Noon is the default, well away from the day's edges that the window tests
// are about.
QDateTime at(int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(2025, m, d), QTime(h, min)); }

class SalesHistoryTest : public vltest::SalesHistoryFixture {
protected:
    SalesHistoryView* show() {
        view = std::make_unique<SalesHistoryView>(context());
        view->resize(1100, 700);
        view->show();
        vltest::processEvents();
        return view.get();
    }
    // Sets both fields before events are processed. From may lie after To for a moment, or be left
    // that way on purpose.
    void setDates(QDate from, QDate to) {
        child<QDateEdit>(view.get(), "fromDate")->setDate(from);
        child<QDateEdit>(view.get(), "toDate")->setDate(to);
        vltest::processEvents();
    }
    // Replaces the search with typed keys. Empty text leaves the field cleared.
    void search(const QString& text) {
        auto* f = child<QLineEdit>(view.get(), "searchField");
        f->clear();
        QTest::keyClicks(f, text);
        vltest::processEvents();
    }
    // Reads the cells from the model behind the table, top row first, so comparing the list checks
    // the order as well as the content.
    QStringList column(int c) {
        QStringList cells;
        auto* table = child<QTableView>(view.get(), "salesTable");
        for (int r = 0; r < table->model()->rowCount(); ++r) cells << table->model()->index(r, c).data().toString();
        return cells;
    }
    QStringList numbers() { return column(SaleListModel::receipt); }
    QString summary() { return child<QLabel>(view.get(), "summaryLine")->text(); }
    // Gives the title while the empty state is visible and a null string otherwise, so one
    // comparison checks both the wording and that it is on screen.
    QString emptyTitle() {
        auto* empty = child<EmptyStateView>(view.get(), "emptyState");
        return empty->isVisible() ? empty->title() : QString();
    }

    std::unique_ptr<SalesHistoryView> view;
};

TEST_F(SalesHistoryTest, ListsTheWindowOfSaleDatesNewestFirst) {
    // The edges of a window from 1 to 10 March: midnight on the 1st is in and 23:59 the day before
    // is out; 23:59 on the 10th is in and midnight on the 11th is out. To thus covers its whole
    // day.
    stored({"S-START", at(3, 1, 0, 0)});
    stored({"S-AFTER", at(3, 11, 0, 0)});
    stored({"S-LATE", at(3, 10, 23, 59)});
    stored({"S-BEFORE", at(2, 28, 23, 59)});
    // Sold on the 5th but entered on the 12th, after the window ends. It is listed all the same,
    // between the other two by its sale date.
    Sale* back = stored({"S-BACK", at(3, 5, 10, 0), at(3, 12, 9, 15)});
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 10));
    EXPECT_EQ(numbers(), QStringList({"S-LATE", "S-BACK", "S-START"}));

    // The back-dated sale counts on its sale date and says when it was entered.
    auto* model = child<QTableView>(view.get(), "salesTable")->model();
    const QModelIndex date = model->index(1, SaleListModel::date);
    EXPECT_EQ(date.data().toString(), saleDateTimeText(back->saleDate()));
    EXPECT_FALSE(date.data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(model->index(0, SaleListModel::date).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(date.data(Qt::ToolTipRole).toString(),
              QStringLiteral("Back-dated: entered ") + saleDateTimeText(at(3, 12, 9, 15)));
    EXPECT_TRUE(model->index(0, SaleListModel::date).data(Qt::ToolTipRole).toString().isEmpty());

    // From after To lists nothing and says so.
    setDates(QDate(2025, 3, 20), QDate(2025, 3, 10));
    EXPECT_EQ(emptyTitle(), "No sales in this period");
    EXPECT_EQ(child<EmptyStateView>(view.get(), "emptyState")->message(), "Widen the dates or clear the search.");
    EXPECT_EQ(summary(), "0 sales \u00B7 " + Currency::format(0) + " incl. tax");
}

TEST_F(SalesHistoryTest, SearchesNumberCustomerUserLineNameAndSkuOnly) {
    // Phone and note are filled in so that the searches for "0244" and "fragile" have something
    // they could find, and must not.
    stored({"S-20250301-0001", at(3, 1), {}, "counter", "Kofi Boateng", "Ama Owner", "Milk", "MLK-1", 10, "0244123456",
            "fragile"});
    stored({"S-20250302-0001", at(3, 2), {}, "phone", "Efua", "Yaw Clerk", "Bread", "BRD-9"});
    stored({"S-20250303-0001", at(3, 3), {}, "mystery", "", "Ama Owner", "Tea", "TEA-2"});
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    struct Case {
        const char* query;
        QStringList expected;
    };
    const QStringList all = {"S-20250303-0001", "S-20250302-0001", "S-20250301-0001"};
    // Case makes no difference, a part of the text is enough, and a query of spaces alone counts
    // as no search.
    for (const Case& c : std::initializer_list<Case>{
             {"s-20250302", {"S-20250302-0001"}},
             {"0301", {"S-20250301-0001"}},
             {"kofi", {"S-20250301-0001"}},
             {"YAW", {"S-20250302-0001"}},
             {"bread", {"S-20250302-0001"}},
             {"tea-2", {"S-20250303-0001"}},
             {"0244", {}},
             {"fragile", {}},
             {"   ", all},
         }) {
        search(QString::fromUtf8(c.query));
        EXPECT_EQ(numbers(), c.expected) << c.query;
    }
    search({});
    // A channel that names no type reads as Counter, in the filter and the cell.
    auto* type = child<QComboBox>(view.get(), "typePicker");
    type->setCurrentIndex(type->findText("Counter"));
    vltest::processEvents();
    // The phone order drops out, while the "mystery" sale stays beside the real counter sale.
    EXPECT_EQ(numbers(), QStringList({"S-20250303-0001", "S-20250301-0001"}));
    EXPECT_EQ(column(SaleListModel::type), QStringList({"Counter", "Counter"}));
}

TEST_F(SalesHistoryTest, SummaryAndEmptyStates) {
    show();
    // With no sales in the store the title differs from "No sales in this period", which is for
    // sales that lie outside the dates.
    EXPECT_EQ(emptyTitle(), "No sales yet");
    EXPECT_EQ(child<EmptyStateView>(view.get(), "emptyState")->message(),
              "Record counter sales, phone orders and wholesale with Record Sale. Stock goes down as each sale is saved.");
    // With nobody signed in, the message leaves out Record Sale, as there is no user who could use
    // it. The admin is put back before sales are recorded.
    shell.app->session().setCurrentUser(nullptr);
    vltest::processEvents();
    EXPECT_EQ(child<EmptyStateView>(view.get(), "emptyState")->message(), "Sales appear here once they're recorded.");
    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();

    ProductVariant* milk = addItem("Milk", "MLK-1", 50, 2);
    // Recorded while the history is open. It must turn up without any date being touched, which
    // the summary below confirms.
    Sale* sale = record({{milk, 2, 10}});
    EXPECT_EQ(summary(), "1 sales \u00B7 " + Currency::format(sale->total()) + " incl. tax");
    EXPECT_TRUE(child<QLabel>(view.get(), "selectionHint")->isVisible());
    // A click opens the sale beside the list; closing the inspector lets it go.
    auto* table = child<QTableView>(view.get(), "salesTable");
    // visualRect() is in the coordinates of the viewport, so the click has to go to the viewport
    // and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    vltest::processEvents();
    EXPECT_EQ(view->selection(), sale->id());
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_FALSE(child<QLabel>(view.get(), "selectionHint")->isVisible());
    child<QToolButton>(view.get(), "closeInspector")->click();
    vltest::processEvents();
    EXPECT_FALSE(view->selection().has_value());
    EXPECT_FALSE(child<QWidget>(view.get(), "inspector")->isVisible());
    EXPECT_TRUE(child<QLabel>(view.get(), "selectionHint")->isVisible());
    // One of the two milks comes back. The summary keeps the sale's full total and adds the
    // returned amount beside it, without subtracting it.
    giveBack(sale, {{0, 1}});
    EXPECT_EQ(summary(), "1 sales \u00B7 " + Currency::format(sale->total()) + " incl. tax \u00B7 " +
                             Currency::format(sale->returnedTotal()) + " returned");
    EXPECT_EQ(column(SaleListModel::status).size(), 1);
    // The role holds a list of badges, each a string list that starts with its text. value(0)
    // gives an empty value when there is no badge, so the check fails instead of crashing.
    EXPECT_EQ(child<QTableView>(view.get(), "salesTable")->model()->index(0, SaleListModel::status)
                  .data(SaleListModel::kBadgesRole).toList().value(0).toStringList().value(0),
              "Part Returned");
}

TEST_F(SalesHistoryTest, ShowSaleWidensTheDatesClearsTheFiltersAndSelects) {
    // Hidden twice over: 90 days back, before the dates shown, and shut out by the search typed
    // below. The request has to undo both before the sale can be selected.
    Sale* old = stored({"S-OLD", QDateTime::currentDateTime().addDays(-90)});
    show();
    search("nothing");
    context().actions.showSale(old->id());
    vltest::processEvents();
    EXPECT_EQ(view->from(), old->saleDate().date().startOfDay());
    EXPECT_EQ(child<QLineEdit>(view.get(), "searchField")->text(), "");
    EXPECT_EQ(view->selection(), old->id());
    // A request that was served is taken off the bus, so it isn't carried out again.
    EXPECT_FALSE(context().actions.showSaleID().has_value());
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->sale(), old);
    EXPECT_FALSE(child<QLabel>(view.get(), "selectionHint")->isVisible());

    // A sale later than To moves To to now.
    setDates(old->saleDate().date(), QDate::currentDate().addDays(-10));
    Sale* recent = stored({"S-NEW", QDateTime::currentDateTime().addSecs(-60)});
    // To moves to the moment the request is served, which can't be earlier than this.
    const QDateTime before = QDateTime::currentDateTime();
    context().actions.showSale(recent->id());
    vltest::processEvents();
    EXPECT_GE(view->to(), before);
    EXPECT_EQ(view->selection(), recent->id());
    EXPECT_EQ(numbers().first(), "S-NEW");

    // A sale the store doesn't hold stays waiting on the bus.
    const QUuid missing = QUuid::createUuid();
    context().actions.showSale(missing);
    vltest::processEvents();
    EXPECT_EQ(context().actions.showSaleID(), missing);
    // The request that can't be served also leaves the present selection as it was.
    EXPECT_EQ(view->selection(), recent->id());
}

TEST_F(SalesHistoryTest, RangeRequestWhileAnalyticsIsShownReturnsToTheHistory) {
    // 5 March lies outside the range asked for below, which ends on 2 March at 18:00.
    Sale* sale = stored({"S-MARCH", at(3, 5)});
    SalesView screen(context());
    screen.resize(1100, 700);
    screen.show();
    vltest::processEvents();
    screen.setTab(SalesView::Tab::analytics);
    vltest::processEvents();
    // Range first, then the sale: the sale ends up selected inside the range.
    context().actions.setShowSaleID(sale->id());
    ASSERT_EQ(screen.tab(), SalesView::Tab::analytics);
    context().actions.showSales(at(3, 1, 15), at(3, 2, 18));
    vltest::processEvents();
    EXPECT_EQ(screen.tab(), SalesView::Tab::history);
    auto* history = qobject_cast<SalesHistoryView*>(screen.current());
    ASSERT_NE(history, nullptr);
    // The range asked for starts at 15:00, but From goes to the start of that day.
    EXPECT_EQ(history->from(), QDate(2025, 3, 1).startOfDay());
    // The sale widens To past the 2 March that was asked for, since it has to be inside the window
    // to be selected.
    EXPECT_GE(history->to(), at(3, 5));
    EXPECT_EQ(history->selection(), sale->id());
    EXPECT_FALSE(context().actions.salesRangeRequest().has_value());
}

TEST_F(SalesHistoryTest, RangeAloneSetsTheBoundsWithNoFilters) {
    show();
    search("x");
    context().actions.showSales(at(3, 1, 15), at(3, 2, 18));
    vltest::processEvents();
    EXPECT_EQ(view->from(), QDate(2025, 3, 1).startOfDay());
    // Unlike From, To keeps the exact time it was given. The search typed before is cleared, so it
    // can't hide sales of the range.
    EXPECT_EQ(view->to(), at(3, 2, 18));
    EXPECT_EQ(child<QLineEdit>(view.get(), "searchField")->text(), "");
    EXPECT_FALSE(view->selection().has_value());
}

TEST_F(SalesHistoryTest, ExportsTheListedSalesInUTC) {
    // 00:30 on 5 March two hours east of UTC is 22:30 on the 4th in UTC.
    const QDateTime east(QDate(2025, 3, 5), QTime(0, 30), QTimeZone(7200));
    auto* sale = stored({"S-1", east, east.addSecs(3600), "wholesale", "Mensah, K", "Ama Owner", "Milk", "MLK-1", 12.5,
                         "024", "say \"hi\""});
    // These values test the formatting: 1.875 is written as 1.88, the two discounts are added into
    // one column as 0.75, and the payment method that names none is written as Cash.
    sale->setTaxTotal(1.875);
    sale->setLineDiscountTotal(0.5);
    sale->setSaleDiscount(0.25);
    sale->setPaymentMethodRaw("bogus");
    store().save();
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    vltest::TempFolder dir;
    FilePanels::Script script;
    script.choose(dir.file("Sales History.csv"));
    view->exportSales();
    vltest::processEvents();
    EXPECT_EQ(view->banner()->banner()->text, "Exported 1 sales to Sales History.csv.");
    QFile file(dir.file("Sales History.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Five heading lines, the headers, the sale, and the empty piece after the last line break.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[5], "Receipt,Sale Date,Entered,Type,Customer,Phone,Payment,Items,Subtotal (ex tax),Discounts,Tax,"
                        "Total,Returned,Recorded By,Beyond Stock Approved By,Note\r");
    // The times are 22:30 and, an hour later, 23:30 on the 4th. The name with a comma is put in
    // quotes, quotes inside the note are doubled, and the phone keeps its leading zero.
    EXPECT_EQ(lines[6], "S-1,2025-03-04T22:30:00,2025-03-04T23:30:00,Wholesale,\"Mensah, K\",024,Cash,1,12.50,0.75,"
                        "1.88,12.50,0.00,Ama Owner,,\"say \"\"hi\"\"\"\r");
    EXPECT_EQ(lines[1], "Sales History\r");
    EXPECT_TRUE(lines[2].contains("Period: "));

    // Nothing listed: the heading and the headers alone, and the banner counts 0.
    setDates(QDate(2024, 1, 1), QDate(2024, 1, 2));
    script.choose(dir.file("Empty.csv"));
    view->exportSales();
    EXPECT_EQ(view->banner()->banner()->text, "Exported 0 sales to Empty.csv.");
    QFile empty(dir.file("Empty.csv"));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    const QByteArray bytes = empty.readAll();
    EXPECT_TRUE(bytes.endsWith("Beyond Stock Approved By,Note\r\n"));
    // One line break for each of the five heading lines and one for the headers.
    EXPECT_EQ(bytes.count('\n'), 6);

    // A cancelled panel changes nothing.
    view->banner()->clear();
    script.cancel();
    view->exportSales();
    EXPECT_FALSE(view->banner()->banner().has_value());
}

// Two hours east of UTC, set as the computer's zone: the sale is listed on its local day, and the file
// still writes UTC.
TEST_F(SalesHistoryTest, TheFileWritesUTCWhateverTheComputersZone) {
    const QByteArray previous = qgetenv("TZ");
    // In these zone names the sign is reversed: Etc/GMT-2 is two hours ahead of UTC. tzset() makes
    // the C library read the variable again.
    qputenv("TZ", "Etc/GMT-2");
    tzset();
    // Puts the zone back on every way out, the skip below and a failed check included, so later
    // tests in the process run in the zone they expect. An empty previous value is treated as
    // unset.
    struct Restore {
        QByteArray tz;
        ~Restore() {
            if (tz.isEmpty()) qunsetenv("TZ");
            else qputenv("TZ", tz);
            tzset();
        }
    } restore{previous};
    const QDateTime local(QDate(2025, 3, 5), QTime(0, 30));
    // Where Qt doesn't take up the changed variable, the offset isn't 7200 and the expected times
    // would be wrong, so the test is skipped instead of failed.
    if (local.offsetFromUtc() != 7200) GTEST_SKIP() << "the zone cannot be changed in this process";
    stored({"S-TZ", local});
    show();
    setDates(QDate(2025, 3, 5), QDate(2025, 3, 5));
    EXPECT_EQ(numbers(), QStringList{"S-TZ"});
    // Column 1 is the sale date. 00:30 on the 5th less two hours is 22:30 on the 4th, although the
    // list shows the sale on the 5th.
    EXPECT_EQ(SalesHistoryView::csvRows(view->filtered(), {}).value(0).value(1), "2025-03-04T22:30:00");
}

} // namespace
