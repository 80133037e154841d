/*
 * Checks the life of a purchase order through PurchaseOrderService: numbering, creation, line
 * edits, marking as ordered, changing details, cancelling, closing short and deleting. One table
 * runs operations against statuses, another lists refusals with their exact sentences. A refused
 * operation throws a PurchaseOrderError and a failed save a StoreError; either way no unsaved
 * change may remain, which the tests check on the store they share with the service. Times are
 * passed in rather than read from the clock, so the dates can be compared exactly.
 */
#include "services/PurchaseOrderService.h"

#include "PurchasingFixture.h"
#include "utilities/Formatting.h"

#include <limits>

using namespace vl;

namespace {

// Two products from akuma: soap with a cost price of 2.5, and T-shirts at 4 in sizes M and L. The
// fixture makes no order, so numbering starts at 1 unless a test adds one itself.
class PurchaseOrderServiceTest : public vltest::PurchasingFixture {
protected:
    PurchaseOrderServiceTest() {
        soap = makeProduct("Bar soap", 2.5, akuma);
        soapBar = makeVariant(soap, "SOAP", {}, 10);
        shirt = makeProduct("T-shirt", 4, akuma);
        shirt->setOptionNames({"Size"});
        shirtM = makeVariant(shirt, "TSH-M", {"M"}, 6);
        shirtL = makeVariant(shirt, "TSH-L", {"L"}, 2);
        store->save();
    }

    static QDateTime now() { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); }

    Product* soap = nullptr;
    ProductVariant* soapBar = nullptr;
    Product* shirt = nullptr;
    ProductVariant* shirtM = nullptr;
    ProductVariant* shirtL = nullptr;
};

// The tail of a sentence that starts with "This order is" and the status name; tests join the two
// or match just the beginning.
const char* const kNotEditable =
    ", so its lines can't be changed. Only Draft and Ordered orders with nothing received can be edited.";
const char* const kCannotCancel =
    "Only a Draft or Ordered order with nothing received can be cancelled. Use Close Short when part of it came.";
const char* const kCannotCloseShort = "Close Short is for an order that is partially received and won't be completed.";
const char* const kCannotDelete =
    "Only a Draft, or a Cancelled order with nothing received, can be deleted. Orders with deliveries stay as a record.";
// Answers both a clerk and a missing user.
const char* const kManage = "Only an admin or manager can change purchase orders.";

} // namespace

// The first three characters are skipped whatever they are, and the rest must read as a whole
// number. The next number is the largest one found plus one, not the count of orders, and it is
// written with PO- even after XY-0042.
TEST_F(PurchaseOrderServiceTest, NumbersFollowTheLargestRunningNumber) {
    struct Case {
        const char* what;
        QStringList numbers;
        qint64 next;
        const char* text;
    };
    // 25 digits don't fit into 64 bits, so such a number has to be passed over rather than parsed.
    const QString longRest = "PO-" + QString(25, u'9');
    // With PO-0009, PO-0010 and PO-10A the last is ignored, and 10 + 1 gives 11. Four digits are a
    // minimum width, so 9999 is followed by PO-10000. In the row with spaces no number is usable
    // and counting starts at 1. The last row has 18 digits with its leading zero and gives
    // 99999999999999998 + 1.
    const Case cases[] = {
        {"no orders", {}, 1, "PO-0001"},
        {"an odd number is ignored", {"PO-0009", "PO-0010", "PO-10A"}, 11, "PO-0011"},
        {"any three characters are the prefix", {"XY-0042"}, 43, "PO-0043"},
        {"one leading plus sign", {"PO-+12"}, 13, "PO-0013"},
        {"a space makes no number", {"PO- 12", "PO-12 ", "PO-1.5", "PO-", "PO"}, 1, "PO-0001"},
        {"more than four digits", {"PO-9999"}, 10000, "PO-10000"},
        {"a rest of more than 18 digits is ignored", {longRest, "PO-0003"}, 4, "PO-0004"},
        {"18 digits still count", {"PO-099999999999999998"}, 99999999999999999, "PO-99999999999999999"},
    };
    for (const Case& c : cases) {
        // The next number depends on the orders in the store, among them the one create adds at
        // the end of a round, so the store is emptied before each case.
        for (PurchaseOrder* o : store->fetch<PurchaseOrder>()) store->remove(o);
        for (const QString& n : c.numbers) makeOrder(n);
        store->save();
        // Asking for the next number doesn't use it up: create arrives at the same one right
        // after.
        EXPECT_EQ(orders.nextNumberValue(), c.next) << c.what;
        PurchaseOrder* made = orders.create(akuma, manager, now());
        EXPECT_EQ(made->number(), c.text) << c.what;
    }
    EXPECT_EQ(PurchaseOrderService::numberText(7), "PO-0007");
    EXPECT_EQ(PurchaseOrderService::numberText(-4), "PO--004");   // as printf's %04d writes it
}

