#pragma once
// The store's interior: its per-type tables, the schema's typed field operations and SQLite.
// Only the store's own sources (and its tests and benchmarks, which say so) include it; a screen
// or a service that reached into the store or called SQLite would not compile.
#ifndef VL_STORE_INTERIOR
#error "The store's interior is private to src/models: use models/Store.h"
#endif
#include "models/Schema.h"
#include "models/Store.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <iterator>
#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>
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
// How many rows a window holds and between which keys.
struct WindowKeys {
    qint64 rows = 0, lo = 0, hi = 0;
};

// The query telling a window's count and first and last keys (its terms' parameters bound),
// asked while readers read the window along guessed keys, and what its answer means: the keys
// the window truly spans, or nothing when it is to be read through the index instead.
struct WindowProbe {
    std::string sql;
    std::vector<std::function<int(sqlite3_stmt*)>> binds;
    std::function<std::optional<std::pair<qint64, qint64>>(const WindowKeys&)> judge;
};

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

// The strings that records hold shared, owned by the store and never freed while it lives, so a
// record or a snapshot may point at one for as long as it exists.
struct TextArena {
    std::deque<QString> texts;
    std::deque<std::optional<QString>> optTexts;
    const QString* keep(const QString& v) {
        if (v.isNull()) return &SharedText::none();
        return &texts.emplace_back(v);
    }
    const std::optional<QString>* keep(const std::optional<QString>& v) {
        if (!v) return &SharedOptText::none();
        return &optTexts.emplace_back(v);
    }
};

// Eight bytes at a time, the last (or only) word read overlapping or assembled by hand, so no
// call is made for a key of any length.
inline uint32_t textHash(const char* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    auto mix = [&h](uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 < n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            mix(w);
        }
        uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        mix(w);
    } else {
        uint64_t w = 0;
        for (size_t i = 0; i < n; ++i) w |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        mix(w);
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h ^ (h >> 29));
}

// How one column's texts have been read, kept between reads of its type: the text of the row
// before (a sale's lines, a day's movements by one user), and, while the column's texts repeat
// often enough to pay for it, every distinct text met so far, in an open-addressed table whose
// keys (the file's UTF-8) lie together in blocks.
template <class V>
struct TextPool {
    static constexpr size_t checkAt = std::is_pointer_v<V> ? 65536 : 2048;
    bool pooled = true;
    bool hasLast = false;
    size_t lookups = 0, hits = 0;
    std::string last;
    V lastValue{};

    // `hash` is textHash of the bytes when the caller has it already (a reader thread made it).
    template <class Make>
    V find(const char* utf8, int bytes, Make&& make, std::optional<uint32_t> hash = std::nullopt) {
        const std::string_view key(utf8, size_t(bytes));
        if (hasLast && last.size() == key.size() && std::string_view(last) == key) return lastValue;
        V value;
        if (pooled && bytes <= 64) {
            ++lookups;
            const uint32_t h = hash ? *hash : textHash(utf8, size_t(bytes));
            if (slots_.empty()) slots_.resize(64);
            size_t i = size_t(h) & (slots_.size() - 1);
            for (;; i = (i + 1) & (slots_.size() - 1)) {
                Slot& slot = slots_[i];
                if (!slot.key) {
                    value = make();
                    slot = Slot{h, keep(key), uint32_t(bytes), value};
                    if (++count_ * 2 > slots_.size()) grow();
                    break;
                }
                if (slot.hash == h && slot.length == uint32_t(bytes) && std::memcmp(slot.key, utf8, size_t(bytes)) == 0) {
                    ++hits;
                    value = slot.value;
                    break;
                }
            }
            // A column whose texts rarely repeat (numbers of sales, notes) stops being pooled. A
            // column held shared is given longer: its first rows may all differ (the opening stock
            // of every item) before its texts start to repeat.
            if (lookups == checkAt && hits * 4 < lookups) {
                pooled = false;
                std::vector<Slot>().swap(slots_);
                std::vector<std::unique_ptr<char[]>>().swap(blocks_);
                count_ = 0;
            }
        } else {
            value = make();
        }
        last.assign(key);
        lastValue = value;
        hasLast = true;
        return value;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        const char* key = nullptr;
        uint32_t length = 0;
        V value{};
    };
    const char* keep(std::string_view k) {
        constexpr size_t kBlock = 16384;
        if (blocks_.empty() || used_ + k.size() > kBlock) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used_ = 0;
        }
        char* p = blocks_.back().get() + used_;
        std::memcpy(p, k.data(), k.size());
        used_ += k.size();
        // Never null, even for an empty key: a null key marks a free slot.
        return p;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (Slot& o : old) {
            if (!o.key) continue;
            size_t i = size_t(o.hash) & (slots_.size() - 1);
            while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = std::move(o);
        }
    }
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
    size_t count_ = 0;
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
    virtual std::vector<void*> reserve(Store* store, size_t records) = 0;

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
    // Windows of a date field read only as far as further terms select (the window's adjustments):
    // every row of the window those terms match is in memory.
    struct NarrowedWindow {
        int field = 0;
        double from = 0, to = 0;
        std::vector<FilterTerm> rest;
    };
    std::vector<NarrowedWindow> narrowedWindows;
    bool idChanged = false;
    // Pending links into this type followed one row at a time so far.
    size_t linksFollowed = 0;
    // Per column of the type's select (by its number there): how its texts were read so far.
    std::deque<TextPool<QString>> plainTexts;
    std::deque<TextPool<const void*>> sharedTexts;

    RecordBase* recordByPk(qint64 pk) const {
        return byPk.find(pk);
    }
};

