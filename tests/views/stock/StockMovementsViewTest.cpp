// The stock-movement journal: its day window, filters, summary, requests, buttons and CSV file.
#include "views/stock/StockFixture.h"
#include "views/stock/StockMovementsView.h"

#include "app/ActionBus.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/Style.h"
#include "platform/FilePanels.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTableView>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Tests write movements with move(), open the journal with show(), drive its real widgets through
// setDates(), pick() and search(), then compare what column(), summary() and emptyTitle() read
// back. The widget helpers work on the current view, so show() must come before them.
class StockMovementsViewTest : public vltest::StockFixture {
protected:
    // The base call comes first because addItem needs the started store. Both items start at 0, so
    // the before and after figures of a movement are plain sums of the changes made earlier in the
    // test.
    void SetUp() override {
        StockFixture::SetUp();
        milk = addItem("Milk", "MLK-1", 0);
        shirt = addItem("Shirt", "SH-M", 0, 0, {}, {"Medium"});
    }
    // Writes a movement and keeps the variant in step with it: before is the present quantity,
    // after is before plus change, and only then does the variant take the new quantity. The
    // balance follows the order of the calls, not the timestamps. The type does not set the sign,
    // so callers pass outgoing stock as a negative change.
    StockMovement* move(ProductVariant* v, MovementType type, double change, const QDateTime& at,
                        std::optional<AdjustmentReason> reason = std::nullopt, const QString& note = {},
                        std::optional<double> unitCost = std::nullopt, const QString& user = QStringLiteral("Ama")) {
        auto* m = store().create<StockMovement>(v, type, change, v->quantityOnHand(), user);
        m->setQuantityAfter(v->quantityOnHand() + change);
        m->setTimestamp(at);
        m->setAdjustmentReason(reason);
        m->setNote(note);
        m->setUnitCost(unitCost);
        store().insert(m);
        v->setQuantityOnHand(v->quantityOnHand() + change);
        store().save();
        vltest::processEvents();
        return m;
    }
    // Builds the new view before the assignment destroys an old one, so for a moment both can
    // exist. A test in which the old one must not react has to reset view first.
    StockMovementsView* show() {
        view = std::make_unique<StockMovementsView>(context());
        view->resize(1100, 600);
        view->show();
        vltest::processEvents();
        return view.get();
    }
    // The two dates are set one after the other, so the view may briefly hold the new From with
    // the old To. Results are read only after both are in place.
    void setDates(QDate from, QDate to) {
        child<QDateEdit>(view.get(), "fromDate")->setDate(from);
        child<QDateEdit>(view.get(), "toDate")->setDate(to);
        vltest::processEvents();
    }
    // The text must match an entry exactly, including case. Otherwise findText gives -1, which
    // leaves the box with no selection instead of failing the test here.
    void pick(const char* picker, const QString& text) {
        auto* p = child<QComboBox>(view.get(), picker);
        p->setCurrentIndex(p->findText(text));
        vltest::processEvents();
    }
    // Clears the field and then types key by key, so the view passes through every prefix: "kofi"
    // is searched as "k", "ko", "kof" and "kofi". To extend a text already in the field, send the
    // keys directly instead.
    void search(const QString& text) {
        auto* f = child<QLineEdit>(view.get(), "searchField");
        f->clear();
        QTest::keyClicks(f, text);
        vltest::processEvents();
    }
    // Reads the display text in the model's row order, which the tests expect to be newest first.
    QStringList column(int c) {
        QStringList cells;
        auto* table = child<QTableView>(view.get(), "movementsTable");
        for (int r = 0; r < table->model()->rowCount(); ++r) cells << table->model()->index(r, c).data().toString();
        return cells;
    }
    QString summary() { return child<QLabel>(view.get(), "summaryLine")->text(); }
    // Gives an empty string while the placeholder is hidden. A widget counts as visible only when
    // its parents are shown too, so this needs show() first.
    QString emptyTitle() {
        auto* empty = child<EmptyStateView>(view.get(), "emptyState");
        return empty->isVisible() ? empty->title() : QString();
    }
    // A moment in March 2025 in local time, so it falls on the intended calendar day in whatever
    // zone the test runs.
    static QDateTime at(int day, int h, int m = 0, int s = 0) { return QDateTime(QDate(2025, 3, day), QTime(h, m, s)); }

