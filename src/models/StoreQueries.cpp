// Queries answered from memory: a filter matched against a record, look-up by id, existence, and
// the look-up indexes on link, UUID and date fields that large types get on first use; and which
// terms SQLite answers exactly as memory does (sqlAgreesWithMemory, used by the reads that count or
// add up in SQL).
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <algorithm>
#include <cmath>

namespace vl {

using namespace interior;

// Whether SQLite answers the term exactly as the in-memory filter does. Anything else (a constant
// of another type, text order, which differs between UTF-8 and UTF-16 past U+FFFF, links, lists)
// is counted in memory instead.
bool interior::sqlAgreesWithMemory(const FieldDesc& fd, FilterOp op, const Value& v) {
    const FieldKind kind = fd.kind;
    const bool absent = std::holds_alternative<std::monostate>(v);
    const bool number = std::holds_alternative<qint64>(v)
        || (std::holds_alternative<double>(v) && !std::isnan(std::get<double>(v)));
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::OptText:
        if (op == FilterOp::StartsWith) return std::holds_alternative<QString>(v);
        return (op == FilterOp::Eq || op == FilterOp::Ne) && (absent || std::holds_alternative<QString>(v));
    case FieldKind::Int:
    case FieldKind::Number:
    case FieldKind::OptNumber:
        return op != FilterOp::StartsWith && (absent || number);
    case FieldKind::Flag:
        return op != FilterOp::StartsWith && (absent || std::holds_alternative<bool>(v));
    case FieldKind::Date:
    case FieldKind::OptDate:
        return op != FilterOp::StartsWith
            && (absent || (std::holds_alternative<Instant>(v) && !std::isnan(std::get<Instant>(v).secs)));
    case FieldKind::Uuid:
    case FieldKind::OptUuid:
        return (op == FilterOp::Eq || op == FilterOp::Ne) && (absent || std::holds_alternative<QUuid>(v));
    case FieldKind::ToOne: {
        // A link to a live record: the column holds its row key. A link to nothing, or to a record
        // deleted since, reads as nothing in memory while the column may still hold the old key;
        // but a record whose type lists its members clears (and touches) each member's link when
        // it goes, so there an untouched row's column holds a key exactly when memory links it to
        // something ("sales of a customer"). Touched rows are corrected from memory.
        const auto* r = std::get_if<const RecordBase*>(&v);
        if (r && *r) return (op == FilterOp::Eq || op == FilterOp::Ne) && (*r)->isLive();
        return op == FilterOp::Ne && (absent || r) && fd.inverse >= 0
            && schemaOf(fd.target).fields[size_t(fd.inverse)].kind == FieldKind::ToMany;
    }
    case FieldKind::TextList:
    case FieldKind::ToMany:
        return false;
    }
    return false;
}

// ---- queries -------------------------------------------------------------------

bool Store::matches(EntityTableBase& t, const RecordBase* r, const std::vector<FilterTerm>& filter) const {
    return matchesFields(t, t.fields(r), filter);
}

bool Store::matchesFields(EntityTableBase& t, const void* f, const std::vector<FilterTerm>& filter) const {
    for (const FilterTerm& term : filter) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        const FieldOps* ops = fd.ops;
        if (term.op == FilterOp::Through) {
            const RecordBase* owner = fd.kind == FieldKind::ToOne ? ops->one(f) : nullptr;
            if (!owner || !owner->isLive() || !term.through) return false;
            EntityTableBase& ot = *tables_[size_t(index(fd.target))];
            if (!matchesFields(ot, ot.fields(owner), *term.through)) return false;
            continue;
        }
        if (term.op == FilterOp::StartsWith) {
            const QString* prefix = std::get_if<QString>(&term.value);
            if (!prefix || !ops->startsWith(f, *prefix)) return false;
            continue;
        }
        const Cmp c = ops->compare(f, term.value);
        bool ok = false;
        switch (term.op) {
        case FilterOp::Eq: ok = c == Cmp::Equal; break;
        case FilterOp::Ne: ok = c != Cmp::Equal; break;
        // Nothing is greater than or equal to "absent", not even an absent value.
        case FilterOp::Gt: ok = c == Cmp::Greater && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::Ge: ok = (c == Cmp::Greater || c == Cmp::Equal) && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::Lt: ok = c == Cmp::Less && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::Le: ok = (c == Cmp::Less || c == Cmp::Equal) && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::StartsWith:
        case FilterOp::Through: break;
        }
        if (!ok) return false;
    }
    return true;
}

