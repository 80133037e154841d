// Reading by what is asked: which terms of a fetch or count the file can serve, the windows of dates
// already read, the rows a filter needs loaded (along the keys, through an index, or shared among
// readers), and fetch and count themselves, corrected for unsaved work. Grouped sums and groups are
// in StoreGroups.cpp.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QCollator>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {

using namespace interior;

// ---- reading by what is asked ---------------------------------------------------------

namespace {

bool isDateBound(FilterOp op) { return op == FilterOp::Gt || op == FilterOp::Ge || op == FilterOp::Lt || op == FilterOp::Le; }

bool sameTerm(const FilterTerm& a, const FilterTerm& b) {
    return a.field == b.field && a.op == b.op && a.value == b.value
           && (a.through == b.through || (a.through && b.through && sameTerms(*a.through, *b.through)));
}

// A prefix's upper end in UTF-8 order when its last character is plain ASCII; empty when none.
QString prefixEnd(const QString& prefix) {
    if (prefix.isEmpty()) return {};
    const QChar last = prefix.back();
    if (last.unicode() >= 0x7f) return {};
    QString end = prefix;
    end.back() = QChar(last.unicode() + 1);
    return end;
}

} // namespace

bool interior::sameTerms(const std::vector<FilterTerm>& a, const std::vector<FilterTerm>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameTerm);
}

bool Store::servableTerms(EntityTableBase& t, const std::vector<FilterTerm>& filter, std::vector<FilterTerm>& out) const {
    out.clear();
    const auto& indexed = indexedFields(t.schema.entity);
    for (const FilterTerm& term : filter) {
        if (std::find(indexed.begin(), indexed.end(), term.field) == indexed.end()) continue;
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        bool ok = false;
        switch (fd.kind) {
        case FieldKind::ToOne:
            ok = term.op == FilterOp::Eq && std::holds_alternative<const RecordBase*>(term.value)
                 && std::get<const RecordBase*>(term.value) != nullptr;
            break;
        case FieldKind::Uuid:
        case FieldKind::OptUuid:
            ok = term.op == FilterOp::Eq && std::holds_alternative<QUuid>(term.value);
            break;
        case FieldKind::Date:
            ok = isDateBound(term.op) && sqlAgreesWithMemory(fd, term.op, term.value)
                 && std::holds_alternative<Instant>(term.value);
            break;
        case FieldKind::Text:
            ok = (term.op == FilterOp::Eq || term.op == FilterOp::StartsWith) && std::holds_alternative<QString>(term.value);
            break;
        default:
            break;
        }
        if (ok) out.push_back(term);
    }
    return !out.empty();
}