    vltest::SoundRecorder sounds;
    ProductVariant* milk = nullptr;
    ProductVariant* shirt = nullptr;
    // Declared last and in the derived class, so it is destroyed before the other members and
    // before the shell whose context it was given.
    std::unique_ptr<StockMovementsView> view;
};

TEST_F(StockMovementsViewTest, AnEmptyStoreShowsItsStateAndStillExports) {
    vltest::TempFolder folder;
    const QString path = folder.file("Stock Movements.csv");
    FilePanels::Script panels;
    // The answer is scripted before the click, so the save panel that the export asks for gets
    // this path.
    panels.choose(path);
    show();
    EXPECT_EQ(emptyTitle(), "No stock movements yet");
    EXPECT_EQ(summary(), QStringLiteral("0 movements \u00B7 0 in, 0 out"));
    click(child<QPushButton>(view.get(), "exportButton"));
    // Fatal, because the next line reads the first entry and needs it to exist.
    ASSERT_EQ(panels.savePanels().size(), 1);
    EXPECT_EQ(panels.savePanels()[0].proposedName, "Stock Movements.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Even with no rows the file has its byte order mark and header line. The literal is split
    // after the mark because a hex escape takes in every hex digit that follows, and the "Da" of
    // "Date" would be read as part of it.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF" "Date,Product,Variant,SKU,Type,Reason,Change,Before,After,Unit "
                                         "Cost,User,Note\r\n"));
    auto* banner = child<BannerView>(view.get(), "banner");
    ASSERT_TRUE(banner->banner());
    EXPECT_EQ(banner->banner()->text, "Exported 0 movements to Stock Movements.csv.");
    EXPECT_FALSE(banner->banner()->isError);
    // Sales and other movements show at once: the default window is the last 30 days.
    move(milk, MovementType::received, 4, QDateTime::currentDateTime().addSecs(-60));
    EXPECT_EQ(column(StockMovementModel::product), QStringList{"Milk"});
}

// The movements sit one second either side of each bound. For 10 to 12 March, 23:59:59 on the 9th
// is out, 00:00:00 on the 10th is in, 23:59:59 on the 12th is in and 00:00:00 on the 13th is out,
// which leaves +2 and +3 and a total of +5.
TEST_F(StockMovementsViewTest, TheDayWindowHoldsWholeDays) {
    move(milk, MovementType::received, 1, at(9, 23, 59, 59));
    move(milk, MovementType::received, 2, at(10, 0, 0, 0));
    move(milk, MovementType::received, 3, at(12, 23, 59, 59));
    move(milk, MovementType::received, 4, at(13, 0, 0, 0));
    show();
    // These dates lie outside the default window of recent days. The title differs from that of an
    // empty store, because movements do exist.
    EXPECT_EQ(emptyTitle(), "Nothing in this period");
    setDates(QDate(2025, 3, 10), QDate(2025, 3, 12));
    EXPECT_EQ(column(StockMovementModel::change), (QStringList{"+3", "+2"}));
    EXPECT_EQ(summary(), QStringLiteral("2 movements \u00B7 +5 in, 0 out"));
    setDates(QDate(2025, 3, 13), QDate(2025, 3, 12));   // From after To: an empty window, nothing swapped
    EXPECT_EQ(emptyTitle(), "Nothing in this period");
    EXPECT_EQ(child<EmptyStateView>(view.get(), "emptyState")->message(), "Widen the dates or clear the filters.");
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    EXPECT_EQ(column(StockMovementModel::change), (QStringList{"+4", "+3", "+2", "+1"}));
}

