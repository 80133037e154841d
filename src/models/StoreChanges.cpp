// Change tracking: the generations and change logs each edit bumps, the coalesced changed() signal,
// and the edits themselves (insert, links on both sides, remove) as the records and the interior
// ask for them. Saving and rolling back (StoreSaving.cpp) read what is tracked here.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QThread>

#include <algorithm>
#include <unordered_map>

namespace vl {

using namespace interior;

// ---- change tracking ----------------------------------------------------------

void Store::bump(Entity e, RecordBase* r, int what) {
    // Each call takes a new generation for its entity, so a log's entries stand in ascending
    // generation order. The binary search in changesSince depends on that.
    const quint64 g = ++generations_[size_t(index(e))];
    ChangeLog& log = changeLogs_[size_t(index(e))];
    // Without a record the change cannot be listed, so the log is emptied and its floor raised to
    // this generation. Anyone who asks from an earlier one then gets nullopt instead of an
    // incomplete list.
    if (!r) {
        log.entries.clear();
        log.floor = g;
    } else {
        // A long run of changes (an import, a generated shop) keeps only its latest ones.
        constexpr size_t kKept = 4096;
        // Trimming waits for twice the kept number, so the cost of the erase is spread over many
        // pushes. At 8192 entries the one at index 4095 gives the floor and entries 4096 to 8191
        // stay. The floor is the generation of the last entry dropped: a reader who had seen that
        // one still finds all that followed.
        if (log.entries.size() >= 2 * kKept) {
            log.floor = log.entries[log.entries.size() - kKept - 1].generation;
            log.entries.erase(log.entries.begin(), log.entries.end() - std::ptrdiff_t(kKept));
        }
        // A deletion is logged like an update. Only the insert flag is kept, so a reader has to
        // look at the record's state to tell the two apart.
        log.entries.push_back({g, r, what == 1});
    }
    // The codes for what are 1 for an insert and 2 for a deletion; any other value counts as an
    // update.
    if (what == 1) pending_.inserted.add(e);
    else if (what == 2) pending_.deleted.add(e);
    else pending_.updated.add(e);
    if (r) pending_.records.insert(r);
    scheduleSignal();
}

// Gives nullopt when the log cannot answer, because since lies below the floor or beyond the
// current generation. An empty list means that nothing changed. Each record appears once, in the
// order of its first change after since: an insert at 5 and an update at 6, asked from 4, give one
// change marked inserted.
std::optional<std::vector<Store::Change>> Store::changesSince(Entity e, quint64 since) const {
    const ChangeLog& log = changeLogs_[size_t(index(e))];
    if (since < log.floor || since > generation(e)) return std::nullopt;
    const auto first = std::upper_bound(log.entries.begin(), log.entries.end(), since,
                                        [](quint64 g, const ChangeLog::Entry& x) { return g < x.generation; });
    std::vector<Change> out;
    std::unordered_map<const RecordBase*, size_t> at;
    for (auto it = first; it != log.entries.end(); ++it) {
        const auto [where, fresh] = at.emplace(it->record, out.size());
        if (fresh) out.push_back({it->record, it->inserted});
        else out[where->second].inserted = out[where->second].inserted || it->inserted;
    }
    return out;
}

void Store::scheduleSignal() {
    // A timer that is already running is left alone, so a burst of edits shares one signal and a
    // steady stream of them cannot keep postponing it.
    if (!signalTimer_.isActive()) signalTimer_.start();
}

// Must run before a field is changed, because the snapshot has to hold the old values. The
// snapshot and the place in touched_ are taken once, but every further call still bumps the
// generation. A new record gets none of this until insert announces it.
void Store::touch(RecordBase* r) {
    EntityTableBase& t = table(r->entity());
    // A stored record that is touched already has its snapshot.
    if (r->state() == State::Stored && !r->touched_) t.takeSnapshot(r);
    if (!r->touched_ && r->state() != State::New) {
        r->touched_ = true;
        touched_.push_back(r);
    }
    if (r->state() != State::New) bump(r->entity(), r, 0);
}

void Store::noteChanged(RecordBase* r) { touch(r); }

// Inserting a live record again does nothing, which lets callers insert without asking first. The
// refusals all come before the first change to the table.
void Store::insert(RecordBase* r) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (r->store() != this) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record was inserted into another store."));
    if (r->state() != State::New) {
        if (r->isLive()) return;
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A deleted or discarded record cannot be inserted again."));
    }
    if (options_.readOnly) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
    EntityTableBase& t = table(r->entity());
    // The limit is checked before the key is taken, since the key is narrowed to qint32 on the
    // next line.
    if (t.nextPk > kMaxRowKey) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("The store holds as many records of this kind as it can."));
    r->pk_ = qint32(t.nextPk++);
    // The state has to leave New before insertLinked runs. When two new records link to each
    // other, the way back finds this one already Pending and the recursion ends.
    r->state_ = State::Pending;
    t.list.push_back(r);
    t.byPk.set(r->pk_, r);
    if (t.idIndexValid && t.schema.idField >= 0)
        t.idIndex.insert(t.schema.fields[size_t(t.schema.idField)].ops->uuid(t.fields(r)), r);
    if (!t.fieldIndexes.empty()) indexRecord(t, r);
    for (auto& [field, index] : t.dateIndexes) index.add(t.schema.fields[size_t(field)].ops->number(t.fields(r)), r);
    // Done here rather than through touch, which would log an update. With the flag set, later
    // edits do not add the record to touched_ a second time.
    r->touched_ = true;
    touched_.push_back(r);
    bump(r->entity(), r, 1);
    insertLinked(r);
}

