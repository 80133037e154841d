// The purchase-order list: its search and order, the summary, the empty states, the bus requests, the
// new-order sheet and the banners the detail pane leaves.
#include "views/purchasing/PurchasingFixture.h"

#include "app/ActionBus.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/Style.h"
#include "views/purchasing/NewPurchaseOrderSheet.h"
#include "views/purchasing/PurchaseOrderDetailView.h"
#include "views/purchasing/PurchaseOrdersView.h"
#include "views/purchasing/PurchasingText.h"

#include "platform/FilePanels.h"

#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Builds orders in the store, shows the purchase-order list and checks what its widgets report
// after a search, a filter change, a click, a signal from the detail pane or a request on the
// action bus. The helpers read and drive the view through the fixture's list pointer, so
// showList() has to run before any of them. Supplier and order data usually goes in first; where a
// test adds some later, it is to see the open list pick up the change. The export tests further
// down derive from this class and also read the written file back.
class PurchaseOrdersViewTest : public vltest::PurchasingFixture {
protected:
    // Asks the view for its filtered orders, not the table, so a mismatch with tableNumbers()
    // would point at the model between them.
    QStringList numbers() {
        QStringList out;
        for (const PurchaseOrder* o : list->filtered()) out << o->number();
        return out;
    }
    // Reads the first column from the model row by row, so it reports both the orders shown and
    // their sequence.
    QStringList tableNumbers() {
        QStringList out;
        auto* table = child<QTableView>(list, "ordersTable");
        for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, 0).data().toString();
        return out;
    }
    // Runs the event loop after setting the text, so a refresh the view has queued is done before
    // the caller reads the table.
    void search(const QString& text) {
        auto* f = child<QLineEdit>(list, "searchField");
        f->setText(text);
        vltest::processEvents();
    }
    // An empty string means the empty state is hidden. A widget counts as visible only when its
    // window is shown too, so this tells nothing before showList().
    QString emptyTitle() {
        auto* e = child<EmptyStateView>(list, "emptyState");
        return e->isVisible() ? e->title() : QString();
    }
    QLabel* summary() { return child<QLabel>(list, "summaryLine"); }
};

