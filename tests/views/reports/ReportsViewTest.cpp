// The reports screen: its list and filter controls, the presets, the shared filter, report requests,
// opening rows, the reorder lines, the summary line and the PDF and print outputs.
#include "views/reports/ReportsFixture.h"

#include "components/BannerView.h"
#include "models/Models.h"
#include "platform/FilePanels.h"
#include "platform/Printer.h"
#include "views/ai/AIViews.h"
#include "views/ai/ExplainTrendSheet.h"
#include "services/SalesService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Returns one string per page, in page order. A file that doesn't load has a page count of 0 and
// gives an empty list, so a caller has to check for that before reading pages[0].
QStringList pdfPages(const QString& path) {
    QPdfDocument reader;
    reader.load(path);
    QStringList pages;
    for (int i = 0; i < reader.pageCount(); ++i) pages << reader.getAllText(i).text();
    return pages;
}

// Takes the place of the real printer for as long as Printer::setBackend points at it. Titles and
// page texts of successive jobs pile up in the two lists. Tests keep it as a local, so the backend
// has to be set back to nullptr before it goes out of scope.
class RecordingPrinter : public PrinterBackend {
public:
    void print(QPdfDocument& document, const QString& jobTitle) override {
        jobs << jobTitle;
        // The text is pulled out during the call, as the document is only borrowed here and tests
        // read the pages after the print has ended.
        for (int i = 0; i < document.pageCount(); ++i) pages << document.getAllText(i).text();
    }
    QStringList jobs;
    QStringList pages;
};

class ReportsViewTest : public vltest::ReportsFixture {
protected:
    // Lists the shown controls in the order of the names array, not in their order on screen, with
    // "explain" last. Expected lists have to use the same order, since the string lists are
    // compared item by item. isVisibleTo asks whether a control would show if the view did, so the
    // answer doesn't depend on the window itself.
    QStringList shownControls() {
        static const char* names[] = {"searchField", "fromDate", "toDate", "periodMenu", "groupPicker", "categoryPicker",
                                      "supplierPicker", "statusPicker", "includeZeroStock", "includeUnmoved"};
        QStringList shown;
        for (const char* n : names)
            if (child<QWidget>(view.get(), n)->isVisibleTo(view.get())) shown << n;
        // The button is looked up by its type and counts as shown when its parent is; if there is
        // none, findChild gives null and "explain" is left out.
        if (auto* ai = view->findChild<ExplainTrendButton*>(); ai && ai->parentWidget()->isVisibleTo(view.get()))
            shown << "explain";
        return shown;
    }
    QString summary() { return child<QLabel>(view.get(), "summaryLine")->text(); }
    BannerView* banner() { return child<BannerView>(view.get(), "banner"); }
};

