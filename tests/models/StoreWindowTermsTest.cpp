// A window of dates asked for together with further terms SQL can read (a month's adjustments among
// all its movements) reads only the rows those terms select, and still answers as a store holding
// every row would: unsaved changes moving records in or out of the selection, inserts, deletions,
// a rollback, one object per row, and later reads of the whole window.
#include "models/MovementHistory.h"

#include <algorithm>

using namespace vl;

namespace {

using namespace vltest::history;

const QStringList kTypes{QStringLiteral("sale"), QStringLiteral("received"), QStringLiteral("adjustment"),
                         QStringLiteral("sale"), QStringLiteral("stocktake")};

// 900 movements over 90 days in time order, five to a type cycle (one type this program never
// writes), so a window's rows lie together in key order as a shop's history does.
void makeJournal(const QString& path) {
    auto s = Store::open(path);
    for (int i = 0; i < 900; ++i) {
        auto* m = s->create<StockMovement>();
        m->setTimestamp(Instant{kStart + double(i) * kDay / 10});
        m->setTypeRaw(kTypes[i % kTypes.size()]);
        m->setQuantityChange(double(i % 11) - 5);
        m->setSku(QStringLiteral("SKU-%1").arg(i % 13));
        s->insert(m);
    }
    s->save();
}

MQ window(double fromDay, double toDay) {
    return MQ::ge(MF::timestamp, Instant{kStart + fromDay * kDay}) && MQ::lt(MF::timestamp, Instant{kStart + toDay * kDay});
}
// The alerts' question: everything in the window but sales and deliveries.
MQ notSold(double fromDay, double toDay) {
    return window(fromDay, toDay) && MQ::ne(MF::typeRaw, QStringLiteral("sale")) && MQ::ne(MF::typeRaw, QStringLiteral("received"));
}

std::vector<QUuid> ids(const std::vector<StockMovement*>& v) {
    std::vector<QUuid> out;
    for (const StockMovement* m : v) out.push_back(m->id());
    return out;
}

// Selects that read movement rows, counted.
class Reads {
public:
    explicit Reads(Store& s) { sqlite3_trace_v2(StoreInterior::db(s), SQLITE_TRACE_STMT, &Reads::trace, this); }
    int movements() const { return n_; }

private:
    static int trace(unsigned, void* self, void*, void* sql) {
        const std::string_view text(static_cast<const char*>(sql));
        if (text.starts_with("SELECT pk,") && text.find("FROM \"StockMovement\"") != std::string_view::npos)
            ++static_cast<Reads*>(self)->n_;
        return 0;
    }
    int n_ = 0;
};

} // namespace

TEST(StoreWindowTerms, ReadOnlyTheRowsTheTermsSelectAndAnswerAsAWholeStore) {
    vltest::TempFolder dir;
    const QString path = dir.file("journal.store");
    makeJournal(path);
    auto s = Store::open(path);
    auto whole = Store::open(path);
    whole->ensureLoaded(Entity::StockMovement);
    auto& table = StoreInterior::table(*s, Entity::StockMovement);
    Reads reads(*s);

    const auto first = s->fetch<StockMovement>(notSold(20, 50));
    EXPECT_EQ(ids(first), ids(whole->fetch<StockMovement>(notSold(20, 50))));
    ASSERT_EQ(first.size(), 120u);
    EXPECT_EQ(table.list.size(), first.size()) << "only the selected rows of the window were read";
    EXPECT_EQ(reads.movements(), 1);
    // The same question, or a narrower window of it, is answered from memory.
    EXPECT_EQ(s->fetch<StockMovement>(notSold(20, 50)), first);
    EXPECT_EQ(ids(s->fetch<StockMovement>(notSold(25, 40))), ids(whole->fetch<StockMovement>(notSold(25, 40))));
    EXPECT_EQ(reads.movements(), 1);

    // Unsaved work, the same on both stores: a sale of the window becomes an adjustment (it was
    // never read: another question brings it), an adjustment becomes a sale, one is deleted, one
    // is moved out of the window, and a new one is made.
    auto edit = [](Store& st) {
        const auto sales = st.fetch<StockMovement>(window(30, 31) && MQ::eq(MF::typeRaw, QStringLiteral("sale")));
        sales.at(0)->setTypeRaw(QStringLiteral("adjustment"));
        const auto kept = st.fetch<StockMovement>(notSold(20, 50));
        kept.at(3)->setTypeRaw(QStringLiteral("sale"));
        st.remove(kept.at(5));
        kept.at(7)->setTimestamp(Instant{kStart + 80 * kDay});
        auto* made = st.create<StockMovement>();
        made->setTimestamp(Instant{kStart + 33 * kDay + 1});
        made->setTypeRaw(QStringLiteral("adjustment"));
        st.insert(made);
        return made->id();
    };
    const QUuid made = edit(*s);
    const QUuid madeWhole = edit(*whole);
    // The new record has an id of its own on each store.
    auto comparable = [&](std::vector<QUuid> v, const QUuid& own) {
        std::replace(v.begin(), v.end(), own, QUuid());
        return v;
    };
    for (const auto& [a, b] : {std::pair{20.0, 50.0}, {25.0, 40.0}, {0.0, 90.0}}) {
        SCOPED_TRACE(QStringLiteral("days %1 to %2").arg(a).arg(b).toStdString());
        EXPECT_EQ(comparable(ids(s->fetch<StockMovement>(notSold(a, b))), made),
                  comparable(ids(whole->fetch<StockMovement>(notSold(a, b))), madeWhole));
    }

    // The whole window read afterwards keeps the objects the narrowed read made.
    const auto all = s->fetch<StockMovement>(window(20, 50));
    EXPECT_EQ(comparable(ids(all), made), comparable(ids(whole->fetch<StockMovement>(window(20, 50))), madeWhole));
    for (StockMovement* m : first) {
        if (!m->isLive() || m->timestampInstant().secs >= kStart + 50 * kDay) continue;
        EXPECT_EQ(std::count(all.begin(), all.end(), m), 1);
    }

    // Rolled back, the first answer again, object for object.
    s->rollback();
    EXPECT_EQ(s->fetch<StockMovement>(notSold(20, 50)), first);
}

TEST(StoreWindowTerms, AStoreReopenedAfterSavingReadsTheSavedSelection) {
    vltest::TempFolder dir;
    const QString path = dir.file("journal.store");
    makeJournal(path);
    std::vector<QUuid> expected;
    {
        auto s = Store::open(path);
        const auto kept = s->fetch<StockMovement>(notSold(10, 20));
        kept.at(0)->setTypeRaw(QStringLiteral("received"));
        s->fetch<StockMovement>(window(12, 13)).at(0)->setTypeRaw(QStringLiteral("stocktake"));
        s->save();
        expected = ids(s->fetch<StockMovement>(notSold(10, 20)));
    }
    auto reopened = Store::open(path);
    EXPECT_EQ(ids(reopened->fetch<StockMovement>(notSold(10, 20))), expected);
    auto whole = Store::open(path);
    whole->ensureLoaded(Entity::StockMovement);
    EXPECT_EQ(ids(whole->fetch<StockMovement>(notSold(10, 20))), expected);
}