void Store::sqlWhere(EntityTableBase& t, const std::vector<FilterTerm>& terms, std::string& sql,
                     std::vector<std::function<int(sqlite3_stmt*)>>& binds, bool first) const {
    for (const FilterTerm& term : terms) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        sql += first ? " WHERE " : " AND ";
        first = false;
        const std::string col = std::string("\"") + fd.name + "\"";
        const bool absent = std::holds_alternative<std::monostate>(term.value);
        auto param = [&](std::function<int(sqlite3_stmt*, int)> bind) {
            // Numbered after every parameter before it, those of an owner's terms included.
            const int i = int(binds.size()) + 1;
            binds.push_back([bind, i](sqlite3_stmt* st) { return bind(st, i); });
            std::string name(1, '?');
            name += std::to_string(i);
            return name;
        };
        auto valueParam = [&](const Value& value) {
            const FieldKind kind = fd.kind;
            return param([value, kind](sqlite3_stmt* st, int i) {
                return std::visit([&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::monostate>) return sqlite3_bind_null(st, i);
                    else if constexpr (std::is_same_v<V, QString>) return detail::bindText(st, i, v);
                    else if constexpr (std::is_same_v<V, qint64>) {
                        if (kind == FieldKind::Number || kind == FieldKind::OptNumber || kind == FieldKind::Date || kind == FieldKind::OptDate)
                            return sqlite3_bind_double(st, i, double(v));
                        return sqlite3_bind_int64(st, i, v);
                    }
                    else if constexpr (std::is_same_v<V, double>) return sqlite3_bind_double(st, i, v);
                    else if constexpr (std::is_same_v<V, bool>) return sqlite3_bind_int(st, i, v ? 1 : 0);
                    else if constexpr (std::is_same_v<V, Instant>) return sqlite3_bind_double(st, i, v.secs);
                    else if constexpr (std::is_same_v<V, QUuid>) return detail::bindUuid(st, i, v);
                    else if constexpr (std::is_same_v<V, const RecordBase*>) return sqlite3_bind_int64(st, i, v ? v->pk() : 0);
                    else return sqlite3_bind_null(st, i);
                }, value);
            });
        };
        if (term.op == FilterOp::Through) {
            EntityTableBase& owner = *tables_[size_t(index(fd.target))];
            sql += col + " IN (SELECT pk FROM \"" + owner.schema.name + '"';
            sqlWhere(owner, *term.through, sql, binds, true);
            sql += ')';
            continue;
        }
        if (fd.kind == FieldKind::ToOne) {
            // Only "link = record", "link ≠ record" and "linked to something" reach here: the column
            // holds the record's row key, or NULL for nothing.
            const auto* r = std::get_if<const RecordBase*>(&term.value);
            if (absent || (r && !*r)) sql += col + (term.op == FilterOp::Ne ? " IS NOT NULL" : " IS NULL");
            else sql += col + (term.op == FilterOp::Ne ? " IS NOT " : " = ") + valueParam(term.value);
            continue;
        }
        switch (term.op) {
        case FilterOp::Eq: sql += col + (absent ? " IS NULL" : " IS " + valueParam(term.value)); break;
        case FilterOp::Ne: sql += col + (absent ? " IS NOT NULL" : " IS NOT " + valueParam(term.value)); break;
        case FilterOp::Gt: sql += col + " > " + valueParam(term.value); break;
        case FilterOp::Ge: sql += col + " >= " + valueParam(term.value); break;
        case FilterOp::Lt: sql += col + " < " + valueParam(term.value); break;
        case FilterOp::Le: sql += col + " <= " + valueParam(term.value); break;
        case FilterOp::Through: break;
        case FilterOp::StartsWith: {
            // A text that starts with the prefix sorts at or after it (and before its end), which
            // lets an index find the range; the exact test follows.
            const QString prefix = std::get<QString>(term.value);
            const std::string p = valueParam(term.value);
            sql += "(" + col + " >= " + p;
            const QString end = prefixEnd(prefix);
            if (!end.isEmpty()) sql += " AND " + col + " < " + valueParam(end);
            sql += " AND substr(" + col + ", 1, length(" + p + ")) = " + p + ")";
            break;
        }
        }
    }
}

bool Store::windowLoaded(EntityTableBase& t, int field, double lo, double hi) const {
    auto it = t.loadedWindows.find(field);
    if (it == t.loadedWindows.end()) return false;
    for (const auto& [from, to] : it->second)
        if (from <= lo && hi <= to) return true;
    return false;
}

std::optional<std::pair<qint64, qint64>> Store::windowEnds(EntityTableBase& t, int field, const std::vector<FilterTerm>& dates) {
    std::pair<qint64, qint64> keys;
    for (const bool last : {false, true}) {
        std::string sql = std::string("SELECT pk FROM \"") + t.schema.name + '"';
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        sqlWhere(t, dates, sql, binds);
        sql += std::string(" ORDER BY \"") + t.schema.fields[size_t(field)].name + (last ? "\" DESC LIMIT 1" : "\" LIMIT 1");
        sqlite3_stmt* st = prepare(sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : binds) bound(b(st), Doing::Reading);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) fail(QStringLiteral("The store could not be read"));
        (last ? keys.second : keys.first) = sqlite3_column_int64(st, 0);
    }
    if (keys.first > keys.second) std::swap(keys.first, keys.second);
    return keys;
}