TEST_F(StockMovementsViewTest, TypeReasonAndSearchFilters) {
    move(milk, MovementType::received, 10, at(10, 9), std::nullopt, "Invoice 7", 12.5, "Kofi");
    move(milk, MovementType::adjustment, -2.5, at(10, 10), AdjustmentReason::damaged, "dropped crate");
    move(shirt, MovementType::sale, -1, at(10, 11));
    StockMovement* odd = move(shirt, MovementType::adjustment, 0, at(10, 12), AdjustmentReason::other);
    // Overwrites the valid type and reason with texts that match no known value, to see how the
    // journal treats such stored rows.
    odd->setTypeRaw("mystery");
    odd->setAdjustmentReasonRaw(QStringLiteral("nonsense"));
    store().save();
    vltest::processEvents();
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    // In and out are summed apart: 10 in, and -2.5 with -1 makes -3.5 out. The zero change adds to
    // neither sum but still counts among the 4 movements.
    EXPECT_EQ(summary(), QStringLiteral("4 movements \u00B7 +10 in, -3.5 out"));
    // A movement without a reason shows only its type. The row with the unknown type and reason
    // therefore reads plain "Adjustment", while the damaged one carries both parts.
    EXPECT_EQ(column(StockMovementModel::reason), (QStringList{"Adjustment", "Sale", QStringLiteral("Adjustment \u2014 Damaged"), "Received"}));
    EXPECT_EQ(column(StockMovementModel::product), (QStringList{"Shirt (Medium)", "Shirt (Medium)", "Milk", "Milk"}));
    EXPECT_EQ(column(StockMovementModel::unitCost), (QStringList{"", "", "", QStringLiteral("\u20B512.50")}));

    pick("typePicker", "Adjustment");   // an unknown stored type counts as Adjustment
    EXPECT_EQ(column(StockMovementModel::change), (QStringList{"0", "-2.5"}));
    // The pickers combine, so the type goes back to "All Types" before the reason filter is tried
    // by itself.
    pick("typePicker", "All Types");
    pick("reasonPicker", "Damaged");   // a reason hides every movement without one
    EXPECT_EQ(column(StockMovementModel::change), QStringList{"-2.5"});
    pick("reasonPicker", "Other");   // an unreadable stored reason is no reason
    EXPECT_EQ(emptyTitle(), "Nothing in this period");
    pick("reasonPicker", "All Reasons");

    // Spaces alone count as no search, so all four rows stay.
    search("   ");
    EXPECT_EQ(column(StockMovementModel::change).size(), 4);
    // This and the next searches each hit a different field, in any case: the variant label, the
    // user, the note and then the SKU. The last one reads the summary, which shows that it covers
    // just the filtered rows: +10 and -2.5 for milk.
    search("MEDIUM");
    EXPECT_EQ(column(StockMovementModel::change), (QStringList{"0", "-1"}));
    search("kofi");
    EXPECT_EQ(column(StockMovementModel::change), QStringList{"+10"});
    search("CRATE");
    EXPECT_EQ(column(StockMovementModel::change), QStringList{"-2.5"});
    search("mlk-");
    EXPECT_EQ(summary(), QStringLiteral("2 movements \u00B7 +10 in, -2.5 out"));
    // Across the parts of the item name "Shirt (Medium)", and a bracket a name without a label lacks.
    for (const char* across : {"shirt (med", "T (M", "(medium)", "m)"}) {
        search(across);
        EXPECT_EQ(column(StockMovementModel::change), (QStringList{"0", "-1"})) << across;
    }
    // Milk has no variant label, so its item name has no bracket to match.
    search("milk (");
    EXPECT_EQ(emptyTitle(), "Nothing in this period");
}

