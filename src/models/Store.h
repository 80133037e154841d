#pragma once
// The object store: one per open file, with the process's one main context.
// Records live in memory (one object per row, owned by the store, never freed while it lives);
// a small type loads whole on first use, a large one by what fetches, counts and lists ask for.
// Saving writes every pending change in one transaction.
#include "Query.h"
#include "Record.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <array>
#include <deque>
#include <map>
#include <functional>
#include <optional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vl {

class EntityTableBase;
struct EntitySchema;
struct FieldIndex;
struct TextArena;
class LoadContext;
struct Cell;
struct FieldDesc;
struct WindowKeys;
struct WindowProbe;
enum class FieldKind : uint8_t;

// The nineteen record types' descriptions in schema order (their detail is the store's own).
const std::vector<const EntitySchema*>& schemaModels();

// The count of the records a filter matches and the sums of the number fields asked for.
struct Sums {
    qint64 count = 0;
    std::vector<double> values;   // one per field asked, in the order asked
    double value(size_t i) const { return i < values.size() ? values[i] : 0.0; }
};

// Sums per value of a to-one link.
class GroupedSums {
public:
    // The records linked to `group`; the records linked to nothing (or to a deleted record) are
    // the group of nullptr. A group no record falls in has a count of 0.
    const Sums& of(const RecordBase* group) const {
        auto it = groups_.find(group ? group->pk() : 0);
        return it == groups_.end() ? none_ : it->second;
    }
    // Every group holding a record, by the linked record's row key (0: linked to nothing).
    const std::map<qint64, Sums>& byKey() const { return groups_; }

private:
    friend class Store;
    std::map<qint64, Sums> groups_;
    Sums none_;
};

// Sums per value of a to-one link and of a text field together (per variant and movement type).
class SplitSums {
public:
    // The records linked to `group` whose text field holds `value`; as GroupedSums for the link.
    const Sums& of(const RecordBase* group, const QString& value) const {
        auto it = groups_.find({group ? group->pk() : 0, value});
        return it == groups_.end() ? none_ : it->second;
    }
    // Every pair holding a record, by the linked record's row key (0: linked to nothing) and text.
    const std::map<std::pair<qint64, QString>, Sums>& byKey() const { return groups_; }

private:
    friend class Store;
    std::map<std::pair<qint64, QString>, Sums> groups_;
    Sums none_;
};

// What Store::groups adds up per group, as field numbers (see GroupBy<T>).
struct GroupSpec {
    std::vector<int> by;
    std::vector<int> sums;
    std::vector<std::pair<int, int>> products;
    int owner = -1;
    // A date field of the owner and ascending bounds: records are grouped by the window their
    // owner's date falls in too (bounds[i] <= date < bounds[i + 1]), its number leading the key;
    // records whose owner's date falls in no window are left out.
    int ownerDate = -1;
    std::vector<double> windows = {};
    std::vector<int> byOwner = {};   // fields of the owner's type
    friend bool operator==(const GroupSpec&, const GroupSpec&) = default;
};

// The records of one group of Store::groups.
struct Group {
    // Per field grouped by, then per field of the owner grouped by: its text (absent reads as ""),
    // or a link's row key (0: none); a record without a live owner has every owner field absent.
    std::vector<Value> key;
    qint64 count = 0;
    std::vector<double> values;   // the sums, then the sums of the products, in the order asked
    qint64 owners = 0;            // the distinct records the owner link leads to (none counts no record)
    double value(size_t i) const { return i < values.size() ? values[i] : 0.0; }
    QString text(size_t i) const {
        const QString* s = i < key.size() ? std::get_if<QString>(&key[i]) : nullptr;
        return s ? *s : QString();
    }
};

// Groups of records by stored texts and links: what to group by, which number fields to add up,
// which products of two number fields to add up (quantity × unit cost), and optionally the owner
// link whose distinct records each group counts (a product's sale count over its sale lines).
template <class T>
struct GroupBy {
    using F = typename T::F;
    std::vector<F> by;
    std::vector<F> sums;
    std::vector<std::pair<F, F>> products;
    std::optional<F> owner;
    // Set through byOwnerWindow and byOwnerField.
    int ownerDate = -1;
    std::vector<double> windows = {};
    std::vector<int> byOwner = {};

