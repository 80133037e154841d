// Product CSV against the five-year store: the preview and the import of a 10,000-row file of 3,000
// products with options (new products, and stored products whose rows change price and stock), and the
// export of every variant. Goals: preview under 1 s, import with its save under 3 s, export under 0.5 s.
#include "BenchSupport.h"

#include "models/Models.h"
#include "services/ProductCSVService.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vlbench;
namespace csv = vl::ProductCSVService;

constexpr int kRows = 10000;
constexpr int kProducts = 3000;
constexpr int kUpdateRows = 4000;   // the variants of the first stored products with options

struct Shop {
    std::unique_ptr<WorkingCopy> copy;
    std::unique_ptr<vl::Store> store;
    vl::User* admin = nullptr;
    vl::AppSettings* settings = nullptr;
};

Shop& shop() {
    return fixture<Shop>([] {
        auto s = std::make_shared<Shop>();
        s->copy = std::make_unique<WorkingCopy>();
        s->store = s->copy->open();
        // What the products screen has loaded by the time someone imports.
        for (vl::Entity e : {vl::Entity::AppSettings, vl::Entity::User, vl::Entity::Category, vl::Entity::Supplier,
                             vl::Entity::StorageLocation, vl::Entity::Tax, vl::Entity::TaxGroup, vl::Entity::Product,
                             vl::Entity::ProductVariant})
            s->store->ensureLoaded(e);
        using UQ = vl::Filter<vl::User>;
        s->admin = s->store->first<vl::User>(UQ::eq(vl::User::F::username, QString::fromLatin1(kBenchAdminUsername)));
        s->settings = s->store->first<vl::AppSettings>();
        if (!s->admin) throw std::runtime_error("the generated store has no admin");
        return s;
    });
}

// The file a shop would bring: the exported rows of the first stored products with options, each with a
// new retail price and every other one with a counted stock, then new products (named with the given
// tag, so every run makes new ones) in sizes and colours, up to 3,000 products and 10,000 rows.
QString importFile(vl::Store& store, vl::User* admin, const QString& tag) {
    std::vector<vl::Product*> withOptions;
    int variants = 0;
    for (vl::Product* p : store.fetch<vl::Product>()) {
        if (variants >= kUpdateRows) break;
        if (p->optionNames().isEmpty()) continue;
        withOptions.push_back(p);
        variants += int(p->variants().size());
    }
    csv::CSVRows rows = csv::exportRows(withOptions, admin);
    rows.resize(std::min<qsizetype>(rows.size(), kUpdateRows));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QStringList& r = rows[i];
        r[8] = QString::number(r[8].toDouble() + 1, 'f', 2);
        if (i % 2 == 0) r[10] = QString::number(qint64(r[10].toDouble()) + 3);
    }

    static const QStringList sizes = {"S", "M", "L", "XL"};
    static const QStringList colours = {"Red", "Blue", "Black"};
    const int newProducts = kProducts - int(withOptions.size());
    const int newRows = kRows - int(rows.size());
    for (int i = 0; i < newRows; ++i) {
        const int product = i % newProducts;
        const int combination = i / newProducts;
        const QString name = QStringLiteral("%1 Wax Print %2").arg(tag).arg(product);
        const QString sku = QStringLiteral("%1-%2-%3").arg(tag).arg(product).arg(combination);
        rows.append(QStringList{name, sku, QString(),
                                QStringLiteral("Size: %1; Colour: %2").arg(sizes[combination % 4], colours[combination / 4 % 3]),
                                QStringLiteral("Fabrics %1").arg(product % 40), QStringLiteral("Adinkra Mills"),
                                QStringLiteral("Aisle %1").arg(product % 12), QStringLiteral("35.00"),
                                QStringLiteral("60.00"), QString(), QString::number(i % 7), QStringLiteral("2"),
                                QStringLiteral("10"), QString(), QStringLiteral("Active"), QStringLiteral("1")});
    }
    return csv::csvText(csv::headers(), rows);
}

void BM_PreviewTenThousandRows(benchmark::State& state) {
    Shop& s = shop();
    const QString text = importFile(*s.store, s.admin, QStringLiteral("PV"));
    csv::Preview p;
    for (auto _ : state) {
        Stopwatch clock;
        p = csv::preview(text, *s.store);
        state.SetIterationTime(clock.seconds());
        benchmark::DoNotOptimize(p.rows.data());
    }
    state.counters["rows"] = double(p.rows.size());
    state.counters["new"] = p.newCount();
    state.counters["update"] = p.updateCount();
    state.counters["skip"] = p.skipCount();
}
BENCHMARK(BM_PreviewTenThousandRows)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ExportEveryVariant(benchmark::State& state) {
    Shop& s = shop();
    const std::vector<vl::Product*> products = s.store->fetch<vl::Product>();
    qsizetype rows = 0, bytes = 0;
    for (auto _ : state) {
        Stopwatch clock;
        const QByteArray file = csv::csvData(csv::headers(), csv::exportRows(products, s.admin));
        state.SetIterationTime(clock.seconds());
        bytes = file.size();
        rows = file.count("\r\n") - 1;
        benchmark::DoNotOptimize(file.constData());
    }
    state.counters["rows"] = double(rows);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportEveryVariant)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Each run imports a file of its own new products into the working copy and saves it.
void BM_ImportTenThousandRowsWithSave(benchmark::State& state) {
    Shop& s = shop();
    int run = 0;
    csv::Summary summary;
    for (auto _ : state) {
        const csv::Preview p = csv::preview(importFile(*s.store, s.admin, QStringLiteral("IM%1").arg(run++)), *s.store);
        Stopwatch clock;
        summary = csv::importRows(p, *s.store, s.settings, s.admin);
        state.SetIterationTime(clock.seconds());
    }
    state.counters["created"] = summary.created;
    state.counters["updated"] = summary.updated;
    state.counters["products_created"] = summary.productsCreated;
    state.counters["skipped"] = summary.skipped;
}
BENCHMARK(BM_ImportTenThousandRowsWithSave)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
