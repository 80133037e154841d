// The order pane: which actions each status and role offers, the three confirmations, the details form
// and how it is stored, the lines and the item search, and the deliveries.
#include "views/purchasing/PurchasingFixture.h"

#include "components/ErrorLine.h"
#include "platform/Alerts.h"
#include "views/purchasing/PurchaseOrderDetailView.h"
#include "views/purchasing/PurchasingText.h"
#include "components/BannerView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Works on the order pane inside a real purchase order list, because the pane reports its results
// through the list's banner and selection. Acme has a lead time of 10 days, and Milk starts with 5
// in stock at a cost of 4; the dates and figures expected below follow from these.
class PurchaseOrderDetailViewTest : public vltest::PurchasingFixture {
protected:
    void SetUp() override {
        PurchasingFixture::SetUp();
        acme = addSupplier("Acme Foods", 10, "orders@acme.test");
        milk = addItem("Milk", "MLK-1", 5, 4, "6001234");
    }
    // The pane as the list shows it, for this order.
    PurchaseOrderDetailView* open(PurchaseOrder* order) {
        // The list is built once for each test and reused by later calls, so its banner and
        // selection carry over from one order to the next.
        if (!list) showList();
        // Clearing the selection first makes the next select a real change even when this order is
        // already the chosen one.
        list->select(std::nullopt);
        list->select(order->id());
        vltest::processEvents();
        return list->detail();
    }
    // Gives the names in the fixed order of the loop, not in screen order, so expected lists must
    // follow it. A button that doesn't exist is left out just like a hidden one.
    QStringList shownButtons(PurchaseOrderDetailView* d) {
        QStringList out;
        for (const char* name : {"saveButton", "markOrderedButton", "receiveDeliveryButton", "pdfButton", "messageButton",
                                 "closeShortButton", "cancelOrderButton", "deleteButton"}) {
            // isVisibleTo() asks whether the button would show if the pane did, so the answer
            // doesn't depend on the window really being on screen. Chopping 6 characters drops
            // "Button": "pdfButton" gives "pdf".
            auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
            if (b && b->isVisibleTo(d)) out << QString::fromLatin1(name).chopped(6);
        }
        return out;
    }
    // Successful writes are expected to add activity entries, so an unchanged count is how the
    // tests below show that nothing was recorded.
    int activityCount() { return store().count<ActivityEntry>(); }

    Supplier* acme = nullptr;
    ProductVariant* milk = nullptr;
};

TEST_F(PurchaseOrderDetailViewTest, EachStatusAndRoleOffersItsButtons) {
    User* manager = shell.addUser("efua", UserRole::manager);
    User* clerk = shell.addUser("kofi", UserRole::clerk);
    // A null user stands for the admin. The received quantity goes with the status: 2 of 10 for a
    // partly received or short-closed order, 10 of 10 for a received one.
    const struct {
        const char* status;
        double received;
        User* user;
        QStringList buttons;
    } cases[] = {
        {"draft", 0, nullptr, {"save", "markOrdered", "pdf", "message", "cancelOrder", "delete"}},
        {"somethingElse", 0, nullptr, {"save", "markOrdered", "pdf", "message", "cancelOrder", "delete"}},
        {"ordered", 0, nullptr, {"save", "receiveDelivery", "pdf", "message", "cancelOrder"}},
        {"partiallyReceived", 2, manager, {"save", "receiveDelivery", "pdf", "message", "closeShort"}},
        {"received", 10, nullptr, {"save", "pdf", "message"}},
        {"cancelled", 0, nullptr, {"save", "pdf", "message", "delete"}},
        {"closedShort", 2, nullptr, {"save", "pdf", "message"}},
        {"ordered", 0, clerk, {"receiveDelivery", "pdf", "message"}},
        {"partiallyReceived", 2, clerk, {"receiveDelivery", "pdf", "message"}},
        {"draft", 0, clerk, {"pdf", "message"}},
    };
    int n = 0;
    // The user is switched before the order is opened, so the pane is drawn for that user's role.
    for (const auto& c : cases) {
        shell.app->session().setCurrentUser(c.user ? c.user : admin);
        PurchaseOrder* o = addOrder(PurchaseOrderService::numberText(++n), PurchaseOrderStatus::draft, acme, {{milk, 10, c.received, 4}});
        // The raw text is set after the order is made because "somethingElse" has no enum value.
        // Such an unknown status is expected to behave as a draft does.
        o->setStatusRaw(QString::fromLatin1(c.status));
        store().save();
        PurchaseOrderDetailView* d = open(o);
        EXPECT_EQ(shownButtons(d), c.buttons) << c.status << " " << (c.user ? c.user->name().toStdString() : "admin");
        // The supplier can change only while nothing has been received or ended, and only for a
        // user who may manage orders: an ordered one is editable for the admin but not for the
        // clerk. A null user isn't the clerk, so it counts as allowed.
        const bool editable = c.user != clerk && (QString::fromLatin1(c.status) == "draft" || QString::fromLatin1(c.status) == "somethingElse" ||
                                                  QString::fromLatin1(c.status) == "ordered");
        EXPECT_EQ(d->supplierPicker()->isEnabled(), editable) << c.status;
        EXPECT_EQ(d->notesEdit()->isEnabled(), c.user != clerk) << "needed-by and notes follow the right alone";
    }
}

