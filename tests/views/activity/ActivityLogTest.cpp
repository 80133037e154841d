// The activity log: its order, area filter, search, CSV file and banner, and its picture.
#include "views/activity/ActivityView.h"
#include "views/stock/StockFixture.h"

#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/Style.h"
#include "platform/FilePanels.h"
#include "support/Screenshot.h"
#include "views/main/SectionViews.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// The test sequence matters here: log() writes to the store and works with or without a view,
// while search(), pickArea(), column(), emptyShown() and exportTo() look up widgets in the view
// that show() built, so show() has to come before them. The helpers run the event loop after their
// change, so a test can read the table straight afterwards.
class ActivityLogTest : public vltest::StockFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, because the entries cleared below come from the store it
        // prepares.
        StockFixture::SetUp();
        // Only the entries a test writes: starting the shop logs its own.
        for (ActivityEntry* e : store().fetch<ActivityEntry>()) store().remove(e);
        store().save();
        vltest::processEvents();
    }
    // The entry is created as a product and then given the raw kind as text, so a test can store a
    // kind the program has no area for, such as "mystery". The time is set by hand too, which
    // makes the order in the list independent of the clock and of the order of insertion. Saving
    // and running the event loop lets a view that is already open follow the new entry.
    ActivityEntry* log(const QString& kindRaw, const QString& summary, const QString& details, const QString& user,
                       const QDateTime& at) {
        auto* e = store().create<ActivityEntry>(ActivityKind::product, summary, details, user);
        e->setKindRaw(kindRaw);
        e->setTimestamp(at);
        store().insert(e);
        store().save();
        vltest::processEvents();
        return e;
    }
    // Builds a fresh view and lets go of an earlier one, so a second call in one test starts with
    // no search, area or read position left over. The fixture keeps ownership; the returned
    // pointer is good until the next show().
    ActivityView* show() {
        view = std::make_unique<ActivityView>(context());
        view->resize(1100, 700);
        view->show();
        vltest::processEvents();
        return view.get();
    }
    // Replaces the search rather than adding to it, since the field is cleared first. An empty
    // text types nothing and leaves the field blank.
    void search(const QString& text) {
        auto* f = child<QLineEdit>(view.get(), "searchField");
        f->clear();
        // Typed where QTest can type it; other letters arrive as a paste would.
        bool ascii = true;
        // One letter outside ASCII sends the whole text through setText(): "CAFÉ LATTE" is pasted
        // because É is 201, while "CRATE" is typed key by key and so filters five times.
        for (QChar ch : text) ascii = ascii && ch.unicode() < 128;
        if (ascii) QTest::keyClicks(f, text);
        else f->setText(text);
        vltest::processEvents();
    }
    // findText() gives -1 for a title that is not in the list, and the assertion then names that
    // title. An ASSERT leaves just this helper, so the calling test would still go on.
    void pickArea(const QString& title) {
        auto* p = child<QComboBox>(view.get(), "areaPicker");
        p->setCurrentIndex(p->findText(title));
        ASSERT_GE(p->currentIndex(), 0) << title.toStdString();
        vltest::processEvents();
    }
    // Reads one column from top to bottom as the table displays it. A hidden table counts as no
    // rows, so a test sees an empty list whenever the empty state has taken the table's place.
    QStringList column(int c) {
        QStringList cells;
        auto* table = child<QTableView>(view.get(), "activityTable");
        if (!table->isVisible()) return cells;
        for (int r = 0; r < table->model()->rowCount(); ++r) cells << table->model()->index(r, c).data().toString();
        return cells;
    }
    QStringList shown() { return column(ActivityModel::what); }
    // True when the empty state is visible with exactly these words. The same text serves an empty
    // log and a filter that matches nothing.
    bool emptyShown() {
        auto* empty = child<EmptyStateView>(view.get(), "emptyState");
        return empty->isVisible() && empty->title() == "No activity" &&
               empty->message() == "Changes to products, stock, suppliers, users and settings are listed here with who made them.";
    }
    // The answer to the save panel is scripted before the click, because the click is what asks
    // for it. A file that cannot be opened comes back as no bytes, which differs from an export of
    // nothing, whose file still has its header. The script is passed in, so its list of panels
    // grows over several exports.
    QByteArray exportTo(FilePanels::Script& panels, const QString& path) {
        panels.choose(path);
        click(child<QPushButton>(view.get(), "exportButton"));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QDateTime at(int day, int h, int m = 0) { return QDateTime(QDate(2025, 3, day), QTime(h, m)); }
    // The four entries most tests look at, oldest first in the store's order of insertion.
    void logFour() {
        // The days run 10, 12, 11, 13, so newest first is neither the order of insertion nor its
        // reverse: sorting by time gives 13, 12, 11, 10, with "Sold" ahead of "Renamed".
        log("stock", "Received 12 of Milk", "Invoice INV-7, crate 3", "kofi", at(10, 9));
        log("sales", "Sold S-0001", "2 items, \u20B512.50", "Ama", at(12, 16, 30));
        log("mystery", "Renamed Café Latte", "was \"Cafe Latte\"", "Esi", at(11, 8));
        log("sales", "Returned R-0001 for S-0001", "Two Words in the details", "Ama", at(13, 10));
    }

    vltest::SoundRecorder sounds;
    // Being a member of the derived class, the view is destroyed before anything the base fixture
    // holds.
    std::unique_ptr<ActivityView> view;
};