// Pulls in new records reachable over links of either direction. Each insert calls this again for
// its own record, so a whole graph of new records enters with the first one.
void Store::insertLinked(RecordBase* r) {
    EntityTableBase& t = table(r->entity());
    for (const FieldDesc& fd : t.schema.fields) {
        if (fd.kind == FieldKind::ToOne) {
            if (RecordBase* o = fd.ops->one(t.fields(r)); o && o->state() == State::New) insert(o);
        } else if (fd.kind == FieldKind::ToMany) {
            for (RecordBase* o : fd.ops->many(t.fields(r)))
                if (o->state() == State::New) insert(o);
        }
    }
}

void Store::autoInsert(RecordBase* a, RecordBase* b) {
    // Linking a new record to a live one inserts it, so the to-many side is truthful at once.
    if (!a || !b) return;
    // Two new records stay new when linked. Whichever is inserted later brings the other along
    // through insertLinked.
    if (a->state() == State::New && b->isLive()) insert(a);
    else if (b->state() == State::New && a->isLive()) insert(b);
}

// Null passes here, so the callers that need a member test for it themselves.
void Store::checkOwn(const RecordBase* r) const {
    if (r && r->store() != this) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record of another store was used here."));
}

const FieldDesc& Store::linkField(const RecordBase* owner, int field, FieldKind kind) const {
    const EntitySchema& s = schemaOf(owner->entity());
    if (field < 0 || size_t(field) >= s.fields.size() || s.fields[size_t(field)].kind != kind)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    return s.fields[size_t(field)];
}

// Changes both ends of a link together. One-to-many edits made from the list side also end up
// here, by way of addToMany and removeFromMany.
void Store::setToOne(RecordBase* r, int field, RecordBase* target) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(r);
    r->checkWritable();
    EntityTableBase& t = table(r->entity());
    const FieldDesc& fd = linkField(r, field, FieldKind::ToOne);
    RecordBase* old = fd.ops->one(t.fields(r));
    // Setting the same target again leaves no trace: no touch, no new generation, no signal.
    if (old == target) return;
    if (target) {
        if (target->entity() != fd.target || target->store() != this)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record was linked to a record of the wrong kind."));
        // A new target is allowed, because autoInsert brings it in at the end if r is live.
        if (!target->isLive() && target->state() != State::New)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record cannot be linked to a deleted record."));
    }
    // Both inverse lists must be complete before they change.
    if (fd.inverse >= 0) {
        if (old && (old->isLive() || old->state() == State::New)) ensureMembers(old, fd.inverse);
        if (target) ensureMembers(target, fd.inverse);
    }
    touch(r);
    if (fd.inverse >= 0) {
        const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
        if (old && (old->isLive() || old->state() == State::New)) {
            touch(old);
            inv.ops->manyRemove(table(old->entity()).fields(old), r);
        }
        if (target) {
            touch(target);
            inv.ops->manyAdd(table(target->entity()).fields(target), r);
        }
    }
    fd.ops->setOne(t.fields(r), target);
    // A new record is left out because insert indexes it as a whole.
    if (auto it = t.fieldIndexes.find(field); it != t.fieldIndexes.end() && r->state() != State::New)
        indexRecord(t, r, field, it->second);
    // Comes last, so that insert indexes and follows the link as it now stands.
    autoInsert(r, target);
}

void Store::addToMany(RecordBase* owner, int field, RecordBase* member) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(owner);
    checkOwn(member);
    owner->checkWritable();
    EntityTableBase& t = table(owner->entity());
    const FieldDesc& fd = linkField(owner, field, FieldKind::ToMany);
    if (fd.inverse < 0 || !member || member->entity() != fd.target)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
    // The to-one side holds such a link, so the edit is made there. Adding a member of list A to
    // list B therefore also takes it out of A.
    if (inv.kind == FieldKind::ToOne) {
        setToOne(member, fd.inverse, owner);
        return;
    }
    member->checkWritable();
    ensureLoaded(owner->entity());
    ensureLoaded(fd.target);
    // Both sides are touched before either list changes, so both snapshots show the link as it
    // was.
    touch(owner);
    touch(member);
    fd.ops->manyAdd(t.fields(owner), member);
    inv.ops->manyAdd(table(member->entity()).fields(member), owner);
    autoInsert(owner, member);
}