// Walks one order through each confirmation: cancel on an ordered one, close short on a partly
// received one, delete on a draft. Each answer is scripted before the click, since the click asks
// the question and acts on the answer before it returns.
TEST_F(PurchaseOrderDetailViewTest, ConfirmationsAskWithTheirTextsAndReportThroughTheHost) {
    PurchaseOrder* draft = addOrder("PO-0001", PurchaseOrderStatus::draft, acme, {{milk, 3, 0, 4}});
    PurchaseOrder* ordered = addOrder("PO-0002", PurchaseOrderStatus::ordered, acme, {{milk, 3, 0, 4}});
    ProductVariant* rice = addItem("Rice", "RC", 0, 10);
    PurchaseOrder* partly = addOrder("PO-0003", PurchaseOrderStatus::partiallyReceived, acme,
                                     {{milk, 10, 4, 4}, {rice, 5, 5, 10}, {milk, 2, 3, 4}});
    Alerts::Script alerts;

    // Escape's answer (the first button) changes nothing.
    PurchaseOrderDetailView* d = open(ordered);
    alerts.answer("Keep Order");
    click(child<QPushButton>(d, "cancelOrderButton"));
    ASSERT_EQ(alerts.asked().size(), 1);
    const AlertRequest& cancel = alerts.asked()[0].request;
    EXPECT_EQ(cancel.message, "Cancel PO-0002?");
    EXPECT_EQ(cancel.informativeText, "The order is kept as Cancelled, for the record. Nothing has been received, so stock doesn't change.");
    EXPECT_EQ(cancel.buttons, (QStringList{"Keep Order", "Cancel Order"}));
    // Index 0 is "Keep Order", so pressing Escape is the harmless choice.
    EXPECT_EQ(Alerts::effectiveEscapeButton(cancel), 0);
    EXPECT_EQ(ordered->status(), PurchaseOrderStatus::ordered);

    alerts.answer("Cancel Order");
    click(child<QPushButton>(d, "cancelOrderButton"));
    EXPECT_EQ(ordered->status(), PurchaseOrderStatus::cancelled);
    EXPECT_EQ(list->banner()->banner()->text, "Cancelled PO-0002.");
    // A cancelled order leaves the selection, which is why the next step has to open another one
    // before it can click.
    EXPECT_FALSE(list->selection().has_value());

    d = open(partly);
    alerts.answer("Close Short");
    click(child<QPushButton>(d, "closeShortButton"));
    const AlertRequest& close = alerts.asked().last().request;
    EXPECT_EQ(close.message, "Close PO-0003 short?");
    // What is missing is counted line by line: 10 - 4 = 6 milk, 5 - 5 = 0 rice, and the last line,
    // with 3 received of 2, counts as 0. Taking its -1 into the sum would give 5.
    EXPECT_EQ(close.informativeText, "Use this when the rest of the order isn't coming. What arrived stays in stock; the missing 6 unit(s) stop counting as on order.")
        << "an over-delivered line adds nothing";
    EXPECT_EQ(close.buttons, (QStringList{"Cancel", "Close Short"}));
    EXPECT_EQ(partly->status(), PurchaseOrderStatus::closedShort);
    EXPECT_EQ(list->banner()->banner()->text, "Closed PO-0003 short.");

    d = open(draft);
    alerts.answer("Delete");
    click(child<QPushButton>(d, "deleteButton"));
    EXPECT_EQ(alerts.asked().last().request.message, "Delete PO-0001?");
    EXPECT_EQ(alerts.asked().last().request.informativeText, "The order and its lines are removed. Stock and products aren't affected.");
    // The pointer is still read after the deletion; isLive() is what tells a removed record from
    // one in the store.
    EXPECT_FALSE(draft->isLive());
    EXPECT_EQ(list->banner()->banner()->text, "Deleted PO-0001.");
}