TEST_F(ReportsViewTest, TheListAndTheControlsEachReportShows) {
    show();
    auto* list = child<QListWidget>(view.get(), "reportList");
    ASSERT_EQ(list->count(), 5);
    const QStringList common = {"searchField"};
    struct Case {
        ReportKind kind;
        QString title;
        QString placeholder;
        QStringList controls;
    };
    // The reports stand in the order they are chosen below, and the check after the loop relies on
    // Purchase Orders being last. Sales is the one report here without a supplier picker, and the
    // one with grouping and the explain button.
    const Case cases[] = {
        {ReportKind::inventoryValuation, "Inventory Valuation", "Search item or SKU",
         {"searchField", "categoryPicker", "supplierPicker", "includeZeroStock"}},
        {ReportKind::stockMovement, "Stock Movement", "Search item or SKU",
         {"searchField", "fromDate", "toDate", "periodMenu", "categoryPicker", "supplierPicker", "includeUnmoved"}},
        {ReportKind::sales, "Sales", "Search",
         {"searchField", "fromDate", "toDate", "periodMenu", "groupPicker", "categoryPicker", "explain"}},
        {ReportKind::reorder, "Reorder", "Search item or SKU", {"searchField", "categoryPicker", "supplierPicker"}},
        {ReportKind::purchaseOrders, "Purchase Orders", "Search order or supplier",
         {"searchField", "fromDate", "toDate", "periodMenu", "supplierPicker", "statusPicker"}},
    };
    EXPECT_EQ(view->kind(), ReportKind::inventoryValuation);
    for (const Case& c : cases) {
        choose(c.kind);
        EXPECT_EQ(view->kind(), c.kind);
        // The enum value doubles as the row number in the list, so reordering either ReportKind or
        // the list breaks this lookup.
        EXPECT_EQ(list->item(int(c.kind))->text(), c.title);
        EXPECT_EQ(list->item(int(c.kind))->toolTip(), ReportsView::description(c.kind));
        EXPECT_EQ(child<QLabel>(view.get(), "reportDescription")->text(), ReportsView::description(c.kind));
        EXPECT_EQ(child<QLineEdit>(view.get(), "searchField")->placeholderText(), c.placeholder);
        EXPECT_EQ(shownControls(), c.controls) << c.title.toStdString();
    }
    // Choosing nothing keeps a report chosen.
    list->setCurrentRow(-1);
    // Pending events run first, so a selection that is put back through the event loop counts too.
    // The row expected is that of the last case above.
    vltest::processEvents();
    EXPECT_EQ(list->currentRow(), int(ReportKind::purchaseOrders));
}

TEST_F(ReportsViewTest, TheSixPresets) {
    // A fixed afternoon time keeps the start of the day and "now" apart, so a preset that mixed
    // the two up would fail.
    const QDateTime now(QDate(2026, 3, 18), QTime(15, 30));
    struct Case { int preset; QString title; QDate from; };
    // The "Last N Days" presets count today as one of the days, so they start N - 1 days back: 18
    // March less 6 is 12 March, less 29 is 17 February, and less 89 is 19 December of the year
    // before.
    const Case cases[] = {{0, "Today", {2026, 3, 18}},       {1, "Last 7 Days", {2026, 3, 12}},
                          {2, "Last 30 Days", {2026, 2, 17}}, {3, "Last 90 Days", {2025, 12, 19}},
                          {4, "This Month", {2026, 3, 1}},    {5, "This Year", {2026, 1, 1}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReportsView::presetTitles()[c.preset], c.title);
        const auto [from, to] = ReportsView::presetPeriod(c.preset, now);
        EXPECT_EQ(from, c.from.startOfDay()) << c.title.toStdString();
        EXPECT_EQ(to, now);
    }
    // The menu sets the filter: "Last 7 Days" from the start of the day six days back to now.
    show();
    choose(ReportKind::sales);
    auto* menu = child<QPushButton>(view.get(), "periodMenu")->menu();
    ASSERT_EQ(menu->actions().size(), 6);
    // The menu takes the end of the period from the real clock, so the exact value can't be known;
    // it can only be no earlier than this moment.
    const QDateTime before = QDateTime::currentDateTime();
    menu->actions()[1]->trigger();
    EXPECT_EQ(view->filter().from, QDate::currentDate().addDays(-6).startOfDay());
    EXPECT_GE(view->filter().to, before);
    EXPECT_EQ(child<QDateEdit>(view.get(), "fromDate")->date(), QDate::currentDate().addDays(-6));
}