void Store::loadFor(EntityTableBase& t, const std::vector<FilterTerm>& servable, const std::vector<FilterTerm>* whole) {
    // A window of one date field already read needs no second read: rows made since are in memory.
    std::map<int, std::pair<double, double>> windows;
    bool other = false;
    for (const FilterTerm& term : servable) {
        if (t.schema.fields[size_t(term.field)].kind != FieldKind::Date) {
            // A link whose list is complete has every member in memory already.
            if (const auto* target = std::get_if<const RecordBase*>(&term.value); target && *target) {
                const FieldDesc& fd = t.schema.fields[size_t(term.field)];
                if (fd.inverse >= 0) {
                    EntityTableBase& ot = table((*target)->entity());
                    int ordinal = 0;
                    for (int i = 0; i < fd.inverse; ++i)
                        if (ot.schema.fields[size_t(i)].kind == FieldKind::ToMany) ++ordinal;
                    if ((*target)->listsComplete_ & (1u << ordinal)) return;
                }
                if (!(*target)->isLive()) return;   // nothing links to it as far as a filter sees
            }
            other = true;
            continue;
        }
        auto& w = windows.try_emplace(term.field, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()).first->second;
        const double v = std::get<Instant>(term.value).secs;
        if (term.op == FilterOp::Gt || term.op == FilterOp::Ge) w.first = std::max(w.first, v);
        else w.second = std::min(w.second, v);
    }
    if (!other && windows.size() == 1) {
        const auto& [field, w] = *windows.begin();
        if (windowLoaded(t, field, w.first, w.second)) return;
        std::vector<FilterTerm> dates;
        for (const FilterTerm& term : servable)
            if (term.field == field) dates.push_back(term);
        // The filter's other terms narrow the window (its adjustments among a month of movements):
        // only the rows they select are read. A row not in memory is in memory as the file holds
        // it, so SQL leaves out no row memory would match; the fetch then tests what memory holds.
        std::vector<FilterTerm> rest;
        if (whole && sqlReadsAsMemory(t, *whole))
            for (const FilterTerm& term : *whole)
                if (std::none_of(dates.begin(), dates.end(), [&](const FilterTerm& d) { return sameTerm(d, term); })) rest.push_back(term);
        if (!rest.empty())
            for (const auto& n : t.narrowedWindows)
                if (n.field == field && n.from <= w.first && w.second <= n.to && sameTerms(n.rest, rest)) return;
        // The index tells how many rows the window holds and between which keys; when they are
        // bunched (a shop's history is written in time order) the table is read along its keys.
        WindowProbe probe;
        probe.sql = std::string("SELECT count(*), min(pk), max(pk) FROM \"") + t.schema.name + '"';
        sqlWhere(t, dates, probe.sql, probe.binds);
        // Only the date terms go to SQL when nothing narrows, so the window read is whole and can
        // be remembered.
        const std::vector<FilterTerm>& read = rest.empty() ? dates : *whole;
        // A long window is read along the keys of its first and last rows in the index (a look-up
        // each) while the count, which scans the whole window in the index, is taken on a reader
        // connection: rows outside those keys are read after, and a window found scattered after
        // all is read through the index instead.
        const std::optional<std::pair<qint64, qint64>> ends = windowEnds(t, field, dates);
        if (ends && ends->second - ends->first + 1 >= qint64(parallelRows_) && sqlite3_get_autocommit(db_)) {
            const qint64 span = ends->second - ends->first + 1;
            probe.judge = [&](const WindowKeys& k) -> std::optional<std::pair<qint64, qint64>> {
                if (k.rows == 0) return ends;
                if (!bunched(k)) return std::nullopt;
                return std::make_pair(k.lo, k.hi);
            };
            if (!loadWhere(t, read, ends, rest.empty() && span <= kGuessedRows ? span : 0, &probe)) loadWhere(t, read);
        } else if (ends) {
            const WindowKeys k = probeHere(probe);
            // A window read whole knows how many records it makes; a narrowed one does not.
            if (bunched(k)) loadWhere(t, read, std::make_pair(k.lo, k.hi), rest.empty() ? k.rows : 0);
            else loadWhere(t, read);
        }
        if (!rest.empty()) {
            t.narrowedWindows.push_back({field, w.first, w.second, std::move(rest)});
            return;
        }
        t.loadedWindows[field].emplace_back(w.first, w.second);
        return;
    }
    loadWhere(t, servable);
}