// Records that must be removed or linked through the store from code that holds only RecordBase.
struct StoreAccess {
    static void setState(RecordBase* r, State s) { r->state_ = s; }
    static void setPk(RecordBase* r, qint64 pk) { r->pk_ = qint32(pk); }
    static bool& touched(RecordBase* r) { return r->touched_; }
    static uint8_t complete(RecordBase* r) { return r->listsComplete_; }
};

// Memory for records: blocks of kRecordBlockBytes aligned to their size, mapped from the system so
// the alignment costs nothing; only the pages records are made in become resident.
void* mapRecordBlock(bool populate = true);
// Makes a block's pages resident at once (from any thread) rather than one fault at a time.
void populateRecordBlock(void* block);
void unmapRecordBlock(void* block);

// Records of one type in blocks of many, each made in place and never moved or freed while the
// store lives. A block begins with its store, which every record in it finds from its address.
template <class T>
class BlockArena {
public:
    BlockArena() = default;
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;
    ~BlockArena() {
        for (size_t i = 0; i < size_; ++i) at(i)->~T();
        for (std::byte* b : blocks_) unmapRecordBlock(b);
    }
    T* emplace(Store* store) {
        const size_t block = size_ / kPerBlock;
        // A type's first block fills page by page (most types are a few records); after that,
        // each block is made resident at once.
        if (block == blocks_.size()) addBlock(store, block > 0);
        T* r = new (static_cast<void*>(blocks_[block] + kHeader + (size_ % kPerBlock) * sizeof(T))) T(store);
        ++size_;
        return r;
    }
    // Maps the blocks `records` more records need, leaving their pages for the caller to make
    // resident; returns the blocks mapped.
    std::vector<void*> reserve(Store* store, size_t records) {
        std::vector<void*> made;
        while (blocks_.size() * kPerBlock < size_ + records) made.push_back(addBlock(store, false));
        return made;
    }
    size_t size() const { return size_; }

private:
    static constexpr size_t kHeader = alignof(T) > sizeof(Store*) ? alignof(T) : sizeof(Store*);
    static constexpr size_t kPerBlock = (kRecordBlockBytes - kHeader) / sizeof(T);
    static_assert(kPerBlock > 0);
    T* at(size_t i) { return std::launder(reinterpret_cast<T*>(blocks_[i / kPerBlock] + kHeader + (i % kPerBlock) * sizeof(T))); }
    std::byte* addBlock(Store* store, bool populate) {
        auto* b = static_cast<std::byte*>(mapRecordBlock(populate));
        *reinterpret_cast<Store**>(b) = store;
        blocks_.push_back(b);
        return b;
    }
    std::vector<std::byte*> blocks_;
    size_t size_ = 0;
};

