/*
 * Checks the reorder list from sales to purchase orders against a real store. Sales and returns
 * inside two time windows and quantities on open orders feed the suggestions; approvals are kept
 * as records beside them, and approved lines become draft orders. Sold quantities can come from
 * sums or from reading each line, and the tests require both ways to agree wherever the sums can
 * answer. Time is passed in as a fixed moment, so the windows don't move. Rows are snapshots:
 * after a change the tests ask for new ones.
 */
#include "services/ReorderService.h"

#include "PurchasingFixture.h"

#include "services/StockPosting.h"

#include <limits>

using namespace vl;

namespace {

class ReorderServiceTest : public vltest::PurchasingFixture {
protected:
    // Tuesday 10 March 2026, 14:30: the 28-day window starts on 11 February, the 7-day one on 4 March.
    static QDateTime now() { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); }
    // Noon by default, well away from midnight, where the windows begin; tests of the edges pass
    // the hour and minute.
    static QDateTime at(int month, int day, int hour = 12, int minute = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute));
    }

    // A variant that suggests exactly `target` units (nothing sold, nothing on hand, packs of 1).
    ProductVariant* item(const QString& name, double target, Supplier* supplier = nullptr, double cost = 2) {
        return makeVariant(makeProduct(name, cost, supplier), name.left(4).toUpper(), {}, 0, target);
    }
    static QStringList names(const std::vector<ReorderService::Row>& rows) {
        QStringList n;
        for (const auto& r : rows) n << r.variant->displayName();
        return n;
    }
    static ReorderService::Row rowOf(const std::vector<ReorderService::Row>& rows, const ProductVariant* v) {
        for (const auto& r : rows)
            if (r.variant == v) return r;
        // Reports the missing row without stopping the test, as a function with a return value
        // can't use a fatal check. The caller goes on with an empty row.
        ADD_FAILURE() << "no row for " << v->displayName().toStdString();
        return {};
    }
};

} // namespace

// The windows cover whole calendar days and count today as one of them, so 28 days reach back to
// midnight 27 days ago. At the other end they stop at the given moment, which still counts.
TEST_F(ReorderServiceTest, SalesCountByTheirSaleDateInsideEachWindow) {
    EXPECT_TRUE(reorder.rows(14, now()).empty());   // an empty store

    struct Case {
        const char* what;
        QDateTime dated;
        double in28, in7;
    };
    const Case cases[] = {
        {"today at midnight", at(3, 10, 0, 0), 1, 1},
        {"exactly now", now(), 1, 1},
        {"a minute after now", now().addSecs(60), 0, 0},
        {"27 days before today at midnight", at(2, 11, 0, 0), 1, 0},
        {"28 days before today, late", at(2, 10, 23, 59), 0, 0},
        {"6 days before today", at(3, 4, 0, 0), 1, 1},
        {"7 days before today, late", at(3, 3, 23, 59), 1, 0},
    };
    // Runs parallel to cases: the variant at an index belongs to the case at that index. With one
    // variant for each sale, the figures can't mix.
    std::vector<ProductVariant*> variants;
    for (const Case& c : cases) {
        variants.push_back(item(c.what, 0));
        store->save();
        makeSale(c.dated, {{variants.back(), 1}});
    }
    const ReorderService::SoldQuantities sold = reorder.soldQuantities(now());
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A variant without sales in the window may have no entry, so the fallback reads as
        // nothing sold.
        const auto figures = sold.value(variants[i]->id(), {0.0, 0.0});
        EXPECT_EQ(figures.first, cases[i].in28) << cases[i].what;
        EXPECT_EQ(figures.second, cases[i].in7) << cases[i].what;
    }
}

// One sale covers four kinds of line: partly returned (5 − 2 = 3), returned beyond what was sold
// (3 − 4 counts as 0), variant gone but its id kept (4), and neither variant nor id. The sale is a
// day old, so both windows show the same figures.
TEST_F(ReorderServiceTest, ReturnsAreNettedPerLineAndNeverBelowNothing) {
    ProductVariant* soap = item("Soap", 0);
    ProductVariant* rice = item("Rice", 0);
    store->save();
    const QUuid gone = QUuid::createUuid();
    Sale* sale = makeSale(at(3, 9), {{soap, 5}, {rice, 3}, {nullptr, 4}, {nullptr, 6}});
    const auto lines = sale->sortedLines();
    lines[2]->setVariantID(gone);   // the variant is gone, its id is kept
    auto* back = store->create<SaleReturn>();
    store->insert(back);
    for (auto [line, quantity] : {std::pair{lines[0], 2.0}, std::pair{lines[1], 4.0}}) {
        auto* r = store->create<SaleReturnLine>(qint64(0));
        store->insert(r);
        r->setSaleReturn(back);
        r->setSaleLine(line);
        r->setQuantity(quantity);
    }
    store->save();

    const ReorderService::SoldQuantities sold = reorder.soldQuantities(now());
    EXPECT_EQ(sold.value(soap->id()), (std::pair{3.0, 3.0}));
    EXPECT_EQ(sold.value(rice->id()), (std::pair{0.0, 0.0}));
    // Fully returned is still an entry, with zeros, and not a missing key.
    EXPECT_TRUE(sold.contains(rice->id()));
    EXPECT_EQ(sold.value(gone), (std::pair{4.0, 4.0}));
    EXPECT_EQ(sold.size(), 3);   // the line with neither is left out
}

