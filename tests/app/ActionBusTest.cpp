/*
 * Exercises the bus that carries requests between the parts of the application, and the section
 * enums it uses. Three kinds of state behave differently: held values, such as the section or an
 * id to show, signal only when they change; counters go up and signal with each request; actions
 * are callables that may be absent and signal on each write. Signal spies count the notifications,
 * and each bus test makes a bus of its own, so the tests can run in any order.
 */
#include "app/ActionBus.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <set>

using namespace vl;

namespace {

// Seconds are zero; a case that needs them adds them with addSecs().
QDateTime local(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The number of sections and the first and last of them are fixed here, so adding a section means
// changing this test and giving the new one a key that is still free.
TEST(AppSectionTest, CasesTitlesAndShortcuts) {
    const auto all = allCases<AppSection>();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front(), AppSection::dashboard);
    EXPECT_EQ(all.back(), AppSection::settings);
    EXPECT_EQ(title(AppSection::stock), "Stock Movements");
    EXPECT_EQ(title(AppSection::purchasing), "Reorder & Purchase Orders");
    EXPECT_EQ(title(AppSection::lists), "Categories & Locations");
    EXPECT_EQ(sectionIcon(AppSection::dashboard), "gauge.with.dots.needle.33percent");

    // Users alone has no key; the others run 1…9, 0 and "," and never share one.
    std::set<QString> keys;
    for (AppSection s : all) {
        const QString key = sectionShortcutKey(s);
        if (s == AppSection::users) {
            EXPECT_TRUE(key.isEmpty());
            continue;
        }
        // A fatal check, so an empty or longer key stops the test before it goes into the set.
        ASSERT_EQ(key.size(), 1) << rawValue(s).toStdString();
        // insert() gives false in second when the key is already there, which is how a shared key
        // shows up.
        EXPECT_TRUE(keys.insert(key).second) << key.toStdString();
    }
    EXPECT_EQ(sectionShortcutKey(AppSection::dashboard), "1");
    EXPECT_EQ(sectionShortcutKey(AppSection::activity), "0");
    EXPECT_EQ(sectionShortcutKey(AppSection::settings), ",");
}

// Matching is exact, capitals included: "dashboard" is found, while "Dashboard" gives nullopt
// rather than a near match or a default.
TEST(AppSectionTest, RawValuesAreCaseNamesExactly) {
    EXPECT_EQ(fromRaw<AppSection>("dashboard"), AppSection::dashboard);
    EXPECT_EQ(fromRaw<AppSection>("Dashboard"), std::nullopt);
    EXPECT_EQ(fromRaw<AppSection>("lists"), AppSection::lists);
    EXPECT_EQ(fromRaw<PurchasingTab>("orders"), PurchasingTab::orders);
    EXPECT_EQ(fromRaw<PurchasingTab>("Orders"), std::nullopt);
    EXPECT_EQ(rawValue(ReportKind::purchaseOrders), "purchaseOrders");
    EXPECT_EQ(rawValue(ProductFilter::archived), "archived");
}

TEST(ActionBusTest, StartsEmpty) {
    ActionBus bus;
    EXPECT_EQ(bus.section(), AppSection::dashboard);
    EXPECT_EQ(bus.purchasingTab(), PurchasingTab::reorder);
    for (qint64 c : {bus.newProductRequest(), bus.importRequest(), bus.exportRequest(), bus.receiveRequest(),
                     bus.adjustRequest(), bus.recordSaleRequest(), bus.newPurchaseOrderRequest()})
        EXPECT_EQ(c, 0);
    // Joined with ||, so a single field that starts out filled fails the whole check.
    EXPECT_FALSE(bus.showPurchaseOrderID() || bus.showCustomerID() || bus.showSaleID() || bus.showProductID() ||
                 bus.productCategoryRequest());
    EXPECT_FALSE(bus.productFilterRequest() || bus.salesRangeRequest() || bus.movementSearchRequest() ||
                 bus.reportRequest() || bus.settingsScrollRequest());
    EXPECT_FALSE(bus.openTraining() || bus.returnToMainStore() || bus.backUpNow() || bus.restore());
    // With no request made, taking one gives false for each kind.
    EXPECT_FALSE(bus.takeNewProductRequest() || bus.takeImportRequest() || bus.takeExportRequest() ||
                 bus.takeNewPurchaseOrderRequest());
    // Calling an absent action does nothing.
    bus.runOpenTraining(true);
    bus.runReturnToMainStore();
    bus.runBackUpNow();
    bus.runRestore();
}

// The first call moves the section from dashboard to products; the second writes the value already
// held, so the section stays silent while the counter goes from 1 to 2 and signals again.
TEST(ActionBusTest, NewProductTwiceNotifiesSectionOnceAndCounterTwice) {
    ActionBus bus;
    QSignalSpy section(&bus, &ActionBus::sectionChanged);
    QSignalSpy counter(&bus, &ActionBus::newProductRequestChanged);
    bus.newProduct();
    bus.newProduct();
    EXPECT_EQ(section.count(), 1);
    EXPECT_EQ(counter.count(), 2);
    EXPECT_EQ(bus.section(), AppSection::products);
    EXPECT_EQ(bus.newProductRequest(), 2);
}

TEST(ActionBusTest, WritingTheHeldValueNotifiesNobody) {
    ActionBus bus;
    QSignalSpy section(&bus, &ActionBus::sectionChanged);
    QSignalSpy tab(&bus, &ActionBus::purchasingTabChanged);
    // Dashboard and reorder are the values a new bus starts with, so neither write is a change.
    bus.setSection(AppSection::dashboard);
    bus.setPurchasingTab(PurchasingTab::reorder);
    EXPECT_EQ(section.count(), 0);
    EXPECT_EQ(tab.count(), 0);

    // A one-shot field: the same value again is silent; after the consumer clears it, it notifies again.
    const QUuid id = QUuid::createUuid();
    QSignalSpy product(&bus, &ActionBus::showProductIDChanged);
    // The count runs: id 1, same id still 1, cleared 2, cleared again still 2, same id 3. A
    // consumer that did not clear the field would never hear of a second request for the same
    // product.
    bus.setShowProductID(id);
    bus.setShowProductID(id);
    EXPECT_EQ(product.count(), 1);
    bus.setShowProductID(std::nullopt);
    bus.setShowProductID(std::nullopt);
    EXPECT_EQ(product.count(), 2);
    bus.setShowProductID(id);
    EXPECT_EQ(product.count(), 3);

    QSignalSpy search(&bus, &ActionBus::movementSearchRequestChanged);
    // The first text signals, the repeat does not, and the change to empty text does, which makes
    // 2.
    bus.setMovementSearchRequest(QString("SKU-1"));
    bus.setMovementSearchRequest(QString("SKU-1"));
    bus.setMovementSearchRequest(QString(""));  // empty text is a value, not absence
    EXPECT_EQ(search.count(), 2);
}

TEST(ActionBusTest, ShowPurchaseOrderOnTheReorderTabLeavesSectionSilent) {
    ActionBus bus;
    // The bus is brought to the reorder tab before the spies are attached, so they count only what
    // showPurchaseOrder() does: the section is already purchasing and stays silent, while the tab
    // moves from reorder to orders.
    bus.showReorderList();
    ASSERT_EQ(bus.section(), AppSection::purchasing);
    QSignalSpy section(&bus, &ActionBus::sectionChanged);
    QSignalSpy tab(&bus, &ActionBus::purchasingTabChanged);
    QSignalSpy order(&bus, &ActionBus::showPurchaseOrderIDChanged);
    const QUuid id = QUuid::createUuid();
    bus.showPurchaseOrder(id);
    EXPECT_EQ(bus.purchasingTab(), PurchasingTab::orders);
    EXPECT_EQ(bus.showPurchaseOrderID(), id);
    EXPECT_EQ(section.count(), 0);
    EXPECT_EQ(tab.count(), 1);
    EXPECT_EQ(order.count(), 1);
}

TEST(ActionBusTest, ShowProductsWithoutCategoryLeavesCategorySilent) {
    ActionBus bus;
    QSignalSpy filter(&bus, &ActionBus::productFilterRequestChanged);
    QSignalSpy category(&bus, &ActionBus::productCategoryRequestChanged);
    QSignalSpy section(&bus, &ActionBus::sectionChanged);
    // Without a category the field stays absent as it was, so only the filter and the section
    // signal.
    bus.showProducts(ProductFilter::low);
    EXPECT_EQ(filter.count(), 1);
    EXPECT_EQ(category.count(), 0);
    EXPECT_EQ(section.count(), 1);
    EXPECT_EQ(bus.productFilterRequest(), ProductFilter::low);

    const QUuid cat = QUuid::createUuid();
    // Clears the filter as a consumer would after using it. The next call then takes the category
    // from absent to cat, which is its first signal.
    bus.setProductFilterRequest(std::nullopt);
    bus.showProducts(ProductFilter::out, cat);
    EXPECT_EQ(bus.productCategoryRequest(), cat);
    EXPECT_EQ(category.count(), 1);
}

TEST(ActionBusTest, MethodsWriteTheirFields) {
    ActionBus bus;
    const QUuid id = QUuid::createUuid();

    // All the steps share one bus, and each call up to showPurchaseOrders() expects a section
    // other than the one before it, so a method that forgot to write the section would be caught.
    bus.showCustomer(id);
    EXPECT_EQ(bus.showCustomerID(), id);
    EXPECT_EQ(bus.section(), AppSection::customers);

    bus.showSale(id);
    EXPECT_EQ(bus.showSaleID(), id);
    EXPECT_EQ(bus.section(), AppSection::sales);

    bus.showReport(ReportKind::reorder);
    EXPECT_EQ(bus.reportRequest(), ReportKind::reorder);
    EXPECT_EQ(bus.section(), AppSection::reports);

    bus.showMovements("Tea");
    EXPECT_EQ(bus.movementSearchRequest(), QString("Tea"));
    EXPECT_EQ(bus.section(), AppSection::stock);

    bus.showPurchaseOrders();
    EXPECT_EQ(bus.purchasingTab(), PurchasingTab::orders);
    EXPECT_EQ(bus.section(), AppSection::purchasing);
    // The tab stands on orders here, so going back to reorder is a real change. newPurchaseOrder()
    // below then has to move it to orders again.
    bus.showReorderList();
    EXPECT_EQ(bus.purchasingTab(), PurchasingTab::reorder);

    QSignalSpy po(&bus, &ActionBus::newPurchaseOrderRequestChanged);
    bus.newPurchaseOrder();
    EXPECT_EQ(bus.purchasingTab(), PurchasingTab::orders);
    EXPECT_EQ(bus.newPurchaseOrderRequest(), 1);
    EXPECT_EQ(po.count(), 1);

    // Both go to products, but each raises its own counter, hence 1 and 1 and not 2 on either.
    bus.importProducts();
    bus.exportProducts();
    EXPECT_EQ(bus.section(), AppSection::products);
    EXPECT_EQ(bus.importRequest(), 1);
    EXPECT_EQ(bus.exportRequest(), 1);

    // The stock and sale counters leave the section as it is.
    bus.setSection(AppSection::reports);
    bus.bumpReceiveRequest();
    bus.bumpAdjustRequest();
    bus.bumpRecordSaleRequest();
    EXPECT_EQ(bus.section(), AppSection::reports);
    EXPECT_EQ(bus.receiveRequest() + bus.adjustRequest() + bus.recordSaleRequest(), 3);
}

// from and to are what showSales() is given, lower and upper the range it must hold; name only
// labels a failure.
struct RangeCase {
    const char* name;
    QDateTime from, to;
    QDateTime lower, upper;
};

// The earlier date is taken back to the start of its day and the later one is kept to the minute.
// Given 5 May 10:00 and 3 May 9:00, in that order, the range is 3 May 0:00 to 5 May 10:00; noon to
// noon becomes 0:00 to 12:00, so it is never empty.
TEST(ActionBusTest, ShowSalesRangeRunsFromTheStartOfTheFirstDay) {
    const QDateTime noon = local(2024, 5, 3, 12, 0);
    const std::vector<RangeCase> cases = {
        {"over three days", local(2024, 5, 3, 14, 30), local(2024, 5, 5, 18, 0), local(2024, 5, 3, 0, 0),
         local(2024, 5, 5, 18, 0)},
        {"one instant", noon, noon, local(2024, 5, 3, 0, 0), noon},
        {"a whole day", local(2024, 5, 3, 0, 0), local(2024, 5, 3, 0, 0).addSecs(86399), local(2024, 5, 3, 0, 0),
         local(2024, 5, 3, 23, 59).addSecs(59)},
        {"dates the other way round", local(2024, 5, 5, 10, 0), local(2024, 5, 3, 9, 0), local(2024, 5, 3, 0, 0),
         local(2024, 5, 5, 10, 0)},
    };
    for (const auto& c : cases) {
        ActionBus bus;
        QSignalSpy range(&bus, &ActionBus::salesRangeRequestChanged);
        bus.showSales(c.from, c.to);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(bus.salesRangeRequest()) << c.name;
        EXPECT_EQ(bus.salesRangeRequest()->lower, c.lower) << c.name;
        EXPECT_EQ(bus.salesRangeRequest()->upper, c.upper) << c.name;
        EXPECT_LE(bus.salesRangeRequest()->lower, bus.salesRangeRequest()->upper) << c.name;
        EXPECT_EQ(bus.section(), AppSection::sales) << c.name;
        // The same range again is the held value: nobody is told.
        bus.showSales(c.from, c.to);
        EXPECT_EQ(range.count(), 1) << c.name;
    }
}

TEST(ActionBusTest, ShellActionsNotifyOnEveryWriteAndRunWhenPresent) {
    ActionBus bus;
    QSignalSpy training(&bus, &ActionBus::openTrainingChanged);
    QSignalSpy backUp(&bus, &ActionBus::backUpNowChanged);
    QSignalSpy restore(&bus, &ActionBus::restoreChanged);
    QSignalSpy ret(&bus, &ActionBus::returnToMainStoreChanged);

    std::vector<bool> resets;
    int backups = 0, restores = 0, returns = 0;
    auto openTraining = [&](bool reset) { resets.push_back(reset); };
    bus.setOpenTraining(openTraining);
    // The same callable written twice counts twice: actions are not compared with what is held,
    // unlike the section or an id.
    bus.setOpenTraining(openTraining);
    bus.setBackUpNow([&] { ++backups; });
    bus.setRestore([&] { ++restores; });
    bus.setReturnToMainStore([&] { ++returns; });
    EXPECT_EQ(training.count(), 2);
    EXPECT_EQ(backUp.count(), 1);
    EXPECT_EQ(restore.count(), 1);
    EXPECT_EQ(ret.count(), 1);

    bus.runOpenTraining(false);
    bus.runOpenTraining(true);
    bus.runBackUpNow();
    bus.runRestore();
    bus.runReturnToMainStore();
    // The flags arrive in the order of the calls, which shows that the argument is passed through
    // unchanged.
    EXPECT_EQ(resets, (std::vector<bool>{false, true}));
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(returns, 1);

    // An action that replaces itself while it runs is still safe to call.
    bus.setBackUpNow([&] {
        ++backups;
        bus.setBackUpNow({});
    });
    // The first call raises backups from 1 to 2 and empties the action from inside itself; the
    // second finds nothing to run, so the count stays at 2.
    bus.runBackUpNow();
    bus.runBackUpNow();
    EXPECT_EQ(backups, 2);
}

// A menu command switches to a screen that does not exist yet; the screen, once made, takes the
// request that is waiting, exactly once.
TEST(ActionBusTest, PendingRequestsWaitForTheirScreen) {
    ActionBus bus;
    bus.setSection(AppSection::reports);
    bus.newProduct();
    bus.newProduct();
    // Two requests made before the screen takes them count as one: the first take gives true and
    // the next gives false until newProduct() is called again.
    EXPECT_TRUE(bus.takeNewProductRequest());
    EXPECT_FALSE(bus.takeNewProductRequest());
    bus.newProduct();
    EXPECT_TRUE(bus.takeNewProductRequest());

    // Each kind is taken on its own.
    bus.importProducts();
    // Only an import is waiting. Asking for an export gives false and must not use up the import,
    // which the next line still finds.
    EXPECT_FALSE(bus.takeExportRequest());
    EXPECT_TRUE(bus.takeImportRequest());
    bus.exportProducts();
    EXPECT_TRUE(bus.takeExportRequest());
    bus.newPurchaseOrder();
    EXPECT_TRUE(bus.takeNewPurchaseOrderRequest());
    EXPECT_FALSE(bus.takeNewPurchaseOrderRequest());
    // The counters themselves never go back.
    EXPECT_EQ(bus.newProductRequest(), 3);
}

} // namespace
