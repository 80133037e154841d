// Loading: whole types, single rows and the links they reach, a row turned into a record, and the
// lists of a record completed from their members' side with reads ahead for the owners a walk goes
// on to. The reads of many rows (on the store's connection or shared among reader threads) are in
// StoreReaders.cpp; both use the Loader of StoreInterior.h.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace vl {

using namespace interior;

// ---- loading -------------------------------------------------------------------

void Store::ensureLoaded(Entity e) {
    if (table(e).loaded) return;
    if (e != Entity::Tax && e != Entity::TaxGroup) {
        loadRows(e);
        return;
    }
    // The many-to-many pair loads as one: both types' rows first, then the link table, so the
    // links are found whichever side is read first.
    std::vector<RecordBase*> groups;
    if (!table(Entity::Tax).loaded) loadRows(Entity::Tax);
    if (!table(Entity::TaxGroup).loaded) groups = loadRows(Entity::TaxGroup);
    loadTaxLinks(groups);
}

std::string Store::selectColumns(const EntitySchema& s, std::vector<const FieldDesc*>& cols) {
    std::string sql = "SELECT pk";
    for (const FieldDesc& fd : s.fields) {
        if (!fd.isColumn()) continue;
        sql += ", \"";
        sql += fd.name;
        sql += '"';
        cols.push_back(&fd);
    }
    if (cols.size() > kMaxColumns) qFatal("schema of %s: more than %zu columns", s.name, kMaxColumns);
    sql += " FROM \"";
    sql += s.name;
    sql += '"';
    return sql;
}

RecordBase* Store::readRow(EntityTableBase& t, sqlite3_stmt* st, const std::vector<const FieldDesc*>& cols,
                           LoadContext& loader, std::vector<RecordBase*>* owners) {
    Cell row[kMaxColumns + 1];
    row[0].i = sqlite3_column_int64(st, 0);
    for (size_t i = 0; i < cols.size(); ++i) row[i + 1] = cellOf(st, int(i + 1), cols[i]->kind);
    return readRow(t, row, cols, loader, owners);
}

RecordBase* Store::readRow(EntityTableBase& t, const Cell* row, const std::vector<const FieldDesc*>& cols,
                           LoadContext& loader, std::vector<RecordBase*>* owners) {
    const qint64 pk = row[0].i;
    if (pk < 1 || pk > kMaxRowKey)
        throw StoreError(StoreError::Kind::Incompatible, QStringLiteral("%1: its row keys are outside the range this program makes.").arg(kNotOurs));
    if (t.recordByPk(pk)) return nullptr;   // already in memory: what memory holds is the truth
    RecordBase* r = t.construct(this);
    r->pk_ = qint32(pk);
    r->state_ = State::Stored;
    void* f = t.fields(r);
    for (size_t i = 0; i < cols.size(); ++i) cols[i]->ops->read(row[i + 1], int(i + 1), f, loader);
    t.byPk.set(pk, r);
    t.list.push_back(r);
    if (t.idIndexValid && t.schema.idField >= 0)
        t.idIndex.insert(t.schema.fields[size_t(t.schema.idField)].ops->uuid(f), r);
    if (!t.fieldIndexes.empty()) indexRecord(t, r);
    for (auto& [field, index] : t.dateIndexes) index.add(t.schema.fields[size_t(field)].ops->number(f), r);
    for (const FieldDesc* fd : cols) {
        if (fd->kind != FieldKind::ToOne || fd->inverse < 0) continue;
        RecordBase* target = fd->ops->one(f);
        if (!target || !target->isLive()) continue;
        EntityTableBase& tt = table(target->entity());
        const FieldOps* inv = schemaOf(fd->target).fields[size_t(fd->inverse)].ops;
        inv->manyAppend(tt.fields(target), r);
        // A target changed since the last save gets the member in its saved state too, so a
        // roll back keeps it.
        if (void* snap = tt.snapshot(target)) inv->manyAppend(snap, r);
        if (owners) owners->push_back(target);
    }
    return r;
}

namespace {
// Taxes and tax groups load as one, with their link table; every other type may have single rows
// read for the links that reach them.
bool readsRowByRow(Entity e) { return e != Entity::Tax && e != Entity::TaxGroup; }
}