TEST_F(ReportsViewTest, SwitchingReportsKeepsTheFilterHiddenValuesIncluded) {
    // Both records are saved before the screen is built, so that the pickers can offer them by
    // name.
    auto* cat = store().create<Category>(QStringLiteral("Drinks"), false);
    store().insert(cat);
    auto* sup = store().create<Supplier>(QStringLiteral("Accra Wholesale"), false);
    store().insert(sup);
    store().save();
    show();
    auto* category = child<QComboBox>(view.get(), "categoryPicker");
    auto* supplier = child<QComboBox>(view.get(), "supplierPicker");
    EXPECT_EQ(category->itemText(0), "All Categories");
    EXPECT_EQ(supplier->itemText(0), "All Suppliers");
    category->setCurrentIndex(category->findText("Drinks"));
    // Setting the index from code doesn't emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it by hand.
    emit category->activated(category->currentIndex());
    supplier->setCurrentIndex(supplier->findText("Accra Wholesale"));
    emit supplier->activated(supplier->currentIndex());
    choose(ReportKind::sales);
    child<QDateEdit>(view.get(), "fromDate")->setDate(QDate(2025, 1, 1));
    choose(ReportKind::inventoryValuation);   // dates hidden, kept
    choose(ReportKind::stockMovement);
    // The filter is one object shared by the five reports. A report that hides a control must
    // leave that control's value alone, or switching back would silently lose what the user
    // picked.
    EXPECT_EQ(view->filter().categoryID, cat->id());
    EXPECT_EQ(view->filter().supplierID, sup->id());   // invisible on the sales report, kept
    EXPECT_EQ(view->filter().from.date(), QDate(2025, 1, 1));
    EXPECT_EQ(child<QDateEdit>(view.get(), "fromDate")->date(), QDate(2025, 1, 1));
    EXPECT_EQ(category->currentText(), "Drinks");
}

TEST_F(ReportsViewTest, RowsOpenAProductAnOrderAndADay) {
    seedSampleShop();
    show();
    // The result is an index into view->table().rows, negative when no row has such a target;
    // hence the check before it is used.
    const int productRow = rowWith(ReportTarget::Kind::product);
    ASSERT_GE(productRow, 0);
    clickRow(productRow);
    EXPECT_EQ(bus().showProductID(), view->table().rows[size_t(productRow)].target->id);

    choose(ReportKind::purchaseOrders);
    // Index 5 is "This Year" in the list of presets.
    view->applyPreset(5);
    view->setDays(60);
    const int orderRow = rowWith(ReportTarget::Kind::purchaseOrder);
    ASSERT_GE(orderRow, 0);
    clickRow(orderRow);
    EXPECT_EQ(bus().showPurchaseOrderID(), view->table().rows[size_t(orderRow)].target->id);

    choose(ReportKind::sales);
    auto* group = child<QComboBox>(view.get(), "groupPicker");
    group->setCurrentIndex(group->findText("By Day"));
    emit group->activated(group->currentIndex());
    const int dayRow = rowWith(ReportTarget::Kind::day);
    ASSERT_GE(dayRow, 0);
    // Copied before the click, so the comparison doesn't depend on what the table holds once the
    // click has been handled.
    const QDateTime day = view->table().rows[size_t(dayRow)].target->day;
    clickRow(dayRow);
    ASSERT_TRUE(bus().salesRangeRequest());
    EXPECT_EQ(bus().salesRangeRequest()->lower, day);
    // The upper end is the last whole second of the day, not the next midnight.
    EXPECT_EQ(bus().salesRangeRequest()->upper, QDateTime(day.date(), QTime(23, 59, 59)));
}

// Needs no fixture, as dayRange is static and works from the start of the day it is given, in that
// value's own time zone.
TEST(ReportsDayRange, EndsASecondBeforeTheNextDayEvenOnADaylightSavingDay) {
    const QTimeZone london("Europe/London");
    struct Case { QDate date; qint64 seconds; };
    // An ordinary day has 86400 seconds, so its range spans 86399. In London the clocks go forward
    // on 29 March 2026, a day of 23 hours (82800 - 1), and back on 25 October, a day of 25 hours
    // (90000 - 1). Adding a flat 86399 seconds would end at 00:59:59 on 30 March in the one case
    // and at 22:59:59 in the other.
    for (const Case& c : {Case{{2026, 3, 28}, 86399}, Case{{2026, 3, 29}, 82799}, Case{{2026, 10, 25}, 89999}}) {
        const QDateTime start = c.date.startOfDay(london);
        const auto [from, to] = ReportsView::dayRange(start);
        EXPECT_EQ(from, start);
        EXPECT_EQ(from.secsTo(to), c.seconds) << c.date.toString().toStdString();
        EXPECT_EQ(to.toTimeZone(london).date(), c.date);
        EXPECT_EQ(to.toTimeZone(london).time(), QTime(23, 59, 59));
    }
}