// The view is opened on an empty log and the entries are written afterwards, so the checks also
// cover rows arriving in an open table.
TEST_F(ActivityLogTest, NewestFirstWithAnUnknownAreaListedAsProduct) {
    show();
    EXPECT_TRUE(emptyShown()) << "an empty log";
    logFour();
    EXPECT_EQ(shown(), (QStringList{"Returned R-0001 for S-0001", "Sold S-0001", "Renamed Café Latte", "Received 12 of Milk"}));
    // The entry of kind "mystery" is the third newest, hence row 2, and its area reads "Product"
    // although its raw kind is something else.
    EXPECT_EQ(column(ActivityModel::area), (QStringList{"Sales & Returns", "Sales & Returns", "Product", "Stock"}));
    EXPECT_EQ(column(ActivityModel::who), (QStringList{"Ama", "Ama", "Esi", "kofi"}));
    auto* model = child<QTableView>(view.get(), "activityTable")->model();
    // Tooltips repeat the text of the cell, which keeps long summaries and details readable in a
    // narrow column.
    EXPECT_EQ(model->index(2, ActivityModel::what).data(Qt::ToolTipRole).toString(), "Renamed Café Latte");
    EXPECT_EQ(model->index(2, ActivityModel::details).data(Qt::ToolTipRole).toString(), "was \"Cafe Latte\"");
    EXPECT_EQ(model->index(0, ActivityModel::area).data(Qt::ToolTipRole).toString(), "Sales & Returns");
    EXPECT_EQ(model->index(2, ActivityModel::details).data(Qt::ForegroundRole).value<QColor>(), Style::secondaryText(nullptr));
    QStringList titles;
    // The column order is checked through the headers; the exported file uses the same five titles
    // in the same order.
    for (int c = 0; c < model->columnCount(); ++c) titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"When", "Who", "Area", "What", "Details"}));

    pickArea("Product");
    // The filter goes by the area displayed, so picking Product finds the entry with the unknown
    // kind.
    EXPECT_EQ(shown(), QStringList{"Renamed Café Latte"});
    pickArea("Customers");
    EXPECT_TRUE(emptyShown()) << "nothing in the area";
    pickArea("Stock");
    // A new entry written anywhere appears at once, under the area and search in force.
    log("stock", "Counted Milk", "", "Esi", at(20, 9));
    // Day 21 is the newest entry, yet it stays out of the list because its area is not Stock. It
    // shows up in the count below: four entries from logFour() and two new ones make 6.
    log("user", "Added user Yaw", "", "Esi", at(21, 9));
    EXPECT_EQ(shown(), (QStringList{"Counted Milk", "Received 12 of Milk"}));
    pickArea("Everything");
    EXPECT_EQ(shown().size(), 6);
}