void Store::prepareTargets(Entity e, bool wholeTypes) {
    // A row read on its own brings the rows its links reach one by one as they are met; the pair
    // that loads as one is in memory before the first row is read. A read of many rows has the
    // types of the catalogue loaded whole first, which costs less than thousands of single rows.
    for (const FieldDesc& fd : table(e).schema.fields) {
        if (fd.kind != FieldKind::ToOne || fd.target == e) continue;
        // A one-sided link is followed when it is read, if ever.
        if (fd.lazy && linkSlot_) continue;
        if (!readsRowByRow(fd.target) || (wholeTypes && !table(fd.target).large)) ensureLoaded(fd.target);
        else prepareTargets(fd.target, wholeTypes);
    }
}

RecordBase* Store::resolveLink(Entity target, qint64 pk) {
    EntityTableBase& t = table(target);
    if (RecordBase* r = t.recordByPk(pk)) return r;
    if (t.loaded || !readsRowByRow(target)) return nullptr;
    return loadOne(target, pk);
}

RecordBase* Store::followLink(Entity target, qint64 pk) {
    EntityTableBase& t = table(target);
    if (RecordBase* r = t.recordByPk(pk)) return r;
    if (t.loaded) return nullptr;
    // A link or two is read as a row each; whoever goes on following links into a small type (the
    // catalogue) is walking many records, and has the type read whole.
    if (!t.large && ++t.linksFollowed > kFollowsBeforeWholeType) {
        ensureLoaded(target);
        return t.recordByPk(pk);
    }
    return loadOne(target, pk);
}

RecordBase* detail::followLink(unsigned slot, Entity target, qint64 pk) {
    Store* s = slot < linkSlots().size() ? linkSlots()[slot] : nullptr;
    return s ? s->followLink(target, pk) : nullptr;
}