TEST_F(ReportsViewTest, ReportRequestsAreTakenWhenShownAndWhenChanged) {
    // Waiting on the bus while another section was shown: taken when the screen comes into view.
    bus().showReport(ReportKind::reorder);
    show();
    EXPECT_EQ(view->kind(), ReportKind::reorder);
    // Taking a request also clears it; one left on the bus could pull the user back to this report
    // the next time the screen is shown.
    EXPECT_EQ(bus().reportRequest(), std::nullopt);
    // Asked for while shown, the same report twice: selected and cleared both times.
    for (int i = 0; i < 2; ++i) {
        // Moving to Sales first makes each pass a real change of report, so the second pass can't
        // succeed just because the first one's choice is still standing.
        choose(ReportKind::sales);
        bus().showReport(ReportKind::purchaseOrders);
        vltest::processEvents();
        EXPECT_EQ(view->kind(), ReportKind::purchaseOrders);
        EXPECT_EQ(bus().reportRequest(), std::nullopt);
    }
    bus().showReport(ReportKind::purchaseOrders);   // the one already chosen
    // No events are processed in between: while the screen shows, the request is taken within the
    // call itself, even when there is no report to switch to.
    EXPECT_EQ(bus().reportRequest(), std::nullopt);
    // While hidden the request waits.
    view->hide();
    bus().setReportRequest(ReportKind::stockMovement);
    EXPECT_EQ(view->kind(), ReportKind::purchaseOrders);
    view->show();
    vltest::processEvents();
    EXPECT_EQ(view->kind(), ReportKind::stockMovement);
    EXPECT_EQ(bus().reportRequest(), std::nullopt);
}

TEST_F(ReportsViewTest, ReorderLinesComeAfterTheFirstPaintAndFollowTheirInputs) {
    seedSampleShop();
    bus().setReportRequest(ReportKind::reorder);
    // The view is built and shown step by step here so that its table can be read before the event
    // loop has run.
    view = std::make_unique<ReportsView>(context());
    view->resize(1100, 700);
    view->show();
    EXPECT_TRUE(view->table().rows.empty());   // before the lines are worked out
    vltest::processEvents();
    ASSERT_FALSE(view->table().rows.empty());
    // The signature is text of eight parts joined by dashes, so a part that contained a dash
    // itself would upset both this count and the index below.
    EXPECT_EQ(view->reorderSignature().split('-').size(), 8);
    EXPECT_EQ(view->reorderSignature().split('-')[5], "14");

    // A sale recorded elsewhere: the lines are worked out again.
    const ReorderService::Row first = view->reorderRows().front();
    ProductVariant* variant = first.variant;
    const QString before = view->reorderSignature();
    auto* sale = store().create<Sale>(QStringLiteral("S-TEST-1"));
    // The baseline for the three checks that follow: one run more after the sale, still one after
    // the rename, two after the replacement.
    const int runs = view->reorderRuns();
    store().insert(sale);
    store().save();
    vltest::processEvents();
    EXPECT_NE(view->reorderSignature(), before);
    EXPECT_EQ(view->reorderRuns(), runs + 1);
    // A change that touches none of the inputs (a product's name) works nothing out again.
    variant->product()->setName(variant->product()->name() + " ");
    store().save();
    vltest::processEvents();
    // The signature covers just what the lines are worked out from, so a save that leaves it
    // unchanged costs no new run.
    EXPECT_EQ(view->reorderRuns(), runs + 1);

    // A variant replaced in one save (same count): its line goes, the new variant's comes.
    Product* product = variant->product();
    // The product and the SKU are read before the variant is removed, as they are needed for its
    // replacement.
    const QString sku = variant->sku();
    store().remove(variant);
    // Removal and creation share one save, so the number of variants is the same before and after.
    // A signature built on counts alone would miss the change.
    auto* replacement = store().create<ProductVariant>(sku + "-2", QStringList{}, 0);
    replacement->setProduct(product);
    store().save();
    vltest::processEvents();
    EXPECT_EQ(view->reorderRuns(), runs + 2);
    bool oldListed = false;
    // The old pointer is only compared, never followed, because its variant has been removed from
    // the store.
    for (const auto& r : view->reorderRows()) oldListed = oldListed || r.variant == variant;
    EXPECT_FALSE(oldListed);
}