// The three numbers are picked so that text order and numeric order differ. Descending by
// character, the first digits 9, 1 and 0 decide: PO-9999, PO-10000, PO-0042. Sorted as numbers,
// PO-10000 would come first.
TEST_F(PurchaseOrdersViewTest, SearchFindsNumberSupplierItemAndSkuInAnyCaseAndNumbersSortAsText) {
    Supplier* acme = addSupplier("Acme Foods");
    Supplier* volta = addSupplier("Volta Traders");
    ProductVariant* milk = addItem("Fresh Milk", "DAIRY-MLK-1", 3, 4);
    ProductVariant* rice = addItem("Jasmine Rice", "GRN-RC-5", 3, 20);
    addOrder("PO-10000", PurchaseOrderStatus::draft, acme, {{milk, 5}});
    addOrder("PO-9999", PurchaseOrderStatus::ordered, volta, {{rice, 2}});
    addOrder("PO-0042", PurchaseOrderStatus::received, volta, {{milk, 1, 1}});
    showList();
    EXPECT_EQ(numbers(), (QStringList{"PO-9999", "PO-10000"})) << "Open hides the received order; texts compare by character";
    // The received PO-0042 is hidden under Open, and several of the searches below expect it, so
    // the filter has to be All from here on.
    list->setFilter(PurchaseOrdersView::Filter::all);
    EXPECT_EQ(tableNumbers(), (QStringList{"PO-9999", "PO-10000", "PO-0042"}));

    // The padded "  VOLTA " covers trimming as well as letter case, and "jasmine" can match only
    // through an order line, as neither the number nor the supplier contains it. The query without
    // a match has to stay last, because the check after the loop reads the empty state it leaves.
    const struct {
        const char* query;
        QStringList found;
    } cases[] = {
        {"po-1000", {"PO-10000"}},
        {"  VOLTA ", {"PO-9999", "PO-0042"}},
        {"jasmine", {"PO-9999"}},
        {"mlk", {"PO-10000", "PO-0042"}},     // the middle of a SKU, the order's number and supplier not matching
        {"Dairy-MLK", {"PO-10000", "PO-0042"}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        search(QString::fromLatin1(c.query));
        EXPECT_EQ(tableNumbers(), c.found) << c.query;
    }
    EXPECT_EQ(emptyTitle(), "No matching orders");

    // A line added after the last search is found at the next one, letters beyond ASCII in any case.
    ProductVariant* cream = addItem("Cr\u00E8me Fra\u00EEche", "DAIRY-CRM", 3, 9);
    // Position 1 puts this line after the one addOrder() gave PO-0042, which sits at 0.
    auto* line = store().create<PurchaseOrderLine>(qint64(1));
    line->copyItem(cream);
    line->setQuantityOrdered(2);
    line->setOrder(store().first<PurchaseOrder>(Filter<PurchaseOrder>::eq(PurchaseOrder::F::number, QStringLiteral("PO-0042"))));
    store().insert(line);
    store().save();
    vltest::processEvents();
    // The first query needs È matched with è, which folding only A to Z would miss. The texts are
    // decoded as UTF-8, unlike the Latin-1 queries above, because an accented letter takes two
    // bytes.
    for (const char* query : {"CR\u00C8ME", "fra\u00EEche"}) {
        search(QString::fromUtf8(query));
        EXPECT_EQ(tableNumbers(), QStringList{"PO-0042"}) << query;
    }
    // The search still holds "fraîche", whose single match is a received order, so Open leaves no
    // rows and the message names both ways to get them back.
    list->setFilter(PurchaseOrdersView::Filter::open);
    EXPECT_EQ(emptyTitle(), "No open orders");
    EXPECT_EQ(child<EmptyStateView>(list, "emptyState")->message(), "Show All, or clear the search.");
}

TEST_F(PurchaseOrdersViewTest, SummaryCountsEveryOrderAndOnlyPastDaysAreOverdue) {
    Supplier* acme = addSupplier("Acme Foods");
    ProductVariant* milk = addItem("Milk", "MLK", 0, 4);
    const QDateTime now = QDateTime::currentDateTime();
    // Midnight today is already earlier than the current time. PO-0002, expected at that moment,
    // therefore shows that lateness is judged by the day: comparing times would make it overdue.
    const QDateTime today = now.date().startOfDay();
    addOrder("PO-0001", PurchaseOrderStatus::draft, acme, {{milk, 10, 0, 2.5}}, today.addDays(-3));   // a draft is never overdue
    addOrder("PO-0002", PurchaseOrderStatus::ordered, acme, {{milk, 4, 0, 5}}, today);                // expected today
    addOrder("PO-0003", PurchaseOrderStatus::partiallyReceived, acme, {{milk, 10, 4, 1}}, today.addDays(30));
    // Fully received, so it adds neither to the count nor to the sum; its 100.00 would stand out
    // in the total at once.
    addOrder("PO-0004", PurchaseOrderStatus::received, acme, {{milk, 1, 1, 100}});
    showList();
    // 25 + 20 + (10 − 4) still to come; nothing overdue, in the secondary colour.
    EXPECT_EQ(summary()->text(), "3 open order(s) \u00B7 \u20B551.00 still to come");
    EXPECT_EQ(summary()->palette().color(QPalette::WindowText), Style::secondaryText(summary()));

    // One unit at 1.00, due yesterday, moves the count from 3 to 4 and the sum from 51.00 to
    // 52.00, and makes the overdue part appear. It is added with the list open, so the summary has
    // to follow the store.
    PurchaseOrder* late = addOrder("PO-0005", PurchaseOrderStatus::ordered, acme, {{milk, 1, 0, 1}}, today.addDays(-1));
    // Only the draft matches this search. A summary that followed it would read 1 open order and
    // 25.00.
    search("PO-0001");
    EXPECT_EQ(summary()->text(), "4 open order(s) \u00B7 \u20B552.00 still to come \u00B7 1 overdue")
        << "the search does not narrow the summary";
    EXPECT_EQ(summary()->palette().color(QPalette::WindowText), Style::color(Style::Color::red));

    // The search has to be cleared before the rows are looked up, since it would still hide
    // PO-0002 and PO-0005.
    search({});
    list->setFilter(PurchaseOrdersView::Filter::all);
    auto* table = child<QTableView>(list, "ordersTable");
    // The cast holds only while the table uses this model directly; with a proxy between them,
    // both the cast and the row numbers from rowOf() would be wrong.
    auto* model = static_cast<PurchaseOrderTableModel*>(table->model());
    const QModelIndex lateCell = model->index(model->rowOf(late), PurchaseOrderTableModel::expected);
    EXPECT_EQ(lateCell.data(Qt::ForegroundRole).value<QColor>(), Style::color(Style::Color::red));
    EXPECT_EQ(lateCell.data(Qt::ToolTipRole).toString(), "Overdue: past the expected date and not fully received");
    // The mark before the date is drawn, not a character the font may lack.
    EXPECT_FALSE(lateCell.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(lateCell.data().toString(), vl::PurchasingText::dateText(*late->expectedDate()));
    // The two near misses: a draft three days past its date and an ordered one due today. Neither
    // may carry the tooltip or the mark, so the model has to return an invalid value for both
    // roles.
    for (const char* number : {"PO-0001", "PO-0002"}) {
        const PurchaseOrder* o = store().first<PurchaseOrder>(vl::Filter<PurchaseOrder>::eq(PurchaseOrder::F::number, QString::fromLatin1(number)));
        const QModelIndex cell = model->index(model->rowOf(o), PurchaseOrderTableModel::expected);
        EXPECT_FALSE(cell.data(Qt::ToolTipRole).isValid()) << number;
        EXPECT_FALSE(cell.data(Qt::DecorationRole).isValid()) << number;
    }
}

TEST_F(PurchaseOrdersViewTest, AnEmptyStoreExplainsItselfByRole) {
    showList();
    EXPECT_EQ(emptyTitle(), "No purchase orders yet");
    EXPECT_EQ(child<EmptyStateView>(list, "emptyState")->message(),
              "Approve lines on the Reorder List and create orders from them, or start one with New Purchase Order.");
    EXPECT_TRUE(child<QPushButton>(list, "newOrderButton")->isVisible());
    // With no orders the line still shows its zeros, and the overdue part is left out instead of
    // reading 0.
    EXPECT_EQ(summary()->text(), "0 open order(s) \u00B7 \u20B50.00 still to come");

    // The user changes while the list is on screen, so the message and the button have to follow
    // the session without the view being built again.
    signInAs("kofi", UserRole::clerk);
    EXPECT_EQ(child<EmptyStateView>(list, "emptyState")->message(),
              "Orders appear here once a manager creates them. You can receive deliveries against them.");
    EXPECT_FALSE(child<QPushButton>(list, "newOrderButton")->isVisible());
}

TEST_F(PurchaseOrdersViewTest, AShowOrderRequestSwitchesToAllAndOpensTheInspectorEvenWhenSearchHidesIt) {
    Supplier* acme = addSupplier("Acme Foods");
    addOrder("PO-0001", PurchaseOrderStatus::draft, acme);
    PurchaseOrder* done = addOrder("PO-0002", PurchaseOrderStatus::received, acme);
    showList();
    // PO-0002 is now hidden twice, by this search and by the Open filter that the list starts
    // with.
    search("PO-0001");
    context().actions.showPurchaseOrder(done->id());
    vltest::processEvents();
    EXPECT_EQ(list->filter(), PurchaseOrdersView::Filter::all);
    EXPECT_EQ(list->selection(), done->id());
    ASSERT_NE(list->detail(), nullptr);
    EXPECT_EQ(list->detail()->order(), done);
    EXPECT_TRUE(child<QWidget>(list, "orderInspector")->isVisible());
    // A request left on the bus could open the same order again after the user has closed it.
    EXPECT_FALSE(context().actions.showPurchaseOrderID().has_value()) << "the request is taken";
    // The filter gives way but the typed search does not, so the pane can show an order that has
    // no row in the table.
    EXPECT_EQ(child<QLineEdit>(list, "searchField")->text(), "PO-0001");

    click(list->detail()->findChild<QWidget*>("closeButton"));
    EXPECT_FALSE(list->selection().has_value());
    EXPECT_FALSE(child<QWidget>(list, "orderInspector")->isVisible());
}

// Zenith is added before Acme, so the expected list shows that the picker sorts by name; the
// archived supplier must not appear at all.
TEST_F(PurchaseOrdersViewTest, NewOrderSheetOffersUnarchivedSuppliersAndReturnCreatesTheSelectedDraft) {
    addSupplier("Zenith Supply");
    Supplier* acme = addSupplier("Acme Foods");
    addSupplier("Old Partner", 7, {}, true);
    showList();
    click(child<QPushButton>(list, "newOrderButton"));
    auto* sheet = topSheet<NewPurchaseOrderSheet>();
    ASSERT_NE(sheet, nullptr);
    QStringList offered;
    for (int i = 0; i < sheet->supplierPicker()->count(); ++i) offered << sheet->supplierPicker()->itemText(i);
    EXPECT_EQ(offered, (QStringList{"Choose later", "Acme Foods", "Zenith Supply"}));

    // The key goes to the picker, not the sheet, so this also shows that a focused combo box does
    // not keep Escape from closing the sheet.
    QTest::keyClick(sheet->supplierPicker(), Qt::Key_Escape);
    EXPECT_EQ(topSheet<NewPurchaseOrderSheet>(), nullptr);
    EXPECT_EQ(store().count<PurchaseOrder>(), 0);

    click(child<QPushButton>(list, "newOrderButton"));
    sheet = topSheet<NewPurchaseOrderSheet>();
    // Index 0 is "Choose later", so 1 is Acme Foods, the first real supplier in the sorted picker.
    sheet->supplierPicker()->setCurrentIndex(1);
    QTest::keyClick(sheet->supplierPicker(), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(topSheet<NewPurchaseOrderSheet>(), nullptr);
    ASSERT_EQ(store().count<PurchaseOrder>(), 1);
    const PurchaseOrder* draft = store().first<PurchaseOrder>();
    // The sheet dismissed with Escape has used up no number, so the first order saved still gets
    // PO-0001.
    EXPECT_EQ(draft->number(), "PO-0001");
    EXPECT_EQ(draft->supplier(), acme);
    EXPECT_EQ(list->selection(), draft->id());
    // A draft counts as open, so the new order can be selected without leaving the Open filter.
    EXPECT_EQ(list->filter(), PurchaseOrdersView::Filter::open);
    EXPECT_EQ(list->detail()->order(), draft);
}

TEST_F(PurchaseOrdersViewTest, TheMenuRequestOpensTheSheetOnceForAManagerAndOnlySwitchesForAClerk) {
    context().actions.newPurchaseOrder();   // chosen from another section, before the list exists
    showList();
    ASSERT_NE(topSheet<NewPurchaseOrderSheet>(), nullptr);
    host()->dismissAll();
    // Hiding and showing gives the view another chance to look for a waiting request; the sheet
    // would come back here if the first one had not been marked as taken.
    list->hide();
    list->show();
    vltest::processEvents();
    EXPECT_EQ(topSheet<NewPurchaseOrderSheet>(), nullptr) << "a request is taken once";

    // No processEvents() is needed before the check, because topSheet() runs the event loop before
    // it looks.
    context().actions.newPurchaseOrder();
    ASSERT_NE(topSheet<NewPurchaseOrderSheet>(), nullptr) << "the counter moving while on screen";
    host()->dismissAll();

    signInAs("kofi", UserRole::clerk);
    context().actions.newPurchaseOrder();
    EXPECT_EQ(topSheet<NewPurchaseOrderSheet>(), nullptr);
    // Sets the admin back on the same session and shows the list again, the moment at which a
    // request kept from the clerk's turn would open the sheet.
    shell.app->session().setCurrentUser(admin);
    list->hide();
    list->show();
    vltest::processEvents();
    EXPECT_EQ(topSheet<NewPurchaseOrderSheet>(), nullptr) << "the clerk's request does not wait for a manager";
}

TEST_F(PurchaseOrdersViewTest, MessagesFromThePaneBecomeBannersWithTheReceivedSound) {
    Supplier* acme = addSupplier("Acme Foods");
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::ordered, acme);
    vltest::SoundRecorder sounds;
    showList();
    list->select(o->id());
    // Covers a plain message with a sound, one without and an error; nullopt means that the banner
    // has to carry no sound at all.
    const struct {
        QString text;
        bool isError;
        std::optional<SoundEffect> sound;
    } cases[] = {
        {"Received the delivery on PO-0001. The order is now Received.", false, SoundEffect::received},
        {"PO-0001 is marked as ordered from Acme Foods.", false, std::nullopt},
        {"Something failed.", true, std::nullopt},
    };
    for (const auto& c : cases) {
        // Emits the pane's signal directly, so only the list's handling of it is tested and no
        // delivery or status change has to take place.
        emit list->detail()->message(c.text, c.isError);
        const auto& b = list->banner()->banner();
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->text, c.text);
        EXPECT_EQ(b->isError, c.isError);
        EXPECT_EQ(b->sound, c.sound) << c.text.toStdString();
        EXPECT_EQ(list->selection(), o->id()) << "the pane stays";
    }
    // Unlike message, closed also clears the selection; its text still has to reach the banner
    // although the pane goes away.
    emit list->detail()->closed(QStringLiteral("Saved PO-0001."));
    EXPECT_EQ(list->banner()->banner()->text, "Saved PO-0001.");
    EXPECT_FALSE(list->selection().has_value());
}

} // namespace

