// The store's own small pieces that every other part leans on: the interior's public face (making
// records, finding them by their lasting id, the type a link reaches), the SQL helpers that turn
// SQLite's codes into StoreError, and the records' checks and their memory in blocks. Opening, change
// tracking, loading, the readers, queries, reads by what is asked, groups and saving each have a file
// of their own beside this one (StoreOpening.cpp … StoreSaving.cpp); what they share is in
// StoreInterior.h.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <cmath>

#include <sys/mman.h>

namespace vl {

using namespace interior;

void* mapRecordBlock(bool populate) {
    // Mapped with room to spare, then cut down to the aligned block.
    const size_t size = kRecordBlockBytes, length = 2 * size;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t block = (start + size - 1) & ~(size - 1);
    if (block > start) ::munmap(p, block - start);
    if (const uintptr_t end = start + length; end > block + size) ::munmap(reinterpret_cast<void*>(block + size), end - block - size);
    // Its pages are made at once rather than one fault at a time as records fill it (where the
    // system cannot, they still come on first touch).
    if (populate) populateRecordBlock(reinterpret_cast<void*>(block));
    return reinterpret_cast<void*>(block);
}

void populateRecordBlock(void* block) { ::madvise(block, kRecordBlockBytes, MADV_POPULATE_WRITE); }

void unmapRecordBlock(void* block) { ::munmap(block, kRecordBlockBytes); }

// ---- the public face of the interior ------------------------------------------------

RecordBase* Store::createRecord(Entity e) {
    EntityTableBase& t = table(e);
    RecordBase* r = t.construct(this);
    for (const FieldDesc& fd : t.schema.fields) fd.ops->setDefault(t.fields(r));
    // Nothing in the file links to a record made now: its lists are complete as they are.
    r->listsComplete_ = 0xff;
    return r;
}

RecordBase* Store::recordByPersistentId(const PersistentId& pid) {
    EntityTableBase& t = table(pid.type);
    if (!t.loaded && t.large) loadOne(pid.type, pid.pk);
    else ensureLoaded(pid.type);
    RecordBase* r = t.recordByPk(pid.pk);
    return r && r->isLive() ? r : nullptr;
}

bool Store::isLoaded(Entity e) const { return tables_[size_t(index(e))]->loaded; }

std::optional<Entity> Store::toOneTarget(Entity e, int field) {
    const EntitySchema& s = schemaOf(e);
    if (field < 0 || size_t(field) >= s.fields.size() || s.fields[size_t(field)].kind != FieldKind::ToOne) return std::nullopt;
    return s.fields[size_t(field)].target;
}

void Store::noteIdChanged(Entity e) {
    table(e).idChanged = true;
    table(e).idIndexValid = false;
}

// ---- SQL helpers --------------------------------------------------------------

void Store::fail(const QString& what) {
    throw StoreError(StoreError::Kind::Sql, QStringLiteral("%1: %2").arg(what, sqliteMessage(db_)));
}

void Store::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be changed: %1").arg(msg));
    }
}

sqlite3_stmt* Store::prepare(const std::string& sql, Doing doing) {
    const QByteArray key = QByteArray::fromStdString(sql);
    if (auto it = statements_.find(key); it != statements_.end()) {
        // The previous run's outcome was already checked where it ran.
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        fail(doing == Doing::Saving ? QStringLiteral("The store could not be saved: a statement could not be prepared")
                                    : QStringLiteral("The store could not be read: a statement could not be prepared"));
    statements_.insert(key, st);
    return st;
}

void Store::bound(int rc, Doing doing) {
    if (rc == SQLITE_OK) return;
    throw StoreError(StoreError::Kind::Sql, QStringLiteral("%1: a value could not be handed to SQLite: %2")
                                                .arg(doing == Doing::Saving ? QStringLiteral("The store could not be saved")
                                                                            : QStringLiteral("The store could not be read"),
                                                     QString::fromUtf8(sqlite3_errstr(rc))));
}

void Store::step(sqlite3_stmt* st) {
    if (options_.failStatement && options_.failStatement()) {
        sqlite3_reset(st);
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be saved: a write failed."));
    }
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const QString msg = sqliteMessage(db_);
        sqlite3_reset(st);
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be saved: %1").arg(msg));
    }
    sqlite3_reset(st);
}

// ---- records --------------------------------------------------------------------

void RecordBase::checkWritable() const {
    if (state_ == State::Deleted || state_ == State::Gone || state_ == State::Discarded)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A deleted record cannot be changed."));
    if (store()->isReadOnly())
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
}

bool RecordBase::hasSnapshot() const {
    return touched_ && store()->table(entity_).snapshot(const_cast<RecordBase*>(this)) != nullptr;
}

void RecordBase::noteChanged() { store()->noteChanged(this); }

void RecordBase::noteIdChanged() { store()->noteIdChanged(entity_); }

void RecordBase::noteFieldSet(size_t offset) { store()->noteFieldSet(this, offset); }

void RecordBase::setToOne(int field, RecordBase* target) {
    checkWritable();
    store()->setToOne(this, field, target);
}

void RecordBase::ensureLoaded(Entity e) const { store()->ensureLoaded(e); }

const QString* RecordBase::keepText(const QString& v) const { return store()->keepText(v); }

const std::optional<QString>* RecordBase::keepText(const std::optional<QString>& v) const { return store()->keepText(v); }

const QString* Store::keepText(const QString& v) { return texts_->keep(v); }

const std::optional<QString>* Store::keepText(const std::optional<QString>& v) { return texts_->keep(v); }

void RecordBase::ensureMembers(int field) const { store()->ensureMembers(const_cast<RecordBase*>(this), field); }

void RecordBase::checkFinite(double v) {
    if (!std::isfinite(v)) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A number must be finite."));
}

} // namespace vl