template <class T>
class EntityTable final : public EntityTableBase {
public:
    using EntityTableBase::EntityTableBase;
    RecordBase* construct(Store* store) override { return arena_.emplace(store); }
    void* fields(RecordBase* r) override { return &static_cast<T*>(r)->f_; }
    const void* fields(const RecordBase* r) const override { return &static_cast<const T*>(r)->f_; }
    // Only a record changed since the last save has a snapshot, so the others need no look-up.
    void* snapshot(RecordBase* r) override {
        if (!StoreAccess::touched(r)) return nullptr;
        auto it = snapshots_.find(r);
        return it == snapshots_.end() ? nullptr : it->second.get();
    }
    void takeSnapshot(RecordBase* r) override {
        auto& saved = snapshots_[r];
        if (!saved) saved = std::make_unique<typename T::Fields>(static_cast<T*>(r)->f_);
    }
    void restoreSnapshot(RecordBase* r) override {
        auto it = snapshots_.find(r);
        if (it == snapshots_.end()) return;
        static_cast<T*>(r)->f_ = std::move(*it->second);
        snapshots_.erase(it);
    }
    void dropSnapshot(RecordBase* r) override { snapshots_.erase(r); }
    size_t arenaSize() const override { return arena_.size(); }
    std::vector<void*> reserve(Store* store, size_t records) override { return arena_.reserve(store, records); }

private:
    BlockArena<T> arena_;
    // The saved state of each record changed since the last save, beside the records rather than
    // in them: few records have one at a time.
    std::unordered_map<const RecordBase*, std::unique_ptr<typename T::Fields>> snapshots_;
};



// Reaches a store's tables from its tests and benchmarks.
struct StoreInterior {
    static EntityTableBase& table(Store& s, Entity e) { return s.table(e); }
    static sqlite3* db(Store& s) { return s.db_; }
    // Small batches, so a test's shop of hundreds of rows crosses their bounds.
    static void setListBatch(Store& s, size_t owners) { s.listBatch_ = std::max<size_t>(owners, 1); }
    // Shares reads of stretches this long among the reader connections (a test's shop is small).
    static void setParallelRows(Store& s, size_t keys) { s.parallelRows_ = std::max<size_t>(keys, 2); }
};


// What the store's own sources (StoreOpening.cpp … StoreSaving.cpp) share between them.
namespace interior {

constexpr size_t kIndexedTypeSize = 512;   // below this a scan is as quick as a look-up
constexpr size_t kDateIndexSize = 512;
// Records mapped ahead for a window read along guessed keys, at most (the guess may be wide).
constexpr qint64 kGuessedRows = 65536;
constexpr size_t kFollowsBeforeWholeType = 64;
// The most columns a record type has; a row is read into cells on the stack.
constexpr size_t kMaxColumns = 48;

// The highest row key a store of this program holds. Keys are handed out one by one from 1, so a
// real shop never comes near it; a key beyond it (or below 1) means the file was made by something else.
constexpr qint64 kMaxRowKey = (qint64(1) << 31) - 1;

const QString kNotOurs = QStringLiteral("This file is not a Velmora store");

inline QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }

// The device and inode of the file at `path` ({0, 0} when there is none).
std::pair<quint64, quint64> fileIdentity(const QByteArray& path);

// The open stores that records may follow a pending link into, by their slot (0: none).
std::array<Store*, 256>& linkSlots();

// Whether SQLite answers the term exactly as the in-memory filter does (StoreQueries.cpp).
bool sqlAgreesWithMemory(const FieldDesc& fd, FilterOp op, const Value& v);

bool sameTerms(const std::vector<FilterTerm>& a, const std::vector<FilterTerm>& b);

// A reader opens the file by its name, so it reads only while that name still leads to the file
// the store opened (StoreReaders.cpp).
sqlite3* openReader(const QString& path, std::pair<quint64, quint64> identity);

inline bool inFile(const RecordBase* r) { return r->state() == State::Stored || r->state() == State::Deleted; }

// Rows whose keys lie close together (a shop's history is written in time order) are read along
// the table's keys, which is quicker than a look-up per row through an index.
inline bool bunched(const WindowKeys& k) { return k.rows >= 64 && k.hi - k.lo < 2 * k.rows; }