TEST_F(ReorderServiceTest, WhatIsStillToComeOnOpenOrders) {
    struct Case {
        const char* status;
        double ordered, received;
        // nullopt means that the variant must have no entry at all, which differs from an entry of
        // 0 for an open order with nothing left to come.
        std::optional<double> onOrder;
    };
    // What is still to come is ordered minus received, not below 0: 10 − 4 = 6, while 10 ordered
    // and 12 received give 0. An unknown status counts as open; received, cancelled and
    // closedShort don't count.
    const Case cases[] = {
        {"draft", 10, 0, 10},
        {"ordered", 10, 4, 6},
        {"partiallyReceived", 10, 12, 0},
        {"bogus", 3, 0, 3},
        {"received", 10, 10, std::nullopt},
        {"cancelled", 10, 0, std::nullopt},
        {"closedShort", 10, 4, std::nullopt},
    };
    std::vector<ProductVariant*> variants;
    int n = 0;
    for (const Case& c : cases) {
        variants.push_back(item(c.status, 0));
        store->save();
        PurchaseOrder* o = makeOrder(PurchaseOrderService::numberText(++n), c.status);
        makeLine(o, variants.back(), c.ordered, 1, c.received);
    }
    // A second open line of the first variant adds to it; a line whose variant is gone is skipped.
    makeLine(store->fetch<PurchaseOrder>()[1], variants[0], 2, 1);
    ProductVariant* lost = item("Lost", 0);
    store->save();
    makeLine(store->fetch<PurchaseOrder>()[0], lost, 5, 1);
    // The product is removed after the order line was saved, which leaves a line that no longer
    // leads to a variant.
    store->remove(lost->product());
    store->save();

    const QHash<QUuid, double> onOrder = reorder.quantitiesOnOrder();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(onOrder.contains(variants[i]->id()), cases[i].onOrder.has_value()) << cases[i].status;
        // The first variant is left out because its second order line changes its sum; it has its
        // own check after the loop.
        if (cases[i].onOrder && i > 0) {
            EXPECT_EQ(onOrder.value(variants[i]->id()), *cases[i].onOrder) << cases[i].status;
        }
    }
    // 10 from its draft plus 2 from the second line.
    EXPECT_EQ(onOrder.value(variants[0]->id()), 12);
    // The four open cases only, so the line of the removed variant added no entry under any id.
    EXPECT_EQ(onOrder.size(), 4);
}