RecordBase* Store::loadOne(Entity e, qint64 pk) {
    EntityTableBase& t = table(e);
    if (RecordBase* r = t.recordByPk(pk)) return r;
    if (t.loaded || pk < 1 || pk > kMaxRowKey) return nullptr;
    std::vector<const FieldDesc*> cols;
    const std::string sql = selectColumns(t.schema, cols) + " WHERE pk = ?1";
    prepareTargets(e);
    // One kept statement per type: a row read here leads only to rows of other types (no type
    // links to itself), so the statement is never in use twice at once.
    sqlite3_stmt* st = prepare(sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    bound(sqlite3_bind_int64(st, 1, pk), Doing::Reading);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
    std::vector<RecordBase*> owners;
    const int rc = sqlite3_step(st);
    RecordBase* r = nullptr;
    if (rc == SQLITE_ROW) r = readRow(t, st, cols, loader, &owners);
    else if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    // A list the row joined stays in row-key order, as when its members come in one read.
    sortListsOf(owners, e);
    return r ? r : t.recordByPk(pk);
}

void Store::sortListsOf(std::vector<RecordBase*>& owners, Entity member) {
    // A list whose members came in several reads is kept in row-key order, as one read gives it.
    if (owners.empty()) return;
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    auto byPk = [](RecordBase* a, RecordBase* b) { return a->pk() < b->pk(); };
    for (RecordBase* o : owners) {
        EntityTableBase& ot = table(o->entity());
        for (const FieldDesc& fd : ot.schema.fields) {
            if (fd.kind != FieldKind::ToMany || fd.target != member) continue;
            for (void* f : {ot.fields(o), ot.snapshot(o)}) {
                if (!f) continue;
                std::vector<RecordBase*> v = fd.ops->many(f);
                if (std::is_sorted(v.begin(), v.end(), byPk)) continue;
                std::stable_sort(v.begin(), v.end(), byPk);
                fd.ops->manyAssign(f, v);
            }
        }
    }
}

namespace {

int listOrdinal(const EntitySchema& s, int field) {
    int ordinal = 0;
    for (int i = 0; i < field; ++i)
        if (s.fields[size_t(i)].kind == FieldKind::ToMany) ++ordinal;
    return ordinal;
}

// Whether list `fd` of a type is completed from its members' side through the SQL index of their
// link back, rather than by loading the members' type whole.
bool completedByIndex(const FieldDesc& fd, bool membersLarge) {
    if (!membersLarge || fd.inverse < 0) return false;
    const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
    const auto& indexed = indexedFields(fd.target);
    return inv.kind == FieldKind::ToOne && std::find(indexed.begin(), indexed.end(), fd.inverse) != indexed.end();
}

// Read-ahead grows from one owner to this many once a caller walks on to the next.
constexpr size_t kFirstSpan = 64;
// Cohorts kept, and the records they may hold between them.
constexpr size_t kCohorts = 16;
constexpr size_t kCohortRecords = size_t(1) << 21;

} // namespace

void Store::ensureMembers(RecordBase* owner, int field) {
    EntityTableBase& ot = table(owner->entity());
    const FieldDesc& fd = ot.schema.fields[size_t(field)];
    if (fd.kind != FieldKind::ToMany) return;
    const int ordinal = listOrdinal(ot.schema, field);
    const uint8_t bit = uint8_t(1u << ordinal);
    if (owner->listsComplete_ & bit) return;
    EntityTableBase& mt = table(fd.target);
    if (!mt.loaded) {
        if (!completedByIndex(fd, mt.large)) {
            ensureLoaded(fd.target);
        } else if (inFile(owner)) {
            // Only a row that is in the file can have members there; the records that came with
            // it are completed in the same query when the caller is walking them.
            completeMembers(readAhead(owner, ordinal), field);
        }
    }
    owner->listsComplete_ |= bit;
}

void Store::completeListsOf(Entity e, const std::vector<RecordBase*>& owners, int field) {
    EntityTableBase& ot = table(e);
    if (field < 0 || size_t(field) >= ot.schema.fields.size() || ot.schema.fields[size_t(field)].kind != FieldKind::ToMany)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Only a to-many list can be completed."));
    const FieldDesc& fd = ot.schema.fields[size_t(field)];
    const uint8_t bit = uint8_t(1u << listOrdinal(ot.schema, field));
    std::vector<RecordBase*> pending;
    for (RecordBase* r : owners) {
        checkOwn(r);
        if (!r || r->entity() != e)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record of another kind was given."));
        if (!(r->listsComplete_ & bit)) pending.push_back(r);
    }
    if (pending.empty()) return;
    EntityTableBase& mt = table(fd.target);
    if (!mt.loaded) {
        if (!completedByIndex(fd, mt.large)) {
            ensureLoaded(fd.target);
        } else {
            std::vector<RecordBase*> chunk;
            for (size_t i = 0; i < pending.size(); ++i) {
                if (inFile(pending[i]) && !(pending[i]->listsComplete_ & bit)) chunk.push_back(pending[i]);
                if (chunk.size() == listBatch_ || (i + 1 == pending.size() && !chunk.empty())) {
                    completeMembers(chunk, field);
                    chunk.clear();
                }
            }
        }
    }
    for (RecordBase* r : pending) r->listsComplete_ |= bit;
}

std::vector<RecordBase*> Store::readAhead(RecordBase* owner, int ordinal) {
    std::vector<RecordBase*> out{owner};
    if (owner->cohort_ == 0 || cohorts_.empty() || owner->cohort_ < cohorts_.front().id) return out;
    Cohort& c = cohorts_[owner->cohort_ - cohorts_.front().id];
    // Where the owner stands: a caller walking the records finds it at or just after the last
    // look-up, since the ones in between were completed by it.
    const size_t n = c.records.size();
    size_t pos = n;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (c.cursor + k) % n;
        if (c.records[i] == owner) { pos = i; break; }
    }
    if (pos == n) return out;
    c.cursor = pos;
    const size_t o = size_t(ordinal);
    const uint8_t bit = uint8_t(1u << ordinal);
    // A read next to the last span walks on and takes twice as many; one elsewhere (a click on a
    // record of a long list) takes its owner alone.
    size_t& span = c.span[o];
    const bool walking = span > 0 && pos + span >= c.from[o] && pos < c.to[o] + span;
    span = walking ? std::min(listBatch_, std::max(kFirstSpan, 2 * span)) : 1;
    auto wanted = [&](RecordBase* r) { return r != owner && !(r->listsComplete_ & bit) && inFile(r); };
    if (walking && pos < c.from[o]) {
        size_t i = pos;
        while (i > 0 && out.size() < span)
            if (wanted(c.records[--i])) out.push_back(c.records[i]);
        c.from[o] = i;
        c.to[o] = pos + 1;
    } else {
        size_t i = pos + 1;
        for (; i < n && out.size() < span; ++i)
            if (wanted(c.records[i])) out.push_back(c.records[i]);
        c.from[o] = pos;
        c.to[o] = i;
    }
    return out;
}

