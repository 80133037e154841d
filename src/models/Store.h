#pragma once
// The object store: one per open file, with the process's one main context.
// Records live in memory (one object per row, owned by the store, never freed while it lives);
// a type loads whole on first use. Saving writes every pending change in one transaction.
#include "Query.h"
#include "Schema.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <functional>
#include <memory>

namespace vl {

// Row keys to records, in pages made on first use, so a store whose keys are spread out costs
// memory for the pages it uses, not for its highest key.
class PkMap {
public:
    static constexpr int kPageBits = 12;
    RecordBase* find(qint64 pk) const {
        if (pk < 1) return nullptr;
        const size_t page = size_t(pk) >> kPageBits;
        return page < pages_.size() && pages_[page] ? (*pages_[page])[size_t(pk) & kMask] : nullptr;
    }
    void set(qint64 pk, RecordBase* r) {
        const size_t page = size_t(pk) >> kPageBits;
        if (page >= pages_.size()) pages_.resize(page + 1 + pages_.size() / 2);
        if (!pages_[page]) pages_[page] = std::make_unique<Page>();
        (*pages_[page])[size_t(pk) & kMask] = r;
    }

private:
    static constexpr size_t kMask = (size_t(1) << kPageBits) - 1;
    using Page = std::array<RecordBase*, size_t(1) << kPageBits>;
    std::vector<std::unique_ptr<Page>> pages_;
};

class EntityTableBase {
public:
    explicit EntityTableBase(const EntitySchema& s) : schema(s) {}
    virtual ~EntityTableBase() = default;

    virtual RecordBase* construct(Store* store) = 0;
    virtual void* fields(RecordBase* r) = 0;
    virtual const void* fields(const RecordBase* r) const = 0;
    virtual void* snapshot(RecordBase* r) = 0;   // nullptr when the record has none
    virtual void takeSnapshot(RecordBase* r) = 0;
    virtual void restoreSnapshot(RecordBase* r) = 0;
    virtual void dropSnapshot(RecordBase* r) = 0;
    virtual size_t arenaSize() const = 0;

    const EntitySchema& schema;
    bool loaded = false;
    qint64 nextPk = 1;
    qint64 savedNextPk = 1;
    std::vector<RecordBase*> list;     // pk order; dead records until compaction
    PkMap byPk;
    size_t deadCount = 0;
    QHash<QUuid, RecordBase*> idIndex;
    bool idIndexValid = false;
    // Look-up indexes on link and UUID fields of large types, made on the first "field = value"
    // query. An entry is never taken out, so a list holds every record that has had the value since;
    // each candidate is checked again against the filter, which keeps the answer exact.
    struct FieldIndex {
        QHash<quintptr, std::vector<RecordBase*>> byRecord;
        QHash<QUuid, std::vector<RecordBase*>> byUuid;
    };
    std::map<int, FieldIndex> fieldIndexes;
    bool idChanged = false;

    RecordBase* recordByPk(qint64 pk) const {
        return byPk.find(pk);
    }
};

template <class T>
class EntityTable final : public EntityTableBase {
public:
    using EntityTableBase::EntityTableBase;
    RecordBase* construct(Store* store) override { return &arena_.emplace_back(store); }
    void* fields(RecordBase* r) override { return &static_cast<T*>(r)->f_; }
    const void* fields(const RecordBase* r) const override { return &static_cast<const T*>(r)->f_; }
    void* snapshot(RecordBase* r) override { return static_cast<T*>(r)->saved_.get(); }
    void takeSnapshot(RecordBase* r) override {
        T* t = static_cast<T*>(r);
        if (!t->saved_) t->saved_ = std::make_unique<typename T::Fields>(t->f_);
    }
    void restoreSnapshot(RecordBase* r) override {
        T* t = static_cast<T*>(r);
        if (t->saved_) { t->f_ = std::move(*t->saved_); t->saved_.reset(); }
    }
    void dropSnapshot(RecordBase* r) override { static_cast<T*>(r)->saved_.reset(); }
    size_t arenaSize() const override { return arena_.size(); }

private:
    std::deque<T> arena_;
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
        auto& t = table(T::kEntity);
        T* r = static_cast<T*>(t.construct(this));
        for (const FieldDesc& fd : t.schema.fields) fd.ops->setDefault(t.fields(r));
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
    template <class T>
    T* byId(const QUuid& id) {
        return static_cast<T*>(recordById(T::kEntity, id));
    }
    template <class T>
    T* byPersistentId(const PersistentId& pid) {
        if (pid.type != T::kEntity) return nullptr;
        ensureLoaded(T::kEntity);
        RecordBase* r = table(T::kEntity).recordByPk(pid.pk);
        return r && r->isLive() ? static_cast<T*>(r) : nullptr;
    }