class Loader final : public LoadContext {
public:
    Loader(Store& store, EntityTableBase& t, TextArena& texts, unsigned lazySlot,
           std::function<RecordBase*(Entity, qint64)> resolve)
        : store_(store), t_(t), texts_(texts), lazySlot_(lazySlot), resolve_(std::move(resolve)) {}
    RecordBase* resolve(Entity target, qint64 pk) override { return resolve_(target, pk); }
    RecordBase* known(Entity target, qint64 pk) override { return StoreInterior::table(store_, target).recordByPk(pk); }
    bool typeInMemory(Entity target) override { return StoreInterior::table(store_, target).loaded; }
    unsigned lazySlot() override { return lazySlot_; }
    // A pool per column, so the look-ups of one column stay in cache.
    QString intern(int col, const char* utf8, int bytes) override {
        if (bytes == 0) return {};
        return pool(t_.plainTexts, col).find(utf8, bytes, [&] { return QString::fromUtf8(utf8, bytes); });
    }
    QString intern(int col, const Cell& c) override {
        if (c.n == 0) return {};
        return pool(t_.plainTexts, col).find(c.p, c.n, [&] { return QString::fromUtf8(c.p, c.n); }, hashOf(c));
    }
    const QString* sharedText(int col, const Cell& c) override {
        const char* p = c.p;
        const int n = c.n;
        if (!p || n == 0) return &SharedText::none();
        return static_cast<const QString*>(referred(col, c, [&] {
            return pool(t_.sharedTexts, col).find(p, n, [&]() -> const void* {
                return &texts_.texts.emplace_back(QString::fromUtf8(p, n));
            }, hashOf(c));
        }));
    }
    const std::optional<QString>* sharedOptText(int col, const Cell& c) override {
        const char* p = c.p;
        const int n = c.n;
        return static_cast<const std::optional<QString>*>(referred(col, c, [&] {
            return pool(t_.sharedTexts, col).find(p ? p : "", n, [&]() -> const void* {
                return &texts_.optTexts.emplace_back(n == 0 ? QString() : QString::fromUtf8(p, n));
            }, hashOf(c));
        }));
    }
    void useTextRefs(TextRefs* refs) override { refs_ = refs; }

private:
    static std::optional<uint32_t> hashOf(const Cell& c) { return c.hashed ? std::optional<uint32_t>(c.hash) : std::nullopt; }
    // A text the reader numbered is looked up in the pool the first time only.
    template <class Find>
    const void* referred(int col, const Cell& c, Find&& find) {
        if (!c.ref || !refs_) return find();
        if (size_t(col) >= refs_->size()) refs_->resize(size_t(col) + 1);
        std::vector<const void*>& known = (*refs_)[size_t(col)];
        if (c.ref < known.size() && known[c.ref]) return known[c.ref];
        const void* v = find();
        if (c.ref >= known.size()) known.resize(size_t(c.ref) + 1, nullptr);
        known[c.ref] = v;
        return v;
    }
    TextRefs* refs_ = nullptr;
    // Each column's pool is found once per read (a deque keeps its elements where they are as it
    // grows), not on every cell.
    template <class V>
    TextPool<V>& pool(std::deque<TextPool<V>>& pools, int col) {
        auto& found = [&]() -> std::array<TextPool<V>*, kPoolColumns>& {
            if constexpr (std::is_pointer_v<V>) return sharedPools_;
            else return plainPools_;
        }();
        if (size_t(col) < found.size() && found[size_t(col)]) return *found[size_t(col)];
        if (size_t(col) >= pools.size()) pools.resize(size_t(col) + 1);
        TextPool<V>& p = pools[size_t(col)];
        if (size_t(col) < found.size()) found[size_t(col)] = &p;
        return p;
    }
    static constexpr size_t kPoolColumns = 64;
    std::array<TextPool<const void*>*, kPoolColumns> sharedPools_{};
    std::array<TextPool<QString>*, kPoolColumns> plainPools_{};
    Store& store_;
    EntityTableBase& t_;
    TextArena& texts_;
    unsigned lazySlot_;
    std::function<RecordBase*(Entity, qint64)> resolve_;
};

} // namespace interior

// The sync of the write-ahead log after a commit that did not wait for the disk: fsync of the log
// file, then of its folder (the log may be new since the store opened, and SQLite syncs the folder
// only with the log's first sync of its own). Touches nothing but the two files.
struct Store::LogSync {
    std::thread thread;
    ~LogSync() { wait(); }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    void start(QByteArray walPath) {
        wait();
        thread = std::thread([path = std::move(walPath)] {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
            const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
            const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        });
    }
};

// A read of the file started ahead of the call that asks for it, on a connection and a thread of
// its own: what SQL answers, before the correction for unsaved work.
struct Store::Ahead {
    bool groups = false;
    Entity entity{};
    std::vector<FilterTerm> filter;
    int group = -1;
    std::vector<int> fields;
    std::vector<GroupSpec> specs;
    quint64 saves = 0;   // the store's saves when it started
    // Groups read with nothing touched: the generations of the types read when it started.
    std::vector<std::pair<Entity, quint64>> generations;
    std::thread thread;
    // Written by the thread, read once it is joined.
    bool failed = false;
    std::unordered_map<qint64, Sums> sums;   // by the group's row key (0: none)
    std::vector<std::vector<Group>> result;
    ~Ahead() {
        if (thread.joinable()) thread.join();
    }
};

} // namespace vl
