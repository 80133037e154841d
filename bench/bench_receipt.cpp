// The receipt of a long sale: 300 lines under a group of three taxes, built into a document and drawn
// as PDF, the way the receipt preview does it. Goal: under 300 ms.
#include "models/Models.h"
#include "models/Sales.h"
#include "services/ReceiptService.h"
#include "utilities/Formatting.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

using namespace vl;

namespace {

// The sale is built once, ahead of the loop, so the timing covers just turning it into a document
// and that document into PDF bytes.
void ReceiptPdfOf300LineSale(benchmark::State& state) {
    // Declared before the store so that it is destroyed after it: the directory is deleted with
    // the store file inside.
    QTemporaryDir dir;
    auto store = Store::open(dir.filePath("bench.store"));
    auto* settings = store->create<AppSettings>();
    settings->setBusinessName("Adwoa's Fabrics");
    settings->setAddress("12 Ring Road, Accra");
    settings->setPhone("030 222 1111");
    store->insert(settings);

    auto* sale = store->create<Sale>();
    sale->setNumber("S-20240305-0001");
    sale->setCustomerName("Ama Mensah");
    sale->setUserName("Kofi Boateng");
    store->insert(sale);
    double subtotal = 0, tax = 0;
    for (int i = 0; i < 300; ++i) {
        auto* line = store->create<SaleLine>();
        line->setSortOrder(i);
        line->setProductName(QString("Kente Shirt %1").arg(i));
        // Every third line has an empty label, so the receipt mixes lines with and without a
        // variant.
        line->setVariantLabel(i % 3 ? "L / Blue" : "");
        line->setSku(QString("KS-%1").arg(i));
        line->setQuantity(1 + i % 4);
        line->setUnitPrice(12.5 + i);
        line->setLineDiscount(i % 5 ? 0 : 1);
        const double net = roundToCents(line->quantity() * line->unitPrice()) - line->lineDiscount();
        line->setNetAmount(net);
        line->setTaxAmount(roundToCents(net * 0.2));
        // The three rates add up to the 0.2 used for the tax amount above; change them together.
        line->setTaxComponentsRaw("VAT|0.15;NHIL|0.025;GETFund|0.025");
        line->setSale(sale);
        subtotal += line->quantity() * line->unitPrice();
        tax += line->taxAmount();
    }
    sale->setSubtotal(roundToCents(subtotal));
    sale->setTaxTotal(roundToCents(tax));
    sale->setTotal(roundToCents(subtotal + tax));

    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = ReceiptService::pdfData(ReceiptService::document(*sale, settings));
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    // The size is that of the last iteration's PDF.
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(ReceiptPdfOf300LineSale)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads the platform variable here, so it must be set by now. Qt also takes its own options
    // out of argv before the benchmark library parses the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