// A refusal by the service appears in the pane and leaves both the order and the selection as they
// were, so the user can go on from the same place.
TEST_F(PurchaseOrderDetailViewTest, AFailingConfirmationStaysInTheRedLineAndALaterSuccessClearsIt) {
    PurchaseOrder* partly = addOrder("PO-0001", PurchaseOrderStatus::partiallyReceived, acme, {{milk, 10, 4, 4}});
    Alerts::Script alerts;
    PurchaseOrderDetailView* d = open(partly);
    alerts.answer("Cancel Order");
    // The confirmation is called directly because a partly received order shows no cancel button
    // to click.
    d->confirm(PurchaseOrderDetailView::Confirmation::cancel);   // the service refuses a partly received order
    EXPECT_EQ(d->errorText(), PurchaseOrderError::cannotCancel().message());
    EXPECT_EQ(list->selection(), partly->id());
    EXPECT_EQ(partly->status(), PurchaseOrderStatus::partiallyReceived);

    alerts.answer("Close Short");
    click(child<QPushButton>(d, "closeShortButton"));
    EXPECT_EQ(list->banner()->banner()->text, "Closed PO-0001 short.");
}

// Covers the two ways an order's supplier can drop out of the normal choice after the order was
// made: by being deleted and by being archived.
TEST_F(PurchaseOrderDetailViewTest, TheSupplierPickerNamesADeletedSupplierAndKeepsTheCurrentArchivedOne) {
    Supplier* gone = addSupplier("Gone Ltd");
    addSupplier("Dormant Co", 7, {}, true);
    Supplier* archivedCurrent = addSupplier("Faithful Ltd");
    PurchaseOrder* orphan = addOrder("PO-0001", PurchaseOrderStatus::draft, gone);
    PurchaseOrder* kept = addOrder("PO-0002", PurchaseOrderStatus::draft, archivedCurrent);
    // The removal and the archiving come after both orders exist, so each order already refers to
    // its supplier when that supplier goes.
    store().remove(gone);
    archivedCurrent->setIsArchived(true);
    store().save();
    auto entries = [](QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    };
    PurchaseOrderDetailView* d = open(orphan);
    // The deleted supplier's name takes the first place, where "None" otherwise stands. Dormant Co
    // and Faithful Ltd are both archived and neither belongs to this order, so they aren't
    // offered.
    EXPECT_EQ(entries(d->supplierPicker()), (QStringList{"Gone Ltd (deleted)", "Acme Foods"}));
    EXPECT_EQ(d->supplierPicker()->currentIndex(), 0);
    d = open(kept);
    // Faithful Ltd is archived too, but it is this order's own supplier and must stay in the
    // choice, or the picker could not show what the order holds. Dormant Co is still left out.
    EXPECT_EQ(entries(d->supplierPicker()), (QStringList{"None", "Acme Foods", "Faithful Ltd"}));
    EXPECT_EQ(d->supplierPicker()->currentText(), "Faithful Ltd");
}