std::vector<RecordBase*> Store::candidates(EntityTableBase& t, const std::vector<FilterTerm>& filter, bool& inPkOrder) {
    inPkOrder = true;
    // A window of dates: from the ordered index of that field.
    for (const FilterTerm& term : filter) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        if (fd.kind != FieldKind::Date || !isDateBound(term.op) || !std::holds_alternative<Instant>(term.value)) continue;
        if (std::isnan(std::get<Instant>(term.value).secs)) continue;
        double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
        for (const FilterTerm& other : filter) {
            if (other.field != term.field || !std::holds_alternative<Instant>(other.value)) continue;
            const double v = std::get<Instant>(other.value).secs;
            if (std::isnan(v)) continue;
            if (other.op == FilterOp::Gt || other.op == FilterOp::Ge) lo = std::max(lo, v);
            else if (other.op == FilterOp::Lt || other.op == FilterOp::Le) hi = std::min(hi, v);
        }
        if (t.list.size() < kDateIndexSize && !t.dateIndexes.count(term.field)) break;
        auto [it, made] = t.dateIndexes.try_emplace(term.field);
        DateIndex& index = it->second;
        if (made) {
            index.sorted.reserve(t.list.size());
            for (RecordBase* r : t.list) index.sorted.emplace_back(fd.ops->number(t.fields(r)), r);
            // Ties in any order: every window's candidates are put in row-key order afterwards. A
            // history written as it happened is in date order already.
            auto byDate = [](const auto& a, const auto& b) { return a.first < b.first; };
            if (!std::is_sorted(index.sorted.begin(), index.sorted.end(), byDate)) std::sort(index.sorted.begin(), index.sorted.end(), byDate);
        }
        std::vector<RecordBase*> out;
        index.forRange(lo, hi, [&](RecordBase* r) { out.push_back(r); });
        auto byPk = [](const RecordBase* a, const RecordBase* b) { return a->pk() < b->pk(); };
        if (!std::is_sorted(out.begin(), out.end(), byPk)) std::sort(out.begin(), out.end(), byPk);
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    std::vector<RecordBase*> out;
    if (indexCandidates(t, filter, out)) return out;
    inPkOrder = t.loaded;
    return t.list;
}