// Guards a search that reuses its last result when a letter is added. After "kof" only the
// received row is listed, yet the other row comes to match before the next key, so narrowing the
// old list alone would lose it.
TEST_F(StockMovementsViewTest, ALetterTypedOntoASearchNarrowsItAndStillSeesChangedMovements) {
    move(milk, MovementType::received, 10, at(10, 9), std::nullopt, "Invoice 7", 12.5, "Kofi");
    StockMovement* dropped = move(milk, MovementType::adjustment, -2.5, at(10, 10), AdjustmentReason::damaged, "dropped crate");
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    search("kof");
    EXPECT_EQ(column(StockMovementModel::change), QStringList{"+10"});
    // Changed between two keystrokes: the next letter searches every movement again.
    dropped->setNote(QStringLiteral("Kofi's crate"));
    store().save();
    vltest::processEvents();
    // The key goes straight to the field, because search() would clear it and the text would no
    // longer be an extension of the last one.
    QTest::keyClicks(child<QLineEdit>(view.get(), "searchField"), "i");
    vltest::processEvents();
    EXPECT_EQ(column(StockMovementModel::change), (QStringList{"-2.5", "+10"}));
    // "kofi'" is found in the changed note but not in the user name "Kofi", so the received row
    // drops out.
    QTest::keyClicks(child<QLineEdit>(view.get(), "searchField"), "'");
    vltest::processEvents();
    EXPECT_EQ(column(StockMovementModel::change), QStringList{"-2.5"});
    QTest::keyClick(child<QLineEdit>(view.get(), "searchField"), Qt::Key_Backspace);
    vltest::processEvents();
    EXPECT_EQ(column(StockMovementModel::change).size(), 2) << "a shorter search widens again";
}

// Rows run newest first, so row 0 is the zero change, row 1 the loss and row 2 the receipt. Zero
// has no sign and shares the green of a gain; only the negative change is red.
TEST_F(StockMovementsViewTest, TheChangeColumnIsSignedAndColoured) {
    move(milk, MovementType::received, 5, at(10, 9));
    move(milk, MovementType::adjustment, -2.5, at(10, 10), AdjustmentReason::theft, "note, with \"quotes\"");
    move(milk, MovementType::adjustment, 0, at(10, 11), AdjustmentReason::other);
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    auto* table = child<QTableView>(view.get(), "movementsTable");
    auto colour = [&](int row) {
        return table->model()->index(row, StockMovementModel::change).data(Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_EQ(column(StockMovementModel::change), (QStringList{"0", "-2.5", "+5"}));
    EXPECT_EQ(colour(0), Style::color(Style::Color::green));
    EXPECT_EQ(colour(1), Style::color(Style::Color::red));
    EXPECT_EQ(colour(2), Style::color(Style::Color::green));
    EXPECT_EQ(table->model()->index(1, StockMovementModel::note).data(Qt::ToolTipRole).toString(), "note, with \"quotes\"");
    EXPECT_EQ(table->model()->headerData(StockMovementModel::stockAfter, Qt::Horizontal).toString(), "Stock After");
}

TEST_F(StockMovementsViewTest, EachColumnTitleIsAlignedWithItsCells) {
    move(milk, MovementType::received, 5, at(10, 9), std::nullopt, "INV-1", 4.5);
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 31));
    auto* table = child<QTableView>(view.get(), "movementsTable");
    QAbstractItemModel* model = table->model();
    // Fatal, since the loop reads its cell alignments from row 0.
    ASSERT_EQ(model->rowCount(), 1);
    for (int c = 0; c < model->columnCount(); ++c) {
        SCOPED_TRACE(model->headerData(c, Qt::Horizontal).toString().toStdString());
        const QVariant titleData = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        // A column may leave its alignment unset. The title then takes the header's default and
        // the cell counts as left-aligned, which is what the table would draw. Only the horizontal
        // bits are compared, so a difference in vertical alignment does not matter.
        const int title = titleData.isValid() ? titleData.toInt() : int(table->horizontalHeader()->defaultAlignment());
        const QVariant cellData = model->index(0, c).data(Qt::TextAlignmentRole);
        const int cell = cellData.isValid() ? cellData.toInt() : int(Qt::AlignLeft);
        EXPECT_EQ(title & Qt::AlignHorizontal_Mask, cell & Qt::AlignHorizontal_Mask);
    }
}

