// The alert list (stock, overdue orders, unusual changes), the unusual-change rule and its window,
// the review of a change, and the store cache that the dashboard and its badge share.
#include "services/AlertService.h"

#include "InsightFixture.h"
#include "services/ReceiptDocument.h"

#include <gtest/gtest.h>

using namespace vl;
using vltest::InsightShop;
using vltest::ItemSpec;

namespace {

const QDateTime kNow = InsightShop::march(20, 10);

QString uuid(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::vector<StockAlert> alertsOf(InsightShop& shop, const UnusualChangeRule& rule = {}, const QDateTime& now = kNow) {
    return AlertService::alerts(shop.store->fetch<ProductVariant>(), shop.store->fetch<PurchaseOrder>(),
                                shop.store->fetch<StockMovement>(), rule, now);
}

QStringList titles(const std::vector<StockAlert>& alerts) {
    QStringList t;
    for (const auto& a : alerts) t << a.title;
    return t;
}

} // namespace

TEST(StockAlerts, ListsItemsByNameIgnoringCaseWithTheirFiguresAndSkipsArchivedOnes) {
    InsightShop shop;
    ProductVariant* banana = shop.item({"Banana", "BAN", 0});
    ProductVariant* apple = shop.item({"apple", "", 3, 5});
    shop.item({"Cherry", "", -2, 0});
    shop.item({"Date", "DAT", 0.5, 0});   // above a reorder point of 0: fine
    ProductVariant* egg = shop.item({"Egg", "EGG", 5, 5});
    shop.item({"Fig", "FIG", 0})->setIsArchived(true);
    ProductVariant* grape = shop.item({"Grape", "GRP", 0});
    grape->product()->setIsArchived(true);
    shop.variant(nullptr, "LOOSE", 0);
    Product* mango = shop.product("Mango");
    ProductVariant* mango1 = shop.variant(mango, "M-1", 0);
    ProductVariant* mango2 = shop.variant(mango, "M-2", 1, 2);

    const auto alerts = alertsOf(shop);
    EXPECT_EQ(titles(alerts), QStringList({"apple", "Banana", "Cherry", "Egg", "Mango", "Mango"}));

    struct Expected {
        AlertKind kind;
        QString detail;
        ProductVariant* variant;
    };
    const std::vector<Expected> expected{
        {AlertKind::lowStock, "3 on hand, reorder point 5", apple},
        {AlertKind::outOfStock, "0 on hand · BAN", banana},
        {AlertKind::outOfStock, "-2 on hand", nullptr},
        {AlertKind::lowStock, "5 on hand, reorder point 5 · EGG", egg},
        {AlertKind::outOfStock, "0 on hand · M-1", mango1},
        {AlertKind::lowStock, "1 on hand, reorder point 2 · M-2", mango2},
    };
    ASSERT_EQ(alerts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(alerts[i].title.toStdString());
        EXPECT_EQ(alerts[i].kind, expected[i].kind);
        EXPECT_EQ(alerts[i].detail, expected[i].detail);
        EXPECT_FALSE(alerts[i].date);
        if (const ProductVariant* v = expected[i].variant) {
            EXPECT_EQ(alerts[i].id, (expected[i].kind == AlertKind::outOfStock ? "out-" : "low-") + uuid(v->id()));
            EXPECT_EQ(alerts[i].target, StockAlert::Target::product(v->product()->id()));
        }
    }
    EXPECT_TRUE(AlertService::alerts({}, {}, {}, {}, kNow).empty());
}

TEST(StockAlerts, OverdueOrdersComeAfterStockEarliestFirstWithTheirLateness) {
    InsightShop shop;
    Supplier* accra = shop.supplier("Accra Foods");
    shop.order("PO-0003", "ordered", kNow.addDays(-1), {{10, 0, 1}}, accra);
    PurchaseOrder* three = shop.order("PO-0002", "partiallyReceived", kNow.addDays(-3), {{10, 4, 1}}, accra);
    shop.order("PO-0004", "ordered", kNow.addSecs(-3600), {{10, 0, 1}}, accra);   // expected today
    shop.order("PO-0005", "ordered", kNow.addDays(-2), {{10, 10, 1}}, accra);      // received in full
    shop.order("PO-0006", "ordered", kNow.addDays(-2), {});                        // no lines, no supplier
    for (const char* status : {"draft", "received", "cancelled", "closedShort", "Ordered", "shipped"})
        shop.order(QStringLiteral("PO-%1").arg(status), status, kNow.addDays(-5), {{1, 0, 1}});
    shop.order("PO-0009", "ordered", std::nullopt, {{1, 0, 1}});
    shop.item({"Rice", "RICE", 0});

    const auto alerts = alertsOf(shop);
    EXPECT_EQ(titles(alerts), QStringList({"Rice", "PO-0002 · Accra Foods", "PO-0006 · No supplier", "PO-0003 · Accra Foods"}));
    ASSERT_EQ(alerts.size(), 4u);
    const StockAlert& late = alerts[1];
    EXPECT_EQ(late.kind, AlertKind::overdueOrder);
    EXPECT_EQ(late.detail, "Expected " + ReceiptDocument::dateText(QDate(2026, 3, 17)) + " — 3 days late · Partially Received");
    EXPECT_EQ(late.date, kNow.addDays(-3));
    EXPECT_EQ(late.target, StockAlert::Target::purchaseOrder(three->id()));
    EXPECT_EQ(late.id, "po-" + uuid(three->id()));
    EXPECT_TRUE(alerts[3].detail.endsWith(" — 1 day late · Ordered")) << alerts[3].detail.toStdString();
}

TEST(StockAlerts, DaysLateCountsLocalDaysAndNeverGoesBelowZero) {
    InsightShop shop;
    struct Case {
        std::optional<QDateTime> expected;
        int days;
    };
    const std::vector<Case> cases{{std::nullopt, 0},
                                  {InsightShop::march(19, 23, 59), 1},
                                  {InsightShop::march(17, 0, 0), 3},
                                  {InsightShop::march(20, 0, 0), 0},
                                  {InsightShop::march(25), 0}};
    for (const Case& c : cases) {
        const PurchaseOrder* o = shop.order("PO", "ordered", c.expected);
        EXPECT_EQ(AlertService::daysLate(*o, kNow), c.days) << (c.expected ? c.expected->toString().toStdString() : "none");
    }
}

TEST(UnusualChangeRule, ComesFromTheSettingsAsStoredAndExplainsItself) {
    EXPECT_EQ(UnusualChangeRule(nullptr), UnusualChangeRule(0.2, 5, 500));
    EXPECT_EQ(UnusualChangeRule().summary(), "20% of the stock on hand and at least 5 units, or worth ₵500.00 or more at cost");
    InsightShop shop;
    auto* settings = shop.store->create<AppSettings>(QStringLiteral("Shop"));
    settings->setUnusualPercent(1.5);
    settings->setUnusualMinUnits(-2);
    settings->setUnusualMinValue(0);
    EXPECT_EQ(UnusualChangeRule(settings), UnusualChangeRule(1.5, -2, 0));
    EXPECT_EQ(UnusualChangeRule(0.125, 2.5, 1234.5).summary(),
              "12.5% of the stock on hand and at least 2.5 units, or worth ₵1,234.50 or more at cost");
}

TEST(UnusualChangeRule, ReachingAThresholdCountsAndValueAloneSuffices) {
    InsightShop shop;
    ProductVariant* v = shop.item({"Rice", "RICE", 100, 0, 7});
    struct Case {
        const char* what;
        double before, change;
        std::optional<double> cost;
        UnusualChangeRule rule;
        bool unusual;
    };
    const UnusualChangeRule standard;
    const std::vector<Case> cases{
        {"half of 10 and 5 units", 10, -5, 0, standard, true},
        {"exactly 20% and 20 units", 100, -20, 1, standard, true},
        {"19% but worth 570", 100, -19, 30, standard, true},
        {"19% worth 190", 100, -19, 10, standard, false},
        {"all of 3 but only 3 units", 3, -3, 10, standard, false},
        {"worth exactly 500", 100, -10, 50, standard, true},
        {"up from 0 counts as all of it", 0, 10, 0, standard, true},
        {"up from below 0 as well", -4, 10, 0, standard, true},
        {"but not at 150%", 0, 10, 0, {1.5, 5, 500}, false},
        {"value test switched off", 100, -19, 1000, {0.2, 5, 0}, false},
        {"a negative cost is worth nothing", 100, -19, -30, standard, false},
        {"no change", 10, 0, 1000, standard, false},
        {"0.3 of 3 is 10% despite the division", 3, -0.3, 0, {0.1, 0.3, 0}, true},
        {"the product's cost when the movement has none", 100, -80, std::nullopt, {0.9, 5, 500}, true},
    };
    for (const Case& c : cases) {
        StockMovement* m = shop.movement(v, MovementType::adjustment, c.change, c.before, kNow, c.cost);
        EXPECT_EQ(AlertService::isUnusual(*m, c.rule), c.unusual) << c.what;
    }
    StockMovement* loose = shop.movement(nullptr, MovementType::adjustment, -1, 1, kNow);
    EXPECT_EQ(AlertService::unitCost(*loose), 0);
    EXPECT_EQ(AlertService::unitCost(*shop.movement(v, MovementType::adjustment, -1, 1, kNow)), 7);
    EXPECT_EQ(AlertService::unitCost(*shop.movement(v, MovementType::adjustment, -1, 1, kNow, -3.0)), -3);
}

TEST(UnusualChangeRule, LooksAtAdjustmentsFromThirtyDaysBackToAMinuteAheadNewestFirst) {
    InsightShop shop;
    ProductVariant* v = shop.item({"Rice 5kg", "RICE-5", 100, 0, 55});
    const QDateTime windowStart = QDateTime(QDate(2026, 2, 18), QTime(0, 0));
    EXPECT_EQ(AlertService::unusualWindowStart(kNow), windowStart);
    auto adjust = [&](const QDateTime& when, double change = -50) {
        return shop.movement(v, MovementType::adjustment, change, 100, when, 1.0);
    };
    StockMovement* first = adjust(windowStart);
    adjust(windowStart.addSecs(-1));
    StockMovement* edge = adjust(kNow.addSecs(60));
    StockMovement* soon = adjust(kNow.addSecs(30));
    adjust(kNow.addSecs(61));
    StockMovement* odd = adjust(InsightShop::march(1));
    odd->setTypeRaw("recount");   // a type that names none counts as adjustment
    shop.movement(v, MovementType::sale, -500, 510, InsightShop::march(2), 1.0);
    shop.movement(v, MovementType::received, 500, 10, InsightShop::march(2), 1.0);
    StockMovement* reviewed = adjust(InsightShop::march(3));
    reviewed->setReviewedBy("Kwame");
    StockMovement* tie1 = adjust(InsightShop::march(4));
    StockMovement* tie2 = adjust(InsightShop::march(4));

    EXPECT_EQ(AlertService::unusualChanges(shop.store->fetch<StockMovement>(), {}, kNow),
              (std::vector<StockMovement*>{edge, soon, tie1, tie2, reviewed, odd, first}));
    const auto alerts = alertsOf(shop);
    std::vector<QString> ids;
    for (const auto& a : alerts) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<QString>{"mv-" + uuid(edge->id()), "mv-" + uuid(soon->id()), "mv-" + uuid(tie1->id()), "mv-" + uuid(tie2->id()),
                                         "mv-" + uuid(odd->id()), "mv-" + uuid(first->id())}));
}