namespace {

class PurchaseOrderExportTest : public PurchaseOrdersViewTest {
protected:
    // Checks for the three-byte UTF-8 mark at the start and skips it, then splits at CRLF. A file
    // ending in a line break gives one empty last entry: "a\r\nb\r\n" splits into a, b and an
    // empty text. Just that one entry is dropped, so a further blank row at the end would still be
    // counted.
    QStringList fileLines(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
};

// The comma in the supplier's name forces a quoted cell. Orders go in as PO-0001, PO-0002,
// PO-0003, but the list hides the received one and sorts downwards, so the file should hold
// PO-0002 and then PO-0001.
TEST_F(PurchaseOrderExportTest, ExportsTheListedOrdersInTheTablesOrderWithTheServicesCells) {
    Supplier* acme = addSupplier("Acme, Foods");
    ProductVariant* milk = addItem("Milk", "MLK", 0, 4);
    addOrder("PO-0001", PurchaseOrderStatus::ordered, acme, {{milk, 2, 0, 4}});
    addOrder("PO-0002", PurchaseOrderStatus::draft, acme, {{milk, 1, 0, 4}});
    addOrder("PO-0003", PurchaseOrderStatus::received, acme, {{milk, 1, 1, 4}});
    showList();
    vltest::TempFolder dir;
    FilePanels::Script panels;
    // The answer has to be set up before the click, since the click is what opens the save panel.
    panels.choose(dir.file("Purchase Orders.csv"));
    click(child<QPushButton>(list, "exportButton"));
    ASSERT_EQ(panels.savePanels().size(), 1);
    EXPECT_EQ(panels.savePanels()[0].proposedName, "Purchase Orders.csv");
    EXPECT_EQ(list->banner()->banner()->text, "Exported 2 order(s) to Purchase Orders.csv.");
    const QStringList lines = fileLines(dir.file("Purchase Orders.csv"));
    // Four heading lines, a blank one, the column names and two orders make 8.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], "Corner Mart");
    EXPECT_EQ(lines[1], "Purchase Orders");
    // The quotes are stripped first, so the check holds whether or not the date's text makes the
    // cell quoted.
    EXPECT_TRUE(QString(lines[2]).remove(u'"').startsWith("As of ")) << lines[2].toStdString();
    EXPECT_TRUE(QString(lines[3]).remove(u'"').startsWith("Generated "));
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "PO Number,Supplier,Status,Created,Ordered,Expected,Lines,Ordered Value,Received Value,Overdue,From Reorder List");
    const std::vector<PurchaseOrder*> shown = list->filtered();
    // The service gets the orders as the list shows them and has to keep that sequence, which the
    // first cells of both rows confirm below.
    const QList<QStringList> cells = purchasing().exportRows(shown, QDateTime::currentDateTime());
    EXPECT_TRUE(lines[6].startsWith("PO-0002,\"Acme, Foods\",Draft,")) << lines[6].toStdString();
    EXPECT_EQ(lines[6].count(','), 11) << "ten separators and the one inside the quoted name";
    EXPECT_EQ(cells[0][0], "PO-0002");
    EXPECT_EQ(cells[1][0], "PO-0001");
}

TEST_F(PurchaseOrderExportTest, AnEmptyListStillWritesItsHeadingsAndACancelLeavesTheBanner) {
    showList();
    vltest::TempFolder dir;
    FilePanels::Script panels;
    // The cancelled panel comes first, while no banner has been set, so any banner found after the
    // click would come from the cancelled export.
    panels.cancel();
    click(child<QPushButton>(list, "exportButton"));
    EXPECT_FALSE(list->banner()->banner().has_value());
    panels.choose(dir.file("po.csv"));
    click(child<QPushButton>(list, "exportButton"));
    EXPECT_EQ(list->banner()->banner()->text, "Exported 0 order(s) to po.csv.");
    const QStringList lines = fileLines(dir.file("po.csv"));
    // The same 6 lines that come before the orders in a filled export: four headings, the blank
    // line and the column names.
    ASSERT_EQ(lines.size(), 6);
    // A plain split is enough because no column name contains a comma.
    EXPECT_EQ(lines[5].split(',').size(), 11);
}

} // namespace