TEST_F(StockMovementsViewTest, TheCSVHoldsExactlyTheRowsShown) {
    // Given in UTC so that the expected text can be written out in full. The 12th at 14:05 UTC is
    // the 12th or 13th in every time zone, so the row stays inside the window of 1 to 14 March
    // wherever the test runs.
    move(milk, MovementType::received, 1234, QDateTime(QDate(2025, 3, 12), QTime(14, 5, 9), Qt::UTC),
         std::nullopt, {}, 1234.5);
    // The comma and the quotes force the note to be quoted in the file, with each inner quote
    // doubled.
    move(shirt, MovementType::adjustment, -2.5, at(13, 10), AdjustmentReason::damaged, "torn, \"badly\"", 12.5);
    StockMovement* odd = move(shirt, MovementType::sale, -1, at(13, 11));
    odd->setTypeRaw("mystery");
    odd->setReference("S-1");
    store().save();
    move(milk, MovementType::received, 1, at(20, 10));   // outside the window
    vltest::TempFolder folder;
    const QString path = folder.file("march.csv");
    FilePanels::Script panels;
    panels.choose(path);
    show();
    setDates(QDate(2025, 3, 1), QDate(2025, 3, 14));
    click(child<QPushButton>(view.get(), "exportButton"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The other moments are local, so their expected text is converted to UTC, as the file's dates
    // are.
    const QString t13 = at(13, 10).toUTC().toString("yyyy-MM-dd'T'HH:mm:ss");
    const QString t13b = at(13, 11).toUTC().toString("yyyy-MM-dd'T'HH:mm:ss");
    // Rows come newest first, as on screen. The shirt goes from 0 to -2.5 and then to -3.5, the
    // unknown type is written as Adjustment with an empty reason, and the reason has its own
    // column without the type in front. Quantities have no thousands separator, and unit costs
    // have two decimals: 1234.5 becomes 1234.50.
    EXPECT_EQ(file.readAll(),
              QByteArray("\xEF\xBB\xBF") + (QStringLiteral("Date,Product,Variant,SKU,Type,Reason,Change,Before,After,Unit Cost,User,Note\r\n") +
                  t13b + ",Shirt,Medium,SH-M,Adjustment,,-1,-2.5,-3.5,,Ama,\r\n" + t13 +
                  ",Shirt,Medium,SH-M,Adjustment,Damaged,-2.5,0,-2.5,12.50,Ama,\"torn, \"\"badly\"\"\"\r\n" +
                  "2025-03-12T14:05:09,Milk,,MLK-1,Received,,1234,0,1234,1234.50,Ama,\r\n").toUtf8());
    EXPECT_EQ(child<BannerView>(view.get(), "banner")->banner()->text, "Exported 3 movements to march.csv.");
    // A cancelled panel leaves no banner of its own.
    child<BannerView>(view.get(), "banner")->clear();
    panels.cancel();
    click(child<QPushButton>(view.get(), "exportButton"));
    EXPECT_FALSE(child<BannerView>(view.get(), "banner")->banner());
}

TEST_F(StockMovementsViewTest, ASearchRequestWidensTheWindowAndClearsFilters) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate defaultFrom = now.addDays(-30).date();
    // Forty days back lies outside the default window of 30 days, and thirty seconds back lies
    // inside, so the change column tells which window is in force.
    move(milk, MovementType::received, 3, now.addDays(-40));
    move(milk, MovementType::received, 2, now.addSecs(-30));
    show();
    EXPECT_EQ(child<QDateEdit>(view.get(), "fromDate")->date(), defaultFrom);

    // Yesterday only, with a type and a reason that no movement here has: the request must undo
    // all three before a row can show.
    setDates(now.addDays(-1).date(), now.addDays(-1).date());
    pick("typePicker", "Sale");
    pick("reasonPicker", "Theft");
    context().actions.showMovements(QStringLiteral("MLK"));
    vltest::processEvents();
    // The view clears the request once it has taken it, so it is not applied twice.
    EXPECT_FALSE(context().actions.movementSearchRequest());
    EXPECT_EQ(child<QLineEdit>(view.get(), "searchField")->text(), "MLK");
    EXPECT_EQ(child<QComboBox>(view.get(), "typePicker")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(view.get(), "reasonPicker")->currentIndex(), 0);
    EXPECT_EQ(child<QDateEdit>(view.get(), "fromDate")->date(), defaultFrom);
    EXPECT_EQ(child<QDateEdit>(view.get(), "toDate")->date(), now.date());
    EXPECT_EQ(column(StockMovementModel::change), QStringList{"+2"});

    // A window already wider is kept.
    setDates(now.addDays(-90).date(), now.addDays(-50).date());
    context().actions.showMovements(QStringLiteral("Milk"));
    vltest::processEvents();
    EXPECT_EQ(child<QDateEdit>(view.get(), "fromDate")->date(), now.addDays(-90).date());
    EXPECT_EQ(column(StockMovementModel::change), (QStringList{"+2", "+3"}));

    // A request left before the screen appears is taken when it does.
    view.reset();
    // The first view is already gone, so only the one opened next can take this request.
    context().actions.setMovementSearchRequest(QStringLiteral("Shirt"));
    show();
    EXPECT_EQ(child<QLineEdit>(view.get(), "searchField")->text(), "Shirt");
    EXPECT_FALSE(context().actions.movementSearchRequest());
}

TEST_F(StockMovementsViewTest, TheStockButtonsFollowPermissionsAndAskTheMainWindow) {
    show();
    ActionBus& bus = context().actions;
    // The requests are running counters, so the test notes where they stand and expects each click
    // to add one to its own.
    const qint64 receive = bus.receiveRequest();
    const qint64 adjust = bus.adjustRequest();
    click(child<QPushButton>(view.get(), "adjustStockButton"));
    click(child<QPushButton>(view.get(), "receiveStockButton"));
    EXPECT_EQ(bus.adjustRequest(), adjust + 1);
    EXPECT_EQ(bus.receiveRequest(), receive + 1);

    // The view stays open while the user changes, so the buttons have to follow the session by
    // themselves. A clerk loses adjusting but keeps receiving and exporting.
    signInAs("clerk", UserRole::clerk);
    EXPECT_FALSE(child<QPushButton>(view.get(), "adjustStockButton")->isVisible());
    EXPECT_TRUE(child<QPushButton>(view.get(), "receiveStockButton")->isVisible());
    EXPECT_TRUE(child<QPushButton>(view.get(), "exportButton")->isVisible());
    context().session.signOut();
    vltest::processEvents();
    EXPECT_FALSE(child<QPushButton>(view.get(), "receiveStockButton")->isVisible());
}

} // namespace