void Store::stampCohort(std::vector<RecordBase*> records) {
    if (records.size() < 2) return;
    // Only types with lists completed through an index gain from knowing their company.
    const EntitySchema& s = table(records.front()->entity()).schema;
    bool gains = false;
    for (const FieldDesc& fd : s.fields)
        if (fd.kind == FieldKind::ToMany && completedByIndex(fd, table(fd.target).large)) gains = true;
    if (!gains) return;
    if (nextCohort_ == std::numeric_limits<uint32_t>::max()) {
        // Ids are about to wrap: every record forgets its cohort.
        for (Cohort& c : cohorts_)
            for (RecordBase* r : c.records) r->cohort_ = 0;
        cohorts_.clear();
        cohortRecords_ = 0;
        nextCohort_ = 1;
    }
    Cohort c;
    c.id = nextCohort_++;
    for (RecordBase* r : records) r->cohort_ = c.id;
    c.records = std::move(records);
    cohortRecords_ += c.records.size();
    cohorts_.push_back(std::move(c));
    while (cohorts_.size() > kCohorts || (cohorts_.size() > 1 && cohortRecords_ > kCohortRecords)) {
        cohortRecords_ -= cohorts_.front().records.size();
        cohorts_.pop_front();
    }
}

void Store::completeMembers(const std::vector<RecordBase*>& owners, int field) {
    if (owners.empty()) return;
    EntityTableBase& ot = table(owners.front()->entity());
    const FieldDesc& fd = ot.schema.fields[size_t(field)];
    EntityTableBase& mt = table(fd.target);
    const FieldDesc& inv = mt.schema.fields[size_t(fd.inverse)];
    const uint8_t bit = uint8_t(1u << listOrdinal(ot.schema, field));
    const std::string col = std::string("\"") + inv.name + "\"";
    std::vector<qint64> keys;
    keys.reserve(owners.size());
    for (RecordBase* r : owners) keys.push_back(r->pk());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const bool manyRows = keys.size() > 512;
    // Owners whose keys follow one another (a window of a shop's history is written in time
    // order) are read as one range of the index; every owner in between is in memory, so none
    // of their rows leads to a single read of an owner, and each has its list completed too.
    std::vector<qint64> scattered;
    std::vector<std::pair<qint64, qint64>> ranges;
    const size_t minRun = std::min<size_t>(32, std::max<size_t>(2, listBatch_ / 2));
    for (size_t i = 0; i < keys.size();) {
        size_t j = i;
        while (j + 1 < keys.size() && keys[j + 1] - keys[j] <= 16) {
            bool between = true;
            for (qint64 k = keys[j] + 1; k < keys[j + 1] && between; ++k) between = ot.recordByPk(k) != nullptr;
            if (!between) break;
            ++j;
        }
        if (j - i + 1 >= minRun) ranges.emplace_back(keys[i], keys[j]);
        else scattered.insert(scattered.end(), keys.begin() + std::ptrdiff_t(i), keys.begin() + std::ptrdiff_t(j + 1));
        i = j + 1;
    }
    for (const auto& [lo, hi] : ranges) {
        readMembersWhere(mt, fd.inverse, " WHERE " + col + " BETWEEN ?1 AND ?2", {lo, hi}, manyRows);
        for (qint64 k = lo; k <= hi; ++k)
            if (RecordBase* r = ot.recordByPk(k); r && inFile(r)) r->listsComplete_ |= bit;
    }
    // The rest as sets of keys.
    inKeySets(scattered, [&](const std::string& in, const std::vector<qint64>& part) {
        readMembersWhere(mt, fd.inverse, " WHERE " + col + in, part, manyRows);
    });
    // The members just completed walk together too (each line's returns, after a window's lines).
    std::vector<RecordBase*> members;
    for (RecordBase* r : owners) {
        r->listsComplete_ |= bit;
        if (r->isLive())
            for (RecordBase* m : fd.ops->many(ot.fields(r))) members.push_back(m);
    }
    stampCohort(std::move(members));
}

