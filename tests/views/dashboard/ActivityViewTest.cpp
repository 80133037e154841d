// The activity log: newest first, the area filter with unknown areas read as Product, the search, and
// the CSV export with its banner.
#include "views/activity/ActivityView.h"
#include "views/stock/StockFixture.h"

#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "platform/FilePanels.h"
#include "support/Screenshot.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Each test writes its entries straight into the store with log(), opens a view with show(), works
// its controls by object name and reads the outcome through filtered(), the banner or the written
// file. The helpers below show() use the view without a null check, so show() has to come first.
class ActivityViewTest : public vltest::StockFixture {
protected:
    void SetUp() override {
        StockFixture::SetUp();
        // Whatever set-up logged goes, so the log holds exactly the entries below.
        for (ActivityEntry* e : store().fetch<ActivityEntry>()) store().remove(e);
        store().save();
    }
    // Takes the area as raw text, so a test can store one that the enum does not have, and the
    // time as a value, so the order does not hang on the clock.
    ActivityEntry* log(const QString& kindRaw, const QString& summary, const QString& details, const QString& user,
                       const QDateTime& at) {
        // The product kind is only a starting value: kind and time are both replaced before the
        // entry is inserted and saved.
        auto* e = store().create<ActivityEntry>(ActivityKind::product, summary, details, user);
        e->setKindRaw(kindRaw);
        e->setTimestamp(at);
        store().insert(e);
        store().save();
        // Lets a view that is already open take the entry in before the caller looks.
        vltest::processEvents();
        return e;
    }
    ActivityView* show() {
        view = std::make_unique<ActivityView>(context());
        view->resize(1100, 700);
        view->show();
        vltest::processEvents();
        return view.get();
    }
    // Reads the view's own filtered list, not the table's cells, so both order and content are
    // compared.
    QStringList summaries() {
        QStringList s;
        for (ActivityEntry* e : view->filtered()) s << e->summary();
        return s;
    }
    void search(const QString& text) {
        child<QLineEdit>(view.get(), "searchField")->setText(text);
        vltest::processEvents();
    }
    // The name must match the picker's label exactly, as in "Sales & Returns": findText gives -1
    // for an unknown one, and that would clear the selection.
    void area(const QString& name) {
        auto* box = child<QComboBox>(view.get(), "areaPicker");
        box->setCurrentIndex(box->findText(name));
        vltest::processEvents();
    }
    BannerView* banner() { return child<BannerView>(view.get(), "banner"); }
    std::unique_ptr<ActivityView> view;
};

TEST_F(ActivityViewTest, NewestFirstFilteredByAreaAndSearch) {
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0));
    // Logged oldest first, a minute apart, so the expected order is the reverse of the order of
    // insertion.
    log("stock", "Received 12 Milk", "PO-0001", "Kofi", t0);
    log("sales", "Sale S-1", "Cash, \"quick\"", "Ama", t0.addSecs(60));
    log("nonsense", "Old entry", "moved from another till", "esi", t0.addSecs(120));
    show();
    EXPECT_EQ(summaries(), (QStringList{"Old entry", "Sale S-1", "Received 12 Milk"}));
    auto* table = child<QTableView>(view.get(), "activityTable");
    // Row 0 is "Old entry", whose stored area is "nonsense".
    EXPECT_EQ(table->model()->index(0, ActivityModel::area).data().toString(), "Product");

    struct Case { QString area, search; QStringList shown; };
    // All cases run on the one open view, so each sets both area and search and inherits nothing
    // from the case before. Three blanks count as no search.
    const Case cases[] = {
        {"Everything", "   ", {"Old entry", "Sale S-1", "Received 12 Milk"}},
        {"Product", "", {"Old entry"}},                          // an unknown area reads as Product
        {"Everything", "KOFI", {"Received 12 Milk"}},            // the user, without case
        {"Everything", "QUICK", {"Sale S-1"}},                   // the details
        {"Everything", "received 12", {"Received 12 Milk"}},     // inner spaces kept
        {"Everything", "12milk", {}},
        {"Sales & Returns", "sale", {"Sale S-1"}},
    };
    for (const Case& c : cases) {
        area(c.area);
        search(c.search);
        EXPECT_EQ(summaries(), c.shown) << c.area.toStdString() << " / " << c.search.toStdString();
    }
    EXPECT_TRUE(child<EmptyStateView>(view.get(), "emptyState")->isVisible() == false);
    area("Everything");
    search("12milk");
    EXPECT_TRUE(child<EmptyStateView>(view.get(), "emptyState")->isVisible());
    EXPECT_EQ(child<EmptyStateView>(view.get(), "emptyState")->title(), "No activity");

    // A new entry written elsewhere comes in at once, under the search.
    search("sale");
    // Ten minutes after t0, against one minute for S-1, so it belongs on top.
    log("sales", "Sale S-2", "", "Ama", t0.addSecs(600));
    EXPECT_EQ(summaries(), (QStringList{"Sale S-2", "Sale S-1"}));
}