TEST_F(ActivityLogTest, TheSearchFoldsOnlyCase) {
    logFour();
    show();
    // The unfiltered list is taken from the view itself and serves as the expected result for
    // blank searches.
    const QStringList all = shown();
    // An entry matches when its summary, details or user contains the search text. Spaces around
    // the text are dropped and those inside it count, so "  KOFI " finds the user kofi while
    // "twowords" does not find "Two Words".
    const struct {
        const char* search;
        QStringList expected;
    } cases[] = {
        {"   ", all},
        {"", all},
        {"  KOFI ", {"Received 12 of Milk"}},                                           // user, in capitals
        {"CRATE", {"Received 12 of Milk"}},                                             // details
        {"s-0001", {"Returned R-0001 for S-0001", "Sold S-0001"}},                      // summary
        {"ama", {"Returned R-0001 for S-0001", "Sold S-0001"}},
        {"café", {"Renamed Café Latte"}},
        {"cafe", {"Renamed Café Latte"}},                                               // in the details only
        {"CAFÉ LATTE", {"Renamed Café Latte"}},
        {"two words", {"Returned R-0001 for S-0001"}},
        {"twowords", {}},                                                               // inner spaces count
        {"\u20B512.5", {"Sold S-0001"}},
        {"nowhere", {}},
    };
    // One view serves the whole table of cases, so a filter that outlived its search would spoil
    // the next case.
    for (const auto& c : cases) {
        search(QString::fromUtf8(c.search));
        EXPECT_EQ(shown(), c.expected) << c.search;
        EXPECT_EQ(emptyShown(), c.expected.isEmpty()) << c.search;
    }
    // A letter taken away widens the search again.
    search("sold");
    // Three letters off "sold" leave "s". It is in both S-0001 entries and in "was" and "Esi" of
    // the renamed one, but nowhere in the milk entry, so three of four rows return.
    for (int i = 0; i < 3; ++i) QTest::keyClick(child<QLineEdit>(view.get(), "searchField"), Qt::Key_Backspace);
    vltest::processEvents();
    EXPECT_EQ(shown(), (QStringList{"Returned R-0001 for S-0001", "Sold S-0001", "Renamed Café Latte"}));
    // Diacritics count: "cafe" is not in "Café Latte" of the summary, only in the details.
    search("renamed cafe");
    // The texts of an entry are searched one by one, not joined: "Renamed" is in the summary and
    // "Cafe" without the accent in the details, and neither text holds both.
    EXPECT_TRUE(emptyShown());
    // The area and the search together.
    pickArea("Sales & Returns");
    // A blank search lifts the text filter but leaves the area in force.
    search("  ");
    EXPECT_EQ(shown(), (QStringList{"Returned R-0001 for S-0001", "Sold S-0001"}));
    search("ITEMS");
    EXPECT_EQ(shown(), QStringList{"Sold S-0001"});
}

