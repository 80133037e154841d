// Reads of many rows: a statement's rows read on the store's connection, or a long stretch of row
// keys shared among reader connections on threads of their own that hand rows over in batches, and
// the probe that tells a window's keys while they read. Readers call SQLite only; records, pools and
// tables are made on the store's thread (readRow, in StoreLoading.cpp).
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <limits>

namespace vl {

using namespace interior;

namespace {

// Rows read on a reader connection of their own, a batch at a time: each row's cells, with the
// bytes of its texts and blobs copied into blocks the batch owns.
struct RowBatch {
    static constexpr size_t kRows = 1024;
    std::vector<Cell> cells;
    size_t rows = 0;
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t block = 0;   // the block being filled
    size_t used = 0;

    const char* keep(const char* p, int n) {
        constexpr size_t kBlock = 65536;
        const size_t bytes = size_t(n);
        if (bytes > kBlock) {
            // A long text gets a block of its own, dropped when the batch is used again.
            big.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            std::memcpy(big.back().get(), p, bytes);
            return big.back().get();
        }
        if (blocks.empty() || used + bytes > kBlock) {
            if (!blocks.empty()) ++block;
            if (block == blocks.size()) blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used = 0;
        }
        char* out = blocks[block].get() + used;
        std::memcpy(out, p, bytes);
        used += bytes;
        return out;
    }
    void clear() {
        rows = 0;
        block = 0;
        used = 0;
        big.clear();
    }

private:
    std::vector<std::unique_ptr<char[]>> big;
};

// One stretch of row keys, read on a thread of its own and handed over batch by batch. The
// crew's one lock guards every part's batches, so the store's thread waits for whichever part
// has rows ready.
struct ReadPart {
    qint64 lo = 0, hi = 0;
    std::mutex* mutex = nullptr;
    std::condition_variable* ready = nullptr;
    std::deque<std::unique_ptr<RowBatch>> batches;
    std::vector<std::unique_ptr<RowBatch>> spare;   // made into records, for the reader to fill again
    size_t handed = 0;                               // batches made into records so far
    bool done = false;
    bool failed = false;
};

// The reader threads of one read; whatever happens to the read, they are stopped and joined
// before it returns.
struct ReadCrew {
    std::mutex mutex;
    std::condition_variable ready;
    // The window's probe, when one runs beside the readers.
    bool probing = false, probed = false, probeFailed = false;
    WindowKeys keys;
    std::vector<std::unique_ptr<ReadPart>> parts;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    ~ReadCrew() {
        stop.store(true, std::memory_order_relaxed);
        for (std::thread& th : threads) th.join();
    }
};

// The texts a reader met in one column, numbered as first met (see Cell::ref). A column whose
// texts rarely repeat stops being numbered.
class SeenTexts {
public:
    uint32_t number(const char* p, uint32_t n, uint32_t hash) {
        if (!on_) return 0;
        if (slots_.empty()) slots_.resize(256);
        ++lookups_;
        size_t i = hash & (slots_.size() - 1);
        for (;; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (!slot.key) break;
            if (slot.hash == hash && slot.length == n && std::memcmp(slot.key, p, n) == 0) {
                ++hits_;
                return slot.id;
            }
        }
        if (lookups_ >= 2048 && hits_ * 4 < lookups_) {
            on_ = false;
            std::vector<Slot>().swap(slots_);
            return 0;
        }
        if (count_ == kMost) return 0;
        slots_[i] = Slot{hash, n, ++count_, keep(p, n)};
        if (size_t(count_) * 2 > slots_.size()) grow();
        return count_;
    }

private:
    static constexpr uint32_t kMost = 1u << 16;
    struct Slot {
        uint32_t hash = 0, length = 0, id = 0;
        const char* key = nullptr;
    };
    const char* keep(const char* p, size_t n) {
        constexpr size_t kBlock = 16384;
        if (blocks_.empty() || used_ + n > kBlock) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used_ = 0;
        }
        char* out = blocks_.back().get() + used_;
        std::memcpy(out, p, n);
        used_ += n;
        return out;
    }
    void grow() {
        std::vector<Slot> bigger(slots_.size() * 2);
        for (const Slot& slot : slots_) {
            if (!slot.key) continue;
            size_t i = slot.hash & (bigger.size() - 1);
            while (bigger[i].key) i = (i + 1) & (bigger.size() - 1);
            bigger[i] = slot;
        }
        slots_ = std::move(bigger);
    }
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
    uint32_t count_ = 0;
    size_t lookups_ = 0, hits_ = 0;
    bool on_ = true;
};

// Reads the part's rows into batches on the calling (reader) thread. Only SQLite is called here:
// no record, pool or table of the store is touched.
void readPart(sqlite3*& db, const QString& path, std::pair<quint64, quint64> identity, const std::string& sql, const std::vector<std::function<int(sqlite3_stmt*)>>& binds,
              const std::vector<FieldKind>& kinds, ReadPart& part, const std::atomic<bool>& stop) {
    auto finish = [&](bool failed) {
        std::lock_guard lock(*part.mutex);
        part.done = true;
        part.failed = failed;
        part.ready->notify_one();
    };
    if (!db) db = openReader(path, identity);
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        finish(true);
        return;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    int n = 0;
    for (const auto& b : binds) {
        if (b(st) != SQLITE_OK) {
            finish(true);
            return;
        }
        ++n;
    }
    if (sqlite3_bind_int64(st, n + 1, part.lo) != SQLITE_OK || sqlite3_bind_int64(st, n + 2, part.hi) != SQLITE_OK) {
        finish(true);
        return;
    }
    const size_t width = kinds.size() + 1;
    std::unique_ptr<RowBatch> batch;
    auto fresh = [&] {
        {
            std::lock_guard lock(*part.mutex);
            if (!part.spare.empty()) {
                batch = std::move(part.spare.back());
                part.spare.pop_back();
            }
        }
        if (!batch) {
            batch = std::make_unique<RowBatch>();
            batch->cells.resize(RowBatch::kRows * width);
        }
        batch->clear();
    };
    fresh();
    auto handOver = [&] {
        std::lock_guard lock(*part.mutex);
        part.batches.push_back(std::move(batch));
        part.ready->notify_one();
    };
    std::vector<SeenTexts> seen(kinds.size());
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (stop.load(std::memory_order_relaxed)) break;
        Cell* row = batch->cells.data() + batch->rows * width;
        row[0].i = sqlite3_column_int64(st, 0);
        for (size_t i = 0; i < kinds.size(); ++i) {
            Cell c = cellOf(st, int(i + 1), kinds[i]);
            const FieldKind k = kinds[i];
            const bool bytes = k == FieldKind::Uuid || k == FieldKind::OptUuid || k == FieldKind::Text || k == FieldKind::OptText
                               || k == FieldKind::TextList;
            if (bytes && !c.null && c.p) {
                // Texts a column's pool may hold are hashed here, off the store's thread.
                if ((k == FieldKind::Text || k == FieldKind::OptText) && c.n > 0 && c.n <= 64) {
                    c.hash = textHash(c.p, size_t(c.n));
                    c.hashed = true;
                    c.ref = seen[i].number(c.p, uint32_t(c.n), c.hash);
                }
                c.p = c.n > 0 ? batch->keep(c.p, c.n) : "";
            }
            row[i + 1] = c;
        }
        if (++batch->rows == RowBatch::kRows) {
            handOver();
            fresh();
        }
    }
    if (batch->rows) handOver();
    finish(rc != SQLITE_DONE && rc != SQLITE_ROW);
}