TEST(UnusualChangeRule, AnAlertTellsTheChangeItsStockAndItsValue) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice 5kg", "RICE-5", 12, 0, 55});
    rice->setQuantityOnHand(12);
    StockMovement* m = shop.movement(rice, MovementType::adjustment, -28, 40, kNow.addSecs(-60), 55.0,
                                     AdjustmentReason::damaged, "Ama");
    Product* shirt = shop.product("Shirt", 2.005);
    ProductVariant* large = shop.variant(shirt, "SH-L", 100, 0, {"Large"});
    StockMovement* up = shop.movement(large, MovementType::adjustment, 12, 0, kNow.addSecs(-120), std::nullopt,
                                      AdjustmentReason::countCorrection, "Kofi");

    const auto alerts = alertsOf(shop);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].kind, AlertKind::unusualChange);
    EXPECT_EQ(alerts[0].title, "Rice 5kg");
    EXPECT_EQ(alerts[0].detail, "Adjustment — Damaged: -28 (40 → 12), ₵1,540.00 at cost · Ama");
    EXPECT_EQ(alerts[0].date, m->timestamp());
    EXPECT_EQ(alerts[0].target, StockAlert::Target::movement(m->id(), "RICE-5"));
    // 12 × 2.005 = 24.06 rounded half away from zero before it is written.
    EXPECT_EQ(alerts[1].title, "Shirt (Large)");
    EXPECT_EQ(alerts[1].detail, "Adjustment — Count Correction: +12 (0 → 12), ₵24.06 at cost · Kofi");
    EXPECT_EQ(alerts[1].id, "mv-" + uuid(up->id()));
}

