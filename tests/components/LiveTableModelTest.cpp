// The list model: how it reports a change of rows, how it keeps a view's selection by record, its
// look-ups, its in-memory filter and sort, and what its columns show.
#include "components/LiveTableModel.h"

#include "models/Models.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>

using namespace vl;

namespace {

// Writes down every structural signal of a model as "remove 1-2", "insert 0-0", "layout", "reset".
class SignalLog {
public:
    // The connections end with the model, not with the log, and their lambdas hold this, so the
    // model must not change its rows once the log is gone. The signals are those sent after a
    // change, so the model already has its new rows when a step is written. Changes of cell
    // content are not logged.
    explicit SignalLog(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) {
            steps << QStringLiteral("remove %1-%2").arg(a).arg(b);
        });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) {
            steps << QStringLiteral("insert %1-%2").arg(a).arg(b);
        });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { steps << QStringLiteral("layout"); });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { steps << QStringLiteral("reset"); });
    }
    // Empties the log as it returns it, so each call covers the steps since the one before.
    QStringList take() { return std::exchange(steps, {}); }

private:
    QStringList steps;
};

struct Item {
    QString name;
    std::optional<double> price;
};

using ItemModel = LiveTableModel<Item>;

std::vector<ItemModel::Column> itemColumns() {
    ItemModel::Column name{QStringLiteral("Name"), [](const Item& i) { return i.name; }};
    ItemModel::Column price{QStringLiteral("Price"), [](const Item& i) { return i.price ? QString::number(*i.price) : QString(); },
                            Qt::AlignRight | Qt::AlignVCenter};
    // Without a key of its own the column would have only its text to go by, where "10" comes
    // before "9". A missing price gives an invalid key, which compareSortKeys puts last.
    price.sortKey = [](const Item& i) { return i.price ? QVariant(*i.price) : QVariant(); };
    return {name, price};
}

