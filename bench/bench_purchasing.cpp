// Purchasing on the five-year store (3,000 orders with 75,000 lines, 12,000 variants, 250,000 sales):
// the reorder list, a new order with its number, a 60-line delivery across 20 products with its save,
// and the draft orders made from 200 approvals.
// Goals: the reorder list under 250 ms; a new order under 50 ms; the delivery under 50 ms plus the
// save's sync to disk; the drafts from 200 approvals under 300 ms.
#include "BenchSupport.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "services/PurchaseOrderService.h"
#include "services/ReorderService.h"

#include <benchmark/benchmark.h>

using namespace vl;

namespace {

constexpr int kDaysOfCover = 14;

// Late on the store's last day.
QDateTime benchNow() { return QDateTime(vlbench::benchOptions().lastDay, QTime(17, 0)); }

// One private copy of the store, loaded once and shared by the benchmarks that change it.
struct Shop {
    vlbench::WorkingCopy copy;
    std::unique_ptr<Store> store;
    User* admin = nullptr;
    QDateTime now;

    Shop() : store(copy.open()), now(benchNow()) {
        vlbench::loadEverything(*store);
        admin = store->first<User>(Filter<User>::eq(User::F::username, QString(vlbench::kBenchAdminUsername)));
    }
};

Shop& shop() { return vlbench::fixture<Shop>([] { return std::make_shared<Shop>(); }); }

// Times the store's save apart from the work before it: the save's first statement marks the end of
// the work in memory.
class SaveClock {
public:
    explicit SaveClock(Store& store) : store_(store) {
        store_.setFailStatement([this] {
            if (armed_) {
                saveStarted_ = std::chrono::steady_clock::now();
                armed_ = false;
            }
            return false;
        });
    }
    ~SaveClock() { store_.setFailStatement({}); }
    void start() {
        armed_ = true;
        started_ = std::chrono::steady_clock::now();
    }
    void stop() {
        const auto ended = std::chrono::steady_clock::now();
        if (armed_) saveStarted_ = ended;   // nothing was saved
        before_ += std::chrono::duration<double, std::milli>(saveStarted_ - started_).count();
        saving_ += std::chrono::duration<double, std::milli>(ended - saveStarted_).count();
        last_ = std::chrono::duration<double>(ended - started_).count();
    }
    double lastSeconds() const { return last_; }
    void report(benchmark::State& state) const {
        state.counters["before_save_ms"] = before_ / double(state.iterations());
        state.counters["save_ms"] = saving_ / double(state.iterations());
    }

private:
    Store& store_;
    bool armed_ = false;
    std::chrono::steady_clock::time_point started_, saveStarted_;
    double before_ = 0, saving_ = 0, last_ = 0;
};

void ReorderRows(benchmark::State& state) {
    Shop& s = shop();
    ReorderService reorder(*s.store);
    size_t count = 0;
    for (auto _ : state) {
        const auto rows = reorder.rows(kDaysOfCover, s.now);
        count = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(count);
}

// As the reorder list's first showing after sign-in: the store freshly opened, nothing loaded yet,
// so the loads of variants, sales, sale lines, returns, orders and approvals are part of the figure.
void ReorderRowsFromAColdStore(benchmark::State& state) {
    size_t count = 0;
    const QDateTime now = benchNow();
    for (auto _ : state) {
        std::unique_ptr<Store> store = vlbench::openCachedStore();
        ReorderService reorder(*store);
        const vlbench::Stopwatch watch;
        const auto rows = reorder.rows(kDaysOfCover, now);
        state.SetIterationTime(watch.seconds());
        count = rows.size();
    }
    state.counters["rows"] = double(count);
}

// Where a cold reorder list spends its time: the window's units sold (the grouped sums of its sale
// lines and the lines of its returns), and the open orders' lines, each on a freshly opened store.
// `from_sums` is 1 when the sums answered without falling back to reading every line.
void ReorderSalesWindowFromAColdStore(benchmark::State& state) {
    const QDateTime now = benchNow();
    bool fromSums = true;
    for (auto _ : state) {
        std::unique_ptr<Store> store = vlbench::openCachedStore();
        ReorderService reorder(*store);
        const vlbench::Stopwatch watch;
        const auto sold = reorder.soldQuantities(now);
        state.SetIterationTime(watch.seconds());
        state.counters["variants_sold"] = double(sold.size());
        fromSums = fromSums && reorder.soldQuantitiesFromSums(now).has_value();
    }
    state.counters["from_sums"] = fromSums ? 1 : 0;
}

void ReorderOnOrderFromAColdStore(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Store> store = vlbench::openCachedStore();
        ReorderService reorder(*store);
        const vlbench::Stopwatch watch;
        const auto onOrder = reorder.quantitiesOnOrder();
        state.SetIterationTime(watch.seconds());
        state.counters["variants_on_order"] = double(onOrder.size());
    }
}

void CreateOrder(benchmark::State& state) {
    Shop& s = shop();
    PurchaseOrderService orders(*s.store);
    Supplier* supplier = s.store->first<Supplier>();
    SaveClock clock(*s.store);
    for (auto _ : state) {
        clock.start();
        PurchaseOrder* order = orders.create(supplier, s.admin, s.now);
        clock.stop();
        state.SetIterationTime(clock.lastSeconds());
        benchmark::DoNotOptimize(order);
    }
    clock.report(state);
}

// 20 products of three active variants or more, three variants each.
std::vector<ProductVariant*> sixtyVariants(Store& store) {
    std::vector<ProductVariant*> picked;
    for (Product* p : store.fetch<Product>(Filter<Product>::eq(Product::F::isArchived, false))) {
        std::vector<ProductVariant*> active;
        for (ProductVariant* v : p->variants())
            if (!v->isArchived()) active.push_back(v);
        if (active.size() < 3) continue;
        picked.insert(picked.end(), active.begin(), active.begin() + 3);
        if (picked.size() == 60) break;
    }
    return picked;
}

void ReceiveSixtyLineDelivery(benchmark::State& state) {
    Shop& s = shop();
    Store& store = *s.store;
    PurchaseOrderService orders(store);
    const std::vector<ProductVariant*> variants = sixtyVariants(store);
    if (variants.size() < 60) {
        state.SkipWithError("the store has too few products with three variants");
        return;
    }
    Supplier* supplier = store.first<Supplier>();
    SaveClock clock(store);
    for (auto _ : state) {
        // An ordered order of the 60 items, made and saved outside the timing.
        auto* order = store.create<PurchaseOrder>(PurchaseOrderService::numberText(orders.nextNumberValue()));
        store.insert(order);
        order->setSupplier(supplier);
        order->setSupplierName(supplier->name());
        order->setStatus(PurchaseOrderStatus::ordered);
        std::vector<PurchaseOrderService::ReceiptLine> delivery;
        for (size_t i = 0; i < variants.size(); ++i) {
            auto* line = store.create<PurchaseOrderLine>(qint64(i));
            store.insert(line);
            line->setOrder(order);
            line->copyItem(variants[i]);
            line->setQuantityOrdered(12);
            line->setUnitCost(3);
            delivery.push_back({line->id(), 12, 3.25});
        }
        store.save();

        clock.start();
        orders.receive(order, delivery, "Delivery note 4471", s.admin, s.now);
        clock.stop();
        state.SetIterationTime(clock.lastSeconds());
    }
    clock.report(state);
}

void DraftsFromTwoHundredApprovals(benchmark::State& state) {
    Shop& s = shop();
    Store& store = *s.store;
    ReorderService reorder(store);
    SaveClock clock(store);
    size_t made = 0;
    for (auto _ : state) {
        // 200 approvals, made outside the timing.
        std::vector<ReorderService::Row> rows = reorder.rows(kDaysOfCover, s.now);
        std::vector<ReorderService::Row> picked;
        for (const auto& row : rows)
            if (!row.approval && row.result.quantity > 0 && picked.size() < 200) picked.push_back(row);
        if (picked.size() < 200) {
            state.SkipWithError("the store suggests fewer than 200 lines");
            return;
        }
        reorder.approveAll(picked, s.admin, s.now);

        clock.start();
        const std::vector<PurchaseOrder*> drafts = reorder.createPurchaseOrders(kDaysOfCover, s.admin, s.now);
        clock.stop();
        state.SetIterationTime(clock.lastSeconds());
        made = drafts.size();

        // The drafts go again, so every round starts from the same suggestions.
        for (PurchaseOrder* o : drafts) store.remove(o);
        store.save();
    }
    state.counters["orders"] = double(made);
    clock.report(state);
}

} // namespace

BENCHMARK(ReorderRows)->Unit(benchmark::kMillisecond);
BENCHMARK(ReorderRowsFromAColdStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ReorderSalesWindowFromAColdStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ReorderOnOrderFromAColdStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(CreateOrder)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ReceiveSixtyLineDelivery)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(DraftsFromTwoHundredApprovals)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

VLBENCH_MAIN()
