// Saving and rolling back: the touched records written in one transaction through kept statements
// (the activity log's unsynced commits and the log's sync after them), every touched record put
// back from its snapshot on rollback, and the tables compacted of records that are gone.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QThread>

#include <algorithm>

namespace vl {

using namespace interior;

// ---- saving and rolling back -----------------------------------------------------

void Store::save() {
    Q_ASSERT(QThread::currentThread() == thread());
    // An empty list returns before the read-only test, so saving an unchanged read-only store does
    // nothing instead of throwing.
    if (touched_.empty()) return;
    if (options_.readOnly) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
    // Counted before the transaction opens, so a save that fails further down is counted as well.
    ++saves_;

    // Builds three matching comma lists from the column fields. ?1 is kept for the pk, so
    // numbering begins at ?2: columns a and b give params "?2, ?3" and sets "a" = ?2, "b" = ?3.
    // The strings must come in empty, because an empty names is what suppresses the first comma.
    auto columnsSql = [](const EntitySchema& s, std::string& names, std::string& params, std::string& sets) {
        int n = 0;
        for (const FieldDesc& fd : s.fields) {
            if (!fd.isColumn()) continue;
            ++n;
            if (!names.empty()) { names += ", "; params += ", "; sets += ", "; }
            const std::string number = std::to_string(n + 1);
            names.append(1, '"').append(fd.name).append(1, '"');
            params.append(1, '?').append(number);
            sets.append(1, '"').append(fd.name).append("\" = ?").append(number);
        }
    };
    // Has to walk the fields in the same order and with the same isColumn test as columnsSql,
    // starting at 2; otherwise values would land in the wrong columns.
    auto bindColumns = [this](sqlite3_stmt* st, const EntitySchema& s, const void* f) {
        int col = 2;
        for (const FieldDesc& fd : s.fields)
            if (fd.isColumn()) bound(fd.ops->bind(st, col++, f), Doing::Saving);
    };
    // Replaces the group's link rows as a whole: the old ones are deleted, then the current list
    // is inserted. A group that is no longer live stops after the delete. Taxes that are not live
    // are skipped without using up a position, so live, dead, live is stored as positions 0 and 1.
    auto writeTaxLinks = [&](RecordBase* g) {
        EntityTableBase& t = table(Entity::TaxGroup);
        sqlite3_stmt* del = prepare("DELETE FROM \"TaxGroup_taxes\" WHERE group_pk = ?1", Doing::Saving);
        bound(sqlite3_bind_int64(del, 1, g->pk()), Doing::Saving);
        step(del);
        if (!g->isLive()) return;
        const FieldDesc& fd = t.schema.fields[size_t(t.schema.fieldIndex("taxes"))];
        sqlite3_stmt* ins = prepare("INSERT INTO \"TaxGroup_taxes\"(group_pk, tax_pk, position) VALUES(?1, ?2, ?3)", Doing::Saving);
        qint64 position = 0;
        for (RecordBase* x : fd.ops->many(t.fields(g))) {
            if (!x->isLive()) continue;
            // The same statement runs once per tax, and SQLite refuses new bindings on a statement
            // that has been stepped but not reset.
            sqlite3_reset(ins);
            bound(sqlite3_bind_int64(ins, 1, g->pk()), Doing::Saving);
            bound(sqlite3_bind_int64(ins, 2, x->pk()), Doing::Saving);
            bound(sqlite3_bind_int64(ins, 3, position++), Doing::Saving);
            step(ins);
        }
    };

    // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
    // through the records. It stands outside the try because a failed BEGIN leaves no transaction
    // to roll back.
    exec("BEGIN IMMEDIATE");
    try {
        for (RecordBase* r : touched_) {
            EntityTableBase& t = table(r->entity());
            const EntitySchema& s = t.schema;
            const std::string tableName = std::string("\"") + s.name + "\"";
            // A record inserted and deleted since the last save is Discarded and falls to the
            // default: it has no row, so nothing is written for it.
            switch (r->state()) {
            case State::Deleted: {
                sqlite3_stmt* st = prepare("DELETE FROM " + tableName + " WHERE pk = ?1", Doing::Saving);
                bound(sqlite3_bind_int64(st, 1, r->pk()), Doing::Saving);
                step(st);
                if (r->entity() == Entity::TaxGroup) writeTaxLinks(r);
                // Links are stored under the group, so a deleted tax must also be removed from the
                // rows of groups that may not be touched themselves.
                if (r->entity() == Entity::Tax) {
                    sqlite3_stmt* dl = prepare("DELETE FROM \"TaxGroup_taxes\" WHERE tax_pk = ?1", Doing::Saving);
                    bound(sqlite3_bind_int64(dl, 1, r->pk()), Doing::Saving);
                    step(dl);
                }
                break;
            }
            case State::Pending: {
                std::string names, params, sets;
                columnsSql(s, names, params, sets);
                sqlite3_stmt* st = prepare("INSERT INTO " + tableName + "(pk, " + names + ") VALUES(?1, " + params + ")", Doing::Saving);
                // The record already carries its key, so the row is stored under that pk and not
                // under one picked by SQLite.
                bound(sqlite3_bind_int64(st, 1, r->pk()), Doing::Saving);
                bindColumns(st, s, t.fields(r));
                step(st);
                if (r->entity() == Entity::TaxGroup) writeTaxLinks(r);
                break;
            }
            case State::Stored: {
                const void* snap = t.snapshot(r);
                if (!snap) break;
                bool dirty = false, linksDirty = false;
                // Comparing with the snapshot means a value changed and then changed back costs no
                // write. Columns and the tax links are tracked apart, so reordering a group's
                // taxes rewrites the links without updating the group's row.
                for (const FieldDesc& fd : s.fields) {
                    if (fd.ops->equal(t.fields(r), snap)) continue;
                    if (fd.isColumn()) dirty = true;
                    else if (r->entity() == Entity::TaxGroup && std::string_view(fd.name) == "taxes") linksDirty = true;
                }
                if (dirty) {
                    // One changed column writes them all, which keeps the SQL text identical for
                    // each record of a table.
                    std::string names, params, sets;
                    columnsSql(s, names, params, sets);
                    sqlite3_stmt* st = prepare("UPDATE " + tableName + " SET " + sets + " WHERE pk = ?1", Doing::Saving);
                    bound(sqlite3_bind_int64(st, 1, r->pk()), Doing::Saving);
                    bindColumns(st, s, t.fields(r));
                    step(st);
                }
                if (linksDirty) writeTaxLinks(r);
                break;
            }
            default:
                break;
            }
        }
        // The key counters that moved go into the same transaction as the rows, so the file cannot
        // hold new records beside an old counter.
        for (auto& t : tables_) {
            if (t->nextPk == t->savedNextPk) continue;
            sqlite3_stmt* st = prepare("INSERT OR REPLACE INTO \"_vl_meta\"(key, value) VALUES(?1, ?2)", Doing::Saving);
            bound(detail::bindText(st, 1, QLatin1String("nextPk.") + QLatin1String(t->schema.name)), Doing::Saving);
            bound(sqlite3_bind_int64(st, 2, t->nextPk), Doing::Saving);
            step(st);
        }
        // Lets a failure be forced at the last moment, when all statements have run but nothing is
        // committed.
        if (options_.failStatement && options_.failStatement())
            throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be saved: a write failed."));
        exec("COMMIT");
    } catch (...) {
        // The result is ignored because SQLite may already have ended the transaction after
        // certain errors. The touched list, states and snapshots are still as they were, so the
        // caller can save again or call rollback().
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }

    // Memory follows the file only after COMMIT has succeeded. Without its snapshot a record can
    // no longer be restored to the earlier values.
    for (RecordBase* r : touched_) {
        EntityTableBase& t = table(r->entity());
        t.dropSnapshot(r);
        r->touched_ = false;
        if (r->state_ == State::Pending) r->state_ = State::Stored;
        else if (r->state_ == State::Deleted) r->state_ = State::Gone;
    }
    touched_.clear();
    for (auto& t : tables_) {
        t->savedNextPk = t->nextPk;
        compact(*t);
    }
    pending_.saved = true;
    scheduleSignal();
}

void Store::saveActivityEntriesUnsynced() {
    Q_ASSERT(QThread::currentThread() == thread());
    // all_of is true for an empty range, hence the separate test. Any other kind of change in the
    // list sends the whole save down the fully synced path.
    const bool onlyNewEntries =
        !touched_.empty() && std::all_of(touched_.begin(), touched_.end(), [](const RecordBase* r) {
            return r->entity() == Entity::ActivityEntry && r->state() == State::Pending;
        });
    if (!onlyNewEntries || options_.readOnly) {
        save();
        return;
    }
    // In write-ahead mode a commit without its sync is still atomic and the file stays consistent
    // through a power cut: only this commit may be lost, until the sync below.
    exec("PRAGMA synchronous=NORMAL");
    // The level is switched around save() and not within it, as SQLite does not allow the change
    // inside a transaction. Both ways out restore FULL, or later saves would commit unsynced too.
    try {
        save();
    } catch (...) {
        exec("PRAGMA synchronous=FULL");
        throw;
    }
    exec("PRAGMA synchronous=FULL");
    if (!logSync_) logSync_ = std::make_unique<LogSync>();
    // QByteArray copies the path, so the sync does not depend on memory owned by SQLite; a null
    // name becomes an empty path.
    const char* wal = sqlite3_filename_wal(sqlite3_db_filename(db_, "main"));
    logSync_->start(QByteArray(wal ? wal : ""));
}

void Store::waitForLogSync() {
    // The object exists only once an unsynced save has succeeded; before that there is nothing to
    // wait for.
    if (logSync_) logSync_->wait();
}

bool Store::commitsWaitForDisk() {
    sqlite3_stmt* st = prepare("PRAGMA synchronous");
    const int rc = sqlite3_step(st);
    // SQLite reports 0 for OFF, 1 for NORMAL, 2 for FULL and 3 for EXTRA. Any result other than a
    // row counts as false.
    const bool full = rc == SQLITE_ROW && sqlite3_column_int(st, 0) >= 2;
    sqlite3_reset(st);
    return full;
}

void Store::rollback() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<RecordBase*> discarded;
    for (RecordBase* r : touched_) {
        EntityTableBase& t = table(r->entity());
        switch (r->state_) {
        case State::Pending:
            // deadCount follows the records in t.list that are not live, so dropping a pending
            // record adds one and undoing a deletion takes one off.
            r->state_ = State::Discarded;
            ++t.deadCount;
            discarded.push_back(r);
            break;
        case State::Discarded:   // inserted and deleted since the last save
            discarded.push_back(r);
            break;
        case State::Deleted:
            r->state_ = State::Stored;
            --t.deadCount;
            break;
        default:
            break;
        }
        // Must come before the indexing below, which reads the restored field values.
        t.restoreSnapshot(r);
        r->touched_ = false;
        // An id may be back to its saved value: the index is rebuilt on the next look-up.
        t.idIndexValid = false;
        // A value restored from before an index was made may not be listed under it yet.
        if (!t.fieldIndexes.empty() && r->isLive()) indexRecord(t, r);
        for (auto& [field, index] : t.dateIndexes) index.add(t.schema.fields[size_t(field)].ops->number(t.fields(r)), r);
        bump(r->entity(), r, 0);
    }
    // Records that never reached the file keep no links either: every live record they were
    // linked to has just been restored from its snapshot, so both sides are undone.
    for (RecordBase* r : discarded) {
        EntityTableBase& t = table(r->entity());
        void* f = t.fields(r);
        for (const FieldDesc& fd : t.schema.fields) {
            // Only links are emptied; the plain values of a discarded record stay readable.
            if (fd.kind == FieldKind::ToOne) fd.ops->setOne(f, nullptr);
            else if (fd.kind == FieldKind::ToMany) fd.ops->manyAssign(f, {});
        }
    }
    touched_.clear();
    for (auto& t : tables_) compact(*t);
    pending_.rolledBack = true;
    scheduleSignal();
}

// Rebuilds the list only when at least 64 records are dead and they make up an eighth of it or
// more: 100 dead of 800 are removed, 100 of 801 are left.
void Store::compact(EntityTableBase& t) {
    // Dead records stay readable (the arena keeps them) but leave the scan list once there are many.
    if (t.deadCount < 64 || t.deadCount * 8 < t.list.size()) return;
    // Records in state Deleted stay listed, since a rollback can turn them back into Stored ones;
    // the recount below picks them up.
    std::erase_if(t.list, [](RecordBase* r) { return r->state() == State::Gone || r->state() == State::Discarded; });
    t.deadCount = 0;
    for (RecordBase* r : t.list)
        if (!r->isLive()) ++t.deadCount;
}

} // namespace vl