// With no date stored, the form proposes today plus the supplier's lead time: 10 days for Acme,
// and 7 when the order has no supplier.
TEST_F(PurchaseOrderDetailViewTest, TheNeededByDateDefaultsToTheLeadTimeAndTheCaptionShowsOnDrafts) {
    PurchaseOrder* withSupplier = addOrder("PO-0001", PurchaseOrderStatus::draft, acme);
    PurchaseOrder* without = addOrder("PO-0002", PurchaseOrderStatus::draft, nullptr);
    PurchaseOrder* ordered = addOrder("PO-0003", PurchaseOrderStatus::ordered, acme);
    const QDate today = QDate::currentDate();
    PurchaseOrderDetailView* d = open(withSupplier);
    EXPECT_FALSE(d->neededBySwitch()->isChecked());
    // The proposed date is there even while the switch is off; turning it on below shows that same
    // date in the editor.
    EXPECT_EQ(d->expectedValue(), today.addDays(10).startOfDay());
    EXPECT_TRUE(child<QLabel>(d, "leadTimeCaption")->isVisibleTo(d));
    d->neededBySwitch()->setChecked(true);
    EXPECT_FALSE(child<QLabel>(d, "leadTimeCaption")->isVisibleTo(d));
    EXPECT_EQ(d->expectedEdit()->date(), today.addDays(10));
    EXPECT_EQ(open(without)->expectedValue(), today.addDays(7).startOfDay());
    // open() runs before list->detail() is read, because C++17 evaluates the object a method is
    // called on before the arguments. Both therefore refer to the pane of the order just opened.
    EXPECT_FALSE(child<QLabel>(open(ordered), "leadTimeCaption")->isVisibleTo(list->detail()));
}

// The order starts without a supplier, so the same pane can show a refused marking first and then
// one that succeeds once the form has been filled in.
TEST_F(PurchaseOrderDetailViewTest, SaveWithNoChangeWritesNothingAndMarkAsOrderedStoresTheFormFirst) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::draft, nullptr, {{milk, 3, 0, 4}});
    o->setNotes("Leave at the back");
    store().save();
    PurchaseOrderDetailView* d = open(o);
    const int entries = activityCount();
    // The added spaces and line break are at the ends only and are trimmed before the comparison.
    // The save still reports success in the banner although it records nothing.
    d->notesEdit()->setPlainText("  Leave at the back\n");
    click(child<QPushButton>(d, "saveButton"));
    EXPECT_EQ(activityCount(), entries) << "notes differing only by ends are no change";
    EXPECT_EQ(list->banner()->banner()->text, "Saved PO-0001.");

    d = open(o);
    click(child<QPushButton>(d, "markOrderedButton"));
    // The refusal comes from the supplier being absent, and it is shown in the pane's own error
    // line.
    EXPECT_EQ(d->errorText(), PurchaseOrderError::noSupplier().message());
    d->notesEdit()->setPlainText("Ring first");
    // The supplier and the notes are only in the form at this point. Marking has to store them
    // before it calls the service, or the order would be refused for its supplier again.
    d->supplierPicker()->setCurrentIndex(d->supplierPicker()->findText("Acme Foods"));
    click(child<QPushButton>(d, "markOrderedButton"));
    EXPECT_EQ(d->errorText(), QString());
    EXPECT_EQ(o->status(), PurchaseOrderStatus::ordered);
    EXPECT_EQ(o->supplier(), acme);
    EXPECT_EQ(o->notes(), "Ring first");
    ASSERT_TRUE(o->expectedDate().has_value());
    // No date was entered, so the order gets today plus the 10 days of Acme's lead time.
    EXPECT_EQ(o->expectedDate()->date(), QDate::currentDate().addDays(10));
    EXPECT_TRUE(d->neededBySwitch()->isChecked()) << "the form follows the date the service chose";
    EXPECT_EQ(list->banner()->banner()->text,
              "PO-0001 is marked as ordered from Acme Foods, expected " + vl::PurchasingText::dateText(*o->expectedDate()) + ".");
    EXPECT_EQ(list->selection(), o->id()) << "the pane stays";
    EXPECT_EQ(shownButtons(d), (QStringList{"save", "receiveDelivery", "pdf", "message", "cancelOrder"}));

    d->neededBySwitch()->setChecked(true);
    // The picker holds a day and the order a date with a time, so the value is compared with the
    // start of that day.
    d->expectedEdit()->setDate(QDate(2031, 5, 9));
    click(child<QPushButton>(d, "saveButton"));
    EXPECT_EQ(*o->expectedDate(), QDate(2031, 5, 9).startOfDay()) << "the start of the chosen day";
}