void Store::inKeySets(const std::vector<qint64>& keys, const std::function<void(const std::string&, const std::vector<qint64>&)>& read) {
    // A few sizes of statement (padded with the last key), so the kept statements stay few.
    const size_t most = std::min<size_t>(4096, size_t(std::max(1, sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1))));
    for (size_t i = 0; i < keys.size();) {
        const size_t left = keys.size() - i;
        size_t size = 1;
        while (size < left && size < most) size *= 2;
        size = std::min(size, most);
        std::vector<qint64> part(keys.begin() + std::ptrdiff_t(i), keys.begin() + std::ptrdiff_t(i + std::min(size, left)));
        part.resize(size, part.back());
        std::string in = size == 1 ? " = ?1" : " IN (";
        if (size > 1) {
            for (size_t k = 0; k < size; ++k) in += (k ? ",?" : "?") + std::to_string(k + 1);
            in += ')';
        }
        read(in, part);
        i += std::min(size, left);
    }
}

void Store::prefetchTargets(EntityTableBase& t, const std::string& where, const std::function<void(sqlite3_stmt*)>& bind,
                            int depth, int known) {
    if (depth > 3) return;
    for (size_t f = 0; f < t.schema.fields.size(); ++f) {
        const FieldDesc& fd = t.schema.fields[f];
        if (int(f) == known || fd.kind != FieldKind::ToOne || fd.target == t.schema.entity || !readsRowByRow(fd.target)) continue;
        // Members read to complete their owners' lists (a day's sale lines) leave their one-sided
        // links pending: a list is read for its members' own fields far more often than to follow them.
        if (known >= 0 && fd.lazy && linkSlot_) continue;
        EntityTableBase& tt = table(fd.target);
        if (tt.loaded) continue;
        const std::string sql = std::string("SELECT DISTINCT \"") + fd.name + "\" FROM \"" + t.schema.name + '"' + where;
        std::vector<qint64> keys;
        {
            sqlite3_stmt* st = prepare(sql);
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
            bind(st);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) continue;
                const qint64 k = sqlite3_column_int64(st, 0);
                if (k >= 1 && k <= kMaxRowKey && !tt.recordByPk(k)) keys.push_back(k);
            }
            if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
        }
        // One missing row is read as it is met.
        if (keys.size() > 1) loadKeys(tt, std::move(keys), depth + 1);
    }
}

void Store::loadKeys(EntityTableBase& t, std::vector<qint64> keys, int depth) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<const FieldDesc*> cols;
    const std::string select = selectColumns(t.schema, cols);
    inKeySets(keys, [&](const std::string& in, const std::vector<qint64>& part) {
        auto bindKeys = [&](sqlite3_stmt* st) {
            for (size_t i = 0; i < part.size(); ++i) bound(sqlite3_bind_int64(st, int(i + 1), part[i]), Doing::Reading);
        };
        prefetchTargets(t, " WHERE pk" + in, bindKeys, depth);
        prepareTargets(t.schema.entity);
        sqlite3_stmt* st = prepare(select + " WHERE pk" + in);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        bindKeys(st);
        Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
        std::vector<RecordBase*> owners;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
        if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
        sortListsOf(owners, t.schema.entity);
    });
}