TEST(MarkReviewed, RecordsTheReviewerAndLogsIt) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice 5kg", "RICE-5", 12, 0, 55});
    StockMovement* m = shop.movement(rice, MovementType::adjustment, -28, 40, InsightShop::march(19, 9, 30), 55.0,
                                     AdjustmentReason::damaged, "Ama");
    User* efua = shop.user("Efua", UserRole::manager);
    shop.store->save();

    AlertService::markReviewed(*m, efua, *shop.store, kNow);
    EXPECT_FALSE(shop.store->hasChanges());
    EXPECT_EQ(m->reviewedBy(), "Efua");
    EXPECT_EQ(m->reviewedAt(), kNow);
    const auto entries = shop.store->fetch<ActivityEntry>();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->kind(), ActivityKind::alerts);
    EXPECT_EQ(entries[0]->summary(), "Reviewed an unusual stock change: Rice 5kg -28");
    EXPECT_EQ(entries[0]->details(),
              "Adjustment — Damaged by Ama on " + ReceiptDocument::dateTimeText(InsightShop::march(19, 9, 30)));
    EXPECT_EQ(entries[0]->userName(), "Efua");
    EXPECT_TRUE(alertsOf(shop).empty());
    EXPECT_EQ(AlertService::unusualChanges(shop.store->fetch<StockMovement>(), {}, kNow).size(), 1u);
}