    // Groups by the window of the owner's date field `date` too: a day's lines by their sale's date.
    template <class OwnerField>
    GroupBy& byOwnerWindow(OwnerField date, const std::vector<Instant>& bounds) {
        ownerDate = int(date);
        windows.clear();
        for (Instant b : bounds) windows.push_back(b.secs);
        return *this;
    }
    // Groups by a text or link of the owner too, after `by`: returns by their sale's customer.
    template <class OwnerField>
    GroupBy& byOwnerField(OwnerField field) {
        byOwner.push_back(int(field));
        return *this;
    }
    GroupSpec spec() const {
        GroupSpec s;
        for (F f : by) s.by.push_back(int(f));
        for (F f : sums) s.sums.push_back(int(f));
        for (auto [a, b] : products) s.products.emplace_back(int(a), int(b));
        s.owner = owner ? int(*owner) : -1;
        s.ownerDate = ownerDate;
        s.windows = windows;
        s.byOwner = byOwner;
        return s;
    }
};

class Store : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false;
        // Test seam: called before each statement of a save; returning true makes that statement fail.
        std::function<bool()> failStatement = {};
    };

    // Opens the store file at path, creating it empty when missing (unless read-only).
    // Throws StoreError for an unreadable file or one that is not a store of this schema.
    static std::unique_ptr<Store> open(const QString& path, Options options);
    static std::unique_ptr<Store> open(const QString& path) { return open(path, Options()); }
    ~Store() override;

    // The sentence for a store file that SQLite could not open or first read (its extended result
    // code and the system's errno): a full disk, a file or folder that cannot be written, an I/O
    // error and a file that is not a database each have their own.
    static StoreError describeOpenFailure(int extendedCode, int systemErrno, const QString& message);

    QString filePath() const { return path_; }
    bool isReadOnly() const { return options_.readOnly; }
    void setFailStatement(std::function<bool()> hook) { options_.failStatement = std::move(hook); }

    // A new record, not yet inserted: defaults in field order, then T::init(args...).
    template <class T, class... Args>
    T* create(Args&&... args) {
        T* r = static_cast<T*>(createRecord(T::kEntity));
        if constexpr (sizeof...(Args) > 0) r->init(std::forward<Args>(args)...);
        return r;
    }

    void insert(RecordBase* r);
    void remove(RecordBase* r);

    template <class T>
    std::vector<T*> fetch(const Filter<T>& filter = {}, const std::vector<SortKey<T>>& sort = {}) {
        std::vector<SortTerm> terms;
        for (const auto& k : sort) terms.push_back(k.term());
        std::vector<RecordBase*> found = fetchRecords(T::kEntity, filter.terms(), terms);
        std::vector<T*> out;
        out.reserve(found.size());
        for (RecordBase* r : found) out.push_back(static_cast<T*>(r));
        return out;
    }
    template <class T>
    T* first(const Filter<T>& filter = {}, const std::vector<SortKey<T>>& sort = {}) {
        auto all = fetch<T>(filter, sort);
        return all.empty() ? nullptr : all.front();
    }
    template <class T>
    int count(const Filter<T>& filter = {}) { return countRecords(T::kEntity, filter.terms()); }
    template <class T>
    bool exists(const Filter<T>& filter) { return existsRecord(T::kEntity, filter.terms()); }
    // Count and sums of stored number fields over what the filter matches, unsaved inserts,
    // changes and deletions included. A type not in memory is answered by SQL without loading
    // its rows when SQL can read the filter as memory does; otherwise the rows are loaded as a
    // fetch would load them.
    template <class T>
    Sums sums(const Filter<T>& filter, const std::vector<typename T::F>& fields = {}) {
        return sumRecords(T::kEntity, filter.terms(), -1, fieldNumbers<T>(fields)).of(nullptr);
    }
    // The same per value of the to-one link `group` (per customer, the count of sales and the
    // sum of their totals), in one query.
    template <class T>
    GroupedSums sumsBy(const Filter<T>& filter, typename T::F group, const std::vector<typename T::F>& fields = {}) {
        return sumRecords(T::kEntity, filter.terms(), static_cast<int>(group), fieldNumbers<T>(fields));
    }
    // The same per value of the link `group` and of the text field `split` together, in one query
    // (per variant and movement type).
    template <class T>
    SplitSums sumsBySplit(const Filter<T>& filter, typename T::F group, typename T::F split,
                          const std::vector<typename T::F>& fields = {}) {
        SplitSums out;
        out.groups_ = sumRecords(T::kEntity, filter.terms(), static_cast<int>(group), static_cast<int>(split), fieldNumbers<T>(fields));
        out.none_.values.assign(fields.size(), 0.0);
        return out;
    }
    // The groups of the records the filter matches, each with its count, its sums and the count of
    // distinct owners, in the order a walk meets each group's first record: owners in row-key order,
    // each owner's records in row-key order (without an owner, records in row-key order). Each sum
    // adds its values in that order too, so it is the very double such a walk adds up. Unsaved
    // inserts, changes and deletions are in the answer, of the records and of their owners (a sale
    // moved out of the window, a deleted sale). Answered by SQL without making a record when SQL
    // reads the filter as memory does ("through" the owner link only, the owner's terms readable
    // too); the touched records and every record of a touched owner are then taken from memory.
    // Otherwise the records are read as a fetch of the owners and their lists would read them.
    template <class T>
    std::vector<Group> groups(const Filter<T>& filter, const GroupBy<T>& spec) {
        return std::move(groupRecords(T::kEntity, filter.terms(), {spec.spec()}).front());
    }
    // Several groupings of the same records in one read, each as groups() with its spec alone
    // would give it. Every spec must count the same owner link (or none and the filter's).
    template <class T>
    std::vector<std::vector<Group>> groups(const Filter<T>& filter, const std::vector<GroupBy<T>>& specs) {
        std::vector<GroupSpec> s;
        for (const GroupBy<T>& g : specs) s.push_back(g.spec());
        return groupRecords(T::kEntity, filter.terms(), s);
    }
    // Start the file's part of sumsBy and groups with these arguments on a connection and a thread
    // of their own, so that the call itself, made once other work is done (a screen loading the
    // records it lists meanwhile), waits only for what is left. The call answers exactly as it
    // would have, unsaved work included: sumsBy corrects the file's answer then, as always; a
    // read of groups is used only when no record was touched when it started nor when the call
    // comes. A save in between, or a call SQL would not answer, leaves the work to the call;
    // groups survive a save that wrote nothing of their type or their owner's (a sign-in's log line).
    template <class T>
    void sumsByAhead(const Filter<T>& filter, typename T::F group, const std::vector<typename T::F>& fields = {}) {
        sumRecords(T::kEntity, filter.terms(), static_cast<int>(group), -1, fieldNumbers<T>(fields), true);
    }
    template <class T>
    void groupsAhead(const Filter<T>& filter, const GroupBy<T>& spec) {
        groupRecords(T::kEntity, filter.terms(), {spec.spec()}, true);
    }
    template <class T>
    void groupsAhead(const Filter<T>& filter, const std::vector<GroupBy<T>>& specs) {
        std::vector<GroupSpec> s;
        for (const GroupBy<T>& g : specs) s.push_back(g.spec());
        groupRecords(T::kEntity, filter.terms(), s, true);
    }
    template <class T>
    T* byId(const QUuid& id) {
        return static_cast<T*>(recordById(T::kEntity, id));
    }
    template <class T>
    T* byPersistentId(const PersistentId& pid) {
        if (pid.type != T::kEntity) return nullptr;
        return static_cast<T*>(recordByPersistentId(pid));
    }

    // Writes every pending insert, change and deletion in one transaction, or throws and writes nothing
    // (everything stays pending, so the caller can roll back).
    void save();
    // Only for the activity entry of a sign-in, which nothing reports as saved and which must not hold
    // the window up: when every pending change is a new activity entry, it is committed as save()
    // commits it, but the commit does not wait for the disk; the write-ahead log is synced on a thread
    // of its own at once (milliseconds later), and any later save() syncs it too. Until that sync a
    // power cut can lose these entries, never anything else and never the file's consistency. Any
    // other pending change makes this a plain save(). Fails exactly as save() does.
    void saveActivityEntriesUnsynced();
    // Waits for the sync saveActivityEntriesUnsynced() started, if any (the store's end waits too).
    void waitForLogSync();
    // Whether commits wait for the disk ("synchronous" FULL), as every save() but the one above does.
    bool commitsWaitForDisk();
    // Discards every unsaved change: records read their saved values, links on both sides included.
    void rollback();
    bool hasChanges() const { return !touched_.empty(); }

    quint64 generation(Entity e) const { return generations_[size_t(index(e))]; }
    // The records of type e inserted, changed, deleted or restored since the type's generation was
    // `since`, each once in the order first met, and whether each was inserted since; none when the
    // store no longer remembers that far back. What lets a figure kept since then take in only what
    // came since.
    struct Change {
        RecordBase* record = nullptr;
        bool inserted = false;
    };
    std::optional<std::vector<Change>> changesSince(Entity e, quint64 since) const;
    void ensureLoaded(Entity e);
    bool isLoaded(Entity e) const;
    // The type a to-one field links to, or none when the field is not a to-one link.
    static std::optional<Entity> toOneTarget(Entity e, int field);

    // Brings every member of the to-many list `field` of each owner into memory, a few thousand
    // owners per SQL query, so a service about to walk those lists reads none of them one by one.
    // Reading a list of a record that came in a fetch already does this for the fetch's records
    // around it; this is for owners gathered some other way.
    template <class T>
    void completeLists(const std::vector<T*>& owners, typename T::F field) {
        std::vector<RecordBase*> v(owners.begin(), owners.end());
        completeListsOf(T::kEntity, v, static_cast<int>(field));
    }

    // Links from the to-many side (the to-one side has its own setters on the records).
    void addToMany(RecordBase* owner, int field, RecordBase* member);
    void removeFromMany(RecordBase* owner, int field, RecordBase* member);
    void setToMany(RecordBase* owner, int field, const std::vector<RecordBase*>& members);