// Letters name the rows of a fixed pool, so "a b" and "b a" hold the same two objects.
class Pool {
public:
    // The model tells rows apart by pointer. A std::map never moves its elements as it grows, so a
    // pointer handed out earlier stays good when more letters are added. Skipping empty parts
    // makes "" mean no rows rather than one row with an empty name.
    std::vector<Item*> rows(const QString& letters) {
        std::vector<Item*> out;
        for (const QString& l : letters.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.push_back(&items_[l]);
        return out;
    }
    Item& operator[](const QString& letter) { return items_[letter]; }

private:
    std::map<QString, Item> items_;
};

// Reads through index and data as a view does, so the result reflects the model's current filter
// and sort.
QStringList names(const ItemModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.index(r, 0).data().toString();
    return out;
}

// ---- reporting changes -----------------------------------------------------------------------------

struct ChangeCase {
    const char* before;
    const char* after;
    QStringList steps;
};

// Rows that leave are reported from the bottom up, so the numbers of those above still hold: "a b
// c d" to "b d e" removes c at 2, then a at 0, and inserts e at 2 behind b and d. Moves come
// between removals and insertions: from "a b c" to "x c b", a leaves, b and c swap as one layout
// change, then x comes in at 0.
TEST(LiveTableModel, ReportsEachChangeAsTheRowsThatLeftCameOrMoved) {
    const std::vector<ChangeCase> cases = {
        {"", "a b", {"insert 0-1"}},
        {"a b", "", {"remove 0-1"}},
        {"a b c", "a b c", {}},
        {"a b c", "a c", {"remove 1-1"}},
        {"a c", "a b c", {"insert 1-1"}},
        {"a b c d", "b d e", {"remove 2-2", "remove 0-0", "insert 2-2"}},
        {"a b c", "c a b", {"layout"}},
        {"a b c", "x c b", {"remove 0-0", "layout", "insert 0-0"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        Pool pool;
        for (const char* l : {"a", "b", "c", "d", "e", "x"}) pool[l].name = QString::fromLatin1(l);
        ItemModel model(itemColumns());
        model.setRows(pool.rows(c.before));
        // Indexes kept by a view (its current row, its editors) follow their rows or become invalid.
        std::vector<std::pair<QString, QPersistentModelIndex>> kept;
        // Column 1 is used rather than 0, so an index that keeps its row but loses its column in a
        // layout change is noticed.
        for (int r = 0; r < model.rowCount(); ++r) kept.emplace_back(names(model)[r], QPersistentModelIndex(model.index(r, 1)));
        SignalLog log(&model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRows(pool.rows(c.after));
        EXPECT_EQ(log.take(), c.steps);
        EXPECT_EQ(names(model).join(' '), QString::fromLatin1(c.after));
        for (const auto& [name, index] : kept) {
            // indexOf gives -1 for a name no longer listed, the same value used below for an
            // invalid index, so one comparison covers rows that stayed and rows that left.
            const int row = int(names(model).indexOf(name));
            EXPECT_EQ(index.isValid() ? index.row() : -1, row) << name.toStdString();
            if (index.isValid()) {
                EXPECT_EQ(index.column(), 1);
            }
        }
        // The rows that stayed may have changed in any field, so they are repainted.
        EXPECT_EQ(changed.size(), model.rowCount() > 0 ? 1 : 0);
    }
}

// Every second row leaves, which would take 200 removals of one row each. After the reset the
// look-up by record must be rebuilt as well: item 398 is the 200th even one, so it sits at row
// 199, and item 1 is no longer found.
TEST(LiveTableModel, ResetsForAChangeTooScatteredToReportRowByRow) {
    std::vector<Item> items(400);
    std::vector<Item*> all;
    std::vector<Item*> everyOther;
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].name = QString::number(i);
        all.push_back(&items[i]);
        if (i % 2 == 0) everyOther.push_back(&items[i]);
    }
    ItemModel model(itemColumns());
    model.setRows(all);
    SignalLog log(&model);
    model.setRows(everyOther);
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.rowOf(&items[398]), 199);
    EXPECT_EQ(model.rowOf(&items[1]), -1);
}

// A long list that most rows leave or come to is one reset; a few rows leaving or coming, however
// long the list, are still reported as they are. The view's selection stays on its record either way.
TEST(LiveTableModel, ReportsALargeChangeAsOneResetAndKeepsTheSelectionOnItsRecord) {
    // The vector gets its full size at once and never grows, so the pointers the lists below take
    // stay valid.
    std::vector<Item> items(3000);
    for (size_t i = 0; i < items.size(); ++i) items[i].name = QString::number(i);
    auto pick = [&](auto keep) {
        std::vector<Item*> out;
        for (size_t i = 0; i < items.size(); ++i)
            if (keep(i)) out.push_back(&items[i]);
        return out;
    };
    const auto all = pick([](size_t) { return true; });
    const auto tens = pick([](size_t i) { return i % 10 == 0; });      // a search keeping a few of every screenful
    const auto firstHalf = pick([](size_t i) { return i < 1500; });
    const auto around = pick([](size_t i) { return i >= 950 && i < 1050; });
    const auto allButTwo = pick([](size_t i) { return i != 1 && i != 2000; });
    const auto allButFirst = pick([](size_t i) { return i != 0; });
    // The share of rows and the number of runs both differ between cases: 1500 of 3000 leaving in
    // one run is still reported as a removal, while 2900 leaving in two runs is a reset.
    const struct {
        const char* label;
        std::vector<Item*> before, after;
        QStringList steps;
    } cases[] = {
        {"nine rows in ten leave", all, tens, {"reset"}},
        {"nine rows in ten come", tens, all, {"reset"}},
        {"most rows leave, in two runs", all, around, {"reset"}},
        {"half the rows leave in one run", all, firstHalf, {"remove 1500-2999"}},
        {"two rows leave", all, allButTwo, {"remove 2000-2000", "remove 1-1"}},
        {"a row comes at the top", allButFirst, all, {"insert 0-0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTableView view;
        ItemModel model(itemColumns());
        model.attachTo(&view);
        model.setRows(c.before);
        // Item 1000 is in every list above, so it is there before and after each change while its
        // row moves: from 1000 to 100 when only the tens stay, to 50 in the middle stretch. The
        // log is made after this, so filling the model is not part of it.
        model.selectRecord(&items[1000]);
        SignalLog log(&model);
        model.setRows(c.after);
        EXPECT_EQ(log.take(), c.steps);
        EXPECT_EQ(model.rowCount(), int(c.after.size()));
        EXPECT_EQ(model.selectedRecord(), &items[1000]);
        // A view keeps its current index apart from its selection, and a reset clears both, so
        // each has to be restored and is checked by itself.
        EXPECT_EQ(model.recordAt(view.selectionModel()->currentIndex()), &items[1000]);
        ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), model.rowOf(&items[1000]));
    }
}

TEST(LiveTableModel, ARefreshAskedForDuringOneWaitsForItToFinish) {
    Pool pool;
    for (const char* l : {"a", "b", "c"}) pool[l].name = QString::fromLatin1(l);
    ItemModel model(itemColumns());
    SignalLog log(&model);
    QSignalSpy refreshed(&model, &LiveTableModelBase::refreshed);
    bool once = false;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] {
        // Applying the second list inserts a row too and calls this slot again; without the guard
        // it would keep asking for refreshes.
        if (std::exchange(once, true)) return;
        EXPECT_TRUE(model.isRefreshing());
        model.setRows(pool.rows("c b"));
        EXPECT_EQ(model.rowCount(), 2);   // not yet: the first change is still being reported
    });
    model.setRows(pool.rows("a b"));
    // The first insertion is reported in full, then the waiting list is applied as a change from
    // "a b" to "c b": a leaves row 0 and c comes in there. The refreshed signal is sent once,
    // after both.
    EXPECT_EQ(log.take(), (QStringList{"insert 0-1", "remove 0-0", "insert 0-0"}));
    EXPECT_EQ(names(model).join(' '), "c b");
    EXPECT_EQ(refreshed.size(), 1);
    EXPECT_FALSE(model.isRefreshing());
}