TEST(MarkReviewed, RefusesAClerkAndNobodyAndRollsBackAFailedSave) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice 5kg", "RICE-5", 12, 0, 55});
    StockMovement* m = shop.movement(rice, MovementType::adjustment, 28, 12, kNow, 55.0);
    User* clerk = shop.user("Abena", UserRole::clerk);
    User* admin = shop.user("Akosua", UserRole::admin);
    shop.store->save();

    for (const User* who : {static_cast<const User*>(clerk), static_cast<const User*>(nullptr)}) {
        try {
            AlertService::markReviewed(*m, who, *shop.store, kNow);
            ADD_FAILURE() << "a review without the right went through";
        } catch (const AlertError& e) {
            EXPECT_EQ(e.message(), "Only an admin or manager can mark an unusual stock change as reviewed.");
        }
        EXPECT_FALSE(shop.store->hasChanges());
    }

    rice->setQuantityOnHand(99);   // an unsaved change of someone else's goes with the failed save
    shop.store->setFailStatement([] { return true; });
    EXPECT_THROW(AlertService::markReviewed(*m, admin, *shop.store, kNow), StoreError);
    shop.store->setFailStatement({});
    EXPECT_TRUE(m->reviewedBy().isEmpty());
    EXPECT_FALSE(m->reviewedAt());
    EXPECT_EQ(rice->quantityOnHand(), 12);
    EXPECT_EQ(shop.store->count<ActivityEntry>(), 0);
    EXPECT_FALSE(shop.store->hasChanges());
}