    // Writes every pending insert, change and deletion in one transaction, or throws and writes nothing
    // (everything stays pending, so the caller can roll back).
    void save();
    // Discards every unsaved change: records read their saved values, links on both sides included.
    void rollback();
    bool hasChanges() const { return !touched_.empty(); }

    quint64 generation(Entity e) const { return generations_[size_t(index(e))]; }
    void ensureLoaded(Entity e);
    bool isLoaded(Entity e) const { return tables_[size_t(index(e))]->loaded; }

    // Links from the to-many side (the to-one side has its own setters on the records).
    void addToMany(RecordBase* owner, int field, RecordBase* member);
    void removeFromMany(RecordBase* owner, int field, RecordBase* member);
    void setToMany(RecordBase* owner, int field, const std::vector<RecordBase*>& members);

    // Internal, used by the records.
    void setToOne(RecordBase* r, int field, RecordBase* target);
    void noteChanged(RecordBase* r);
    void noteIdChanged(Entity e) { table(e).idChanged = true; table(e).idIndexValid = false; }
    void noteFieldSet(RecordBase* r, size_t offset);
    EntityTableBase& table(Entity e) { return *tables_[size_t(index(e))]; }

signals:
    // Coalesced: one emission per turn of the event loop, after any number of changes.
    void changed(const vl::ChangeSet& changes);

private:
    Store(QString path, Options options);
    void openFile();
    void openDatabase();
    void openExec(const char* sql);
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
    void loadTaxLinks(const std::vector<RecordBase*>& groups);
    void autoInsert(RecordBase* a, RecordBase* b);
    std::vector<RecordBase*> fetchRecords(Entity e, const std::vector<FilterTerm>& filter, const std::vector<SortTerm>& sort);
    int countRecords(Entity e, const std::vector<FilterTerm>& filter);
    bool existsRecord(Entity e, const std::vector<FilterTerm>& filter);
    RecordBase* recordById(Entity e, const QUuid& id);
    bool matches(EntityTableBase& t, const RecordBase* r, const std::vector<FilterTerm>& filter) const;
    // The records a field index offers for the filter (a superset, in row-key order), or false when
    // no term of the filter can use one.
    bool indexCandidates(EntityTableBase& t, const std::vector<FilterTerm>& filter, std::vector<RecordBase*>& out);
    void indexRecord(EntityTableBase& t, RecordBase* r, int field, EntityTableBase::FieldIndex& index);
    void indexRecord(EntityTableBase& t, RecordBase* r);
    void compact(EntityTableBase& t);
    void exec(const char* sql);
    sqlite3_stmt* prepare(const std::string& sql);
    void step(sqlite3_stmt* st);
    [[noreturn]] void fail(const QString& what);

    QString path_;
    Options options_;
    sqlite3* db_ = nullptr;
    std::array<std::unique_ptr<EntityTableBase>, kEntityCount> tables_;
    std::array<quint64, kEntityCount> generations_{};
    std::vector<RecordBase*> touched_;
    ChangeSet pending_;
    QTimer signalTimer_;
    QHash<QByteArray, sqlite3_stmt*> statements_;
};

// Records that must be removed or linked through the store from code that holds only RecordBase.
struct StoreAccess {
    static void setState(RecordBase* r, State s) { r->state_ = s; }
    static void setPk(RecordBase* r, qint64 pk) { r->pk_ = pk; }
    static bool& touched(RecordBase* r) { return r->touched_; }
};

} // namespace vl