// ---- columns -----------------------------------------------------------------------------------

TEST(LiveTableModel, ShowsWhatItsColumnsSay) {
    Item tea{QStringLiteral("Tea"), 4.5};
    ItemModel::Column name{QStringLiteral("Name"), [](const Item& i) { return i.name; }};
    // An empty text and an invalid colour both mean the column has nothing to say for that row.
    // The model then returns an invalid value, which leaves the view to its own defaults.
    name.toolTip = [](const Item& i) { return i.price ? QString() : QStringLiteral("No price yet"); };
    name.foreground = [](const Item& i) { return i.price ? QColor() : QColor(Qt::red); };
    name.font = QFont(QStringLiteral("DejaVu Sans"), 9);
    // This hook answers roles the column has no setting for, here the length of the name, so
    // "Water" gives 5. A column without the hook returns an invalid value for such a role.
    name.data = [](const Item& i, int role) { return role == Qt::UserRole ? QVariant(i.name.size()) : QVariant(); };
    ItemModel model({name, itemColumns()[1]});
    Item nothing{QStringLiteral("Water"), std::nullopt};
    model.setRows({&tea, &nothing});

    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Price");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.index(0, 1).data().toString(), "4.5");
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.index(1, 0).data(Qt::ToolTipRole).toString(), "No price yet");
    EXPECT_FALSE(model.index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model.index(1, 0).data(Qt::FontRole).value<QFont>().pointSize(), 9);
    EXPECT_FALSE(model.index(1, 1).data(Qt::FontRole).isValid());
    EXPECT_EQ(model.index(1, 0).data(Qt::UserRole).toInt(), 5);
    EXPECT_FALSE(model.index(1, 1).data(Qt::UserRole).isValid());
}

// ---- sort keys, sorting and filtering ----------------------------------------------------------------

TEST(LiveTableModel, ComparesSortKeysAsAPersonWould) {
    struct KeyCase {
        QVariant a;
        QVariant b;
        int order;
    };
    // The result must be exactly -1, 0 or 1. Numbers compare by value across integer and floating
    // types, text ignores case, so "apple" comes before "Banana", and an invalid key comes after
    // any valid one, even 0.
    const QDateTime t(QDate(2025, 3, 1), QTime(9, 0));
    const std::vector<KeyCase> cases = {
        {2, 10, -1},
        {2.5, 2, 1},
        {qint64(3), 3.0, 0},
        {QStringLiteral("apple"), QStringLiteral("Banana"), -1},
        {QStringLiteral("TEA"), QStringLiteral("tea"), 0},
        {t, t.addSecs(60), -1},
        {QDate(2025, 1, 2), QDate(2024, 12, 31), 1},
        {QVariant(), 0, 1},
        {QStringLiteral("a"), QVariant(), -1},
        {QVariant(), QVariant(), 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.a.toString().toStdString() + " vs " + c.b.toString().toStdString());
        EXPECT_EQ(compareSortKeys(c.a, c.b), c.order);
    }
}

