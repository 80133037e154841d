#pragma once
// The store's interior: its per-type tables, the schema's typed field operations and SQLite.
// Only the store's own sources (and its tests and benchmarks, which say so) include it; a screen
// or a service that reached into the store or called SQLite would not compile.
#ifndef VL_STORE_INTERIOR
#error "The store's interior is private to src/models: use models/Store.h"
#endif
#include "models/Schema.h"
#include "models/Store.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <iterator>
#include <deque>
#include <map>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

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

// Look-up indexes on link and UUID fields of large types, made on the first "field = value"
// query. An entry is never taken out, so a list holds every record that has had the value since;
// each candidate is checked again against the filter, which keeps the answer exact.
struct FieldIndex {
    QHash<quintptr, std::vector<RecordBase*>> byRecord;
    QHash<QUuid, std::vector<RecordBase*>> byUuid;
};

// Records in order of one date field, for windows of dates. New records and changed dates join the
// unsorted tail, merged in once it grows; an entry is never taken out, so a candidate is checked
// again against the filter.
struct DateIndex {
    using Entry = std::pair<double, RecordBase*>;
    std::vector<Entry> sorted;
    std::vector<Entry> tail;
    void add(double secs, RecordBase* r) {
        tail.emplace_back(secs, r);
        if (tail.size() > 4096 && tail.size() * 8 > sorted.size()) merge();
    }
    void merge() {
        std::sort(tail.begin(), tail.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
        std::vector<Entry> all;
        all.reserve(sorted.size() + tail.size());
        std::merge(sorted.begin(), sorted.end(), tail.begin(), tail.end(), std::back_inserter(all),
                   [](const Entry& a, const Entry& b) { return a.first < b.first; });
        sorted = std::move(all);
        tail.clear();
    }
    template <class F>
    void forRange(double lo, double hi, F&& f) const {
        auto first = std::lower_bound(sorted.begin(), sorted.end(), lo, [](const Entry& e, double v) { return e.first < v; });
        for (auto it = first; it != sorted.end() && it->first <= hi; ++it) f(it->second);
        for (const Entry& e : tail)
            if (e.first >= lo && e.first <= hi) f(e.second);
    }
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
    std::map<int, FieldIndex> fieldIndexes;
    // A large type is read by what is asked for; `loaded` then means every row is in memory.
    bool large = false;
    std::map<int, DateIndex> dateIndexes;
    // Windows of a date field whose rows are all in memory (from, to; inclusive).
    std::map<int, std::vector<std::pair<double, double>>> loadedWindows;
    bool idChanged = false;

    RecordBase* recordByPk(qint64 pk) const {
        return byPk.find(pk);
    }
};

// Records of one type in blocks of many, each made in place and never moved or freed while the
// store lives: one allocation per block instead of one per record.
template <class T>
class BlockArena {
public:
    BlockArena() = default;
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;
    ~BlockArena() {
        for (size_t i = 0; i < size_; ++i) at(i)->~T();
    }
    template <class... Args>
    T* emplace(Args&&... args) {
        if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<Slot[]>(kBlock));
        T* r = new (static_cast<void*>(&blocks_.back()[size_ % kBlock])) T(std::forward<Args>(args)...);
        ++size_;
        return r;
    }
    size_t size() const { return size_; }

private:
    static constexpr size_t kBlock = 256;
    struct Slot {
        alignas(T) std::byte bytes[sizeof(T)];
    };
    T* at(size_t i) { return std::launder(reinterpret_cast<T*>(&blocks_[i / kBlock][i % kBlock])); }
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    size_t size_ = 0;
};

template <class T>
class EntityTable final : public EntityTableBase {
public:
    using EntityTableBase::EntityTableBase;
    RecordBase* construct(Store* store) override { return arena_.emplace(store); }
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
    BlockArena<T> arena_;
};


// Records that must be removed or linked through the store from code that holds only RecordBase.
struct StoreAccess {
    static void setState(RecordBase* r, State s) { r->state_ = s; }
    static void setPk(RecordBase* r, qint64 pk) { r->pk_ = pk; }
    static bool& touched(RecordBase* r) { return r->touched_; }
    static uint8_t complete(RecordBase* r) { return r->listsComplete_; }
};


// Reaches a store's tables from its tests and benchmarks.
struct StoreInterior {
    static EntityTableBase& table(Store& s, Entity e) { return s.table(e); }
    static sqlite3* db(Store& s) { return s.db_; }
    // Small batches, so a test's shop of hundreds of rows crosses their bounds.
    static void setListBatch(Store& s, size_t owners) { s.listBatch_ = std::max<size_t>(owners, 1); }
};

} // namespace vl
