// The save of a sign-in's activity entry that does not wait for the disk: what it writes, what it
// leaves when it fails, and that every other save still waits for the disk.
#include "models/Models.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vl;

namespace {

ActivityEntry* addEntry(Store& store, const QString& summary) {
    auto* entry = store.create<ActivityEntry>(ActivityKind::signIn, summary, QString(), QStringLiteral("Ama"));
    store.insert(entry);
    return entry;
}

QStringList summariesIn(const QString& path) {
    auto reader = Store::open(path, {.readOnly = true});
    QStringList out;
    for (const ActivityEntry* e : reader->fetch<ActivityEntry>()) out << e->summary();
    return out;
}

QStringList categoriesIn(const QString& path) {
    auto reader = Store::open(path, {.readOnly = true});
    QStringList out;
    for (const Category* c : reader->fetch<Category>()) out << c->name();
    return out;
}

} // namespace

TEST(StoreLogEntrySave, WritesWhatIsPendingOrNothingAndLeavesEverySaveWaitingForTheDisk) {
    struct Case {
        const char* what;
        std::function<void(Store&)> pending;   // on a store holding the entry "Kept" and the category "Stock"
        QStringList entries, categories;       // in the file once saved
    };
    const Case cases[] = {
        {"a new entry", [](Store& s) { addEntry(s, "Ama signed in"); }, {"Kept", "Ama signed in"}, {"Stock"}},
        {"two new entries", [](Store& s) {
             addEntry(s, "Ama signed in");
             addEntry(s, "Kofi signed in");
         },
         {"Kept", "Ama signed in", "Kofi signed in"}, {"Stock"}},
        // Anything else pending is saved as save() saves it, with the entry.
        {"an entry and a new category",
         [](Store& s) {
             addEntry(s, "Ama signed in");
             auto* c = s.create<Category>();
             c->setName("Drinks");
             s.insert(c);
         },
         {"Kept", "Ama signed in"}, {"Stock", "Drinks"}},
        {"an entry and an edited category",
         [](Store& s) {
             addEntry(s, "Ama signed in");
             s.fetch<Category>().front()->setName("Shelf");
         },
         {"Kept", "Ama signed in"}, {"Shelf"}},
        {"an edited entry", [](Store& s) { s.fetch<ActivityEntry>().front()->setSummary("Changed"); }, {"Changed"},
         {"Stock"}},
    };
    for (const Case& c : cases) {
        for (const bool failing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (failing ? ", failing" : ""));
            vltest::TempFolder dir;
            const QString path = dir.file("inventory.store");
            auto store = Store::open(path);
            addEntry(*store, "Kept");
            auto* stock = store->create<Category>();
            stock->setName("Stock");
            store->insert(stock);
            store->save();
            c.pending(*store);

            if (failing) {
                store->setFailStatement([] { return true; });
                EXPECT_THROW(store->saveActivityEntriesUnsynced(), StoreError);
                EXPECT_TRUE(store->hasChanges()) << "everything stays pending, as after a failed save";
                EXPECT_TRUE(store->commitsWaitForDisk());
                EXPECT_EQ(summariesIn(path), QStringList{"Kept"});
                EXPECT_EQ(categoriesIn(path), QStringList{"Stock"});
                store->setFailStatement({});
            }
            store->saveActivityEntriesUnsynced();
            EXPECT_FALSE(store->hasChanges());
            EXPECT_TRUE(store->commitsWaitForDisk()) << "the next save waits for the disk again";
            // Another connection reads the commit at once; the reopened file holds it.
            EXPECT_EQ(summariesIn(path), c.entries);
            store->waitForLogSync();
            store.reset();
            EXPECT_EQ(summariesIn(path), c.entries);
            EXPECT_EQ(categoriesIn(path), c.categories);
        }
    }
}

TEST(StoreLogEntrySave, ALaterSaveAndTheStoresEndNeedNoWaitOfTheirOwn) {
    vltest::TempFolder dir;
    const QString path = dir.file("inventory.store");
    {
        auto store = Store::open(path);
        addEntry(*store, "Ama signed in");
        store->saveActivityEntriesUnsynced();
        addEntry(*store, "Kofi signed in");
        store->saveActivityEntriesUnsynced();   // while the first sync may still run
        auto* c = store->create<Category>();
        c->setName("Drinks");
        store->insert(c);
        store->save();
        addEntry(*store, "Esi signed in");
        store->saveActivityEntriesUnsynced();
        // The store ends with its last sync still under way.
    }
    EXPECT_EQ(summariesIn(path), (QStringList{"Ama signed in", "Kofi signed in", "Esi signed in"}));
    EXPECT_EQ(categoriesIn(path), QStringList{"Drinks"});
}