TEST_F(PurchaseOrderServiceTest, CreateRecordsTheSupplierAndTheCreator) {
    // The trailing blank shows that the name is copied onto the order and into the log entry
    // untrimmed.
    akuma->setName("Akuma Traders ");
    store->save();
    PurchaseOrder* o = orders.create(akuma, manager, now());
    // The test hasn't saved at this point, so create must have done it.
    EXPECT_EQ(o->state(), State::Stored);
    EXPECT_EQ(o->statusRaw(), "draft");
    EXPECT_EQ(o->createdAt(), now());
    EXPECT_EQ(o->createdBy(), "Esi Owusu");
    EXPECT_EQ(o->supplier(), akuma);
    EXPECT_EQ(o->supplierName(), "Akuma Traders ");   // as stored
    // An order may be created without a supplier; marking it as ordered is the step that demands a
    // name.
    PurchaseOrder* bare = orders.create(nullptr, admin, now());
    EXPECT_EQ(bare->supplierName(), "");
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0]->summary(), "Created PO-0001");
    EXPECT_EQ(log()[0]->details(), "Akuma Traders ");
    EXPECT_EQ(log()[0]->kindRaw(), "purchasing");
    EXPECT_EQ(log()[0]->userName(), "Esi Owusu");
    EXPECT_EQ(log()[1]->summary(), "Created PO-0002");

    // When the save fails the third order is withdrawn: the count stays at 2 and nothing is left
    // waiting for a later save.
    failEverySave();
    EXPECT_THROW(orders.create(akuma, manager, now()), StoreError);
    EXPECT_EQ(store->count<PurchaseOrder>(), 2);
    EXPECT_FALSE(store->hasChanges());
}