// One store holds an example of each reason to list a variant or leave it out. The expected names
// then check the selection and the order together.
TEST_F(ReorderServiceTest, RowsListWhatNeedsOrderingOrIsApprovedBySupplierThenItem) {
    Supplier* lower = makeSupplier("akuma traders", 5);   // differs from akuma only in case
    Supplier* bolga = makeSupplier("Bolga Crafts", 10);
    Supplier* nameless = makeSupplier("", 2);
    bolga->setIsArchived(true);   // an archived supplier's products are listed all the same

    ProductVariant* banana = item("Banana", 4, akuma);
    ProductVariant* apple = item("apple", 3, akuma, 1.25);
    ProductVariant* lowerItem = item("Candle", 2, lower);
    ProductVariant* basket = item("Basket", 1, bolga);
    ProductVariant* loose = item("Loose item", 1);
    ProductVariant* anon = item("Anonymous", 1, nameless);
    ProductVariant* enough = item("Enough", 0, akuma);        // suggests nothing: not listed
    ProductVariant* approvedZero = item("Approved zero", 0, akuma);
    ProductVariant* onOrder = item("On order", 5, bolga);     // a draft covers it
    ProductVariant* retired = item("Retired", 9, akuma);
    retired->setIsArchived(true);
    ProductVariant* shelved = item("Shelved", 9, akuma);
    shelved->product()->setIsArchived(true);
    // A variant without a product stays off the list, although its target of 9 with nothing on
    // hand would call for an order.
    ProductVariant* orphan = makeVariant(nullptr, "ORPHAN", {}, 0, 9);
    store->save();
    // Approval keeps a line with nothing to order on the list, but doesn't bring back an archived
    // variant: of these two only "Approved zero" is listed.
    for (ProductVariant* v : {approvedZero, retired}) store->create<ReorderApproval>(v, 0.0, 0.0, QStringLiteral("Esi Owusu"));
    store->create<ReorderApproval>(approvedZero, 7.0, 7.0, QStringLiteral("Someone later"));   // the first one counts
    store->save();
    makeLine(makeOrder("PO-0001", "draft"), onOrder, 5, 1);

    const std::vector<ReorderService::Row> rows = reorder.rows(14, now());
    // Supplier names come first, then item names without regard to case, so "apple" precedes
    // "Approved zero". Lines with an empty supplier name go last, whether the supplier has no name
    // or there is none; "Anonymous" and "Loose item" are sorted together there.
    EXPECT_EQ(names(rows), (QStringList{"apple", "Approved zero", "Banana", "Candle", "Basket", "Anonymous", "Loose item"}));
    // These variants matter by their absence from the names above; the macros only keep the
    // compiler from warning about unused variables.
    Q_UNUSED(enough);
    Q_UNUSED(orphan);
    Q_UNUSED(shelved);

    EXPECT_EQ(rowOf(rows, banana).result.quantity, 4);
    const ReorderService::Row a = rowOf(rows, apple);
    EXPECT_EQ(a.id(), apple->id());
    EXPECT_EQ(a.supplierName, "Akuma Traders");
    EXPECT_EQ(a.supplierID, akuma->id());
    EXPECT_EQ(a.unitCost, 1.25);
    EXPECT_EQ(a.onHand, 0);
    EXPECT_EQ(a.onOrder, 0);
    EXPECT_EQ(a.status(), "Automatic");
    EXPECT_EQ(a.approval, nullptr);
    // The input in order: 0 on hand, 0 on order, target 3, packs of 1, 3 days lead time from the
    // supplier, 14 days cover, and no sales in either window.
    EXPECT_EQ(a.result, ReorderCalculator::calculate({0, 0, 3, 1, 3, 14, 0, 0}));
    EXPECT_EQ(a.result.quantity, 3);

    const ReorderService::Row z = rowOf(rows, approvedZero);
    // Listed because of its approval alone, as the suggestion is 0. The status names the first
    // approver, not the later one.
    EXPECT_EQ(z.result.quantity, 0);
    ASSERT_NE(z.approval, nullptr);
    EXPECT_EQ(z.approval->approvedBy(), "Esi Owusu");
    EXPECT_EQ(z.status(), "Approved by Esi Owusu");

    const ReorderService::Row l = rowOf(rows, loose);
    EXPECT_EQ(l.supplierName, "");
    // No supplier means no id, while the supplier without a name below does have one. The id tells
    // these two apart where the name can't.
    EXPECT_FALSE(l.supplierID);
    EXPECT_EQ(l.result.days, 7 + 14);   // no supplier: a lead time of 7
    EXPECT_EQ(rowOf(rows, basket).result.days, 10 + 14);
    EXPECT_EQ(rowOf(rows, anon).supplierID, nameless->id());
    EXPECT_EQ(rowOf(rows, lowerItem).supplierName, "akuma traders");

    // The draft counted: more wanted than it brings lists the item with it on order.
    onOrder->setTargetStock(8);
    store->save();
    // Asked for again because the earlier rows hold the figures from before the change. Target 8
    // less the 5 on order leaves 3.
    const ReorderService::Row o = rowOf(reorder.rows(14, now()), onOrder);
    EXPECT_EQ(o.onOrder, 5);
    EXPECT_EQ(o.result.quantity, 3);
}

TEST_F(ReorderServiceTest, SalesOfTheWindowDriveTheSuggestion) {
    ProductVariant* soap = item("Soap", 5, akuma);
    soap->setQuantityOnHand(3);
    soap->product()->setPackSize(6);
    store->save();
    // 20 February is inside the 28 days but outside the last 7, so 12 + 8 = 20 are sold in the
    // long window and 8 in the short one.
    makeSale(at(2, 20), {{soap, 12}});
    makeSale(at(3, 8), {{soap, 8}});
    makeSale(at(1, 20), {{soap, 100}});   // before the window
    const std::vector<ReorderService::Row> rows = reorder.rows(14, now());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].soldLast28, 20);
    EXPECT_EQ(rows[0].soldLast7, 8);
    // (20 + 8) / 35 = 0.8 a day over 3 + 14 days = 13.6, + 5 − 3 = 15.6, in packs of 6: 18.
    EXPECT_EQ(rows[0].result.quantity, 18);
}