// The search lowers the log's texts as they are read, a letter at a time; what it finds must be
// exactly what toLower() on both sides finds: every letter of the basic plane beyond ASCII (in
// entries of at most what the search field holds), the dotted capital I that lowers to two letters,
// and letters beyond the basic plane.
TEST_F(ActivityLogTest, TheSearchLowersEveryLetterAsToLowerDoes) {
    // Each chunk becomes the summary of one entry and is later searched for whole, so a single
    // letter lowered differently on the two sides would make its entry disappear.
    QStringList chunks;
    QString chunk = QStringLiteral("a");
    for (char32_t u = 0x80; u <= 0xFFFD; ++u) {
        // A lone surrogate is half a letter, and U+0130 lowers to two, so it is left out here and
        // has an entry of its own below.
        if (QChar::isSurrogate(u) || u == 0x0130) continue;
        chunk += QChar(char16_t(u));
        // With the closing "a" a full chunk is 20001 characters, under QLineEdit's default limit
        // of 32767. The "a" at both ends keeps space characters from the range off the edges,
        // where trimming the search would remove them.
        if (chunk.size() == 20000) {
            chunks << chunk + u'a';
            chunk = QStringLiteral("a");
        }
    }
    chunks << chunk + u'a';
    // The range gives 63357 letters at 19999 to a chunk, so there are four entries, at hours 9 to
    // 12. Much smaller chunks would push the hour past 23 and make the time invalid.
    for (qsizetype i = 0; i < chunks.size(); ++i) log("stock", chunks[i], QString(), "Esi", at(1, 9 + int(i)));
    log("user", QString::fromUtf8("\xC4\xB0STANBUL branch opened"), "", "Esi", at(2, 9));
    log("user", QString::fromUtf8("\xF0\x90\x90\x80 Deseret sign"), "", "Esi", at(2, 10));
    logFour();
    show();
    for (const QString& c : chunks) {
        search(c);
        // The letter at index 1 is the first of the range, after the leading "a"; it tells which
        // chunk failed without printing thousands of characters.
        EXPECT_EQ(shown(), QStringList{c}) << "from U+" << QString::number(c[1].unicode(), 16).toStdString();
    }
    // The dotted capital lowers to "i" and a combining dot. A search with that pair or with the
    // capital itself finds the entry, and plain "istanbul" does not, because the dot stands
    // between "i" and "s".
    const struct {
        QString search;
        QStringList expected;
    } cases[] = {
        {QString::fromUtf8("i\xCC\x87stanbul"), {QString::fromUtf8("\xC4\xB0STANBUL branch opened")}},
        {QString::fromUtf8("\xC4\xB0stanbul"), {QString::fromUtf8("\xC4\xB0STANBUL branch opened")}},
        {QStringLiteral("istanbul"), {}},
        {QString::fromUtf8("\xF0\x90\x90\xA8 deseret"), {QString::fromUtf8("\xF0\x90\x90\x80 Deseret sign")}},
        {QStringLiteral("LATTE"), {QString::fromUtf8("Renamed Caf\xC3\xA9 Latte")}},
    };
    for (const auto& c : cases) {
        search(c.search);
        EXPECT_EQ(shown(), c.expected) << c.search.toStdString();
    }
}

TEST_F(ActivityLogTest, ASearchSeesEntriesChangedAndAddedSinceTheLastKeystroke) {
    logFour();
    // This is the stored entry itself, so the setters further down change what the open view has
    // to search.
    ActivityEntry* sold = store().fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::summary, QStringLiteral("Sold S-0001"))).front();
    show();
    search("latt");
    EXPECT_EQ(shown(), QStringList{"Renamed Café Latte"});
    // Before this change the entry had no "latt" in any text, so the search in force had already
    // passed over it.
    sold->setDetails(QStringLiteral("One Latte"));
    store().save();
    log("product", "Archived Latte", "", "Esi", at(14, 9));
    // The key goes straight to the field, since search() would clear it first. "latt" grows to
    // "latte", where looking just through the earlier hits would miss the two entries that came to
    // match in between.
    QTest::keyClicks(child<QLineEdit>(view.get(), "searchField"), "e");
    vltest::processEvents();
    EXPECT_EQ(shown(), (QStringList{"Archived Latte", "Sold S-0001", "Renamed Café Latte"}));
    // Moves the matching word from the details to the user, so the next two searches check both a
    // text gained and a text lost.
    sold->setUserName(QStringLiteral("LATTE-Lover"));
    sold->setDetails(QString());
    store().save();
    vltest::processEvents();
    search("lover");
    EXPECT_EQ(shown(), QStringList{"Sold S-0001"});
    search("one latte");
    EXPECT_TRUE(emptyShown());
}