void Store::readMembersWhere(EntityTableBase& t, int link, const std::string& where, const std::vector<qint64>& keys, bool manyRows) {
    std::vector<const FieldDesc*> cols;
    const std::string sql = selectColumns(t.schema, cols) + where;
    // Many rows: their link targets of the catalogue are loaded whole first; the members of a
    // few owners: the rows they link to are read together. One owner's few members read theirs
    // as they are met, which costs no more than the query that would find them.
    const bool severalOwners = std::any_of(keys.begin(), keys.end(), [&](qint64 k) { return k != keys.front(); });
    if (manyRows) prepareTargets(t.schema.entity, true);
    else if (severalOwners) prefetchTargets(t, where, [&](sqlite3_stmt* st) {
        for (size_t i = 0; i < keys.size(); ++i) bound(sqlite3_bind_int64(st, int(i + 1), keys[i]), Doing::Reading);
    }, 0, link);
    prepareTargets(t.schema.entity);
    sqlite3_stmt* st = prepare(sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    for (size_t i = 0; i < keys.size(); ++i) bound(sqlite3_bind_int64(st, int(i + 1), keys[i]), Doing::Reading);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
    std::vector<RecordBase*> owners;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
    if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    sortListsOf(owners, t.schema.entity);
}

std::vector<RecordBase*> Store::loadRows(Entity e) {
    EntityTableBase& t = table(e);
    t.loaded = true;
    // Targets first: a row's to-one links resolve to records that already exist.
    for (const FieldDesc& fd : t.schema.fields)
        if (fd.kind == FieldKind::ToOne && fd.target != e) ensureLoaded(fd.target);
    std::vector<const FieldDesc*> cols;
    // A small type of thousands of row keys (the catalogue's variants, the customers), read whole
    // the first time anything asks, is shared among the reader connections as a long window is;
    // what is in memory already wins over the file either way. (A large type read whole keeps to
    // one connection: the readers' batches would add to the memory such a read holds.)
    if (!t.large && t.nextPk - 1 >= qint64(parallelRows_) && sqlite3_get_autocommit(db_)) {
        const size_t before = t.list.size();
        const bool hadResident = before > 0;
        Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 pk) { return table(target).recordByPk(pk); });
        std::vector<RecordBase*> owners;
        try {
            loadInParts(t, selectColumns(t.schema, cols) + " WHERE pk BETWEEN ?1 AND ?2", {}, 1, t.nextPk - 1, 0, cols,
                        loader, owners);
        } catch (...) {
            t.loaded = false;
            throw;
        }
        std::vector<RecordBase*> loaded(t.list.begin() + std::ptrdiff_t(before), t.list.end());
        if (hadResident) std::sort(t.list.begin(), t.list.end(), [](RecordBase* a, RecordBase* b) { return a->pk() < b->pk(); });
        sortListsOf(owners, e);
        t.idIndexValid = false;
        return loaded;
    }
    const std::string sql = selectColumns(t.schema, cols) + " ORDER BY pk";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        t.loaded = false;
        fail(QStringLiteral("The store could not be read"));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 pk) { return table(target).recordByPk(pk); });
    const size_t before = t.list.size();
    const bool hadResident = before > 0;
    std::vector<RecordBase*> owners;
    int rc;
    qint64 maxPk = 0;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            maxPk = std::max(maxPk, sqlite3_column_int64(st, 0));
            readRow(t, st, cols, loader, hadResident ? &owners : nullptr);
        }
    } catch (...) {
        t.loaded = false;
        throw;
    }
    if (rc != SQLITE_DONE) {
        t.loaded = false;
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be read: %1").arg(sqliteMessage(db_)));
    }
    std::vector<RecordBase*> loaded(t.list.begin() + std::ptrdiff_t(before), t.list.end());
    // Row-key order, whatever was in memory before.
    if (hadResident) std::sort(t.list.begin(), t.list.end(), [](RecordBase* a, RecordBase* b) { return a->pk() < b->pk(); });
    sortListsOf(owners, e);
    t.nextPk = std::max(t.nextPk, maxPk + 1);
    t.idIndexValid = false;
    return loaded;
}

void Store::loadTaxLinks(const std::vector<RecordBase*>& groups) {
    if (groups.empty()) return;
    EntityTableBase& gt = table(Entity::TaxGroup);
    EntityTableBase& xt = table(Entity::Tax);
    const FieldDesc& fd = gt.schema.fields[size_t(gt.schema.fieldIndex("taxes"))];
    const FieldOps* inv = schemaOf(Entity::Tax).fields[size_t(fd.inverse)].ops;
    std::unordered_set<const RecordBase*> fresh(groups.begin(), groups.end());
    sqlite3_stmt* ls = prepare("SELECT group_pk, tax_pk FROM \"TaxGroup_taxes\" ORDER BY group_pk, position");
    int rc;
    while ((rc = sqlite3_step(ls)) == SQLITE_ROW) {
        RecordBase* g = gt.recordByPk(sqlite3_column_int64(ls, 0));
        RecordBase* x = xt.recordByPk(sqlite3_column_int64(ls, 1));
        if (!g || !x || !fresh.count(g) || !x->isLive()) continue;
        fd.ops->manyAdd(gt.fields(g), x);
        inv->manyAdd(xt.fields(x), g);
        if (void* snap = xt.snapshot(x)) inv->manyAdd(snap, g);
    }
    const QString err = rc == SQLITE_DONE ? QString() : sqliteMessage(db_);
    sqlite3_reset(ls);
    if (!err.isEmpty()) throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be read: %1").arg(err));
}

} // namespace vl