// The sums and the lines of the window's returns give what reading every sale line of the window gives:
// on the store that made the records, on the file opened afresh, with unsaved sales, changed and
// deleted lines and returns, a sale moved out of the window, and after a rollback. The list's lines
// follow from those figures.
TEST_F(ReorderServiceTest, SoldFiguresFromTheSumsAreThoseOfReadingEveryLine) {
    ProductVariant* soap = item("Soap", 20, akuma);
    ProductVariant* rice = item("Rice", 30, akuma);
    rice->product()->setPackSize(6);
    ProductVariant* salt = item("Salt", 2);
    ProductVariant* oil = item("Oil", 12, akuma);
    ProductVariant* gift = item("Gift", 0);   // only ever on a line of no quantity
    store->save();
    Sale* monday = makeSale(at(3, 9), {{soap, 5}, {rice, 3.25}, {salt, 2}, {gift, 0}});
    Sale* lastWeek = makeSale(at(3, 5), {{soap, 1.5}, {oil, 4}});
    Sale* firstDay = makeSale(at(2, 11, 0, 0), {{salt, 7}});
    // One minute before the window opens. Its large quantity would stand out at once in soap's
    // figure if it were counted.
    Sale* before = makeSale(at(2, 10, 23, 59), {{soap, 100}});
    makeSale(now().addSecs(60), {{soap, 50}});
    Sale* february = makeSale(at(2, 20), {{rice, 10}, {oil, 2}});
    // Records a return against a sale with its own time of recording, which may lie in another
    // period than the sale's date. Numbers come from the count of returns so far, so they run R-1,
    // R-2 and on.
    auto giveBack = [&](Sale* sale, const QDateTime& recorded, const std::vector<std::pair<SaleLine*, double>>& lines) {
        auto* back = store->create<SaleReturn>(QStringLiteral("R-%1").arg(store->count<SaleReturn>() + 1));
        store->insert(back);
        back->setSale(sale);
        back->setRecordedAt(recorded);
        for (auto [line, quantity] : lines) {
            auto* r = store->create<SaleReturnLine>(qint64(0));
            store->insert(r);
            r->setSaleReturn(back);
            r->setSaleLine(line);
            r->setQuantity(quantity);
        }
        return back;
    };
    const auto mondayLines = monday->sortedLines();
    giveBack(monday, at(3, 9, 15), {{mondayLines[0], 2}, {mondayLines[1], 4}});   // more rice back than sold
    // Kept in a variable because its line is deleted further down, to see the figure for soap rise
    // again.
    SaleReturn* second = giveBack(monday, at(3, 10, 9), {{mondayLines[0], 1}});      // the same line again
    // Recorded inside the window for a sale dated before it. It must not lower soap's figure,
    // since the sale itself isn't counted.
    giveBack(before, at(2, 12), {{before->sortedLines()[0], 10}});                  // a sale before the window
    giveBack(february, at(3, 1), {{february->sortedLines()[1], 0.5}});
    store->save();
    // Stock and orders change too, as in a shop; they weigh on the lines, not on what was sold.
    postStockMovement(*store, StockPosting(salt, MovementType::adjustment, 3, "Esi Owusu", Instant::from(at(3, 2))));
    postStockMovement(*store, StockPosting(soap, MovementType::received, 6, "Esi Owusu", Instant::from(at(3, 3))));
    store->save();
    makeLine(makeOrder("PO-0001", "draft"), soap, 10, 1);
    makeLine(makeOrder("PO-0002", "partiallyReceived"), rice, 12, 1, 6, 6);
    makeLine(makeOrder("PO-0003", "received"), oil, 8, 1, 8, 8);

    // Writes each row out with its sums, so that two stores can be compared as text and a
    // difference shows which figure is off.
    auto lineTexts = [&](Store& s) {
        QStringList out;
        for (const ReorderService::Row& r : ReorderService(s).rows(14, now()))
            out << r.variant->displayName() + QStringLiteral(": %1 / %2, on hand %3, on order %4 → %5 | ")
                                                  .arg(r.soldLast28).arg(r.soldLast7).arg(r.onHand).arg(r.onOrder).arg(r.result.quantity) +
                       r.result.working;
        return out;
    };
    // Sums first: reading loads what the sums would otherwise answer without it.
    auto same = [&](Store& s, const char* what) {
        const ReorderService service(s);
        const std::optional<ReorderService::SoldQuantities> fromSums = service.soldQuantitiesFromSums(now());
        // Sums that decline to answer give nullopt. The fatal check leaves only this lambda,
        // before the value is used below.
        ASSERT_TRUE(fromSums.has_value()) << what;
        EXPECT_EQ(*fromSums, service.soldQuantitiesByReading(now())) << what;
        EXPECT_EQ(*fromSums, service.soldQuantities(now())) << what;
    };

    // The 28-day figures: soap 5 − 2 − 1 + 1.5 = 3.5; rice 10, as Monday's 3.25 less 4 counts as 0
    // and takes nothing from February; salt 2 + 7 = 9; oil 4 + 2 − 0.5 = 5.5. In the last 7 days
    // only the sales of 5 and 9 March remain. Gift has an entry although its quantity is 0.
    const ReorderService::SoldQuantities expected = {
        {soap->id(), {3.5, 3.5}}, {rice->id(), {10, 0}}, {salt->id(), {9, 2}}, {oil->id(), {5.5, 4}}, {gift->id(), {0, 0}}};
    EXPECT_EQ(reorder.soldQuantities(now()), expected);
    same(*store, "the store that made them");
    const QStringList lines = lineTexts(*store);
    // Gift isn't listed: it has no target and no sales, so nothing is suggested.
    ASSERT_EQ(lines.size(), 4);

    {
        // Asks for the sums before anything else has been read from this store.
        auto reopened = Store::open(store->filePath());
        EXPECT_EQ(ReorderService(*reopened).soldQuantitiesFromSums(now()), expected);
        EXPECT_EQ(lineTexts(*reopened), lines) << "the lines from the sums on a store just opened";
    }
    {
        // Opened again, because writing out the rows above has already loaded records into the
        // other store.
        auto reopened = Store::open(store->filePath());
        same(*reopened, "a store just opened");
    }

    auto reopened = Store::open(store->filePath());
    Store& s = *reopened;
    // Records belong to the store that loaded them, so the originals serve only for their ids and
    // are looked up again in the reopened store.
    auto find = [&](ProductVariant* v) { return s.byId<ProductVariant>(v->id()); };
    auto sale = [&](Sale* x) { return s.byId<Sale>(x->id()); };
    // Unsaved: a new sale today, a line sold again in another quantity, a sale moved out of the window,
    // a sale deleted with its lines, a new return, a return line taken back.
    auto* today = s.create<Sale>(QStringLiteral("S-new"));
    s.insert(today);
    today->setSaleDate(at(3, 10, 8));
    for (auto [v, q] : {std::pair{find(soap), 2.0}, std::pair{find(salt), 1.0}}) {
        auto* l = s.create<SaleLine>(qint64(0));
        s.insert(l);
        l->setSale(today);
        l->setVariant(v);
        l->setVariantID(v->id());
        l->setQuantity(q);
    }
    // Soap goes from 1.5 to 2.5 on this line. The sums have to follow a changed quantity that is
    // not yet saved.
    sale(lastWeek)->sortedLines()[0]->setQuantity(2.5);
    // Takes 10 rice and 2 oil out of the window, and with them the return of 0.5 oil, although
    // that was recorded inside it.
    sale(february)->setSaleDate(at(1, 5));
    s.remove(sale(firstDay));
    auto* late = s.create<SaleReturn>(QStringLiteral("R-new"));
    s.insert(late);
    late->setSale(sale(lastWeek));
    late->setRecordedAt(at(3, 10, 12));
    auto* lateLine = s.create<SaleReturnLine>(qint64(0));
    s.insert(lateLine);
    lateLine->setSaleReturn(late);
    // The oil line: 4 sold less the 1 given back here.
    lateLine->setSaleLine(sale(lastWeek)->sortedLines()[1]);
    lateLine->setQuantity(1);
    // Removes the line but leaves its return, so the 1 soap it took off counts as sold again.
    s.remove(s.byId<SaleReturn>(second->id())->lines().front());
    same(s, "unsaved sales, lines and returns");
    EXPECT_EQ(ReorderService(s).soldQuantities(now()).value(soap->id()), (std::pair{7.5, 7.5}));

    s.rollback();
    same(s, "after a rollback");
    // The changes were never saved, so dropping them has to bring back the figures from the file.
    EXPECT_EQ(ReorderService(s).soldQuantities(now()), expected);
}