signals:
    // Coalesced: one emission per turn of the event loop, after any number of changes.
    void changed(const vl::ChangeSet& changes);

private:
    friend class RecordBase;
    friend struct StoreInterior;

    Store(QString path, Options options);
    RecordBase* createRecord(Entity e);
    RecordBase* recordByPersistentId(const PersistentId& pid);
    // Used by the records.
    void setToOne(RecordBase* r, int field, RecordBase* target);
    void noteChanged(RecordBase* r);
    void noteIdChanged(Entity e);
    void noteFieldSet(RecordBase* r, size_t offset);
    const QString* keepText(const QString& v);
    const std::optional<QString>* keepText(const std::optional<QString>& v);
    EntityTableBase& table(Entity e) { return *tables_[size_t(index(e))]; }

    void openFile();
    void openDatabase();
    void openExec(const char* sql);
    void upgradeIndexes();
    void readRowKeys();
    [[noreturn]] void failOpen();
    void createSchema();
    void validateSchema();
    void touch(RecordBase* r);
    void bump(Entity e, RecordBase* r, int what);   // 0 updated, 1 inserted, 2 deleted
    void scheduleSignal();
    void checkOwn(const RecordBase* r) const;
    const FieldDesc& linkField(const RecordBase* owner, int field, FieldKind kind) const;
    void insertLinked(RecordBase* r);
    std::vector<RecordBase*> loadRows(Entity e);   // the records it made
    static std::string selectColumns(const EntitySchema& s, std::vector<const FieldDesc*>& cols);
    RecordBase* readRow(EntityTableBase& t, sqlite3_stmt* st, const std::vector<const FieldDesc*>& cols,
                        LoadContext& loader, std::vector<RecordBase*>* owners);
    RecordBase* readRow(EntityTableBase& t, const Cell* row, const std::vector<const FieldDesc*>& cols,
                        LoadContext& loader, std::vector<RecordBase*>* owners);
    void prepareTargets(Entity e, bool wholeTypes = false);
    RecordBase* resolveLink(Entity target, qint64 pk);
    RecordBase* loadOne(Entity e, qint64 pk);
    friend RecordBase* detail::followLink(unsigned, Entity, qint64);
    RecordBase* followLink(Entity target, qint64 pk);
    // The rows matching terms that are not in memory yet; keys, when given, bound the row keys read.
    // With a probe, false when its answer gave the read along the keys up (the rows read so far
    // stay, as rows already made always do).
    bool loadWhere(EntityTableBase& t, const std::vector<FilterTerm>& terms,
                   std::optional<std::pair<qint64, qint64>> keys = std::nullopt, qint64 rows = 0, const WindowProbe* probe = nullptr);
    // The keys of a date window's first and last rows in the index of `field` (nothing when empty).
    std::optional<std::pair<qint64, qint64>> windowEnds(EntityTableBase& t, int field, const std::vector<FilterTerm>& dates);
    // Reads what the servable terms of a filter select; given the whole filter, a window of one
    // date field is read only as far as the filter's other terms select when SQL reads them all
    // as memory does.
    void loadFor(EntityTableBase& t, const std::vector<FilterTerm>& servable, const std::vector<FilterTerm>* whole = nullptr);
    // Reads rows lo…hi of `sql` (the terms' parameters, then the two bounds) shared among reader
    // connections on threads of their own, making the records on this thread; `rows`, when known,
    // is how many records the read makes.
    // A probe, when given, runs on a reader connection of its own meanwhile; false when its answer
    // gave the read up.
    bool loadInParts(EntityTableBase& t, const std::string& sql, const std::vector<std::function<int(sqlite3_stmt*)>>& binds,
                     qint64 lo, qint64 hi, qint64 rows, const std::vector<const FieldDesc*>& cols, LoadContext& loader,
                     std::vector<RecordBase*>& owners, const WindowProbe* probe = nullptr);
    // The probe's answer on the store's own connection.
    WindowKeys probeHere(const WindowProbe& probe);
    bool windowLoaded(EntityTableBase& t, int field, double lo, double hi) const;
    void sortListsOf(std::vector<RecordBase*>& owners, Entity member);
    void ensureMembers(RecordBase* owner, int field);
    void completeListsOf(Entity e, const std::vector<RecordBase*>& owners, int field);
    // Completes list `field` of every owner given (all of one type, all in the file, in the order
    // a caller walks them) with one query per run of keys or per set of keys.
    void completeMembers(const std::vector<RecordBase*>& owners, int field);
    // The owners whose list `field` a read of owner's list completes along with it.
    std::vector<RecordBase*> readAhead(RecordBase* owner, int ordinal);
    void stampCohort(std::vector<RecordBase*> records);
    void readMembersWhere(EntityTableBase& t, int link, const std::string& where, const std::vector<qint64>& keys, bool manyRows);
    // Reads in one query per link the rows of other types that the rows `where` selects link to
    // and memory lacks, so the read that follows finds every link in memory.
    // `known` is a link whose targets are in memory already (the owners of a list being completed).
    void prefetchTargets(EntityTableBase& t, const std::string& where, const std::function<void(sqlite3_stmt*)>& bind,
                         int depth = 0, int known = -1);
    void loadKeys(EntityTableBase& t, std::vector<qint64> keys, int depth);
    // Runs `read` with " IN (?1, …)" and the keys for it, for the keys in a few sizes of set.
    void inKeySets(const std::vector<qint64>& keys, const std::function<void(const std::string&, const std::vector<qint64>&)>& read);
    bool servableTerms(EntityTableBase& t, const std::vector<FilterTerm>& filter, std::vector<FilterTerm>& out) const;
    void sqlWhere(EntityTableBase& t, const std::vector<FilterTerm>& terms, std::string& sql,
                  std::vector<std::function<int(sqlite3_stmt*)>>& binds, bool first = true) const;
    std::vector<RecordBase*> candidates(EntityTableBase& t, const std::vector<FilterTerm>& filter, bool& inPkOrder);
    bool matchesFields(EntityTableBase& t, const void* fields, const std::vector<FilterTerm>& filter) const;
    void loadTaxLinks(const std::vector<RecordBase*>& groups);
    void autoInsert(RecordBase* a, RecordBase* b);
    std::vector<RecordBase*> fetchRecords(Entity e, const std::vector<FilterTerm>& filter, const std::vector<SortTerm>& sort);
    int countRecords(Entity e, const std::vector<FilterTerm>& filter);
    GroupedSums sumRecords(Entity e, const std::vector<FilterTerm>& filter, int group, const std::vector<int>& fields);
    // Per (row key of `group`, value of the text field `split`); a field of -1 does not group.
    // `ahead`: only start the file's part on a reader of its own (see sumsByAhead), and answer nothing.
    std::map<std::pair<qint64, QString>, Sums> sumRecords(Entity e, const std::vector<FilterTerm>& filter, int group, int split,
                                                          const std::vector<int>& fields, bool ahead = false);
    std::vector<std::vector<Group>> groupRecords(Entity e, const std::vector<FilterTerm>& filter, const std::vector<GroupSpec>& specs,
                                                 bool ahead = false);
    struct Ahead;
    // Runs sql on a reader connection and thread of its own; `read` steps it and keeps the answer.
    void startAhead(std::unique_ptr<Ahead> ahead, std::string sql, std::vector<std::function<int(sqlite3_stmt*)>> binds,
                    std::function<bool(sqlite3_stmt*, Ahead&)> read);
    // The finished read started for these arguments, or nullptr (none, it failed, or a save came since).
    std::unique_ptr<Ahead> takeAhead(bool groups, Entity e, const std::vector<FilterTerm>& filter, int group,
                                     const std::vector<int>& fields, const std::vector<GroupSpec>& specs);
    template <class T>
    static std::vector<int> fieldNumbers(const std::vector<typename T::F>& fields) {
        std::vector<int> out;
        for (auto f : fields) out.push_back(static_cast<int>(f));
        return out;
    }
    bool sqlReadsAsMemory(EntityTableBase& t, const std::vector<FilterTerm>& filter) const;
    // Whether one of the file's indexes holds every one of these columns of the type.
    bool coveredByIndex(const EntityTableBase& t, const std::vector<int>& columns) const;
    // Calls back with each touched record of t's type as the file holds it (-1) when the file's
    // row matches, and as memory holds it (+1) when it is live and matches: what corrects an
    // answer SQL gave from the file for unsaved work.
    void forTouched(EntityTableBase& t, const std::vector<FilterTerm>& filter, const std::function<void(const void*, int)>& f);
    bool existsRecord(Entity e, const std::vector<FilterTerm>& filter);
    RecordBase* recordById(Entity e, const QUuid& id);
    bool matches(EntityTableBase& t, const RecordBase* r, const std::vector<FilterTerm>& filter) const;
    // The records a field index offers for the filter (a superset, in row-key order), or false when
    // no term of the filter can use one.
    bool indexCandidates(EntityTableBase& t, const std::vector<FilterTerm>& filter, std::vector<RecordBase*>& out);
    void indexRecord(EntityTableBase& t, RecordBase* r, int field, FieldIndex& index);
    void indexRecord(EntityTableBase& t, RecordBase* r);
    void compact(EntityTableBase& t);
    void exec(const char* sql);
    enum class Doing : uint8_t { Reading, Saving };
    sqlite3_stmt* prepare(const std::string& sql, Doing doing = Doing::Reading);
    void bound(int rc, Doing doing);   // throws unless SQLite took the value
    void step(sqlite3_stmt* st);
    [[noreturn]] void fail(const QString& what);

    QString path_;
    Options options_;
    sqlite3* db_ = nullptr;
    std::array<std::unique_ptr<EntityTableBase>, kEntityCount> tables_;
    std::array<quint64, kEntityCount> generations_{};
    // Per type the latest changes, each with the generation it brought; `floor` is the generation
    // from which on every change is listed.
    struct ChangeLog {
        struct Entry {
            quint64 generation;
            RecordBase* record;
            bool inserted;
        };
        std::vector<Entry> entries;
        quint64 floor = 0;
    };
    std::array<ChangeLog, kEntityCount> changeLogs_{};
    std::vector<RecordBase*> touched_;
    ChangeSet pending_;
    QTimer signalTimer_;
    QHash<QByteArray, sqlite3_stmt*> statements_;
    // Which of schemaEarlierIndexSets() the file holds (-1: this version's).
    int earlierIndexSet_ = -1;
    std::unique_ptr<TextArena> texts_;
    unsigned linkSlot_ = 0;   // where pending links find this store; 0 when every slot is taken

    // Records that came together in one fetch or one list read, in the order they were handed out,
    // with how far each list's read-ahead has gone: the newest few are kept.
    struct Cohort {
        uint32_t id = 0;
        std::vector<RecordBase*> records;
        size_t cursor = 0;                           // where the last look-up found its record
        std::array<size_t, 8> from{}, to{}, span{};  // per list: the positions last completed
    };
    std::deque<Cohort> cohorts_;
    uint32_t nextCohort_ = 1;
    size_t cohortRecords_ = 0;
    size_t listBatch_ = 4096;   // owners per query at most
    // Reads of a stretch of at least this many row keys are shared among reader connections,
    // opened on first use and kept while the store is open.
    size_t parallelRows_ = 4096;
    std::vector<sqlite3*> readers_;
    std::vector<std::unique_ptr<Ahead>> aheads_;
    quint64 saves_ = 0;   // saves begun, so a read started before one is known as such
    std::pair<quint64, quint64> fileIdentity_{0, 0};   // the file's device and inode when opened
    struct LogSync;
    std::unique_ptr<LogSync> logSync_;   // the write-ahead log's sync after an unsynced commit
};

} // namespace vl