TEST(AlertCache, GivesTheListOfAllRecordsAndRecomputesOnlyWhenSomethingMoved) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice", "RICE", 0, 0, 10});
    shop.order("PO-0001", "ordered", kNow.addDays(-1), {{5, 0, 2}});
    shop.movement(rice, MovementType::adjustment, -100, 100, kNow.addSecs(-600), 10.0);
    StockMovement* ahead = shop.movement(rice, MovementType::adjustment, -100, 100, kNow.addSecs(120), 10.0);

    AlertService::Cache cache;
    const auto* first = &cache.alerts(*shop.store, {}, kNow);
    EXPECT_EQ(*first, alertsOf(shop));
    EXPECT_EQ(first->size(), 3u);
    const StockAlert* data = first->data();
    EXPECT_EQ(cache.alerts(*shop.store, {}, kNow.addSecs(30)).data(), data) << "nothing moved, nothing recomputed";

    // The change timed two minutes ahead comes in as the clock reaches it.
    const auto& later = cache.alerts(*shop.store, {}, kNow.addSecs(70));
    EXPECT_EQ(later, alertsOf(shop, {}, kNow.addSecs(70)));
    EXPECT_EQ(later.size(), 4u);
    EXPECT_EQ(later[2].id, "mv-" + uuid(ahead->id()));

    rice->setQuantityOnHand(3);
    rice->setReorderPoint(5);
    EXPECT_EQ(cache.alerts(*shop.store, {}, kNow.addSecs(70)), alertsOf(shop, {}, kNow.addSecs(70)));
    EXPECT_EQ(cache.alerts(*shop.store, {0.2, 5, 0}, kNow.addSecs(70)), alertsOf(shop, {0.2, 5, 0}, kNow.addSecs(70)));
    const QDateTime tomorrow = kNow.addDays(1);
    EXPECT_EQ(cache.alerts(*shop.store, {}, tomorrow), alertsOf(shop, {}, tomorrow));
    EXPECT_TRUE(cache.alerts(*shop.store, {}, tomorrow)[1].detail.contains("2 days late"));
}

TEST(StockAlerts, FollowARenameOrANewOptionAtOnce) {
    InsightShop shop;
    ProductVariant* a = shop.item({"Alpha", "A", 0});
    ProductVariant* b = shop.item({"Beta", "B", 0});
    EXPECT_EQ(titles(alertsOf(shop)), QStringList({"Alpha", "Beta"}));
    a->product()->setName("Gamma");
    EXPECT_EQ(titles(alertsOf(shop)), QStringList({"Beta", "Gamma"}));
    b->setOptionValues({"Zulu"});
    b->product()->setName("Gamma");
    EXPECT_EQ(titles(alertsOf(shop)), QStringList({"Gamma", "Gamma (Zulu)"}));
}