// Some records can't be judged from sums. soldQuantitiesFromSums then returns nullopt instead of a
// wrong number, and soldQuantities has to give what reading the lines gives.
TEST_F(ReorderServiceTest, SumsLeaveToReadingWhatOnlyTheRecordsTell) {
    ProductVariant* soap = item("Soap", 0);
    store->save();
    Sale* sale = makeSale(at(3, 9), {{soap, 5}});
    struct Case {
        const char* what;
        // Takes the store as an argument because each run opens its own. The lambdas use the outer
        // sale and soap only to look up their ids in it.
        std::function<void(Store&)> change;
    };
    const Case cases[] = {
        {"a line whose variant is gone keeps its id",
         [&](Store& s) {
             auto* l = s.create<SaleLine>(qint64(1));
             s.insert(l);
             l->setSale(s.byId<Sale>(sale->id()));
             // An id that matches no variant, set without a variant: the quantity can only be
             // credited by looking at the line itself.
             l->setVariantID(QUuid::createUuid());
             l->setQuantity(2);
         }},
        {"a return recorded before the window against a sale dated in it",
         [&](Store& s) {
             auto* later = s.create<Sale>(QStringLiteral("S-later"));
             s.insert(later);
             later->setSaleDate(at(3, 1));
             auto* l = s.create<SaleLine>(qint64(0));
             s.insert(l);
             l->setSale(later);
             l->setVariant(s.byId<ProductVariant>(soap->id()));
             l->setQuantity(4);
             auto* back = s.create<SaleReturn>(QStringLiteral("R-early"));
             s.insert(back);
             back->setSale(later);
             // The window opens on 11 February, so a search among returns recorded inside it would
             // miss this one, although its sale of 1 March counts.
             back->setRecordedAt(at(1, 15));
             auto* r = s.create<SaleReturnLine>(qint64(0));
             s.insert(r);
             r->setSaleReturn(back);
             r->setSaleLine(l);
             r->setQuantity(3);
         }},
    };
    for (const Case& c : cases) {
        // Run once with the change only in memory and once written to the file and loaded again,
        // since the sums must notice both.
        for (bool saved : {false, true}) {
            auto reopened = Store::open(store->filePath());
            c.change(*reopened);
            if (saved) {
                reopened->save();
                reopened = Store::open(store->filePath());
            }
            const ReorderService service(*reopened);
            // nullopt, not an empty result: an empty result would claim that nothing was sold.
            EXPECT_FALSE(service.soldQuantitiesFromSums(now())) << c.what << (saved ? ", saved" : ", unsaved");
            EXPECT_EQ(service.soldQuantities(now()), service.soldQuantitiesByReading(now())) << c.what;
            if (!saved) reopened->rollback();
        }
    }
}