void Store::removeFromMany(RecordBase* owner, int field, RecordBase* member) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(owner);
    checkOwn(member);
    owner->checkWritable();
    EntityTableBase& t = table(owner->entity());
    const FieldDesc& fd = linkField(owner, field, FieldKind::ToMany);
    if (fd.inverse < 0 || !member || member->entity() != fd.target)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
    if (inv.kind == FieldKind::ToOne) {
        // A member that points to another owner is left alone, so removing it from a list it is
        // not in cannot cut its real link.
        if (inv.ops->one(table(member->entity()).fields(member)) == owner) setToOne(member, fd.inverse, nullptr);
        return;
    }
    member->checkWritable();
    ensureLoaded(owner->entity());
    ensureLoaded(fd.target);
    touch(owner);
    touch(member);
    fd.ops->manyRemove(t.fields(owner), member);
    inv.ops->manyRemove(table(member->entity()).fields(member), owner);
}

void Store::setToMany(RecordBase* owner, int field, const std::vector<RecordBase*>& given) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(owner);
    owner->checkWritable();
    EntityTableBase& t = table(owner->entity());
    const FieldDesc& fd = linkField(owner, field, FieldKind::ToMany);
    if (fd.inverse < 0)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    // A list holds each record once, in the order first given. Every member is checked before
    // anything changes, so a refused list leaves the old one as it was.
    std::vector<RecordBase*> members;
    for (RecordBase* m : given) {
        checkOwn(m);
        if (!m || m->entity() != fd.target)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record was linked to a record of the wrong kind."));
        if (!m->isLive() && m->state() != State::New)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record cannot be linked to a deleted record."));
        // For example, with a to-one inverse, a list of A, B, C given C, A, C yields members C, A.
        // B is then removed, the two adds find their links already set, and the final assignment
        // turns A, C into C, A.
        if (std::find(members.begin(), members.end(), m) == members.end()) members.push_back(m);
    }
    ensureLoaded(fd.target);
    for (RecordBase* m : fd.ops->many(t.fields(owner)))
        if (std::find(members.begin(), members.end(), m) == members.end()) removeFromMany(owner, field, m);
    for (RecordBase* m : members) addToMany(owner, field, m);
    // Keep the order the caller gave (the many-to-many list is stored with its positions).
    if (fd.ops->many(t.fields(owner)) != members) {
        touch(owner);
        fd.ops->manyAssign(t.fields(owner), members);
    }
}

void Store::remove(RecordBase* r) {
    Q_ASSERT(QThread::currentThread() == thread());
    // A new record was never seen by anyone but the new records it is linked to: it is discarded
    // and leaves their links, with the same rules as a live one.
    checkOwn(r);
    const bool isNew = r->state() == State::New;
    // A record that is already dead ends the call here, which also stops a cascade that leads back
    // to its start.
    if (!r->isLive() && !isNew) return;
    if (!isNew && options_.readOnly) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
    EntityTableBase& t = table(r->entity());
    if (!isNew) {
        // The lists are completed while the record is still live. A member missing from them would
        // escape the cascade or keep its link to the removed record.
        for (size_t i = 0; i < t.schema.fields.size(); ++i)
            if (t.schema.fields[i].kind == FieldKind::ToMany) ensureMembers(r, int(i));
        // Has to precede the state change, since touch takes a snapshot only of a Stored record.
        touch(r);
        // A Pending record becomes Discarded and a Stored one Deleted.
        r->state_ = r->state_ == State::Pending ? State::Discarded : State::Deleted;
        ++t.deadCount;
        bump(r->entity(), r, 2);
    } else {
        r->state_ = State::Discarded;
    }

    void* f = t.fields(r);
    for (const FieldDesc& fd : t.schema.fields) {
        if (fd.kind == FieldKind::ToMany) {
            // A copy is needed: a cascaded remove of a member takes that member out of this very
            // list when r is Deleted.
            const std::vector<RecordBase*> members = fd.ops->many(f);
            const FieldDesc* inv = fd.inverse >= 0 ? &schemaOf(fd.target).fields[size_t(fd.inverse)] : nullptr;
            for (RecordBase* m : members) {
                if (!m->isLive() && m->state() != State::New) continue;
                if (fd.rule == DeleteRule::Cascade) {
                    remove(m);
                } else if (inv && inv->kind == FieldKind::ToOne) {
                    // The member's field is cleared directly, as r's own list is emptied as a
                    // whole after the loop.
                    touch(m);
                    inv->ops->setOne(table(m->entity()).fields(m), nullptr);
                } else if (inv) {
                    touch(m);
                    inv->ops->manyRemove(table(m->entity()).fields(m), r);
                }
            }
            fd.ops->manyAssign(f, {});
        } else if (fd.kind == FieldKind::ToOne && fd.inverse >= 0) {
            RecordBase* target = fd.ops->one(f);
            // A Deleted target still loses r from its list, as happens when the target's own
            // removal cascades to r.
            if (target && target->state() != State::Gone && target->state() != State::Discarded) {
                touch(target);
                schemaOf(fd.target).fields[size_t(fd.inverse)].ops->manyRemove(table(target->entity()).fields(target), r);
            }
        }
    }
}

} // namespace vl