std::vector<RecordBase*> Store::fetchRecords(Entity e, const std::vector<FilterTerm>& filter, const std::vector<SortTerm>& sort) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    std::vector<RecordBase*> out;
    if (!t.loaded) {
        std::vector<FilterTerm> servable;
        if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable, &filter);
        else ensureLoaded(e);
    }
    const FilterTerm* idTerm = nullptr;
    for (const FilterTerm& term : filter)
        if (term.field == t.schema.idField && term.op == FilterOp::Eq && std::holds_alternative<QUuid>(term.value)) idTerm = &term;
    if (idTerm) {
        if (RecordBase* r = recordById(e, std::get<QUuid>(idTerm->value)); r && matches(t, r, filter)) out.push_back(r);
        return out;
    }
    bool inPkOrder = true;
    // One date or number key (the journal's newest first): the keys are read beside the row keys,
    // which break ties, while each record is tested, so the order is the stable one without
    // sorting into row-key order first.
    const FieldDesc* keyField = nullptr;
    if (sort.size() == 1 && !sort[0].localized) {
        const FieldDesc& fd = t.schema.fields[size_t(sort[0].field)];
        if (fd.kind == FieldKind::Date || fd.kind == FieldKind::Number) keyField = &fd;
    }
    struct Keyed {
        double key;
        qint64 pk;
        RecordBase* r;
    };
    std::vector<Keyed> keyed;
    for (RecordBase* r : candidates(t, filter, inPkOrder)) {
        if (!r->isLive() || !matches(t, r, filter)) continue;
        if (keyField) keyed.push_back({keyField->ops->number(t.fields(r)), r->pk(), r});
        else out.push_back(r);
    }
    if (keyField) {
        out.resize(keyed.size());
        if (keyed.size() >= 2) {
            const bool desc = sort[0].descending;
            auto before = [desc](const Keyed& a, const Keyed& b) {
                if (a.key != b.key) return desc ? a.key > b.key : a.key < b.key;
                return a.pk < b.pk;
            };
            // Rows in row-key order are mostly in date order too: newest first is then the list
            // turned round, and either needs no sort.
            if (!std::is_sorted(keyed.begin(), keyed.end(), before)) {
                // Turned round, rows of one moment (a sale's lines) stay in row-key order.
                std::reverse(keyed.begin(), keyed.end());
                for (auto run = keyed.begin(); run != keyed.end();) {
                    auto end = std::find_if(run, keyed.end(), [&](const Keyed& k) { return k.key != run->key; });
                    std::reverse(run, end);
                    run = end;
                }
                if (!std::is_sorted(keyed.begin(), keyed.end(), before)) std::sort(keyed.begin(), keyed.end(), before);
            }
        }
        for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].r;
        stampCohort(out);
        return out;
    }
    if (!inPkOrder) std::sort(out.begin(), out.end(), [](const RecordBase* a, const RecordBase* b) { return a->pk() < b->pk(); });
    if (sort.empty() || out.size() < 2) {
        stampCohort(out);
        return out;
    }

    // Localized text keys are turned into collation keys once when there are many records.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::vector<QCollatorSortKey>> keys;
    // Always through sort keys, so a list sorts the same whatever its length.
    const bool precompute = true;
    // Dates and numbers that are always present are compared as plain doubles read once.
    std::vector<std::vector<double>> numbers;
    for (const SortTerm& s : sort) {
        keys.emplace_back();
        numbers.emplace_back();
        const FieldDesc& fd = t.schema.fields[size_t(s.field)];
        if (s.localized && precompute) {
            keys.back().reserve(out.size());
            for (RecordBase* r : out) keys.back().push_back(collator.sortKey(fd.ops->text(t.fields(r))));
        } else if (!s.localized && (fd.kind == FieldKind::Date || fd.kind == FieldKind::Number)) {
            numbers.back().reserve(out.size());
            for (RecordBase* r : out) numbers.back().push_back(fd.ops->number(t.fields(r)));
        }
    }
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < sort.size(); ++k) {
            const SortTerm& s = sort[k];
            const FieldOps* ops = t.schema.fields[size_t(s.field)].ops;
            int c;
            if (s.localized) {
                c = precompute ? keys[k][a].compare(keys[k][b])
                               : collator.compare(ops->text(t.fields(out[a])), ops->text(t.fields(out[b])));
            } else if (!numbers[k].empty()) {
                const double x = numbers[k][a], y = numbers[k][b];
                c = x < y ? -1 : (y < x ? 1 : 0);
            } else {
                c = ops->compareFields(t.fields(out[a]), t.fields(out[b]));
            }
            if (c != 0) return s.descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<RecordBase*> sorted;
    sorted.reserve(out.size());
    for (size_t i : order) sorted.push_back(out[i]);
    stampCohort(sorted);
    return sorted;
}