// ---- approvals ---------------------------------------------------------------------------------

class ReorderApprovalTest : public ReorderServiceTest {
protected:
    // Runs after the base fixture is complete, so the store is ready for use. The save matters to
    // the tests that check for pending changes, which must begin with none.
    ReorderApprovalTest() {
        banana = item("Banana", 24, akuma);
        store->save();
    }
    // Works the list out anew on each call, so it shows approvals and stock as they are at that
    // moment.
    ReorderService::Row bananaRow() { return rowOf(reorder.rows(14, now()), banana); }

    ProductVariant* banana = nullptr;
};

TEST_F(ReorderApprovalTest, ApprovingKeepsTheQuantityAndLogsHowItCame) {
    const ReorderService::Row automatic = bananaRow();
    // Without a quantity, a line that has no approval yet is approved at its suggestion, here 24.
    reorder.approve(automatic, std::nullopt, std::nullopt, manager, now());
    ReorderService::Row row = bananaRow();
    ASSERT_NE(row.approval, nullptr);
    EXPECT_EQ(row.approval->quantity(), 24);
    EXPECT_EQ(row.approval->suggestedQuantity(), 24);
    EXPECT_EQ(row.approval->approvedBy(), "Esi Owusu");
    EXPECT_EQ(row.approval->approvedAt(), now());
    EXPECT_EQ(row.approval->aiReason(), "");
    EXPECT_EQ(row.approval->variantID(), banana->id());
    EXPECT_EQ(log().back()->summary(), "Approved reorder of 24 Banana");
    // Approved as suggested, the entry keeps the whole calculation; a changed quantity, as below,
    // is logged as the two numbers instead.
    EXPECT_EQ(log().back()->details(), automatic.result.working);

    reorder.approve(row, 30.0, std::nullopt, manager, now());
    EXPECT_EQ(log().back()->summary(), "Approved reorder of 30 Banana");
    EXPECT_EQ(log().back()->details(), "Suggested 24; changed to 30");

    // Again without a quantity: the approved one stays, approver and time renew.
    reorder.approve(bananaRow(), std::nullopt, std::nullopt, admin, now().addSecs(60));
    row = bananaRow();
    EXPECT_EQ(row.approval->quantity(), 30);
    EXPECT_EQ(row.approval->approvedBy(), "Ama Mensah");
    EXPECT_EQ(row.approval->approvedAt(), now().addSecs(60));
    // Approving again updates the one record of the variant and adds no second.
    EXPECT_EQ(store->count<ReorderApproval>(), 1);

    reorder.approve(row, 18.0, QStringLiteral("Sales are slowing after the holidays."), manager, now());
    // The row was taken before the call, but its approval points to the record that approve has
    // just changed, so the new reason can be read through it.
    EXPECT_EQ(row.approval->aiReason(), "Sales are slowing after the holidays.");
    EXPECT_EQ(log().back()->summary(), "Accepted the AI suggestion to order 18 Banana");
    EXPECT_EQ(log().back()->details(), "App suggested 24. AI: Sales are slowing after the holidays.");
    reorder.approve(bananaRow(), 0.0, std::nullopt, manager, now());   // 0 is allowed, and clears the AI's reason
    EXPECT_EQ(bananaRow().approval->quantity(), 0);
    EXPECT_EQ(bananaRow().approval->aiReason(), "");
    EXPECT_EQ(bananaRow().status(), "Approved by Esi Owusu");

    reorder.reset(bananaRow(), manager);
    EXPECT_EQ(bananaRow().approval, nullptr);
    EXPECT_EQ(log().back()->summary(), "Reset the reorder line for Banana to automatic");
    // Counted before the second reset, to show that resetting an automatic line writes no entry.
    const qsizetype entries = log().size();
    reorder.reset(bananaRow(), manager);   // already automatic: nothing
    EXPECT_EQ(log().size(), entries);
    EXPECT_FALSE(store->hasChanges());
}