TEST_F(ActivityViewTest, ExportWritesWhatIsShown) {
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 5));
    // The comma and the quotes are there to make the export quote its cells; the stock entry after
    // it must be kept out by the area filter.
    log("sales", "Sale S-1, cash", "said \"thanks\"", "Ama", t0);
    log("stock", "Received", "", "Kofi", t0.addSecs(60));
    show();
    area("Sales & Returns");
    vltest::TempFolder out;
    {
        // Answers the save panel in place of a user, so it has to be set up before the click.
        FilePanels::Script panels;
        panels.choose(out.file("log.csv"));
        click(child<QPushButton>(view.get(), "exportButton"));
        ASSERT_EQ(panels.savePanels().size(), 1);
        EXPECT_EQ(panels.savePanels()[0].proposedName, "Activity.csv");
    }
    // Fatal on purpose: the next line dereferences the banner.
    ASSERT_TRUE(banner()->banner());
    EXPECT_EQ(banner()->banner()->text, "Exported 1 entries to log.csv.");
    QFile file(out.file("log.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QLocale locale;
    // Expected text is built from the machine's own locale, less any seconds, so the test holds
    // under other regional settings.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(":ss");
    const QString when = locale.toString(t0.date(), QLocale::ShortFormat) + ", " + locale.toString(t0.time(), time);
    // Joining date and time with ", " puts a comma in the cell, so it has to be quoted.
    const QString whenCell = when.contains(',') ? '"' + when + '"' : when;
    // The file opens with the UTF-8 byte order mark, its lines end in CR LF, and a quote inside a
    // quoted cell is doubled: said "thanks" becomes "said ""thanks""".
    EXPECT_EQ(bytes, "\xEF\xBB\xBFWhen,Who,Area,What,Details\r\n" +
                         (whenCell + ",Ama,Sales & Returns,\"Sale S-1, cash\",\"said \"\"thanks\"\"\"\r\n").toUtf8());

    // A cancelled panel keeps the earlier banner; nothing shown still exports the header alone.
    {
        FilePanels::Script panels;
        panels.cancel();
        click(child<QPushButton>(view.get(), "exportButton"));
    }
    EXPECT_EQ(banner()->banner()->text, "Exported 1 entries to log.csv.");
    // The area is still Sales & Returns; the search alone empties the list.
    search("nothing like this");
    {
        FilePanels::Script panels;
        panels.choose(out.file("none.csv"));
        click(child<QPushButton>(view.get(), "exportButton"));
    }
    EXPECT_EQ(banner()->banner()->text, "Exported 0 entries to none.csv.");
    QFile none(out.file("none.csv"));
    ASSERT_TRUE(none.open(QIODevice::ReadOnly));
    EXPECT_EQ(none.readAll(), QByteArray("\xEF\xBB\xBFWhen,Who,Area,What,Details\r\n"));
}

// Expects nothing itself: four entries of different areas, ten minutes apart and with signs such
// as × and ₵, are drawn to a picture.
TEST_F(ActivityViewTest, Screenshot) {
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 5));
    log("product", "Added Milk 1L", "SKU MLK-1, opening stock 24", "Ama Owner", t0);
    log("stock", "Received 12 × Milk 1L", "PO-0001 from Accra Wholesale", "Kofi Mensah", t0.addSecs(600));
    log("sales", "Sale S-20260301-0001", "₵45.00 cash, 3 items", "Esi Boateng", t0.addSecs(1200));
    log("settings", "Changed the alert limits", "20% and 5 units, or ₵500.00 at cost", "Ama Owner", t0.addSecs(1800));
    show();
    vltest::shot(view.get(), "activity-log.png");
}

} // namespace