TEST_F(PurchaseOrderDetailViewTest, LineRowsCommitOnReturnAndPutBackWhatTheyCannotRead) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::draft, acme, {{milk, 12, 0, 4}});
    PurchaseOrderDetailView* d = open(o);
    ASSERT_EQ(d->lineRows().size(), 1u);
    PurchaseOrderLineRow* row = d->lineRows()[0];
    PurchaseOrderLine* line = row->line();
    EXPECT_EQ(row->quantityField()->text(), "12");
    EXPECT_EQ(row->costField()->text(), "4.00");
    // Each store change marked as saved adds 1; changes that were not saved add 0. The list is the
    // connection's context object, so Qt drops the connection when the list is destroyed.
    int saves = 0;
    QObject::connect(&store(), &Store::changed, list, [&](const ChangeSet& c) { saves += c.saved; });

    // The cases build on each other and must keep their order: the rejected ones leave 12 and 4
    // stored, "1,500" then makes it 1500 at 3.5, and the last one changes only the cost of that.
    const struct {
        const char* quantity;
        const char* cost;
        double storedQuantity;
        double storedCost;
        const char* shownQuantity;
        const char* shownCost;
        QString error;
    } cases[] = {
        {"12", "abc", 12, 4, "12", "4.00", {}},                           // letters put both back
        {"twelve", "5", 12, 4, "12", "4.00", {}},
        {"nan", "5", 12, 4, "12", "4.00", {}},
        {"1e999", "5", 12, 4, "12", "4.00", {}},
        {"12", "4.000005", 12, 4, "12", "4.000005", {}},                  // within 0.00001: nothing called
        {"0", "4", 12, 4, "0", "4", PurchaseOrderError::badQuantity().message()},
        {"1,500", "3.5", 1500, 3.5, "1500", "3.50", {}},                  // a new quantity loads both again
        {"1500", "2.5", 1500, 2.5, "1500", "2.5", {}},                    // a cost alone keeps the text as typed
    };
    for (const auto& c : cases) {
        // The row is fetched again for each case, since a commit may have made the pane build its
        // rows anew and an older pointer could be stale.
        row = d->lineRows()[0];
        row->quantityField()->setText(QString::fromLatin1(c.quantity));
        row->costField()->setText(QString::fromLatin1(c.cost));
        // setText() alone commits nothing. Return in the quantity field reads both fields
        // together, so an unreadable cost also holds back a good quantity, and the other way
        // round.
        QTest::keyClick(row->quantityField(), Qt::Key_Return);
        vltest::processEvents();
        EXPECT_EQ(line->quantityOrdered(), c.storedQuantity) << c.quantity << " " << c.cost;
        EXPECT_EQ(line->unitCost(), c.storedCost) << c.quantity << " " << c.cost;
        EXPECT_EQ(d->lineRows()[0]->quantityField()->text(), c.shownQuantity) << c.quantity << " " << c.cost;
        EXPECT_EQ(d->lineRows()[0]->costField()->text(), c.shownCost) << c.quantity << " " << c.cost;
        // A refused quantity of 0 leaves its message and its typed text in place; the next
        // accepted commit is expected to empty the message, as the row after it shows.
        EXPECT_EQ(d->errorText(), c.error) << c.quantity << " " << c.cost;
    }
    // Of the eight cases only "1,500" at 3.5 and the later cost of 2.5 reach the store. The cost
    // of 4.000005 differs from 4 by 0.000005, which counts as no change.
    EXPECT_EQ(saves, 2) << "only the two accepted changes wrote";
}