// Every status against every operation: the status and entry it leads to, or the sentence refusing it.
TEST_F(PurchaseOrderServiceTest, LifeCycleTable) {
    enum class Op { markOrdered, cancel, closeShort, remove, addLine, receive };
    // One row stands for one order with a single line. An empty summary means that no log entry is
    // expected, which holds for refusals and also for a successful addLine.
    struct Case {
        const char* status;
        double received;   // already received on the order's one line of 10
        Op op;
        const char* outcome;   // the new stored status, "(removed)", or the error's sentence
        const char* summary;   // the entry's summary after the number's place, "" when refused
    };
    const QString mark = "Mark the order as ordered before receiving against it.";
    // The unknown status "bogus" behaves as a draft under all six operations. An ordered order can
    // be cancelled and edited while 0 has been received, but not with 1 or 2. Closing short
    // demands partially received. Deleting accepts a draft, or a cancelled order with 0 received.
    // Receiving one unit leaves 4 + 1 = 5 of 10 partially received, while 9 + 1 = 10 completes the
    // order.
    const Case cases[] = {
        {"draft", 0, Op::markOrdered, "ordered", "Ordered # from Akuma Traders"},
        {"bogus", 0, Op::markOrdered, "ordered", "Ordered # from Akuma Traders"},
        {"ordered", 0, Op::markOrdered, "This order is Ordered", ""},
        {"partiallyReceived", 4, Op::markOrdered, "This order is Partially Received", ""},
        {"received", 10, Op::markOrdered, "This order is Received", ""},
        {"cancelled", 0, Op::markOrdered, "This order is Cancelled", ""},
        {"closedShort", 4, Op::markOrdered, "This order is Closed Short", ""},

        {"draft", 0, Op::cancel, "cancelled", "Cancelled #"},
        {"bogus", 0, Op::cancel, "cancelled", "Cancelled #"},
        {"ordered", 0, Op::cancel, "cancelled", "Cancelled #"},
        {"ordered", 2, Op::cancel, kCannotCancel, ""},
        {"partiallyReceived", 4, Op::cancel, kCannotCancel, ""},
        {"received", 10, Op::cancel, kCannotCancel, ""},
        {"cancelled", 0, Op::cancel, kCannotCancel, ""},
        {"closedShort", 4, Op::cancel, kCannotCancel, ""},

        {"partiallyReceived", 4, Op::closeShort, "closedShort", "Closed # short"},
        {"draft", 0, Op::closeShort, kCannotCloseShort, ""},
        {"bogus", 0, Op::closeShort, kCannotCloseShort, ""},
        {"ordered", 0, Op::closeShort, kCannotCloseShort, ""},
        {"received", 10, Op::closeShort, kCannotCloseShort, ""},
        {"cancelled", 0, Op::closeShort, kCannotCloseShort, ""},
        {"closedShort", 4, Op::closeShort, kCannotCloseShort, ""},

        {"draft", 0, Op::remove, "(removed)", "Deleted #"},
        {"draft", 3, Op::remove, "(removed)", "Deleted #"},   // a draft's received figures are not looked at
        {"bogus", 0, Op::remove, "(removed)", "Deleted #"},
        {"cancelled", 0, Op::remove, "(removed)", "Deleted #"},
        {"cancelled", 1, Op::remove, kCannotDelete, ""},
        {"ordered", 0, Op::remove, kCannotDelete, ""},
        {"partiallyReceived", 4, Op::remove, kCannotDelete, ""},
        {"received", 10, Op::remove, kCannotDelete, ""},
        {"closedShort", 4, Op::remove, kCannotDelete, ""},

        {"draft", 0, Op::addLine, "draft", ""},
        {"bogus", 0, Op::addLine, "bogus", ""},
        {"ordered", 0, Op::addLine, "ordered", ""},
        {"ordered", 1, Op::addLine, "This order is Ordered", ""},
        {"partiallyReceived", 4, Op::addLine, "This order is Partially Received", ""},
        {"received", 10, Op::addLine, "This order is Received", ""},
        {"cancelled", 0, Op::addLine, "This order is Cancelled", ""},
        {"closedShort", 4, Op::addLine, "This order is Closed Short", ""},

        {"ordered", 0, Op::receive, "partiallyReceived", "Received 1 unit(s) on #"},
        {"partiallyReceived", 4, Op::receive, "partiallyReceived", "Received 1 unit(s) on #"},
        {"partiallyReceived", 9, Op::receive, "received", "Received 1 unit(s) on #"},
        {"draft", 0, Op::receive, "Mark the order as ordered before receiving against it.", ""},
        {"bogus", 0, Op::receive, "Mark the order as ordered before receiving against it.", ""},
        {"received", 10, Op::receive, "This order is Received, so nothing more can be received against it.", ""},
        {"cancelled", 0, Op::receive, "This order is Cancelled, so nothing more can be received against it.", ""},
        {"closedShort", 4, Op::receive, "This order is Closed Short, so nothing more can be received against it.", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The rows share one store, so each order gets a number of its own, which later replaces
        // the # in the expected summary.
        const QString number = PurchaseOrderService::numberText(++n);
        const QString label = QStringLiteral("%1 / %2 / op %3").arg(c.status).arg(c.received).arg(int(c.op));
        PurchaseOrder* o = makeOrder(number, c.status, akuma);
        // The last two arguments are the quantity and value already received; the value follows
        // from the cost of 2, so 4 units are worth 8.
        PurchaseOrderLine* line = makeLine(o, soapBar, 10, 2, c.received, c.received * 2);
        // Entries pile up from row to row, so a row is judged by the difference.
        const qsizetype entries = log().size();
        // Successes are checked inside the try, refusals in the catch. A call that goes through
        // where a refusal is expected fails at the outcome check, since a status can't equal the
        // sentence; a refusal where success is expected fails the startsWith check.
        try {
            switch (c.op) {
            case Op::markOrdered: orders.markOrdered(o, manager, now()); break;
            case Op::cancel: orders.cancel(o, manager, now()); break;
            case Op::closeShort: orders.closeShort(o, manager, now()); break;
            case Op::remove: orders.deleteOrder(o, manager); break;
            // Adds a shirt and not the soap already on the order, so a new line is made instead of
            // a merge.
            case Op::addLine: orders.addLine(o, shirtM, 1, std::nullopt, manager); break;
            case Op::receive: orders.receive(o, {{line->id(), 1, 2}}, "", clerk, now()); break;
            }
            // A deleted order is asked whether it is live before anything else, and its status is
            // then not read.
            const QString outcome = o->isLive() ? o->statusRaw() : QStringLiteral("(removed)");
            EXPECT_EQ(outcome, c.outcome) << label.toStdString();
            const QString summary = QString::fromUtf8(c.summary).replace(u'#', number);
            if (summary.isEmpty()) {
                EXPECT_EQ(log().size(), entries) << label.toStdString();
            } else {
                // Stops here if the entry is missing, because the last entry would then belong to
                // an earlier row.
                ASSERT_EQ(log().size(), entries + 1) << label.toStdString();
                EXPECT_EQ(log().back()->summary(), summary) << label.toStdString();
            }
        } catch (const PurchaseOrderError& e) {
            // Just the beginning is compared, because the refusal for a locked order goes on with
            // the text in kNotEditable, which the table leaves out.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.outcome)))
                << label.toStdString() << ": " << e.message().toStdString();
            EXPECT_FALSE(store->hasChanges()) << label.toStdString();
            EXPECT_EQ(log().size(), entries) << label.toStdString();
            // A refusal keeps the stored text as it was, even "bogus", which is not rewritten to a
            // known status.
            EXPECT_EQ(o->statusRaw(), c.status) << label.toStdString();
        }
    }
}

TEST_F(PurchaseOrderServiceTest, RefusalsComeInTheirOrderWithTheirSentence) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    PurchaseOrder* draft = makeOrder("PO-0001", "draft", akuma);
    PurchaseOrderLine* line = makeLine(draft, soapBar, 5, 2);
    PurchaseOrder* empty = makeOrder("PO-0002", "draft", nullptr);
    // This order lacks both lines and a supplier name; the sentence it gets shows that lines are
    // checked first.
    empty->setSupplierName("   ");
    PurchaseOrder* blank = makeOrder("PO-0003", "draft", nullptr);
    // Blanks and a newline don't count as a name. The one line below takes this order past the
    // check for lines, so the supplier is what stops it.
    blank->setSupplierName(" \n ");
    makeLine(blank, soapBar, 1, 1);
    // Archived through its product, whereas TSH-XS below is archived by itself under a live
    // product. Both must be refused, and the sentence names the item either way.
    auto* oldStock = makeProduct("Old stock", 1, akuma);
    auto* oldItem = makeVariant(oldStock, "OLD", {}, 0);
    oldStock->setIsArchived(true);
    auto* retired = makeVariant(shirt, "TSH-XS", {"XS"}, 0);
    retired->setIsArchived(true);
    // Saved first, so that the hasChanges checks below see nothing but what a refused call leaves
    // behind.
    store->save();

    struct Case {
        const char* what;
        std::function<void()> call;
        QString sentence;
    };
    // A new line is checked for quantity, then archiving, then cost: 0 of an archived item is
    // answered with the quantity, and an archived variant at −1.0 with the archiving. NaN needs
    // care because each ordered comparison with it is false, so "less than zero" alone wouldn't
    // catch it. Receiving without a user is refused for that reason before the draft status or the
    // empty list is looked at.
    const Case cases[] = {
        {"a clerk adds", [&] { orders.addLine(draft, shirtM, 1, 1.0, clerk); }, kManage},
        {"nobody creates", [&] { orders.create(akuma, nullptr, now()); }, kManage},
        {"a clerk marks", [&] { orders.markOrdered(draft, clerk, now()); }, kManage},
        {"a clerk edits a line", [&] { orders.updateLine(line, 2, 2, clerk); }, kManage},
        {"a clerk removes a line", [&] { orders.removeLine(line, clerk); }, kManage},
        {"a clerk saves details", [&] { orders.saveDetails(draft, akuma, std::nullopt, "", clerk); }, kManage},
        {"a clerk cancels", [&] { orders.cancel(draft, clerk, now()); }, kManage},
        {"a clerk closes short", [&] { orders.closeShort(draft, clerk, now()); }, kManage},
        {"a clerk deletes", [&] { orders.deleteOrder(draft, clerk); }, kManage},
        {"nobody receives", [&] { orders.receive(draft, {}, "", nullptr, now()); }, "Sign in to receive deliveries."},
        {"0 of an archived item: the quantity first", [&] { orders.addLine(draft, oldItem, 0, 1.0, admin); },
         "Enter a quantity greater than zero."},
        {"a negative quantity", [&] { orders.addLine(draft, shirtM, -1, 1.0, admin); }, "Enter a quantity greater than zero."},
        {"a NaN quantity", [&] { orders.addLine(draft, shirtM, nan, 1.0, admin); }, "Enter a quantity greater than zero."},
        {"an infinite quantity", [&] { orders.addLine(draft, shirtM, inf, 1.0, admin); }, "Enter a quantity greater than zero."},
        {"an archived product", [&] { orders.addLine(draft, oldItem, 1, 1.0, admin); },
         "Old stock is archived. Restore it before ordering or receiving it."},
        {"an archived variant before its cost", [&] { orders.addLine(draft, retired, 1, -1.0, admin); },
         "T-shirt (XS) is archived. Restore it before ordering or receiving it."},
        {"a negative cost", [&] { orders.addLine(draft, shirtM, 1, -0.01, admin); }, "The unit cost can't be negative."},
        {"a NaN cost", [&] { orders.addLine(draft, shirtM, 1, nan, admin); }, "The unit cost can't be negative."},
        {"an infinite cost", [&] { orders.addLine(draft, shirtM, 1, inf, admin); }, "The unit cost can't be negative."},
        {"editing to nothing", [&] { orders.updateLine(line, 0, 1, admin); }, "Enter a quantity greater than zero."},
        {"editing to infinity", [&] { orders.updateLine(line, inf, 1, admin); }, "Enter a quantity greater than zero."},
        {"editing to a NaN cost", [&] { orders.updateLine(line, 1, nan, admin); }, "The unit cost can't be negative."},
        {"marking without lines", [&] { orders.markOrdered(empty, admin, now()); },
         "Add at least one item to the order first."},
        {"marking with a blank supplier name", [&] { orders.markOrdered(blank, admin, now()); },
         "Choose the supplier before marking the order as ordered."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal<PurchaseOrderError>(c.call), c.sentence) << c.what;
        EXPECT_FALSE(store->hasChanges()) << c.what;
    }
    EXPECT_TRUE(log().empty());
    // The line and the order are as first made: no refused call changed the quantity or added a
    // line.
    EXPECT_EQ(line->quantityOrdered(), 5);
    EXPECT_EQ(draft->lines().size(), 1u);

    // The text is just the status name put into the sentence, while message() gives the whole
    // sentence. Errors of the same kind with different texts are not equal.
    const PurchaseOrderError e = PurchaseOrderError::notEditable("Received");
    EXPECT_EQ(e.kind(), PurchaseOrderError::Kind::notEditable);
    EXPECT_EQ(e.text(), "Received");
    EXPECT_EQ(e, PurchaseOrderError::notEditable("Received"));
    EXPECT_FALSE(e == PurchaseOrderError::notEditable("Ordered"));
}

