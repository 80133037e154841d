// The record-sale sheet on the five-year store (12,000 variants, 20,000 customers), from a cold store
// as after sign-in: opening the sheet, a keystroke in the item search, a keystroke in the customer
// field, a scan into a 50-line draft with its totals, tax breakdown and shortfalls worked out again, a
// keystroke in a line's discount of that draft, and recording that sale from the sheet. Goals:
// keystroke under 20 ms, customer keystroke under 10 ms, scan and line keystroke under 20 ms,
// recording under 50 ms plus the store's sync.
#include "BenchScreen.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "views/sales/RecordSaleSheet.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

// When a widget is first drawn, on the clock given.
struct FirstPaint : QObject {
    FirstPaint(QWidget* w, const Stopwatch& clock) : clock_(clock) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && ms == 0) ms = clock_.ms();
        return false;
    }
    const Stopwatch& clock_;
    double ms = 0;
};

struct Shop : SignedInShop {
    std::unique_ptr<RecordSaleSheet> sheet;
    std::vector<ProductVariant*> stocked;  // 51 active variants with stock for every benchmark sale
    double firstOpenMs = 0;   // to the sheet drawn
    double openedMs = 0;      // to the preparation after it done

    Shop() {

        // The first open loads what the sheet reads: variants, their products and tax groups. Once it
        // is drawn, the sheet makes the items' index and the customers' keys on the next turn.
        Stopwatch open;
        sheet = std::make_unique<RecordSaleSheet>(context());
        sheet->resize(940, 700);
        FirstPaint painted(sheet.get(), open);
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        settle();
        settle();
        openedMs = open.ms();
        firstOpenMs = painted.ms;

        for (ProductVariant* v : store->fetch<ProductVariant>()) {
            if (v->isArchived() || !v->product() || v->product()->isArchived() || v->quantityOnHand() < 300) continue;
            stocked.push_back(v);
            if (stocked.size() == 51) break;
        }
        if (stocked.size() < 51) throw std::runtime_error("the store has too few well-stocked items");
    }

    QLineEdit* field(const char* name) { return sheet->findChild<QLineEdit*>(QString::fromLatin1(name)); }

    // The lines go by their remove buttons, as a user takes them off.
    void clearDraft() {
        while (!sheet->draft().lines.empty()) {
            // Rows already taken off are hidden until they are deleted.
            QToolButton* shown = nullptr;
            for (QToolButton* b : sheet->findChildren<QToolButton*>(QStringLiteral("removeLineButton")))
                if (!b->parentWidget()->isHidden()) shown = b;
            if (!shown) break;
            shown->click();
        }
        settle();
    }
    void fillDraft(size_t lines) {
        for (size_t i = 0; i < lines && i < stocked.size(); ++i) sheet->add(*stocked[i]);
    }
};

Shop& shop() { return keptShop<Shop>(); }

void RecordSaleSheetFirstOpen(benchmark::State& state) {
    Shop& s = shop();
    reportFirstOpen(state, s.firstOpenMs);
    state.counters["with_preparation_ms"] = s.openedMs;
}
BENCHMARK(RecordSaleSheetFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void SearchKeystroke_goal20ms(benchmark::State& state) {
    Shop& s = shop();
    QLineEdit* search = s.field("searchField");
    const QString texts[] = {QStringLiteral("sh"), QStringLiteral("shi")};
    // The first keystroke after the sheet opened: the items on sale were indexed once it was drawn.
    static const double firstMs = [&] {
        Stopwatch first;
        search->setText(QStringLiteral("s"));
        return first.ms();
    }();
    state.counters["first_keystroke_ms"] = firstMs;
    int i = 0;
    for (auto _ : state) {
        search->setText(texts[i++ % 2]);
        benchmark::DoNotOptimize(search->text().size());
    }
    search->clear();
}
BENCHMARK(SearchKeystroke_goal20ms)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void CustomerKeystroke_goal10ms(benchmark::State& state) {
    Shop& s = shop();
    QLineEdit* customer = s.field("customerField");
    customer->setFocus();
    settle();
    const QString texts[] = {QStringLiteral("am"), QStringLiteral("ama")};
    // The first keystroke of the session: the customers were read and their keys made once the sheet
    // was drawn (the load below finds them in memory); counting the suggestions' sales asks the file.
    static double loadMs = 0;
    static const double firstMs = [&] {
        Stopwatch load;
        s.store->ensureLoaded(Entity::Customer);
        loadMs = load.ms();
        Stopwatch first;
        customer->setText(QStringLiteral("a"));
        emit customer->textEdited(QStringLiteral("a"));
        return first.ms();
    }();
    state.counters["first_keystroke_ms"] = firstMs;
    state.counters["customer_load_ms"] = loadMs;
    int i = 0;
    for (auto _ : state) {
        const QString& t = texts[i++ % 2];
        customer->setText(t);
        emit customer->textEdited(t);
    }
    customer->clear();
    emit customer->textEdited(QString());
    s.field("searchField")->setFocus();
    settle();
}
BENCHMARK(CustomerKeystroke_goal10ms)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void ScanInto50LineDraft_goal20ms(benchmark::State& state) {
    Shop& s = shop();
    s.fillDraft(50);
    QLineEdit* search = s.field("searchField");
    const QString code = s.stocked[50]->sku();
    for (auto _ : state) {
        search->setText(code);
        s.sheet->submitSearch();
    }
    state.counters["lines"] = double(s.sheet->draft().lines.size());
    state.counters["shortfalls"] = double(s.sheet->shortfalls().size());
    s.clearDraft();
}
BENCHMARK(ScanInto50LineDraft_goal20ms)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A keystroke in a line's discount field of a 50-line draft: the line's amount, the totals, the tax
// breakdown and the shortfalls follow it, as a scan's change does.
void LineDiscountKeystrokeIn50LineDraft_goal20ms(benchmark::State& state) {
    Shop& s = shop();
    s.fillDraft(50);
    settle();
    QLineEdit* discount = nullptr;
    for (QWidget* row : s.sheet->findChildren<QWidget*>(QStringLiteral("lineRow")))
        if (!row->isHidden() && (!discount || row->y() < discount->parentWidget()->y()))
            discount = row->findChild<QLineEdit*>(QStringLiteral("discountField"));
    if (!discount) {
        state.SkipWithError("no line to type in");
        return;
    }
    discount->setFocus();
    settle();
    const QString texts[] = {QStringLiteral("1"), QStringLiteral("1.5")};
    int i = 0;
    for (auto _ : state) {
        const QString& t = texts[i++ % 2];
        discount->setText(t);
        discount->setModified(true);
        emit discount->textEdited(t);
    }
    state.counters["line_discount"] = s.sheet->draft().lines.front().lineDiscount;
    s.field("searchField")->setFocus();
    s.clearDraft();
}
BENCHMARK(LineDiscountKeystrokeIn50LineDraft_goal20ms)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void Record50LineSale_goal50msPlusSync(benchmark::State& state) {
    Shop& s = shop();
    size_t recorded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.clearDraft();
        s.fillDraft(50);
        state.ResumeTiming();
        s.sheet->recordSale();
        state.PauseTiming();
        recorded = s.sheet->recorded().size();
        if (!s.sheet->draft().lines.empty()) {
            state.SkipWithError("the sale was not recorded");
            break;
        }
        settle();
        state.ResumeTiming();
    }
    state.counters["sales_recorded"] = double(recorded);
}
BENCHMARK(Record50LineSale_goal50msPlusSync)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

VLBENCH_SCREEN_MAIN()