TEST_F(PurchaseOrderDetailViewTest, TheItemSearchOffersSixAndReturnAddsAnExactCodeOrASingleMatch) {
    // The names run backwards, from Soap H with SP-0 to Soap A with SP-7, so a result that starts
    // with Soap A proves sorting by name and not by creation.
    for (int i = 0; i < 8; ++i) addItem(QStringLiteral("Soap %1").arg(QChar('H' - i)), QStringLiteral("SP-%1").arg(i), 0, 2);
    // By name this would come right after Soap A. If archived items were offered, the sixth match
    // would be Soap E and not Soap F.
    ProductVariant* archived = addItem("Soap Archived", "SP-X", 0, 2);
    archived->setIsArchived(true);
    ProductVariant* bar = addItem("Bar", "sp-bar", 0, 1, "5000111");
    store().save();
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::draft, acme);
    PurchaseOrderDetailView* d = open(o);
    d->searchField()->setText("soap");
    std::vector<ProductVariant*> found = d->matches();
    // Eight unarchived soaps match, and the list is cut to the first six by name, A to F. The pane
    // shows one button for each.
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found.front()->displayName(), "Soap A");
    EXPECT_EQ(found.back()->displayName(), "Soap F");
    EXPECT_EQ(d->findChildren<QPushButton*>("matchButton").size(), 6);

    // A barcode counts only as a whole: this is the full 5000111 without its last digit.
    d->searchField()->setText("500011");
    EXPECT_TRUE(d->matches().empty()) << "part of a barcode finds nothing";

    // Return with several matches adds nothing; an exact SKU in other letter case adds that one.
    QTest::keyClick(d->searchField(), Qt::Key_Return);
    // This starts the SKU of the bar and of every soap but equals none of them, so there is
    // neither an exact code nor a single match to add.
    d->searchField()->setText("sp-");
    QTest::keyClick(d->searchField(), Qt::Key_Return);
    EXPECT_TRUE(o->lines().empty());
    // The item was stored as "sp-bar", so the exact match ignores letter case. The quantity is
    // read with its thousands separator, as 1000.
    d->searchField()->setText("SP-BAR");
    d->addQuantityField()->setText("1,000");
    QTest::keyClick(d->searchField(), Qt::Key_Return);
    vltest::processEvents();
    ASSERT_EQ(o->lines().size(), 1u);
    EXPECT_EQ(o->lines()[0]->variant(), bar);
    EXPECT_EQ(o->lines()[0]->quantityOrdered(), 1000);
    // After a successful add both fields go back to their starting state, so the next scan adds 1
    // and not another 1000.
    EXPECT_EQ(d->searchField()->text(), QString());
    EXPECT_EQ(d->addQuantityField()->text(), "1");

    // A scanned barcode, then a single match; the same item again adds to its line.
    d->searchField()->setText(" 5000111 ");
    QTest::keyClick(d->searchField(), Qt::Key_Return);
    d->searchField()->setText("milk");
    QTest::keyClick(d->searchField(), Qt::Key_Return);
    vltest::processEvents();
    ASSERT_EQ(o->lines().size(), 2u);
    // The scanned code is trimmed of its spaces and finds the bar again, so its line grows from
    // 1000 to 1001. Milk, the only item with that name, becomes the second line.
    EXPECT_EQ(o->sortedLines()[0]->quantityOrdered(), 1001);
    EXPECT_EQ(d->lineRows()[0]->quantityField()->text(), "1001");

    // None of these is a finite number above zero. The message appears and both fields keep what
    // was typed, so the user can correct the quantity without searching again.
    for (const char* bad : {"", "0", "-2", "abc", "inf"}) {
        d->searchField()->setText("milk");
        d->addQuantityField()->setText(QString::fromLatin1(bad));
        QTest::keyClick(d->searchField(), Qt::Key_Return);
        EXPECT_EQ(d->errorText(), "Enter a quantity greater than zero.") << bad;
        EXPECT_EQ(d->searchField()->text(), "milk") << bad;
        EXPECT_EQ(d->addQuantityField()->text(), QString::fromLatin1(bad));
    }
    // The milk line still has the 1 from the earlier add, so none of the five refused quantities
    // changed it.
    EXPECT_EQ(o->sortedLines()[1]->quantityOrdered(), 1);
}