bool Store::sqlReadsAsMemory(EntityTableBase& t, const std::vector<FilterTerm>& filter) const {
    // Correcting for touched records alone misses records whose owner changed: only groups() handles
    // an owner's filter in SQL.
    for (const FilterTerm& term : filter)
        if (term.op == FilterOp::Through) return false;
    for (const FilterTerm& term : filter)
        if (!sqlAgreesWithMemory(t.schema.fields[size_t(term.field)], term.op, term.value)) return false;
    return true;
}

bool Store::coveredByIndex(const EntityTableBase& t, const std::vector<int>& columns) const {
    // A file of an earlier version opened for reading keeps its own indexes.
    if (earlierIndexSet_ >= 0) return false;
    for (const IndexDDL& i : schemaIndexes()) {
        if (i.entity != t.schema.entity) continue;
        if (std::all_of(columns.begin(), columns.end(), [&](int c) {
                return std::find(i.columns.begin(), i.columns.end(), c) != i.columns.end();
            }))
            return true;
    }
    return false;
}

void Store::forTouched(EntityTableBase& t, const std::vector<FilterTerm>& filter, const std::function<void(const void*, int)>& f) {
    // "Linked to something" is tested on the saved fields as the file reads them: a link to a
    // record deleted since reads as nothing in memory, but its row still holds that record's key.
    std::vector<FilterTerm> rest;
    std::vector<const FieldOps*> linked;
    for (const FilterTerm& term : filter) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        const auto* r = std::get_if<const RecordBase*>(&term.value);
        const bool nothing = std::holds_alternative<std::monostate>(term.value) || (r && !*r);
        if (fd.kind == FieldKind::ToOne && term.op == FilterOp::Ne && nothing) linked.push_back(fd.ops);
        else rest.push_back(term);
    }
    auto savedMatches = [&](const void* fields) {
        for (const FieldOps* ops : linked)
            if (!ops->one(fields)) return false;
        return matchesFields(t, fields, rest);
    };
    // A record nobody touched since the last save reads in memory as its row in the file does, so
    // only touched ones can make memory's answer differ from the file's.
    for (RecordBase* r : touched_) {
        if (r->entity() != t.schema.entity) continue;
        if (r->state() == State::Stored || r->state() == State::Deleted) {
            const void* saved = t.snapshot(r);
            const void* fields = saved ? saved : t.fields(r);
            if (savedMatches(fields)) f(fields, -1);
        }
        if (r->isLive() && matches(t, r, filter)) f(t.fields(r), +1);
    }
}

int Store::countRecords(Entity e, const std::vector<FilterTerm>& filter) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    if (!t.loaded) {
        if (sqlReadsAsMemory(t, filter)) {
            // SQLite counts the file; the records in memory are counted as memory holds them
            // instead of as the file does (unsaved inserts, changes and deletions).
            std::string sql = std::string("SELECT count(*) FROM \"") + t.schema.name + '"';
            std::vector<std::function<int(sqlite3_stmt*)>> binds;
            sqlWhere(t, filter, sql, binds);
            sqlite3_stmt* st = prepare(sql);
            for (auto& b : binds) bound(b(st), Doing::Reading);
            const int rc = sqlite3_step(st);
            qint64 n = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
            sqlite3_reset(st);
            if (rc != SQLITE_ROW) fail(QStringLiteral("The store could not be read"));
            forTouched(t, filter, [&n](const void*, int sign) { n += sign; });
            return int(n);
        }
        std::vector<FilterTerm> servable;
        if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable);
        else ensureLoaded(e);
    }
    int n = 0;
    bool inPkOrder = true;
    for (RecordBase* r : candidates(t, filter, inPkOrder))
        if (r->isLive() && matches(t, r, filter)) ++n;
    return n;
}

} // namespace vl