// Each refusal must come before anything is written: the store has no pending changes after the
// call, and at the end there is neither a log entry nor an approval.
TEST_F(ReorderApprovalTest, RefusalsChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Taken once for all cases, which works because none of the calls may change the line.
    const ReorderService::Row row = bananaRow();
    const QString manage = "Only an admin or manager can approve reorders or create purchase orders.";
    const QString negative = "The quantity to order can't be negative.";
    struct Case {
        const char* what;
        // Captures by reference and runs only in the loop below, where refusal gives the sentence
        // of the error.
        std::function<void()> call;
        QString sentence;
    };
    const Case cases[] = {
        {"a negative quantity", [&] { reorder.approve(row, -1.0, std::nullopt, manager, now()); }, negative},
        {"NaN", [&] { reorder.approve(row, nan, std::nullopt, manager, now()); }, negative},
        {"infinity", [&] { reorder.approve(row, std::numeric_limits<double>::infinity(), std::nullopt, manager, now()); },
         negative},
        {"a clerk approves", [&] { reorder.approve(row, 1.0, std::nullopt, clerk, now()); }, manage},
        {"nobody approves all", [&] { reorder.approveAll({row}, nullptr, now()); }, manage},
        {"a clerk resets", [&] { reorder.reset(row, clerk); }, manage},
        {"a clerk orders", [&] { reorder.createPurchaseOrders(14, clerk, now()); }, manage},
        {"nothing approved", [&] { reorder.createPurchaseOrders(14, manager, now()); },
         "Approve at least one line first. Only approved lines become purchase orders."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal<ReorderError>(c.call), c.sentence) << c.what;
        EXPECT_FALSE(store->hasChanges()) << c.what;
    }
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(store->count<ReorderApproval>(), 0);
    // Errors compare by value: two made separately are equal.
    EXPECT_EQ(ReorderError::nothingApproved(), ReorderError::nothingApproved());
    EXPECT_EQ(ReorderError::nothingApproved().kind(), ReorderError::Kind::nothingApproved);
}

// Three lines with three outcomes: Apple is automatic with a suggestion and gets approved, while
// Zero, approved at 0, and Banana, approved at 10, are passed over. The count returned is
// therefore 1.
TEST_F(ReorderApprovalTest, ApproveAllTakesTheAutomaticLinesWithASuggestion) {
    ProductVariant* apple = item("Apple", 6, akuma);
    ProductVariant* zero = item("Zero", 0, akuma);
    store->save();
    store->create<ReorderApproval>(zero, 0.0, 0.0, QStringLiteral("Esi Owusu"));
    store->save();
    reorder.approve(bananaRow(), 10.0, std::nullopt, manager, now());
    const qsizetype entries = log().size();

    EXPECT_EQ(reorder.approveAll(reorder.rows(14, now()), admin, now()), 1);
    const ReorderService::Row appleRow = rowOf(reorder.rows(14, now()), apple);
    ASSERT_NE(appleRow.approval, nullptr);
    EXPECT_EQ(appleRow.approval->quantity(), 6);
    EXPECT_EQ(appleRow.approval->approvedBy(), "Ama Mensah");
    EXPECT_EQ(bananaRow().approval->quantity(), 10);   // an approved line stays as it was
    // One entry for the whole batch, with the number of lines in its summary.
    ASSERT_EQ(log().size(), entries + 1);
    EXPECT_EQ(log().back()->summary(), "Approved 1 reorder line(s) as suggested");
    EXPECT_EQ(log().back()->details(), "");

    // Every line is approved by now, so a second run reports 0 and logs nothing.
    EXPECT_EQ(reorder.approveAll(reorder.rows(14, now()), admin, now()), 0);
    EXPECT_EQ(log().size(), entries + 1);
}