TEST(LiveTableModel, SortsAndFiltersInMemoryThroughLaterChanges) {
    Pool pool;
    for (auto [l, price] : std::vector<std::pair<QString, std::optional<double>>>{
             {"a", 3.0}, {"b", std::nullopt}, {"c", 1.0}, {"d", 3.0}, {"e", 2.0}})
        pool[l] = {l, price};
    ItemModel model(itemColumns());
    model.setRows(pool.rows("a b c d e"));

    // Ties keep the source's order, and rows without a price stay last either way.
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(names(model).join(' '), "c e a d b");
    model.sort(1, Qt::DescendingOrder);
    // Not the ascending order reversed: a and d both cost 3 and stay in source order, and b, which
    // has no price, stays at the end.
    EXPECT_EQ(names(model).join(' '), "a d e c b");
    EXPECT_EQ(model.sortColumn(), 1);

    // The order holds for rows handed over later, and the filter applies to them too.
    model.setFilter([](const Item& i) { return i.name != QLatin1String("a"); });
    model.setRows(pool.rows("e d c b a"));
    // Without a, the new source order is e d c b; the sort then puts d (3) before e (2) and c (1),
    // with b last.
    EXPECT_EQ(names(model).join(' '), "d e c b");
    // Column -1 drops the sort and brings back the order of the latest setRows, not that of the
    // first one.
    model.sort(-1);
    EXPECT_EQ(names(model).join(' '), "e d c b");
    // Rows the filter held back are still known to the model, so a returns without another
    // setRows.
    model.setFilter({});
    EXPECT_EQ(names(model).join(' '), "e d c b a");
}

// ---- over a live query, with a view ----------------------------------------------------------------

class LiveTableModelOnStore : public ::testing::Test {
protected:
    using Model = LiveTableModel<Category>;

    // The categories are saved before the query is made, so the model starts with three rows. The
    // view is the model's parent and deletes it; the model pointer here owns nothing. The query
    // stays owned by the fixture, so a test can destroy it while the model is still in use.
    void SetUp() override {
        for (const char* name : {"Bakery", "Drinks", "Groceries"}) add(QString::fromLatin1(name));
        store->save();
        query = std::make_unique<LiveQuery<Category>>(*store, Filter<Category>{},
                                                      std::vector<SortKey<Category>>{localized<Category>(Category::F::name)});
        model = new Model({{QStringLiteral("Name"), [](const Category& c) { return c.name(); }}}, &view);
        model->attachTo(&view);
        model->setQuery(query.get());
        view.resize(400, 300);
        view.show();
    }
    // Inserts without saving. The model lists the new category once events have been processed, so
    // callers do that before looking at the rows.
    Category* add(const QString& name) {
        auto* c = store->create<Category>(name, false);
        store->insert(c);
        return c;
    }
    // Looks up by the name as it is now, so after a rename the old name no longer finds the
    // record.
    Category* named(const QString& name) { return store->first<Category>(Filter<Category>::eq(Category::F::name, name)); }
    QStringList rows() {
        QStringList out;
        for (Category* c : model->records()) out << c->name();
        return out;
    }
    // Unless exactly one record is selected this gives the count as text, so a lost selection can
    // be expected as "0 selected" and a failure shows how many there were.
    QString selectedName() {
        const auto selected = model->selectedRecords();
        if (selected.size() != 1) return QStringLiteral("%1 selected").arg(selected.size());
        return selected.front()->name();
    }
    QString currentName() {
        const Category* c = model->recordAt(view.selectionModel()->currentIndex());
        return c ? c->name() : QString();
    }

    vltest::TempFolder dir;
    // Opened by its initializer, which uses dir, so dir has to be declared first. The view and its
    // model are declared later and therefore go before the query and the store.
    std::unique_ptr<Store> store = Store::open(dir.file("shop.store"));
    std::unique_ptr<LiveQuery<Category>> query;
    QTableView view;
    Model* model = nullptr;
};