TEST(AlertCache, AStoreJustOpenedGivesTheSameList) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice", "RICE", 0, 0, 10});
    shop.order("PO-0001", "ordered", kNow.addDays(-1), {{5, 0, 2}});
    shop.movement(rice, MovementType::adjustment, -100, 100, kNow.addSecs(-600), 10.0);
    shop.movement(rice, MovementType::sale, -100, 100, kNow.addSecs(-500), 10.0);
    shop.movement(rice, MovementType::adjustment, -90, 100, kNow.addDays(-40), 10.0);
    shop.movement(rice, MovementType::adjustment, 50, 0, kNow.addSecs(-400))->setTypeRaw("stocktake");
    shop.store->save();
    const QString path = shop.store->filePath();
    shop.store.reset();

    // The first question is asked of a store that has read nothing yet.
    auto reopened = Store::open(path);
    AlertService::Cache cache;
    const auto cached = cache.alerts(*reopened, {}, kNow);
    const auto all = AlertService::alerts(reopened->fetch<ProductVariant>(), reopened->fetch<PurchaseOrder>(),
                                          reopened->fetch<StockMovement>(), {}, kNow);
    EXPECT_EQ(cached, all);
    EXPECT_EQ(cached.size(), 4u);
}

// A store just opened reads only the window's adjustments for the alerts; what it answers through
// unsaved work and a rollback is what the whole list over every record says, edited the same way.
TEST(AlertCache, AStoreJustOpenedFollowsUnsavedWorkAndARollBack) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice", "RICE", 40, 0, 10});
    ProductVariant* beans = shop.item({"Beans", "BEANS", 2, 5, 3});
    shop.movement(rice, MovementType::adjustment, -30, 70, kNow.addSecs(-600), 10.0);
    shop.movement(rice, MovementType::sale, -60, 100, kNow.addSecs(-500), 10.0);
    shop.movement(beans, MovementType::adjustment, 1, 1, kNow.addSecs(-450));
    shop.movement(beans, MovementType::adjustment, -20, 22, kNow.addDays(-3), 3.0)->setTypeRaw("stocktake");
    shop.movement(rice, MovementType::adjustment, -90, 100, kNow.addDays(-40), 10.0);
    shop.store->save();
    const QString path = shop.store->filePath();
    const QUuid beansID = beans->id();
    shop.store.reset();

    auto partial = Store::open(path);
    auto whole = Store::open(path);
    for (Entity e : {Entity::ProductVariant, Entity::PurchaseOrder, Entity::StockMovement}) whole->ensureLoaded(e);
    auto reference = [&] {
        return AlertService::alerts(whole->fetch<ProductVariant>(), whole->fetch<PurchaseOrder>(),
                                    whole->fetch<StockMovement>(), {}, kNow);
    };
    AlertService::Cache cache;
    EXPECT_EQ(cache.alerts(*partial, {}, kNow), reference());
    EXPECT_FALSE(partial->isLoaded(Entity::StockMovement));

    // On both stores: the unknown type's row becomes a sale, the unusual adjustment is deleted, the
    // sale (which the alerts never read) becomes an adjustment, and a new adjustment is made.
    const QUuid made = QUuid::createUuid();
    auto edit = [&](Store& s) {
        using MQ = Filter<StockMovement>;
        const auto day = s.fetch<StockMovement>(MQ::ge(StockMovement::F::timestamp, kNow.addDays(-5)),
                                                {ascending<StockMovement>(StockMovement::F::timestamp)});
        ASSERT_EQ(day.size(), 4u);
        day[0]->setTypeRaw(QStringLiteral("sale"));
        s.remove(day[1]);
        day[2]->setTypeRaw(QStringLiteral("adjustment"));
        auto* m = s.create<StockMovement>(s.byId<ProductVariant>(beansID), MovementType::adjustment, -15.0, 17.0,
                                          QStringLiteral("Kofi"));
        m->setId(made);
        m->setTimestamp(kNow.addSecs(-60));
        s.insert(m);
    };
    edit(*partial);
    edit(*whole);
    const auto edited = cache.alerts(*partial, {}, kNow);
    EXPECT_EQ(edited, reference());
    EXPECT_EQ(std::count_if(edited.begin(), edited.end(), [](const StockAlert& a) { return a.kind == AlertKind::unusualChange; }), 2);

    partial->rollback();
    whole->rollback();
    EXPECT_EQ(cache.alerts(*partial, {}, kNow), reference());
}