RecordBase* Store::recordById(Entity e, const QUuid& id) {
    EntityTableBase& t = table(e);
    if (t.schema.idField < 0) return nullptr;
    if (!t.loaded) {
        const std::vector<FilterTerm> byId{FilterTerm{t.schema.idField, FilterOp::Eq, id}};
        std::vector<FilterTerm> servable;
        if (t.large && servableTerms(t, byId, servable)) loadWhere(t, servable);
        else ensureLoaded(e);
    }
    const FieldOps* ops = t.schema.fields[size_t(t.schema.idField)].ops;
    if (!t.idIndexValid || t.idChanged) {
        t.idIndex.clear();
        t.idIndex.reserve(qsizetype(t.list.size()));
        for (RecordBase* r : t.list)
            if (r->isLive()) t.idIndex.insert(ops->uuid(t.fields(r)), r);
        t.idIndexValid = true;
        t.idChanged = false;
    }
    RecordBase* r = t.idIndex.value(id, nullptr);
    return r && r->isLive() && ops->uuid(t.fields(r)) == id ? r : nullptr;
}

bool Store::existsRecord(Entity e, const std::vector<FilterTerm>& filter) {
    EntityTableBase& t = table(e);
    if (!t.loaded) return countRecords(e, filter) > 0;
    bool inPkOrder = true;
    for (RecordBase* r : candidates(t, filter, inPkOrder))
        if (r->isLive() && matches(t, r, filter)) return true;
    return false;
}

void Store::indexRecord(EntityTableBase& t, RecordBase* r, int field, FieldIndex& index) {
    const FieldDesc& fd = t.schema.fields[size_t(field)];
    const void* f = t.fields(r);
    if (fd.kind == FieldKind::ToOne) index.byRecord[quintptr(fd.ops->one(f))].push_back(r);
    else index.byUuid[fd.ops->uuid(f)].push_back(r);
}

void Store::indexRecord(EntityTableBase& t, RecordBase* r) {
    for (auto& [field, index] : t.fieldIndexes) indexRecord(t, r, field, index);
}

void Store::noteFieldSet(RecordBase* r, size_t offset) {
    EntityTableBase& t = table(r->entity());
    if ((t.fieldIndexes.empty() && t.dateIndexes.empty()) || r->state() == State::New) return;
    const int field = t.schema.fieldAtOffset(offset);
    if (auto it = t.fieldIndexes.find(field); it != t.fieldIndexes.end()) indexRecord(t, r, field, it->second);
    if (auto it = t.dateIndexes.find(field); it != t.dateIndexes.end())
        it->second.add(t.schema.fields[size_t(field)].ops->number(t.fields(r)), r);
}

bool Store::indexCandidates(EntityTableBase& t, const std::vector<FilterTerm>& filter, std::vector<RecordBase*>& out) {
    if (t.list.size() < kIndexedTypeSize) return false;
    for (const FilterTerm& term : filter) {
        if (term.op != FilterOp::Eq || term.field == t.schema.idField) continue;
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        const auto* record = std::get_if<const RecordBase*>(&term.value);
        const auto* uuid = std::get_if<QUuid>(&term.value);
        const bool usable = (fd.kind == FieldKind::ToOne && record && *record)
                            || ((fd.kind == FieldKind::Uuid || fd.kind == FieldKind::OptUuid) && uuid);
        if (!usable) continue;
        auto it = t.fieldIndexes.find(term.field);
        if (it == t.fieldIndexes.end()) {
            it = t.fieldIndexes.emplace(term.field, FieldIndex{}).first;
            for (RecordBase* r : t.list)
                if (r->isLive()) indexRecord(t, r, term.field, it->second);
        }
        const auto& index = it->second;
        const std::vector<RecordBase*>* list = nullptr;
        if (record) {
            auto found = index.byRecord.find(quintptr(*record));
            if (found != index.byRecord.end()) list = &*found;
        } else {
            auto found = index.byUuid.find(*uuid);
            if (found != index.byUuid.end()) list = &*found;
        }
        out.clear();
        if (list) out = *list;
        std::sort(out.begin(), out.end(), [](const RecordBase* a, const RecordBase* b) { return a->pk() < b->pk(); });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }
    return false;
}

} // namespace vl