// Calls the CSV writer directly, without a view. The case to watch is -86400001, one millisecond
// before 31 December 1969: it must read 1969-12-30T23:59:59, whereas rounding toward zero would
// give midnight of the next day. Likewise 951868799999 has to stay on 29 February 2000.
TEST_F(StockMovementsViewTest, TheCSVDatesAreUTCSecondsWhateverTheMoment) {
    // Across years, leap days, midnight and sub-second times, before and after 1970.
    const qint64 moments[] = {0, 951782400123, 951868799999, 1709164800500, 1735689599000, -86400001, 4102444800000};
    std::vector<StockMovement*> movements;
    for (qint64 ms : moments) {
        movements.push_back(move(milk, MovementType::received, 1, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)));
    }
    const QStringList lines = QString::fromUtf8(StockMovementsView::csvData(movements)).split(QStringLiteral("\r\n"));
    // Two more lines than movements: the header in front, and the empty piece that split leaves
    // after the final line break. For seven moments that makes 9.
    ASSERT_EQ(lines.size(), int(std::size(moments)) + 2);
    for (size_t i = 0; i < std::size(moments); ++i) {
        const QString expected = QDateTime::fromMSecsSinceEpoch(moments[i], Qt::UTC).toString("yyyy-MM-dd'T'HH:mm:ss");
        // The moments are not in time order, so this also checks that the rows keep the order of
        // the list passed in. The date is the first field and has no comma, so a plain split is
        // enough to read it.
        EXPECT_EQ(lines[int(i) + 1].section(u',', 0, 0), expected) << moments[i];
    }
}