TEST_F(PurchaseOrderServiceTest, LinesMergeTakeTheProductCostAndFollowTheLastSortOrder) {
    PurchaseOrder* o = orders.create(akuma, manager, now());
    // A cost given by the caller goes before the product's cost price, which is 4.
    PurchaseOrderLine* first = orders.addLine(o, shirtM, 2, 3.75, manager);
    EXPECT_EQ(first->unitCost(), 3.75);
    EXPECT_EQ(first->sortOrder(), 0);
    EXPECT_EQ(first->itemName(), "T-shirt (M)");
    EXPECT_EQ(first->sku(), "TSH-M");
    EXPECT_EQ(first->productID(), shirt->id());
    // An item already on the order gets no second line: the existing one is returned with 2 + 3 =
    // 5, and the 9.0 is dropped.
    EXPECT_EQ(orders.addLine(o, shirtM, 3, 9.0, manager), first);
    EXPECT_EQ(first->quantityOrdered(), 5);
    EXPECT_EQ(first->unitCost(), 3.75);   // the first addition's cost stays

    PurchaseOrderLine* soapLine = orders.addLine(o, soapBar, 1, std::nullopt, manager);
    EXPECT_EQ(soapLine->unitCost(), 2.5);   // the product's cost price
    // Makes a gap that brings out the rule for the next line: the last sort order plus one, 7 + 1
    // = 8, and not the number of lines, which is 2.
    soapLine->setSortOrder(7);
    store->save();
    // A variant without a product can still be ordered, but has no cost price to fall back on.
    auto* loose = makeVariant(nullptr, "LOOSE", {}, 0);
    store->save();
    PurchaseOrderLine* looseLine = orders.addLine(o, loose, 1, std::nullopt, manager);
    EXPECT_EQ(looseLine->unitCost(), 0);   // no product, no cost
    EXPECT_EQ(looseLine->sortOrder(), 8);

    // A line whose variant was deleted never takes the item again.
    store->remove(shirtL);
    store->save();
    PurchaseOrderLine* lLine = orders.addLine(o, shirtM, 1, 1.0, manager);
    EXPECT_EQ(lLine, first);

    // Updating replaces the quantity, unlike adding the same item again: 1 becomes 4, not 5.
    orders.updateLine(soapLine, 4, 2.2, admin);
    EXPECT_EQ(soapLine->quantityOrdered(), 4);
    EXPECT_EQ(soapLine->unitCost(), 2.2);
    orders.removeLine(first, admin);
    EXPECT_EQ(o->sortedLines(), (std::vector<PurchaseOrderLine*>{soapLine, looseLine}));
    EXPECT_EQ(soapLine->sortOrder(), 7);   // gaps stay
    // Three lines were made and one removed, so the removed line is gone from the store and not
    // merely taken off the order.
    EXPECT_EQ(store->count<PurchaseOrderLine>(), 2);

    // A line that belongs to no order is left alone, whoever asks.
    auto* stray = store->create<PurchaseOrderLine>(qint64(0));
    store->insert(stray);
    store->save();
    // Quantity, cost and user would each be refused on a line of an order. Here both calls return
    // without throwing, so the question whether the line has an order comes first, and nothing is
    // changed or removed.
    orders.updateLine(stray, -1, -1, nullptr);
    orders.removeLine(stray, nullptr);
    EXPECT_TRUE(stray->isLive());
    EXPECT_EQ(stray->quantityOrdered(), 0);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(summaries(), QStringList{"Created PO-0001"});   // line edits write no entry
}