TEST_F(ReportsViewTest, SummaryLineAndProposedNames) {
    ReportTable t;
    t.period = "As of now";
    t.rows = {ReportRow{"1", {"a"}, {}}};
    // The separator before the note stays even when the note is empty, so the text ends in a dot
    // and a space.
    EXPECT_EQ(ReportsView::summaryText(t), "1 row \u00B7 As of now \u00B7 ");
    t.rows.clear();
    t.note = "Cost at current price.";
    EXPECT_EQ(ReportsView::summaryText(t), "0 rows \u00B7 As of now \u00B7 Cost at current price.");
    t.rows.resize(3);
    EXPECT_TRUE(ReportsView::summaryText(t).startsWith("3 rows \u00B7 "));

    struct Case { QString title, name; };
    // Each slash, backslash, tab and line break becomes one hyphen, with no trimming: the newline
    // at the end of the second title leaves a hyphen at the end. The long dash in the first title
    // is kept.
    for (const Case& c : {Case{"Sales by Product — a/b", "Sales by Product — a-b"}, Case{"x\\y\tz\n", "x-y-z-"},
                          Case{"Inventory Valuation", "Inventory Valuation"}})
        EXPECT_EQ(ReportsView::proposedName(c.title), c.name);

    show();
    EXPECT_EQ(summary(), ReportsView::summaryText(view->table()));
}

TEST_F(ReportsViewTest, ExportPDFSavesTheReportAndPrintGoesThroughThePrinter) {
    seedSampleShop();
    show();
    vltest::TempFolder out;
    {
        FilePanels::Script panels;
        // The answer is queued before the click, because the panel is opened while the click is
        // being handled.
        panels.choose(out.file("valuation.pdf"));
        click(child<QPushButton>(view.get(), "exportPDFButton"));
        ASSERT_EQ(panels.savePanels().size(), 1);
        EXPECT_EQ(panels.savePanels()[0].proposedName, "Inventory Valuation.pdf");
    }
    ASSERT_TRUE(banner()->banner());
    EXPECT_EQ(banner()->banner()->text, "Saved valuation.pdf.");
    EXPECT_FALSE(banner()->banner()->isError);
    const QStringList pages = pdfPages(out.file("valuation.pdf"));
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains("Inventory Valuation"));
    EXPECT_TRUE(pages[0].contains("Corner Mart"));
    // The total printed on the page has to agree with the number of pages the reader finds in the
    // file.
    EXPECT_TRUE(pages[0].contains(QString("Page 1 of %1").arg(pages.size())));

    RecordingPrinter printer;
    Printer::setBackend(&printer);
    click(child<QPushButton>(view.get(), "printButton"));
    // Put back before the checks, since a failed ASSERT leaves the test at once and the printer is
    // a local.
    Printer::setBackend(nullptr);
    EXPECT_EQ(printer.jobs, QStringList{"Inventory Valuation"});
    ASSERT_FALSE(printer.pages.isEmpty());
    EXPECT_TRUE(printer.pages[0].contains("Inventory Valuation"));

    // A cancelled panel leaves the banner as it was.
    {
        FilePanels::Script panels;
        panels.cancel();
        click(child<QPushButton>(view.get(), "exportPDFButton"));
    }
    // This is still the banner of the first export, so neither the print job nor the cancelled
    // panel has replaced it.
    EXPECT_EQ(banner()->banner()->text, "Saved valuation.pdf.");
}