TEST_F(LiveTableModelOnStore, FollowsTheQueryAndFindsRowsByRecordAndId) {
    EXPECT_EQ(rows(), (QStringList{"Bakery", "Drinks", "Groceries"}));
    Category* drinks = named("Drinks");
    EXPECT_EQ(model->rowOf(drinks), 1);
    EXPECT_EQ(model->rowOfId(drinks->id()), 1);
    EXPECT_EQ(model->recordAt(1), drinks);
    EXPECT_EQ(model->recordAt(3), nullptr);
    EXPECT_EQ(model->recordAt(-1), nullptr);
    EXPECT_EQ(model->indexOf(drinks, 0).row(), 1);

    SignalLog log(model);
    add("Apples");
    vltest::processEvents();
    // "Apples" sorts before "Bakery", so it takes row 0 and moves Drinks from 1 to 2. The look-up
    // by id must follow, though the record itself did not change.
    EXPECT_EQ(log.take(), QStringList{"insert 0-0"});
    EXPECT_EQ(model->rowOfId(drinks->id()), 2);

    // A record deleted shows nothing until the query has been read again, then its row goes.
    store->remove(drinks);
    EXPECT_FALSE(model->index(2, 0).data().isValid());
    vltest::processEvents();
    EXPECT_EQ(log.take(), QStringList{"remove 2-2"});
    EXPECT_EQ(model->rowOf(drinks), -1);
    EXPECT_EQ(model->rowOfId(drinks->id()), -1);
    EXPECT_EQ(rows(), (QStringList{"Apples", "Bakery", "Groceries"}));

    // A query destroyed leaves the rows as they were.
    query.reset();
    add("Zucchini");
    vltest::processEvents();
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(LiveTableModelOnStore, KeepsTheSelectionOnTheRecordWhereverItsRowGoes) {
    model->selectRecord(named("Drinks"));
    ASSERT_EQ(selectedName(), "Drinks");
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);

    struct Step {
        const char* label;
        std::function<void()> change;
        QString selected;
    };
    // Each step works on what the previous ones left, so their order matters: after the rename the
    // record is found as "Zest", and the filter set later still applies when the shelves arrive.
    const std::vector<Step> steps = {
        {"a row comes before it", [&] { add("Apples"); }, "Drinks"},
        {"it is renamed to the end", [&] { named("Drinks")->setName("Zest"); }, "Zest"},
        {"a row before it leaves", [&] { store->remove(named("Bakery")); }, "Zest"},
        {"the in-memory filter hides others", [&] { model->setFilter([](const Category& c) { return c.name() != "Apples"; }); },
         "Zest"},
        {"so many rows come that the model resets",
         [&] {
             // Every other shelf first, then the shelves between them: too scattered to report row by row.
             for (int i = 0; i < 160; i += 2) add(QStringLiteral("Shelf %1").arg(i, 3, 10, QLatin1Char('0')));
             // The even shelves have to be listed before the odd ones are added. Added together,
             // all 160 would sort into one unbroken run and could be reported as a single
             // insertion. The numbers are padded to three digits so that name order is number
             // order.
             store->save();
             vltest::processEvents();
             for (int i = 1; i < 160; i += 2) add(QStringLiteral("Shelf %1").arg(i, 3, 10, QLatin1Char('0')));
         },
         "Zest"},
        {"the selected record is deleted", [&] { store->remove(named("Zest")); }, "0 selected"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        vltest::processEvents();
        EXPECT_EQ(selectedName(), step.selected);
        // Once the selected record is deleted there is no name to look up and no row to compare,
        // so only the count is checked.
        if (step.selected != "0 selected") {
            EXPECT_EQ(currentName(), step.selected);
            ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
            EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), model->rowOfId(named(step.selected)->id()));
        }
    }
}

TEST_F(LiveTableModelOnStore, ASelectionRestoredByTheModelIsMarkedAsItsOwnAndTheUsersIsNot) {
    model->selectRecord(named("Groceries"));
    std::vector<bool> duringRefresh;
    // A listener can ask isRefreshing during selectionChanged to tell a selection the model is
    // restoring from one made through the view or selectRecord.
    QObject::connect(view.selectionModel(), &QItemSelectionModel::selectionChanged,
                     [&] { duringRefresh.push_back(model->isRefreshing()); });
    // Enough rows to make the model reset, which clears the view's selection before it comes back.
    for (int i = 0; i < 200; i += 2) add(QStringLiteral("Bin %1").arg(i, 3, 10, QLatin1Char('0')));
    store->save();
    vltest::processEvents();
    for (int i = 1; i < 200; i += 2) add(QStringLiteral("Bin %1").arg(i, 3, 10, QLatin1Char('0')));
    vltest::processEvents();
    EXPECT_EQ(selectedName(), "Groceries");
    // all_of is true for an empty range, so without this the next check would pass even if no
    // signal had come.
    ASSERT_FALSE(duringRefresh.empty());
    EXPECT_TRUE(std::all_of(duringRefresh.begin(), duringRefresh.end(), [](bool b) { return b; }));

    duringRefresh.clear();
    model->selectRecord(named("Bakery"));
    // Exactly one signal, sent outside a refresh. Moving the selection from one record to another
    // must not pass through an empty selection first, which would add a second entry.
    EXPECT_EQ(duringRefresh, std::vector<bool>{false});
    model->selectRecord(nullptr);
    EXPECT_EQ(selectedName(), "0 selected");
}

} // namespace