TEST_F(ActivityLogTest, TheFileHoldsExactlyWhatIsShown) {
    logFour();
    show();
    // Area and search together leave two of the four entries, so a file with the whole log would
    // be noticed.
    pickArea("Sales & Returns");
    search("s-0001");
    vltest::TempFolder folder;
    FilePanels::Script panels;
    const QByteArray bytes = exportTo(panels, folder.file("sales.csv"));
    ASSERT_EQ(panels.savePanels().size(), 1);
    EXPECT_EQ(panels.savePanels()[0].proposedName, "Activity.csv");
    // The expected times are built with the locale of the machine, so the test does not depend on
    // one date format. The seconds are cut from the short time format where it has them.
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss"));
    auto stamp = [&](const QDateTime& t) {
        return locale.toString(t.date(), QLocale::ShortFormat) + ", " + locale.toString(t.time(), time);
    };
    // A stamp has a comma between date and time whatever the locale, so it is quoted in the file.
    auto quoted = [](const QString& s) { return s.contains(u',') ? u'"' + s + u'"' : s; };
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") +
                         (QStringLiteral("When,Who,Area,What,Details\r\n") + quoted(stamp(at(13, 10))) +
                          ",Ama,Sales & Returns,Returned R-0001 for S-0001,Two Words in the details\r\n" +
                          quoted(stamp(at(12, 16, 30))) + QStringLiteral(",Ama,Sales & Returns,Sold S-0001,\"2 items, \u20B512.50\"\r\n"))
                             .toUtf8());
    EXPECT_EQ(QStringList(shown()), (QStringList{"Returned R-0001 for S-0001", "Sold S-0001"}));
    EXPECT_EQ(child<BannerView>(view.get(), "banner")->banner()->text, "Exported 2 entries to sales.csv.");

    // Quotes doubled, an unknown area written as Product, and one entry still "entries".
    pickArea("Product");
    search("");
    const QByteArray one = exportTo(panels, folder.file("one.csv"));
    // Comparing the end of the file avoids the time stamp. Each quote inside the field is doubled
    // and the field is wrapped in another pair, which is why it closes with three.
    EXPECT_TRUE(one.endsWith(",Esi,Product,Renamed Café Latte,\"was \"\"Cafe Latte\"\"\"\r\n")) << one.constData();
    auto* banner = child<BannerView>(view.get(), "banner");
    ASSERT_TRUE(banner->banner());
    EXPECT_EQ(banner->banner()->text, "Exported 1 entries to one.csv.");
    EXPECT_FALSE(banner->banner()->isError);
    EXPECT_FALSE(banner->banner()->sound);

    // A cancelled panel leaves the earlier banner as it was.
    const auto before = banner->banner();
    panels.cancel();
    click(child<QPushButton>(view.get(), "exportButton"));
    // Two exports and the cancelled one make three panels.
    EXPECT_EQ(panels.savePanels().size(), 3);
    EXPECT_EQ(banner->banner(), before);

    // Nothing shown: the panel is still offered, and the file is the header line alone.
    search("nowhere");
    EXPECT_EQ(exportTo(panels, folder.file("none.csv")), QByteArray("\xEF\xBB\xBFWhen,Who,Area,What,Details\r\n"));
    EXPECT_EQ(banner->banner()->text, "Exported 0 entries to none.csv.");
}