TEST_F(ReportsViewTest, NoPDFBytesGiveTheErrorBannerAndNoPanelOrPrintJob) {
    show();
    // An empty byte array is how the writer reports failure; the view has to notice it before it
    // asks for a file name or starts a job.
    view->setPDFWriter([](const ReportTable&, const ReportHeading&) { return QByteArray(); });
    RecordingPrinter printer;
    Printer::setBackend(&printer);
    FilePanels::Script panels;
    panels.choose(vltest::TempFolder().file("never.pdf"));
    for (const char* button : {"exportPDFButton", "printButton"}) {
        // Cleared on each pass, so the second button must raise the error itself and can't pass on
        // the first one's banner.
        banner()->clear();
        click(child<QPushButton>(view.get(), button));
        ASSERT_TRUE(banner()->banner()) << button;
        EXPECT_EQ(banner()->banner()->text, "Couldn't make the PDF of this report.");
        EXPECT_TRUE(banner()->banner()->isError);
    }
    Printer::setBackend(nullptr);
    EXPECT_TRUE(panels.savePanels().isEmpty());
    EXPECT_TRUE(printer.jobs.isEmpty());
}

} // namespace

namespace {

TEST_F(ReportsViewTest, ExportCSVWritesTheHeadingTheRowsAndTheTotal) {
    // The oil is worth 100 × 15.40 = 1,540.00, an amount large enough to get a thousands comma and
    // so to need quotes in the file.
    addItem("Cooking Oil 5L", "OIL-5", 100, 15.40);
    addItem("Rice 1kg", "RICE-1", 10, 2.0);
    addItem("Sugar", "SUG-1", 4, 1.25);
    show();
    ASSERT_EQ(view->table().rows.size(), 3u);
    vltest::TempFolder out;
    {
        FilePanels::Script panels;
        panels.choose(out.file("valuation.csv"));
        click(child<QPushButton>(view.get(), "exportCSVButton"));
        ASSERT_EQ(panels.savePanels().size(), 1);
        EXPECT_EQ(panels.savePanels()[0].proposedName, "Inventory Valuation.csv");
    }
    ASSERT_TRUE(banner()->banner());
    // The count covers the three items and leaves out the total line.
    EXPECT_EQ(banner()->banner()->text, "Exported 3 rows to valuation.csv.");
    QFile file(out.file("valuation.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the UTF-8 byte order mark are cut off before decoding. Blank lines are
    // dropped, so the indexes below count only lines that hold something.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], "Corner Mart");
    EXPECT_EQ(lines[1], "Inventory Valuation");
    EXPECT_EQ(lines[2], '"' + view->table().period + '"');   // quoted for its comma
    EXPECT_TRUE(lines[3].startsWith("\"Generated ")) << lines[3].toStdString();
    // A plain join matches only while no header needs quoting, so a header with a comma in it
    // would fail here.
    EXPECT_EQ(lines[4], view->table().headers.join(','));
    EXPECT_TRUE(lines[5].startsWith("Cooking Oil 5L,OIL-5,"));
    EXPECT_TRUE(lines[5].contains("\"\u20B51,540.00\"")) << lines[5].toStdString();
    // Four heading lines and the column headers take indexes 0 to 4 and the items 5 to 7, which
    // puts the total at 8 and makes nine lines in all.
    EXPECT_TRUE(lines[8].startsWith(view->table().total->first()));
    EXPECT_EQ(lines.size(), 9);
}

} // namespace