namespace {

// Counts what the view's rows are drawn: a refresh that changes nothing draws nothing.
class PaintCounter : public QObject {
public:
    // Give it a table's viewport, not the table: the cells are painted on the viewport, and paint
    // events for them go there. Qt drops the filter when this object is destroyed.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // False lets the event go on to the widget, so the view still paints while it is being
        // counted.
        return false;
    }
};

TEST_F(LiveTableModelOnStore, ARefreshThatChangesNothingDrawsNothingNew) {
    // Lets the first showing of the view paint before counting starts, or the first step would
    // seem to draw.
    vltest::processEvents();
    PaintCounter painted(view.viewport());
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    SignalLog log(model);
    struct Step {
        const char* label;
        std::function<void()> change;
        int dataChanged;   // reports that the rows' cells read differently
        bool drawn;
    };
    // The new name still sorts between "Bakery" and "Groceries", so the rename changes a cell but
    // no row and the log stays empty. The refresh after it must find nothing new, which shows the
    // model now compares with the new text. redraw reports a change without any record having
    // changed.
    const std::vector<Step> steps = {
        {"the rows read again, nothing changed", [&] { model->refresh(); }, 0, false},
        {"a filter letting every row through", [&] { model->setFilter([](const Category&) { return true; }); }, 0, false},
        {"a record renamed in place", [&] { named("Drinks")->setName("Drinks & Juice"); }, 1, true},
        {"read again after that", [&] { model->refresh(); }, 0, false},
        {"something outside the store changed", [&] { model->redraw(); }, 1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        painted.paints = 0;
        changed.clear();
        step.change();
        vltest::processEvents();
        EXPECT_EQ(changed.size(), step.dataChanged);
        // Only whether it painted is compared, as one change may bring more than one paint event.
        EXPECT_EQ(painted.paints > 0, step.drawn);
        EXPECT_EQ(log.take(), QStringList{});
    }
    EXPECT_EQ(rows(), (QStringList{"Bakery", "Drinks & Juice", "Groceries"}));
}

// A filter that only narrows the last one tests only the rows listed, as long as no record changed;
// once one has, the whole source is read again, so a record that now passes is not missed.
TEST_F(LiveTableModelOnStore, ANarrowingFilterTestsOnlyTheRowsListedWhileNothingChanged) {
    for (const char* name : {"Dairy", "Dried Fruit", "Detergents"}) add(QString::fromLatin1(name));
    store->save();
    vltest::processEvents();
    int tested = 0;
    // The counter is shared by reference with every filter made here, while the text is copied,
    // because the filter is kept by the model after this call has returned.
    auto containing = [&](const QString& text) {
        return [&tested, text](const Category& c) {
            ++tested;
            return c.name().contains(text, Qt::CaseInsensitive);
        };
    };
    model->setFilter(containing("d"));
    EXPECT_EQ(rows(), (QStringList{"Dairy", "Detergents", "Dried Fruit", "Drinks"}));
    tested = 0;
    // True tells the model that whatever passes this filter also passed the last one, which holds
    // because a name containing "dr" contains "d". Four rows were listed, so four are tested
    // instead of six.
    model->setFilter(containing("dr"), true);
    EXPECT_EQ(tested, 4) << "only the four rows listed";
    EXPECT_EQ(rows(), (QStringList{"Dried Fruit", "Drinks"}));
    // Renamed meanwhile: "Bakery" now passes, and the narrowing filter still finds it.
    named("Bakery")->setName("Dry Goods");
    tested = 0;
    // No events are processed between the rename and this call, so setFilter itself has to notice
    // that a record changed. Testing only the listed rows would miss "Dry Goods", which was
    // "Bakery" and not among them; all six categories are tested instead.
    model->setFilter(containing("dr"), true);
    EXPECT_EQ(tested, 6) << "every category read again";
    EXPECT_EQ(rows(), (QStringList{"Dried Fruit", "Drinks", "Dry Goods"}));
    EXPECT_EQ(selectedName(), "0 selected");
}

} // namespace