TEST_F(PurchaseOrderServiceTest, MarkingOrderedFillsTheNeededByDateFromTheLeadTime) {
    PurchaseOrder* o = makeOrder("PO-0007", "draft", akuma);
    makeLine(o, soapBar, 10, 2.5);
    makeLine(o, shirtM, 5, 5);
    // Fills in status, time, user and the expected date, then saves and writes one entry.
    orders.markOrdered(o, admin, now());
    EXPECT_EQ(o->statusRaw(), "ordered");
    EXPECT_EQ(o->orderedAt(), now());
    EXPECT_EQ(o->orderedBy(), "Ama Mensah");
    // 10 March plus the supplier's lead time of 3 days, set to midnight: the time of day, 14:30,
    // is dropped.
    const QDateTime expected(QDate(2026, 3, 13), QTime(0, 0));
    EXPECT_EQ(o->expectedDate(), expected);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0]->summary(), "Ordered PO-0007 from Akuma Traders");
    // 10 × 2.5 + 5 × 5 = 50. The entry shows the date that was just filled in.
    EXPECT_EQ(log()[0]->details(), QString::fromUtf8("2 line(s), \u20b550.00, expected ") +
                                       ReceiptDocument::dateText(QDate(2026, 3, 13)));

    // Without a supplier record: 7 days; a date already set stays.
    PurchaseOrder* typed = makeOrder("PO-0008", "draft");
    // A typed name is enough to mark the order as ordered. With no supplier record to give a lead
    // time, 10 March + 7 days = 17 March. The line's cost of 0 is no obstacle either.
    typed->setSupplierName("Market stall");
    makeLine(typed, soapBar, 1, 0);
    orders.markOrdered(typed, admin, now());
    EXPECT_EQ(typed->expectedDate(), QDateTime(QDate(2026, 3, 17), QTime(0, 0)));
    PurchaseOrder* dated = makeOrder("PO-0009", "draft", akuma);
    // Noon shows that a date already set is kept whole, neither worked out again nor cut to
    // midnight.
    dated->setExpectedDate(QDateTime(QDate(2026, 4, 1), QTime(12, 0)));
    makeLine(dated, soapBar, 1, 0);
    orders.markOrdered(dated, admin, now());
    EXPECT_EQ(dated->expectedDate(), QDateTime(QDate(2026, 4, 1), QTime(12, 0)));

    PurchaseOrder* failing = makeOrder("PO-0010", "draft", akuma);
    makeLine(failing, soapBar, 1, 0);
    // The failed save has to undo the status and the filled-in date too; otherwise the order in
    // memory would read as ordered while the stored one is still a draft.
    failEverySave();
    EXPECT_THROW(orders.markOrdered(failing, admin, now()), StoreError);
    EXPECT_EQ(failing->statusRaw(), "draft");
    EXPECT_FALSE(failing->expectedDate());
    EXPECT_FALSE(store->hasChanges());
    // One entry for each of the three orders marked above, and none for the failed one.
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(PurchaseOrderServiceTest, DetailsChangeInEveryStatusButTheSupplierOnlyWhileEditable) {
    auto* other = makeSupplier("Osu Wholesale", 5);
    PurchaseOrder* done = makeOrder("PO-0003", "received", akuma);
    // Ordered 2 at a cost of 1, received 2 worth 2: a complete delivery, in line with the received
    // status.
    makeLine(done, soapBar, 2, 1, 2, 2);
    const QDateTime by(QDate(2026, 3, 20), QTime(0, 0));
    // The supplier passed in is the one the order already has, which is no change, so even a
    // received order accepts the call. Notes are stored trimmed.
    orders.saveDetails(done, akuma, by, "  Call before delivery \n", manager);
    EXPECT_EQ(done->expectedDate(), by);
    EXPECT_EQ(done->notes(), "Call before delivery");
    EXPECT_EQ(summaries(), QStringList{"Saved PO-0003"});
    EXPECT_EQ(log()[0]->details(), "");

    // A different supplier gets the whole call refused: the cleared date and the note "x" passed
    // along with it aren't taken over either.
    EXPECT_EQ(refusal<PurchaseOrderError>([&] { orders.saveDetails(done, other, std::nullopt, "x", manager); }),
              QStringLiteral("This order is Received") + kNotEditable);
    EXPECT_EQ(done->supplier(), akuma);
    EXPECT_EQ(done->expectedDate(), by);
    EXPECT_EQ(done->notes(), "Call before delivery");

    PurchaseOrder* draft = makeOrder("PO-0004", "draft", akuma);
    // The new supplier's name replaces the copy on the order, and setting no supplier empties it.
    // That differs from deleting the supplier's record, after which the order keeps the name.
    orders.saveDetails(draft, other, std::nullopt, "", manager);
    EXPECT_EQ(draft->supplier(), other);
    EXPECT_EQ(draft->supplierName(), "Osu Wholesale");
    orders.saveDetails(draft, nullptr, std::nullopt, "", manager);
    EXPECT_EQ(draft->supplier(), nullptr);
    EXPECT_EQ(draft->supplierName(), "");
}

TEST_F(PurchaseOrderServiceTest, ClosingShortCountsOnlyWhatNeverCame) {
    PurchaseOrder* o = makeOrder("PO-0005", "partiallyReceived", akuma);
    makeLine(o, soapBar, 10, 1, 4, 4);
    // Missing units are counted line by line with 0 as the floor: 6, 0 and 0.5 make 6.5.
    // Subtracting the two extra shirts would give 6 − 2 + 0.5 = 4.5 and hide units that never
    // came.
    makeLine(o, shirtM, 3, 1, 5, 5);   // over-received: nothing missing, never a negative amount
    makeLine(o, shirtL, 0.5, 1, 0, 0);
    orders.closeShort(o, manager, now());
    EXPECT_EQ(o->statusRaw(), "closedShort");
    EXPECT_EQ(o->closedAt(), now());
    // The half unit stays in the entry, so the total isn't rounded to whole units.
    EXPECT_EQ(log().back()->details(), "6.5 unit(s) never came");
}