// A movement belongs to the order through its reference text, and only if its type is received;
// the link is not a record of its own.
TEST_F(PurchaseOrderDetailViewTest, DeliveriesAreThisOrdersReceivedMovementsOldestFirst) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::partiallyReceived, acme, {{milk, 10, 0, 4}});
    auto move = [&](MovementType type, const QString& reference, double change, std::optional<double> cost, int daysAgo) {
        auto* m = store().create<StockMovement>(milk, type, change, milk->quantityOnHand(), QStringLiteral("Ama"));
        m->setReference(reference);
        m->setUnitCost(cost);
        m->setTimestamp(QDateTime::currentDateTime().addDays(-daysAgo));
        store().insert(m);
    };
    // The newer delivery goes in first, so listing by insertion order would fail the check below.
    // The third movement is left out for its type, and the last because "po-0001" differs from the
    // order number in letter case.
    move(MovementType::received, "PO-0001", 4, 4.0, 1);
    move(MovementType::received, "PO-0001", 2, std::nullopt, 3);
    move(MovementType::adjustment, "PO-0001", 1, 4.0, 2);
    move(MovementType::received, "po-0001", 1, 4.0, 2);
    store().save();
    PurchaseOrderDetailView* d = open(o);
    EXPECT_EQ(child<QLabel>(d, "deliveriesTitle")->text(), "Deliveries Received (2)");
    const std::vector<StockMovement*> shown = d->deliveries();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->quantityChange(), 2) << "the older first";
    // The cost labels follow the deliveries, oldest first: the one from 3 days ago has no cost and
    // shows an empty label, the one from yesterday shows 4.00.
    const QList<QLabel*> costs = d->findChildren<QLabel*>("deliveryCost");
    ASSERT_EQ(costs.size(), 2);
    EXPECT_EQ(costs[0]->text(), QString());
    EXPECT_EQ(costs[1]->text(), "\u20B54.00");

    PurchaseOrder* none = addOrder("PO-0002", PurchaseOrderStatus::ordered, acme);
    // Without any delivery the whole section is hidden, not shown with a count of zero.
    EXPECT_FALSE(child<QWidget>(open(none), "deliveriesSection")->isVisibleTo(list->detail()));
}

TEST_F(PurchaseOrderDetailViewTest, AWriteChecksTheRightWhenItRunsNotWhenTheButtonWasDrawn) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::draft, acme, {{milk, 3, 0, 4}});
    PurchaseOrderDetailView* d = open(o);
    PurchaseOrderLineRow* row = d->lineRows()[0];
    // The 5 is only typed, not committed, while the admin is signed in; the commit further down is
    // the first attempt to store it.
    row->quantityField()->setText("5");
    User* clerk = shell.addUser("kofi", UserRole::clerk);
    // The user changes while the pane is up and before it hears of it.
    const QSignalBlocker quiet(&shell.app->session());
    shell.app->session().setCurrentUser(clerk);
    const int entries = activityCount();
    row->commit();
    EXPECT_EQ(d->errorText(), PurchaseOrderError::notAllowedToManage().message());
    d->notesEdit()->setPlainText("changed");
    // save() and markOrdered() are called directly, one after the other, and both must stop at the
    // right before they store any of the form: the notes stay empty, the quantity stays 3 and no
    // activity is added.
    d->save();
    d->markOrdered();
    EXPECT_EQ(o->status(), PurchaseOrderStatus::draft);
    EXPECT_EQ(o->sortedLines()[0]->quantityOrdered(), 3);
    EXPECT_EQ(o->notes(), QString());
    EXPECT_EQ(activityCount(), entries);
}

} // namespace