// Follows approvals of each kind into orders: an AI quantity, a changed one, one as suggested, one
// without supplier and one at 0. The orders come by supplier as in the list, with the lines that
// have no supplier last.
TEST_F(ReorderApprovalTest, ApprovedLinesBecomeOneDraftPerSupplierAndTheApprovalsGo) {
    Supplier* bolga = makeSupplier("Bolga Crafts", 10);
    ProductVariant* apple = item("Apple", 6, akuma, 1.5);
    ProductVariant* basket = item("Basket", 2, bolga, 20);
    ProductVariant* loose = item("Loose item", 12, nullptr, 0.5);
    ProductVariant* extra = item("Extra", 3, akuma);
    store->save();
    // An existing order makes the numbering go on from the highest number: the first new one is
    // PO-0041.
    makeOrder("PO-0040");
    reorder.approve(rowOf(reorder.rows(14, now()), apple), 4.0, QStringLiteral("Fewer will do."), manager, now());
    reorder.approve(bananaRow(), 30.0, std::nullopt, manager, now());
    reorder.approve(rowOf(reorder.rows(14, now()), basket), std::nullopt, std::nullopt, admin, now());
    reorder.approve(rowOf(reorder.rows(14, now()), loose), std::nullopt, std::nullopt, admin, now());
    reorder.approve(rowOf(reorder.rows(14, now()), extra), 0.0, std::nullopt, admin, now());
    // Approved at the suggestion of 12; the suggestion has since grown to 18.
    loose->setTargetStock(18);
    store->save();
    // Taken before the orders exist. Creating them removes the approvals and puts the goods on
    // order, so later rows would show other sums than the notes quote.
    const std::vector<ReorderService::Row> before = reorder.rows(14, now());
    const qsizetype entries = log().size();

    const std::vector<PurchaseOrder*> made = reorder.createPurchaseOrders(14, manager, now());
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->number(), "PO-0041");
    EXPECT_EQ(made[1]->number(), "PO-0042");
    EXPECT_EQ(made[2]->number(), "PO-0043");
    for (const PurchaseOrder* o : made) {
        // Already saved when the call returns; the caller has no save to do.
        EXPECT_EQ(o->state(), State::Stored);
        EXPECT_EQ(o->statusRaw(), "draft");
        EXPECT_TRUE(o->fromReorderList());
        EXPECT_EQ(o->createdAt(), now());
        EXPECT_EQ(o->createdBy(), "Esi Owusu");
        EXPECT_FALSE(o->expectedDate());
    }
    EXPECT_EQ(made[0]->supplier(), akuma);
    EXPECT_EQ(made[1]->supplierName(), "Bolga Crafts");
    EXPECT_EQ(made[2]->supplier(), nullptr);
    EXPECT_EQ(made[2]->supplierName(), "");

    const auto akumaLines = made[0]->sortedLines();
    ASSERT_EQ(akumaLines.size(), 2u);   // Extra at 0 makes no line
    EXPECT_EQ(akumaLines[0]->itemName(), "Apple");
    EXPECT_EQ(akumaLines[0]->sortOrder(), 0);
    EXPECT_EQ(akumaLines[0]->quantityOrdered(), 4);
    EXPECT_EQ(akumaLines[0]->unitCost(), 1.5);
    // A note has one of three forms: the AI's reason with both quantities, the suggestion beside a
    // changed quantity, or the full calculation followed by the approver.
    EXPECT_EQ(akumaLines[0]->suggestionNote(), "AI suggestion 4 (app suggested 6), accepted by Esi Owusu: Fewer will do.");
    EXPECT_EQ(akumaLines[1]->itemName(), "Banana");
    EXPECT_EQ(akumaLines[1]->sortOrder(), 1);
    EXPECT_EQ(akumaLines[1]->suggestionNote(), "Suggested 24, approved 30 by Esi Owusu");
    const auto basketLine = made[1]->sortedLines().at(0);
    EXPECT_EQ(basketLine->variant(), basket);
    EXPECT_EQ(basketLine->suggestionNote(), rowOf(before, basket).result.working + " Approved by Ama Mensah.");
    const auto looseLine = made[2]->sortedLines().at(0);
    // The order takes the approved 12, not the 18 that the list suggests by now.
    EXPECT_EQ(looseLine->quantityOrdered(), 12);
    EXPECT_TRUE(rowOf(before, loose).result.working.endsWith(QString::fromUtf8("\u2192 order 18.")));
    // Counts as approved as suggested, because the approval is compared with the suggestion stored
    // in it, 12, and not with today's 18. The calculation quoted is today's all the same.
    EXPECT_EQ(looseLine->suggestionNote(), rowOf(before, loose).result.working + " Approved by Ama Mensah.");

    EXPECT_EQ(store->count<ReorderApproval>(), 0);   // the one at 0 too
    // One entry for each order, in the order they were made.
    ASSERT_EQ(log().size(), entries + 3);
    EXPECT_EQ(log()[entries]->summary(), "Created PO-0041 from the reorder list");
    // 4 Apple at 1.50 and 30 Banana at 2.00 make 6.00 + 60.00 = 66.00.
    EXPECT_EQ(log()[entries]->details(), QString::fromUtf8("Akuma Traders: 2 line(s), \u20b566.00"));
    // 12 at 0.50 make 6.00. The missing supplier is put into words, since its name is empty.
    EXPECT_EQ(log()[entries + 2]->details(), QString::fromUtf8("No supplier yet: 1 line(s), \u20b56.00"));
    // The drafts are on order now: the next suggestions drop.
    EXPECT_EQ(rowOf(reorder.rows(14, now()), loose).onOrder, 12);
}

// Creating orders works completely or not at all. A refusal keeps the approval at 0, and a failed
// save must leave no order, line or log entry and keep the approval.
TEST_F(ReorderApprovalTest, OnlyZeroApprovalsOrAFailedSaveLeaveEverythingAsItWas) {
    reorder.approve(bananaRow(), 0.0, std::nullopt, manager, now());
    EXPECT_EQ(refusal<ReorderError>([&] { reorder.createPurchaseOrders(14, manager, now()); }),
              "Approve at least one line first. Only approved lines become purchase orders.");
    EXPECT_EQ(store->count<ReorderApproval>(), 1);

    reorder.approve(bananaRow(), 5.0, std::nullopt, manager, now());
    const qsizetype entries = log().size();
    // Stays in force for the rest of the test, so the approve call further down fails too.
    failEverySave();
    EXPECT_THROW(reorder.createPurchaseOrders(14, manager, now()), StoreError);
    // The failed call has to drop its own changes; otherwise the next successful save would write
    // half-finished orders.
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<PurchaseOrder>(), 0);
    EXPECT_EQ(store->count<PurchaseOrderLine>(), 0);
    EXPECT_EQ(log().size(), entries);
    ASSERT_EQ(store->count<ReorderApproval>(), 1);
    EXPECT_EQ(bananaRow().approval->quantity(), 5);

    EXPECT_THROW(reorder.approve(bananaRow(), 7.0, std::nullopt, manager, now()), StoreError);
    // The record was changed in memory before the save failed, so 5 here shows that the old value
    // was restored.
    EXPECT_EQ(bananaRow().approval->quantity(), 5);
    EXPECT_EQ(log().size(), entries);
}