// Runs a window's probe on the calling (reader) thread; only SQLite is called here.
void probePart(sqlite3*& db, const QString& path, std::pair<quint64, quint64> identity, const WindowProbe& probe, ReadCrew& crew) {
    WindowKeys keys;
    bool failed = true;
    if (!db) db = openReader(path, identity);
    sqlite3_stmt* st = nullptr;
    if (db && sqlite3_prepare_v2(db, probe.sql.c_str(), int(probe.sql.size()), &st, nullptr) == SQLITE_OK) {
        bool bound = true;
        for (const auto& b : probe.binds) bound = bound && b(st) == SQLITE_OK;
        if (bound && sqlite3_step(st) == SQLITE_ROW) {
            keys = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)};
            failed = false;
        }
    }
    sqlite3_finalize(st);
    std::lock_guard lock(crew.mutex);
    crew.probed = true;
    crew.probeFailed = failed;
    crew.keys = keys;
    crew.ready.notify_one();
}

// Readers a large read is shared among, beside the store's own connection.
constexpr size_t kReaders = 4;

} // namespace

// A reader opens the file by its name, so it reads only while that name still leads to the file
// the store opened (a file moved or put in its place is never read by a reader).
sqlite3* interior::openReader(const QString& path, std::pair<quint64, quint64> identity) {
    const QByteArray name = QFile::encodeName(path);
    if (identity.second == 0 || fileIdentity(name) != identity) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || fileIdentity(name) != identity) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The same guards as the store's own connection; this one only ever reads rows.
    for (const auto& [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                        std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                                        std::pair{SQLITE_DBCONFIG_DQS_DML, 0}}) {
        int applied = -1;
        if (sqlite3_db_config(db, option, value, &applied) != SQLITE_OK || applied != value) {
            sqlite3_close_v2(db);
            return nullptr;
        }
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

bool Store::loadWhere(EntityTableBase& t, const std::vector<FilterTerm>& terms, std::optional<std::pair<qint64, qint64>> keys,
                      qint64 rows, const WindowProbe* probe) {
    std::vector<const FieldDesc*> cols;
    std::string sql = selectColumns(t.schema, cols);
    std::vector<std::function<int(sqlite3_stmt*)>> binds;
    const bool inParts = keys && keys->second - keys->first + 1 >= qint64(parallelRows_) && sqlite3_get_autocommit(db_);
    if (probe && keys && !inParts) {
        // Nothing reads meanwhile: the keys are settled first.
        const std::optional<std::pair<qint64, qint64>> settled = probe->judge(probeHere(*probe));
        if (!settled) return false;
        keys = std::make_pair(std::min(keys->first, settled->first), std::max(keys->second, settled->second));
    }
    std::string where;
    // Rows whose keys lie close together are read in key order straight from the table, which is
    // quicker than a look-up per row through the index.
    if (keys) where += " NOT INDEXED";
    sqlWhere(t, terms, where, binds);
    const std::string termsOnly = where;
    bool manyRows = false;
    if (keys) {
        const qint64 lo = keys->first, hi = keys->second;
        manyRows = hi - lo > 2048;
        where += terms.empty() ? " WHERE " : " AND ";
        where += "pk BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi);
    }
    // Many rows: their link targets of the catalogue are loaded whole first; a few: the rows they
    // link to are read together.
    if (manyRows) prepareTargets(t.schema.entity, true);
    else prefetchTargets(t, where, [&](sqlite3_stmt* st) {
        for (auto& b : binds) bound(b(st), Doing::Reading);
    });
    prepareTargets(t.schema.entity);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
    std::vector<RecordBase*> owners;
    if (inParts) {
        const bool read = loadInParts(t, sql + termsOnly + (terms.empty() ? " WHERE " : " AND ") + "pk BETWEEN ?" + std::to_string(binds.size() + 1)
                                              + " AND ?" + std::to_string(binds.size() + 2),
                                          binds, keys->first, keys->second, rows, cols, loader, owners, probe);
        sortListsOf(owners, t.schema.entity);
        return read;
    }
    sql += where;
    // Kept for the next read of the same shape (a list completed for each of a day's sales): the
    // rows read here lead only to single rows, never to another read like this one.
    sqlite3_stmt* st = prepare(sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    for (auto& b : binds) bound(b(st), Doing::Reading);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
    if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    sortListsOf(owners, t.schema.entity);
    return true;
}

bool Store::loadInParts(EntityTableBase& t, const std::string& sql, const std::vector<std::function<int(sqlite3_stmt*)>>& binds,
                        qint64 lo, qint64 hi, qint64 rows, const std::vector<const FieldDesc*>& cols, LoadContext& loader,
                        std::vector<RecordBase*>& owners, const WindowProbe* probe) {
    // The readers read every stretch into plain cells while this thread makes the records of
    // whichever batch is ready first, so the records, the pools and the tables are only ever
    // touched on this thread, and it never waits on a stretch of its own. The type's list is put
    // back in row-key order at the end. A stretch whose reader failed is read again here: rows
    // already made are skipped.
    const qint64 span = hi - lo + 1;
    const size_t readers = size_t(std::clamp<qint64>(span / qint64(std::max<size_t>(parallelRows_ / 2, 1)), 1, qint64(kReaders)));
    // The probe, when there is one, has the slot after the readers' (resized before any thread
    // holds a slot).
    const size_t connections = probe ? kReaders + 1 : readers;
    if (readers_.size() < connections) readers_.resize(connections, nullptr);
    const qint64 each = (span + qint64(readers) - 1) / qint64(readers);
    std::vector<FieldKind> kinds;
    for (const FieldDesc* fd : cols) kinds.push_back(fd->kind);
    if (rows > 0) t.list.reserve(t.list.size() + size_t(std::min(rows, span)));
    auto readHere = [&](qint64 from, qint64 to) {
        sqlite3_stmt* st = prepare(sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : binds) bound(b(st), Doing::Reading);
        bound(sqlite3_bind_int64(st, int(binds.size() + 1), from), Doing::Reading);
        bound(sqlite3_bind_int64(st, int(binds.size() + 2), to), Doing::Reading);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
        if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    };
    ReadCrew crew;
    for (size_t i = 0; i < readers; ++i) {
        auto part = std::make_unique<ReadPart>();
        part->lo = lo + qint64(i) * each;
        part->hi = std::min(hi, part->lo + each - 1);
        if (part->lo > part->hi) break;
        part->mutex = &crew.mutex;
        part->ready = &crew.ready;
        crew.parts.push_back(std::move(part));
    }
    // Memory for the records to come is mapped now and made resident by the readers, so this
    // thread does not stop at each new page.
    const std::vector<void*> blocks = rows > 0 ? t.reserve(this, size_t(std::min(rows, span))) : std::vector<void*>();
    for (size_t i = 0; i < crew.parts.size(); ++i) {
        ReadPart& part = *crew.parts[i];
        sqlite3*& db = readers_[i];
        std::vector<void*> mine;
        for (size_t b = i; b < blocks.size(); b += crew.parts.size()) mine.push_back(blocks[b]);
        crew.threads.emplace_back([&db, &part, &crew, path = path_, identity = fileIdentity_, sql, binds, kinds, mine] {
            for (void* block : mine) populateRecordBlock(block);
            readPart(db, path, identity, sql, binds, kinds, part, crew.stop);
        });
    }
    if (probe) {
        crew.probing = true;
        crew.threads.emplace_back([&db = readers_[kReaders], &crew, probe, path = path_, identity = fileIdentity_] {
            probePart(db, path, identity, *probe, crew);
        });
    }
    // Where each batch's records went in the list, by the first key of its stretch and its place
    // there.
    struct Made {
        qint64 stretch;
        size_t batch, from, count;
    };
    std::vector<Made> made;
    std::vector<std::pair<qint64, qint64>> beyond;   // keys outside lo…hi the window turned out to hold
    bool judged = !probe, givenUp = false;
    // The probe's answer, as soon as it comes: rows beyond the guessed keys are read after the
    // readers', and a window found scattered is given up (records made from it so far stay).
    auto judge = [&](const WindowKeys& k) {
        judged = true;
        const std::optional<std::pair<qint64, qint64>> keys = probe->judge(k);
        if (!keys) {
            givenUp = true;
            crew.stop.store(true, std::memory_order_relaxed);
            return;
        }
        if (keys->first < lo) beyond.emplace_back(keys->first, lo - 1);
        if (keys->second > hi) beyond.emplace_back(hi + 1, keys->second);
    };
    const size_t base = t.list.size();
    const size_t width = cols.size() + 1;
    // Per reader, the strings its numbered texts were found to be.
    std::vector<LoadContext::TextRefs> textRefs(crew.parts.size());
    while (!givenUp) {
        std::unique_ptr<RowBatch> batch;
        size_t which = 0;
        std::optional<WindowKeys> answer;
        bool probeFailed = false;
        {
            std::unique_lock lock(crew.mutex);
            bool allDone = false;
            crew.ready.wait(lock, [&] {
                if (!judged && crew.probed) return true;
                allDone = true;
                for (size_t i = 0; i < crew.parts.size(); ++i) {
                    if (!crew.parts[i]->batches.empty()) {
                        which = i;
                        return true;
                    }
                    allDone = allDone && crew.parts[i]->done;
                }
                // The read ends once the probe is answered too.
                return allDone && judged;
            });
            if (!judged && crew.probed) {
                if (crew.probeFailed) probeFailed = true;
                else answer = crew.keys;
            } else {
                if (crew.parts[which]->batches.empty()) break;
                batch = std::move(crew.parts[which]->batches.front());
                crew.parts[which]->batches.pop_front();
            }
        }
        if (answer || probeFailed) {
            // A probe no reader could run is asked on this connection.
            judge(answer ? *answer : probeHere(*probe));
            continue;
        }
        const size_t before = t.list.size();
        loader.useTextRefs(&textRefs[which]);
        for (size_t r = 0; r < batch->rows; ++r) readRow(t, batch->cells.data() + r * width, cols, loader, &owners);
        loader.useTextRefs(nullptr);
        ReadPart& part = *crew.parts[which];
        made.push_back({part.lo, part.handed++, before, t.list.size() - before});
        std::lock_guard lock(crew.mutex);
        part.spare.push_back(std::move(batch));
    }
    if (givenUp) beyond.clear();
    else
        for (const auto& part : crew.parts)
            if (part->failed) beyond.emplace_back(part->lo, part->hi);
    for (const auto& [from, to] : beyond) {
        const size_t before = t.list.size();
        readHere(from, to);
        made.push_back({from, std::numeric_limits<size_t>::max(), before, t.list.size() - before});
    }
    auto inKeyOrder = [](const Made& a, const Made& b) { return a.stretch != b.stretch ? a.stretch < b.stretch : a.batch < b.batch; };
    if (!std::is_sorted(made.begin(), made.end(), inKeyOrder)) {
        std::sort(made.begin(), made.end(), inKeyOrder);
        std::vector<RecordBase*> ordered;
        ordered.reserve(t.list.size() - base);
        for (const Made& m : made) ordered.insert(ordered.end(), t.list.begin() + qint64(m.from), t.list.begin() + qint64(m.from + m.count));
        std::copy(ordered.begin(), ordered.end(), t.list.begin() + qint64(base));
    }
    return !givenUp;
}

WindowKeys Store::probeHere(const WindowProbe& probe) {
    sqlite3_stmt* st = prepare(probe.sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    for (auto& b : probe.binds) bound(b(st), Doing::Reading);
    if (sqlite3_step(st) != SQLITE_ROW) fail(QStringLiteral("The store could not be read"));
    return {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)};
}

} // namespace vl