// A long log opens on its newest entries; older ones are read when the table is scrolled to its end,
// when a search has not found enough in what is read, and before an export.
TEST_F(ActivityLogTest, ReadsOlderEntriesAsTheTableAndTheSearchNeedThem) {
    // Times are counted back from now, so the sales are recent and the shelf counts are old on
    // whatever day the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    // A busy week, and a quiet spell long before it with a few entries of its own.
    for (int i = 0; i < 400; ++i) {
        // These entries skip log(), which would save and run the event loop 420 times; one save
        // follows both loops.
        auto* e = store().create<ActivityEntry>(ActivityKind::sales, QStringLiteral("Sold S-%1").arg(i, 4, 10, QLatin1Char('0')),
                                                QString(), QStringLiteral("Ama"));
        // One minute apart: S-0000 is a minute old and the newest, S-0399 is 400 minutes old.
        e->setTimestamp(now.addSecs(-60 * (i + 1)));
        store().insert(e);
    }
    for (int i = 0; i < 20; ++i) {
        auto* e = store().create<ActivityEntry>(ActivityKind::stock, QStringLiteral("Counted shelf %1").arg(i), QString(),
                                                i == 19 ? QStringLiteral("Yaw") : QStringLiteral("Esi"));
        // Shelf 19 is 419 days old, the oldest entry of the log, and the one entry by Yaw, so
        // finding it takes reading to the very end.
        e->setTimestamp(now.addDays(-400 - i));
        store().insert(e);
    }
    store().save();
    // Each case is one reason to read further, with the rows that must then stand last.
    const struct {
        const char* label;
        std::function<void(ActivityView&)> need;
        QStringList lastShown;
    } cases[] = {
        {"scrolled to the end",
         [](ActivityView& v) {
             auto* table = child<QTableView>(&v, "activityTable");
             table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
         },
         {"Counted shelf 18", "Counted shelf 19"}},
        {"a search found nothing in the week", [&](ActivityView&) { search("yaw"); }, {"Counted shelf 19"}},
        {"an export", [&](ActivityView& v) { v.filtered(); }, {"Counted shelf 18", "Counted shelf 19"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new view for each case, since one that has read to the end would have nothing left to
        // prove.
        show();
        // The view's own list has the 400 recent entries; the 20 old ones are not read yet.
        EXPECT_EQ(view->shown().size(), 400u);
        EXPECT_FALSE(view->readToTheEnd());
        EXPECT_EQ(shown().front(), "Sold S-0000");
        c.need(*view);
        vltest::processEvents();
        EXPECT_TRUE(view->readToTheEnd());
        // Compares just the tail: with 420 rows and two expected names, mid() starts at 418.
        EXPECT_EQ(shown().mid(shown().size() - c.lastShown.size()), c.lastShown);
        EXPECT_FALSE(emptyShown());
        // A wait cursor set during the reading must have been taken back.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Nothing anywhere: "No activity" once the whole log has been looked at.
    show();
    search("nowhere at all");
    EXPECT_TRUE(view->readToTheEnd());
    EXPECT_TRUE(emptyShown());
    // Entries written meanwhile come at the top, however far the log has been read.
    search("");
    log("user", "Added user Kojo", "", "Esi", now.addSecs(1));
    EXPECT_EQ(shown().front(), "Added user Kojo");
    // 400 sales, 20 shelf counts and the new user; the search before had already read the old
    // entries.
    EXPECT_EQ(shown().size(), 421);
}

TEST_F(ActivityLogTest, IsTheActivitySectionAndReadsAt1100By700) {
    // The section comes without a parent, so the unique_ptr owns it.
    std::unique_ptr<QWidget> section(SectionViews::create(AppSection::activity, context(), nullptr));
    EXPECT_NE(qobject_cast<ActivityView*>(section.get()), nullptr);
    section.reset();

    const QDateTime now = QDateTime::currentDateTime();
    log("signIn", "Signed in", "", "admin", now.addDays(-3));
    log("stock", "Received 24 of Milk 1L", "Invoice INV-2231 from Accra Dairy Supplies, delivered to the back store", "admin", now.addDays(-2));
    log("purchasing", "Ordered PO-0012 from Accra Dairy Supplies", "8 lines, \u20B51,240.00", "Kofi Mensah", now.addDays(-1));
    log("sales", "Sold S-0042", "3 items, \u20B545.00, Mobile Money", "Ama", now.addSecs(-3600));
    log("alerts", "Reviewed an unusual adjustment of Bread", "Damaged, -12 units", "Kofi Mensah", now.addSecs(-60));
    show();
    vltest::TempFolder folder;
    FilePanels::Script panels;
    // The export is made for its banner, so that the picture includes it.
    exportTo(panels, folder.file("Activity.csv"));
    vltest::shot(view.get(), "shot-activity.png");
    // A layout needing more room would have made the view grow beyond the size show() gave it.
    EXPECT_EQ(view->size(), QSize(1100, 700));
}

} // namespace
