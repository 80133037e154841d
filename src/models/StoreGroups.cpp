// Grouped sums and groups: sums and groupings added up in SQL where the file can (on a reader of
// their own when read ahead), merged with what memory holds that the file does not yet, or walked
// in memory in the order a walk of the owners would meet the rows. Relies on the reads of
// StoreFetching.cpp for what must be in memory first.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace vl {

using namespace interior;

namespace {

// Adds up the rows of a grouped sum's statement (the group's key, then the values; ungrouped: NULL,
// the count, then the sums) as SQLite hands them over.
bool addSumRows(sqlite3_stmt* st, bool grouped, size_t fields, std::unordered_map<qint64, Sums>& out) {
    const int first = grouped ? 1 : 2;
    qint64 lastKey = -1;
    Sums* last = nullptr;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_type(st, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(st, 0);
        if (!last || key != lastKey) {
            last = &out[key];
            if (last->values.empty()) last->values.assign(fields, 0.0);
            lastKey = key;
        }
        // NULL reads as 0, which leaves the sum as total() leaves it.
        last->count += grouped ? 1 : sqlite3_column_int64(st, 1);
        for (size_t i = 0; i < fields; ++i) last->values[i] += sqlite3_column_double(st, int(i) + first);
    }
    return rc == SQLITE_DONE;
}

// Runs a statement on a reader connection opened for it, then closes it.
bool readAlone(const QString& path, std::pair<quint64, quint64> identity, const std::string& sql,
               const std::vector<std::function<int(sqlite3_stmt*)>>& binds, const std::function<bool(sqlite3_stmt*)>& read) {
    sqlite3* db = openReader(path, identity);
    sqlite3_stmt* st = nullptr;
    bool ok = db && sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) == SQLITE_OK;
    for (const auto& b : binds) ok = ok && b(st) == SQLITE_OK;
    ok = ok && read(st);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return ok;
}

} // namespace

void Store::startAhead(std::unique_ptr<Ahead> ahead, std::string sql, std::vector<std::function<int(sqlite3_stmt*)>> binds,
                       std::function<bool(sqlite3_stmt*, Ahead&)> read) {
    // Asking twice starts one read; a few are kept at most.
    for (const auto& a : aheads_)
        if (a->groups == ahead->groups && a->entity == ahead->entity && sameTerms(a->filter, ahead->filter) && a->group == ahead->group
            && a->fields == ahead->fields && a->specs == ahead->specs && a->saves == saves_)
            return;
    if (aheads_.size() >= 4) aheads_.erase(aheads_.begin());
    ahead->saves = saves_;
    Ahead* a = ahead.get();
    a->thread = std::thread([a, sql = std::move(sql), binds = std::move(binds), read = std::move(read), path = path_, identity = fileIdentity_] {
        a->failed = !readAlone(path, identity, sql, binds, [&](sqlite3_stmt* st) { return read(st, *a); });
    });
    aheads_.push_back(std::move(ahead));
}

std::unique_ptr<Store::Ahead> Store::takeAhead(bool groups, Entity e, const std::vector<FilterTerm>& filter, int group,
                                               const std::vector<int>& fields, const std::vector<GroupSpec>& specs) {
    for (auto it = aheads_.begin(); it != aheads_.end(); ++it) {
        Ahead& a = **it;
        if (a.groups != groups || a.entity != e || !sameTerms(a.filter, filter) || a.group != group || a.fields != fields || a.specs != specs)
            continue;
        std::unique_ptr<Ahead> taken = std::move(*it);
        aheads_.erase(it);
        taken->thread.join();
        if (taken->failed) return nullptr;
        // A save since may have changed the file under it, unless the read began with nothing
        // touched and no record of the types it read has changed since (a sign-in's log line).
        const bool untouchedTypes = !taken->generations.empty() && std::all_of(taken->generations.begin(), taken->generations.end(), [this](const auto& g) {
            return generation(g.first) == g.second;
        });
        if (taken->saves != saves_ && !untouchedTypes) return nullptr;
        return taken;
    }
    return nullptr;
}

GroupedSums Store::sumRecords(Entity e, const std::vector<FilterTerm>& filter, int group, const std::vector<int>& fields) {
    GroupedSums out;
    out.none_.values.assign(fields.size(), 0.0);
    for (auto& [key, sums] : sumRecords(e, filter, group, -1, fields)) out.groups_.emplace(key.first, std::move(sums));
    return out;
}

std::map<std::pair<qint64, QString>, Sums> Store::sumRecords(Entity e, const std::vector<FilterTerm>& filter, int group, int split,
                                                             const std::vector<int>& fields, bool ahead) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    const auto& all = t.schema.fields;
    if (group >= 0 && (size_t(group) >= all.size() || all[size_t(group)].kind != FieldKind::ToOne))
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Sums can only be grouped by a link to one record."));
    if (split >= 0 && (group < 0 || size_t(split) >= all.size() || all[size_t(split)].kind != FieldKind::Text))
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Sums can only be split by a text field within a link's groups."));
    for (int f : fields) {
        const FieldKind k = f >= 0 && size_t(f) < all.size() ? all[size_t(f)].kind : FieldKind::Text;
        if (k != FieldKind::Int && k != FieldKind::Number && k != FieldKind::OptNumber)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Only number fields can be summed."));
    }
    // Groups are gathered under a small number for each text value met (a handful of movement
    // types), so a row costs one look-up of two integers, not a text's hash.
    struct PairHash {
        size_t operator()(const std::pair<qint64, int>& k) const { return std::hash<qint64>()(k.first * 1000003 + k.second); }
    };
    std::unordered_map<std::pair<qint64, int>, Sums, PairHash> sums;
    std::vector<QString> texts;
    std::vector<QByteArray> utf8;
    QHash<QString, int> numberOfText;
    QHash<QByteArray, int> numberOfBytes;
    auto textNumber = [&](const QString& v) {
        const auto it = numberOfText.constFind(v);
        if (it != numberOfText.constEnd()) return *it;
        texts.push_back(v);
        utf8.push_back(v.toUtf8());
        numberOfText.insert(v, int(texts.size() - 1));
        numberOfBytes.insert(utf8.back(), int(texts.size() - 1));
        return int(texts.size() - 1);
    };
    auto groupOf = [&](std::pair<qint64, int> key) -> Sums& {
        Sums& s = sums[key];
        if (s.values.empty()) s.values.assign(fields.size(), 0.0);
        return s;
    };
    const FieldOps* groupOps = group >= 0 ? all[size_t(group)].ops : nullptr;
    const FieldOps* splitOps = split >= 0 ? all[size_t(split)].ops : nullptr;
    // Keys as the file writes them: the linked record's row key, whatever has become of it since.
    auto add = [&](const void* f, int sign) {
        const RecordBase* g = groupOps ? groupOps->one(f) : nullptr;
        Sums& s = groupOf({g ? g->pk() : 0, splitOps ? textNumber(splitOps->text(f)) : 0});
        s.count += sign;
        for (size_t i = 0; i < fields.size(); ++i) {
            const double v = all[size_t(fields[i])].ops->number(f);
            if (!std::isnan(v)) s.values[i] += sign * v;
        }
    };
    bool answered = false;
    if (!t.loaded && sqlReadsAsMemory(t, filter)) {
        // Grouped sums are added up here as the rows come: SQLite's GROUP BY sorts every row first
        // unless an index already holds them in the group's order, and that sort costs more than
        // the reading.
        auto column = [&](int f) { return std::string("\"") + all[size_t(f)].name + "\""; };
        std::string sql = "SELECT ";
        sql += group >= 0 ? column(group) : std::string("NULL, count(*)");
        for (int f : fields) sql += group >= 0 ? ", " + column(f) : ", total(" + column(f) + ")";
        if (split >= 0) sql += ", " + column(split);
        sql += std::string(" FROM \"") + t.schema.name + '"';
        // Over every row, one pass along the table is quicker than a look-up of each row from the
        // link's index, unless an index holds every column asked for.
        if (filter.empty()) {
            std::vector<int> columns = fields;
            if (group >= 0) columns.push_back(group);
            if (split >= 0) columns.push_back(split);
            if (!coveredByIndex(t, columns)) sql += " NOT INDEXED";
        }
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        sqlWhere(t, filter, sql, binds);
        if (ahead) {
            if (split >= 0) return {};
            auto a = std::make_unique<Ahead>();
            a->entity = e;
            a->filter = filter;
            a->group = group;
            a->fields = fields;
            startAhead(std::move(a), sql, binds, [grouped = group >= 0, n = fields.size()](sqlite3_stmt* st, Ahead& into) {
                return addSumRows(st, grouped, n, into.sums);
            });
            return {};
        }
        if (split < 0) {
            std::unordered_map<qint64, Sums> rows;
            if (std::unique_ptr<Ahead> early = takeAhead(false, e, filter, group, fields, {})) {
                rows = std::move(early->sums);
            } else {
                sqlite3_stmt* st = prepare(sql);
                std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
                for (auto& b : binds) bound(b(st), Doing::Reading);
                if (!addSumRows(st, group >= 0, fields.size(), rows)) fail(QStringLiteral("The store could not be read"));
            }
            for (auto& [key, rowSums] : rows) sums.emplace(std::pair<qint64, int>{key, 0}, std::move(rowSums));
        } else {
            sqlite3_stmt* st = prepare(sql);
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
            for (auto& b : binds) bound(b(st), Doing::Reading);
            const int first = 1;
            const int splitColumn = first + int(fields.size());
            std::pair<qint64, int> lastKey{-1, -1};
            int lastText = -1;
            QByteArray lastBytes;
            Sums* last = nullptr;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, splitColumn));
                const int n = sqlite3_column_bytes(st, splitColumn);
                const QByteArray raw = QByteArray::fromRawData(bytes ? bytes : "", n);
                // Neighbouring rows mostly share their text (a day of sales).
                int text;
                if (lastText >= 0 && lastBytes == raw) {
                    text = lastText;
                } else {
                    const auto it = numberOfBytes.constFind(raw);
                    text = it != numberOfBytes.constEnd() ? *it : textNumber(QString::fromUtf8(raw));
                    lastText = text;
                    lastBytes = utf8[size_t(text)];
                }
                const std::pair<qint64, int> key{sqlite3_column_type(st, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(st, 0), text};
                if (!last || key != lastKey) {
                    last = &groupOf(key);
                    lastKey = key;
                }
                last->count += 1;
                for (size_t i = 0; i < fields.size(); ++i) last->values[i] += sqlite3_column_double(st, int(i) + first);
            }
            if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
        }
        forTouched(t, filter, add);
        answered = true;
    }
    if (ahead) return {};
    if (!answered) {
        if (!t.loaded) {
            std::vector<FilterTerm> servable;
            if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable);
            else ensureLoaded(e);
        }
        bool inPkOrder = true;
        for (RecordBase* r : candidates(t, filter, inPkOrder))
            if (r->isLive() && matches(t, r, filter)) add(t.fields(r), +1);
    }
    // As memory reads links: one to a record that is not live is a link to nothing. A key whose
    // row was never read is taken as a live row's (a link of this store is cleared when its
    // record goes).
    std::map<std::pair<qint64, QString>, Sums> out;
    EntityTableBase* target = group >= 0 ? &table(all[size_t(group)].target) : nullptr;
    for (auto& [key, s] : sums) {
        if (s.count == 0) continue;   // the one row of an ungrouped count over nothing, or all taken out
        qint64 pk = key.first;
        if (pk && target) {
            const RecordBase* g = target->recordByPk(pk);
            if (g ? !g->isLive() : target->loaded) pk = 0;
        }
        auto [at, added] = out.try_emplace({pk, split >= 0 ? texts[size_t(key.second)] : QString()});
        Sums& o = at->second;
        if (added) {
            o = std::move(s);
            continue;
        }
        o.count += s.count;
        for (size_t i = 0; i < fields.size(); ++i) o.values[i] += s.values[i];
    }
    std::erase_if(out, [](const auto& g) { return g.second.count == 0; });
    return out;
}

namespace {

// The groups of Store::groups as they are met, keyed by the bytes of their key (each text's length
// and UTF-8 bytes, each link's row key), so a row read from SQLite is placed without a QString.
class GroupTally {
public:
    // `owners`: the owner link's type, whose fields spec.byOwner names.
    GroupTally(const GroupSpec& spec, const std::vector<FieldDesc>& fields, const EntityTableBase* owners)
        : spec_(spec), fields_(fields), ownerTable_(owners) {
        for (int field : spec.by) keyFields_.push_back(&fields[size_t(field)]);
        for (int field : spec.byOwner) keyFields_.push_back(&owners->schema.fields[size_t(field)]);
        auto column = [&](int field) {
            const auto at = std::find(numbers_.begin(), numbers_.end(), field);
            if (at != numbers_.end()) return size_t(at - numbers_.begin());
            numbers_.push_back(field);
            return numbers_.size() - 1;
        };
        for (int field : spec.sums) sumAt_.push_back(column(field));
        for (auto [a, b] : spec.products) productAt_.emplace_back(column(a), column(b));
    }

    // The number fields a statement reads after the key fields, each once.
    const std::vector<int>& numberFields() const { return numbers_; }

    // rank orders the records: the owner's row key, then the record's own.
    static quint64 rank(qint64 owner, qint64 pk) { return (quint64(owner) << 32) | quint64(pk); }

    // Adds one record; `key` holds its key bytes, `value(i)` its i-th value (NaN: absent),
    // `makeKey` the key's values, asked for a new group only.
    template <class MakeKey>
    void add(std::string_view key, qint64 owner, const double* values, MakeKey makeKey) {
        const size_t g = groupOf(key, makeKey);
        const size_t w = width();
        counts_[g] += 1;
        double* sums = sums_.data() + g * w;
        for (size_t i = 0; i < w; ++i)
            if (!std::isnan(values[i])) sums[i] += values[i];
        // Records come in owner order, so an owner not seen last in this group is a new one.
        if (owner != 0 && lastOwner_[g] != owner) {
            lastOwner_[g] = owner;
            owners_[g] += 1;
        }
    }

    // Whether the groups are by the window of the owner's date too.
    bool byWindow() const { return spec_.ownerDate >= 0; }
    // The window of an owner's date (NaN: none), or -1.
    int windowOf(double date) const {
        const auto& w = spec_.windows;
        if (std::isnan(date)) return -1;
        const auto at = std::upper_bound(w.begin(), w.end(), date);
        if (at == w.begin() || at == w.end()) return -1;
        return int(at - w.begin()) - 1;
    }

    // A record in memory; `window` as windowOf gives it for its owner.
    void addRecord(const void* f, int window = -1) {
        if (byWindow() && window < 0) return;
        // As memory reads links, one to a deleted record leads to nothing.
        const RecordBase* owner = spec_.owner >= 0 ? fields_[size_t(spec_.owner)].ops->one(f) : nullptr;
        if (owner && !owner->isLive()) owner = nullptr;
        const void* of = owner && ownerTable_ ? ownerTable_->fields(owner) : nullptr;
        // The fields of the key, the owner's read as absent without an owner.
        auto source = [&](size_t i) { return i < spec_.by.size() ? f : of; };
        key_.clear();
        if (byWindow()) appendWindow(window);
        for (size_t i = 0; i < keyFields_.size(); ++i) {
            const FieldDesc& fd = *keyFields_[i];
            const void* from = source(i);
            if (fd.kind == FieldKind::ToOne) {
                const RecordBase* r = from ? fd.ops->one(from) : nullptr;
                appendLink(r ? r->pk() : 0);
            } else {
                const QByteArray text = from ? fd.ops->text(from).toUtf8() : QByteArray();
                appendText(std::string_view(text.constData(), size_t(text.size())));
            }
        }
        values_.clear();
        for (int field : spec_.sums) values_.push_back(fields_[size_t(field)].ops->number(f));
        for (auto [a, b] : spec_.products) values_.push_back(fields_[size_t(a)].ops->number(f) * fields_[size_t(b)].ops->number(f));
        add(key_, owner ? owner->pk() : 0, values_.data(), [&] {
            std::vector<Value> key;
            if (byWindow()) key.emplace_back(qint64(window));
            for (size_t i = 0; i < keyFields_.size(); ++i) {
                const FieldDesc& fd = *keyFields_[i];
                const void* from = source(i);
                if (fd.kind == FieldKind::ToOne) {
                    const RecordBase* r = from ? fd.ops->one(from) : nullptr;
                    key.emplace_back(qint64(r ? r->pk() : 0));
                } else {
                    key.emplace_back(from ? fd.ops->text(from) : QString());
                }
            }
            return key;
        });
    }

    // The current row of a statement whose columns are the owner, the pk, and then the key fields
    // and the values at the columns `cols` names (the key fields', then numberFields()'); `window`
    // as windowOf gives it for the row's owner.
    void addRow(sqlite3_stmt* st, const int* cols, int window = -1) {
        if (byWindow() && window < 0) return;
        key_.clear();
        if (byWindow()) appendWindow(window);
        const int n = int(keyFields_.size());
        for (int i = 0; i < n; ++i) {
            if (keyFields_[size_t(i)]->kind == FieldKind::ToOne) {
                appendLink(sqlite3_column_int64(st, cols[i]));
            } else {
                appendText(columnBytes(st, cols[i]));
            }
        }
        read_.clear();
        for (size_t i = 0; i < numbers_.size(); ++i) {
            const int col = cols[size_t(n) + i];
            // Only an optional number's column can hold NULL.
            const bool optional = fields_[size_t(numbers_[i])].kind == FieldKind::OptNumber;
            read_.push_back(optional && sqlite3_column_type(st, col) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                                                    : sqlite3_column_double(st, col));
        }
        // Products as memory works them out, in doubles.
        values_.clear();
        for (size_t i : sumAt_) values_.push_back(read_[i]);
        for (auto [a, b] : productAt_) values_.push_back(read_[a] * read_[b]);
        add(key_, sqlite3_column_int64(st, 0), values_.data(), [&] {
            std::vector<Value> key;
            if (byWindow()) key.emplace_back(qint64(window));
            for (int i = 0; i < n; ++i) {
                if (keyFields_[size_t(i)]->kind == FieldKind::ToOne) {
                    key.emplace_back(qint64(sqlite3_column_int64(st, cols[i])));
                } else {
                    const std::string_view text = columnBytes(st, cols[i]);
                    key.emplace_back(QString::fromUtf8(text.data(), qsizetype(text.size())));
                }
            }
            return key;
        });
    }

    // A text column's UTF-8 bytes as stored: read as a blob, SQLite neither copies nor terminates them.
    static std::string_view columnBytes(sqlite3_stmt* st, int col) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, col))) : std::string_view();
    }

    std::vector<Group> take() {
        const size_t w = width();
        for (size_t g = 0; g < groups_.size(); ++g) {
            groups_[g].count = counts_[g];
            groups_[g].owners = owners_[g];
            groups_[g].values.assign(sums_.begin() + std::ptrdiff_t(g * w), sums_.begin() + std::ptrdiff_t((g + 1) * w));
        }
        return std::move(groups_);
    }

private:
    size_t width() const { return spec_.sums.size() + spec_.products.size(); }
    void appendLink(qint64 pk) {
        key_.push_back('L');
        key_.append(reinterpret_cast<const char*>(&pk), sizeof pk);
    }
    void appendWindow(int window) {
        key_.push_back('W');
        key_.append(reinterpret_cast<const char*>(&window), sizeof window);
    }
    void appendText(std::string_view text) {
        const auto length = uint32_t(text.size());
        key_.push_back('T');
        key_.append(reinterpret_cast<const char*>(&length), sizeof length);
        key_.append(text);
    }

    static uint64_t hashOf(std::string_view s) {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 29);
    }

    // An open-addressed table of the groups by their key bytes, kept in one buffer: a year of sale
    // lines is placed row by row, so the look-up is most of the work.
    template <class MakeKey>
    size_t groupOf(std::string_view key, MakeKey& makeKey) {
        const uint64_t h = hashOf(key);
        if (slots_.empty()) slots_.assign(64, Slot{});
        size_t mask = slots_.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.group == kEmpty) break;
            if (slot.hash == h) {
                const auto [at, length] = keyAt_[slot.group];
                if (std::string_view(keys_.data() + at, length) == key) return slot.group;
            }
        }
        const size_t g = groups_.size();
        keyAt_.emplace_back(keys_.size(), key.size());
        keys_.append(key);
        Group fresh;
        fresh.key = makeKey();
        groups_.push_back(std::move(fresh));
        counts_.push_back(0);
        owners_.push_back(0);
        lastOwner_.push_back(0);
        sums_.resize(sums_.size() + width(), 0.0);
        if (2 * groups_.size() > slots_.size()) {
            std::vector<Slot> old(slots_.size() * 2, Slot{});
            old.swap(slots_);
            mask = slots_.size() - 1;
            for (const Slot& o : old)
                if (o.group != kEmpty) place(o, mask);
        }
        place(Slot{h, uint32_t(g)}, mask);
        return g;
    }

    static constexpr uint32_t kEmpty = ~0u;
    struct Slot {
        uint64_t hash = 0;
        uint32_t group = kEmpty;
    };
    void place(const Slot& s, size_t mask) {
        size_t i = size_t(s.hash) & mask;
        while (slots_[i].group != kEmpty) i = (i + 1) & mask;
        slots_[i] = s;
    }

    const GroupSpec spec_;   // a copy: a tally may outlive the call that made it (a read ahead)
    const std::vector<FieldDesc>& fields_;
    const EntityTableBase* ownerTable_;
    std::vector<const FieldDesc*> keyFields_;   // by, then byOwner
    std::vector<Slot> slots_;
    std::string keys_;
    std::vector<std::pair<size_t, size_t>> keyAt_;
    std::vector<Group> groups_;
    std::vector<qint64> counts_, owners_, lastOwner_;
    std::vector<double> sums_;
    std::string key_;
    std::vector<double> values_, read_;
    std::vector<int> numbers_;
    std::vector<size_t> sumAt_;
    std::vector<std::pair<size_t, size_t>> productAt_;
};

// The rows of a grouped read (the owner, the pk, then the columns each tally names), added to the
// tallies as a walk of the owners meets them: read along the keys, only the owners asked for; each
// row with the windows of its owner's date, worked out once per owner. `before(rank)` comes ahead
// of each row added (what memory holds merges in there).
struct RowWalk {
    enum class Walked { done, disorder, failed };
    // The owners asked for, by key from ownersFrom (read along the keys only), and their dates.
    qint64 ownersFrom = 0;
    std::vector<bool> isOwner;
    std::unordered_map<qint64, double> ownerDates;
    bool byDate = false;

    // `disorder`: a row came before the last, as when a record was moved to an earlier owner, and
    // the read is to be made owner by owner.
    template <class Before>
    Walked rows(sqlite3_stmt* st, std::vector<GroupTally>& tallies, const std::vector<std::vector<int>>& cols, bool alongKeys,
                Before&& before) const {
        quint64 last = 0;
        qint64 windowsOf = -1;
        std::vector<int> windows(tallies.size(), -1);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const qint64 o = sqlite3_column_int64(st, 0);
            if (alongKeys && (o < ownersFrom || o - ownersFrom >= qint64(isOwner.size()) || !isOwner[size_t(o - ownersFrom)])) continue;
            const quint64 rank = GroupTally::rank(o, sqlite3_column_int64(st, 1));
            if (rank < last) return Walked::disorder;
            last = rank;
            before(rank);
            if (byDate && o != windowsOf) {
                windowsOf = o;
                const auto at = ownerDates.find(o);
                const double date = at == ownerDates.end() ? std::nan("") : at->second;
                for (size_t i = 0; i < tallies.size(); ++i) windows[i] = tallies[i].byWindow() ? tallies[i].windowOf(date) : -1;
            }
            for (size_t i = 0; i < tallies.size(); ++i) tallies[i].addRow(st, cols[i].data(), windows[i]);
        }
        return rc == SQLITE_DONE ? Walked::done : Walked::failed;
    }
};

std::string keysJson(const std::vector<qint64>& keys) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(keys[i]);
    }
    return out + ']';
}

} // namespace

std::vector<std::vector<Group>> Store::groupRecords(Entity e, const std::vector<FilterTerm>& filter,
                                                    const std::vector<GroupSpec>& specs, bool ahead) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    const auto& all = t.schema.fields;
    auto kindOf = [&](int f) { return f >= 0 && size_t(f) < all.size() ? all[size_t(f)].kind : FieldKind::ToMany; };
    auto isNumber = [&](int f) {
        const FieldKind k = kindOf(f);
        return k == FieldKind::Int || k == FieldKind::Number || k == FieldKind::OptNumber;
    };
    auto invalid = [](const char* why) { return StoreError(StoreError::Kind::Invalid, QString::fromUtf8(why)); };
    if (specs.empty()) throw invalid("Records can only be grouped by at least one grouping.");
    for (const GroupSpec& spec : specs) {
        for (int f : spec.by) {
            const FieldKind k = kindOf(f);
            if (k != FieldKind::Text && k != FieldKind::OptText && k != FieldKind::ToOne)
                throw invalid("Records can only be grouped by texts and links to one record.");
        }
        for (int f : spec.sums)
            if (!isNumber(f)) throw invalid("Only number fields can be summed.");
        for (auto [a, b] : spec.products)
            if (!isNumber(a) || !isNumber(b)) throw invalid("Only number fields can be summed.");
        if (spec.owner >= 0 && kindOf(spec.owner) != FieldKind::ToOne) throw invalid("The owner must be a link to one record.");
    }
    for (const FilterTerm& term : filter)
        if (term.op == FilterOp::Through && (kindOf(term.field) != FieldKind::ToOne || !term.through))
            throw invalid("Only a link to one record leads to a record to match.");

    // The owner link: the one asked for, else the one the filter goes through; the same for every
    // grouping. Records are met owner by owner, and a touched owner's records are taken from memory.
    int through = -1;
    for (const FilterTerm& term : filter)
        if (term.op == FilterOp::Through && through < 0) through = term.field;
    const int owner = specs.front().owner >= 0 ? specs.front().owner : through;
    for (const GroupSpec& spec : specs)
        if ((spec.owner >= 0 ? spec.owner : through) != owner) throw invalid("Groupings read together must count the same owner.");
    bool sqlReads = true;
    std::vector<FilterTerm> ownerTerms;
    for (const FilterTerm& term : filter) {
        if (term.op != FilterOp::Through) {
            sqlReads = sqlReads && sqlAgreesWithMemory(all[size_t(term.field)], term.op, term.value);
            continue;
        }
        if (term.field != owner) {
            sqlReads = false;
            continue;
        }
        EntityTableBase& ot = table(all[size_t(term.field)].target);
        sqlReads = sqlReads && sqlReadsAsMemory(ot, *term.through);
        ownerTerms.insert(ownerTerms.end(), term.through->begin(), term.through->end());
    }
    const FieldDesc* ownerField = owner >= 0 ? &all[size_t(owner)] : nullptr;
    EntityTableBase* ownerTable = ownerField ? &table(ownerField->target) : nullptr;
    for (const GroupSpec& spec : specs) {
        if (spec.byOwner.empty()) continue;
        if (!ownerTable) throw invalid("Records can only be grouped by their owner's fields when they have an owner.");
        const auto& ownerFields = ownerTable->schema.fields;
        for (int f : spec.byOwner) {
            const FieldKind k = f >= 0 && size_t(f) < ownerFields.size() ? ownerFields[size_t(f)].kind : FieldKind::ToMany;
            if (k != FieldKind::Text && k != FieldKind::OptText && k != FieldKind::ToOne)
                throw invalid("Records can only be grouped by texts and links to one record.");
        }
    }
    const int ownerList = ownerField ? ownerField->inverse : -1;
    const bool hasList = ownerList >= 0 && table(ownerField->target).schema.fields[size_t(ownerList)].kind == FieldKind::ToMany;
    if (ownerField && !hasList) sqlReads = false;

    // Groupings by the window of the owner's date: one date field of the owner for all of them.
    int ownerDate = -1;
    for (const GroupSpec& spec : specs) {
        if (spec.ownerDate < 0) continue;
        const FieldKind k = ownerField && size_t(spec.ownerDate) < table(ownerField->target).schema.fields.size()
                                ? table(ownerField->target).schema.fields[size_t(spec.ownerDate)].kind
                                : FieldKind::ToMany;
        if (k != FieldKind::Date && k != FieldKind::OptDate) throw invalid("Windows are of a date of the owner.");
        if (ownerDate >= 0 && ownerDate != spec.ownerDate) throw invalid("Groupings read together must window the same date.");
        if (spec.windows.size() < 2 || !std::is_sorted(spec.windows.begin(), spec.windows.end()))
            throw invalid("Windows need ascending bounds.");
        ownerDate = spec.ownerDate;
    }
    const FieldOps* dateOps = ownerDate >= 0 ? table(ownerField->target).schema.fields[size_t(ownerDate)].ops : nullptr;

    std::vector<GroupSpec> walked = specs;
    for (GroupSpec& spec : walked) spec.owner = owner;
    std::vector<GroupTally> tallies;
    tallies.reserve(walked.size());
    for (const GroupSpec& spec : walked) tallies.emplace_back(spec, all, ownerTable);
    auto takeAll = [&] {
        std::vector<std::vector<Group>> out;
        for (GroupTally& tally : tallies) out.push_back(tally.take());
        return out;
    };
    auto ownerKey = [&](const RecordBase* r) -> qint64 {
        if (!ownerField) return 0;
        const RecordBase* o = ownerField->ops->one(t.fields(r));
        return o && o->isLive() ? o->pk() : 0;
    };
    // A record in memory, to every grouping, with its live owner's date as memory holds it.
    auto addRecord = [&](const RecordBase* r) {
        double date = std::nan("");
        if (dateOps) {
            const RecordBase* o = ownerField->ops->one(t.fields(r));
            if (o && o->isLive()) date = dateOps->number(table(ownerField->target).fields(o));
        }
        for (GroupTally& tally : tallies) tally.addRecord(t.fields(r), tally.byWindow() ? tally.windowOf(date) : -1);
    };
    auto byRank = [&](std::vector<std::pair<quint64, RecordBase*>>& v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };

    if (ahead && (t.loaded || !sqlReads || !touched_.empty())) return {};
    if (!ahead && !t.loaded && sqlReads)
        if (std::unique_ptr<Ahead> early = takeAhead(true, e, filter, -1, {}, specs); early && touched_.empty()) return std::move(early->result);
    if (t.loaded || !sqlReads) {
        std::vector<std::pair<quint64, RecordBase*>> met;
        auto take = [&](RecordBase* r) {
            if (r->isLive() && matches(t, r, filter)) met.emplace_back(GroupTally::rank(ownerKey(r), r->pk()), r);
        };
        if (!t.loaded && hasList && !ownerTerms.empty()) {
            // The owners the filter asks for, and their lists: what a walk of them reads.
            EntityTableBase& ot = table(ownerField->target);
            std::vector<RecordBase*> owners = fetchRecords(ot.schema.entity, ownerTerms, {});
            completeListsOf(ot.schema.entity, owners, ownerList);
            const FieldOps* list = ot.schema.fields[size_t(ownerList)].ops;
            for (RecordBase* o : owners)
                for (RecordBase* r : list->many(ot.fields(o))) take(r);
        } else {
            if (!t.loaded) {
                std::vector<FilterTerm> servable;
                if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable);
                else ensureLoaded(e);
            }
            bool inPkOrder = true;
            for (RecordBase* r : candidates(t, filter, inPkOrder)) take(r);
        }
        byRank(met);
        for (const auto& [rank, r] : met) addRecord(r);
        return takeAll();
    }

    // SQL reads every record but the touched ones and those of affected owners (touched owners,
    // and the owners a touched record has in the file or in memory); memory gives those.
    std::vector<qint64> touchedKeys;
    std::vector<RecordBase*> affected;
    std::unordered_set<const RecordBase*> affectedSet;
    auto affect = [&](RecordBase* o) {
        if (o && affectedSet.insert(o).second) affected.push_back(o);
    };
    std::vector<std::pair<quint64, RecordBase*>> fromMemory;
    for (RecordBase* r : touched_) {
        if (ownerField && r->entity() == ownerField->target) affect(r);
        if (r->entity() != e) continue;
        if (inFile(r)) {
            touchedKeys.push_back(r->pk());
            if (ownerField) {
                const void* saved = t.snapshot(r);
                affect(ownerField->ops->one(saved ? saved : t.fields(r)));
            }
        }
        if (!r->isLive()) continue;
        if (RecordBase* o = ownerField ? ownerField->ops->one(t.fields(r)) : nullptr) affect(o);
        else if (matches(t, r, filter)) fromMemory.emplace_back(GroupTally::rank(0, r->pk()), r);
    }
    std::vector<qint64> affectedKeys;
    if (ownerField) {
        EntityTableBase& ot = table(ownerField->target);
        for (RecordBase* o : affected)
            if (inFile(o)) affectedKeys.push_back(o->pk());
        // A deleted owner's records still listed by it read as linked to nothing.
        completeListsOf(ot.schema.entity, affected, ownerList);
        const FieldOps* list = ot.schema.fields[size_t(ownerList)].ops;
        for (RecordBase* o : affected)
            for (RecordBase* r : list->many(ot.fields(o)))
                if (r->isLive() && matches(t, r, filter)) fromMemory.emplace_back(GroupTally::rank(ownerKey(r), r->pk()), r);
    }
    byRank(fromMemory);

    const std::string ownerCol = ownerField ? std::string("\"") + ownerField->name + "\"" : std::string();
    std::vector<FilterTerm> plain;
    for (const FilterTerm& term : filter)
        if (term.op != FilterOp::Through) plain.push_back(term);
    // The owners the filter asks for as the file holds them, with their dates when windows need them
    // (the owners whose records SQL reads are untouched, so the file's dates are memory's).
    std::vector<qint64> ownerKeys;
    RowWalk walk;
    walk.byDate = dateOps != nullptr;
    bool ownersRead = false;
    auto readOwners = [&] {
        ownersRead = true;
        EntityTableBase& ot = table(ownerField->target);
        std::string sql = std::string("SELECT pk") + (dateOps ? std::string(", \"") + ot.schema.fields[size_t(ownerDate)].name + "\"" : std::string())
                          + " FROM \"" + ot.schema.name + '"';
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        if (!ownerTerms.empty()) sqlWhere(ot, ownerTerms, sql, binds);
        sqlite3_stmt* st = prepare(sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : binds) bound(b(st), Doing::Reading);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const qint64 k = sqlite3_column_int64(st, 0);
            ownerKeys.push_back(k);
            if (dateOps)
                walk.ownerDates.emplace(k, sqlite3_column_type(st, 1) == SQLITE_NULL ? std::nan("") : sqlite3_column_double(st, 1));
        }
        if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    };
    if (dateOps) readOwners();
    // When the owners asked for lie together in key order, and so do their records (a shop's history
    // is written in time order), the table is read along its keys, each row's owner tested against
    // the owners' keys here, rather than looked up owner by owner through the link's index; the rows
    // then come in key order, which is owner order as long as no record was moved to an earlier
    // owner (if one was, the read starts again by owner).
    std::optional<std::pair<qint64, qint64>> range;
    if (ownerField && !ownerTerms.empty()) {
        const auto& indexed = indexedFields(e);
        if (std::find(indexed.begin(), indexed.end(), owner) != indexed.end()) {
            if (!ownersRead) readOwners();
            const std::vector<qint64>& keys = ownerKeys;
            const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
            if (!keys.empty() && bunched({qint64(keys.size()), *lo, *hi})) {
                walk.ownersFrom = *lo;
                walk.isOwner.assign(size_t(*hi - *lo + 1), false);
                for (qint64 k : keys) walk.isOwner[size_t(k - *lo)] = true;
                WindowProbe members;
                members.sql = std::string("SELECT count(*), min(pk), max(pk) FROM \"") + t.schema.name + "\" WHERE " + ownerCol + " BETWEEN ?1 AND ?2";
                members.binds.push_back([k = *lo](sqlite3_stmt* st) { return sqlite3_bind_int64(st, 1, k); });
                members.binds.push_back([k = *hi](sqlite3_stmt* st) { return sqlite3_bind_int64(st, 2, k); });
                if (const WindowKeys found = probeHere(members); bunched(found)) range = std::make_pair(found.lo, found.hi);
            }
        }
    }

    // The statement of the rows, its parameters, and the columns where each grouping finds its key
    // fields and values: every column several groupings read is selected once.
    struct Statement {
        std::string sql;
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        std::vector<std::vector<int>> cols;
    };
    auto statement = [&](bool alongKeys) {
        Statement out;
        std::string& sql = out.sql;
        std::vector<std::function<int(sqlite3_stmt*)>>& binds = out.binds;
        sql = "SELECT " + (ownerField ? ownerCol : std::string("0")) + ", pk";
        std::vector<std::string> selected;
        auto columnOf = [&](std::string expression) {
            const auto at = std::find(selected.begin(), selected.end(), expression);
            if (at != selected.end()) return 2 + int(at - selected.begin());
            sql += ", " + expression;
            selected.push_back(std::move(expression));
            return 2 + int(selected.size()) - 1;
        };
        auto col = [&](int f) { return std::string("\"") + all[size_t(f)].name + "\""; };
        out.cols.resize(walked.size());
        for (size_t i = 0; i < walked.size(); ++i) {
            const GroupSpec& spec = walked[i];
            for (int f : spec.by) out.cols[i].push_back(columnOf(col(f)));
            // The owner's fields from its row: unqualified names inside name the owner's columns.
            for (int f : spec.byOwner)
                out.cols[i].push_back(columnOf(std::string("(SELECT \"") + ownerTable->schema.fields[size_t(f)].name + "\" FROM \""
                                               + ownerTable->schema.name + "\" WHERE pk = \"" + t.schema.name + "\"." + ownerCol + ")"));
            for (int f : tallies[i].numberFields()) out.cols[i].push_back(columnOf(col(f)));
        }
        sql += std::string(" FROM \"") + t.schema.name + '"';
        sqlWhere(t, plain, sql, binds);
        bool first = plain.empty();
        auto clause = [&](const std::string& c) {
            sql += (first ? " WHERE " : " AND ") + c;
            first = false;
        };
        auto param = [&](std::function<int(sqlite3_stmt*, int)> bind) {
            const int i = int(binds.size()) + 1;
            binds.push_back([i, bind](sqlite3_stmt* st) { return bind(st, i); });
            std::string placeholder = "?";
            placeholder += std::to_string(i);  // g++ 12 warns wrongly of an overlap in "?" + std::string
            return placeholder;
        };
        auto keyList = [&](const std::vector<qint64>& keys) {
            const std::string json = keysJson(keys);
            return "(SELECT value FROM json_each("
                   + param([json](sqlite3_stmt* st, int i) { return sqlite3_bind_text(st, i, json.data(), int(json.size()), SQLITE_TRANSIENT); })
                   + "))";
        };
        if (alongKeys) {
            const std::string lo = param([k = range->first](sqlite3_stmt* st, int i) { return sqlite3_bind_int64(st, i, k); });
            const std::string hi = param([k = range->second](sqlite3_stmt* st, int i) { return sqlite3_bind_int64(st, i, k); });
            clause("pk BETWEEN " + lo + " AND " + hi);
        } else if (!ownerTerms.empty()) {
            EntityTableBase& ot = table(ownerField->target);
            std::string owners = std::string("SELECT pk FROM \"") + ot.schema.name + '"';
            sqlWhere(ot, ownerTerms, owners, binds);
            clause(ownerCol + " IN (" + owners + ")");
        }
        if (!touchedKeys.empty()) clause("pk NOT IN " + keyList(touchedKeys));
        if (!affectedKeys.empty()) clause("(" + ownerCol + " IS NULL OR " + ownerCol + " NOT IN " + keyList(affectedKeys) + ")");
        sql += ownerField && !alongKeys ? " ORDER BY " + ownerCol + ", pk" : std::string(" ORDER BY pk");
        return out;
    };
    if (ahead) {
        // Nothing is touched: every row comes from SQL as it stands, read as run() below reads it.
        auto a = std::make_unique<Ahead>();
        a->groups = true;
        a->entity = e;
        a->filter = filter;
        a->specs = specs;
        a->generations.emplace_back(e, generation(e));
        if (ownerField) a->generations.emplace_back(ownerField->target, generation(ownerField->target));
        const bool alongKeys = range.has_value();
        Statement read = statement(alongKeys);
        // The tallies are made here (they name the owner's fields); the thread reads only SQLite's rows.
        auto made = std::make_shared<std::vector<GroupTally>>(std::move(tallies));
        startAhead(std::move(a), std::move(read.sql), std::move(read.binds), [made, cols = read.cols, alongKeys, walk](sqlite3_stmt* st, Ahead& into) {
            if (walk.rows(st, *made, cols, alongKeys, [](quint64) {}) != RowWalk::Walked::done) return false;
            for (GroupTally& tally : *made) into.result.push_back(tally.take());
            return true;
        });
        return {};
    }
    auto run = [&](bool alongKeys) {
        tallies.clear();
        for (const GroupSpec& spec : walked) tallies.emplace_back(spec, all, ownerTable);
        const Statement read = statement(alongKeys);
        sqlite3_stmt* st = prepare(read.sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : read.binds) bound(b(st), Doing::Reading);
        size_t fromNext = 0;
        const RowWalk::Walked walked = walk.rows(st, tallies, read.cols, alongKeys, [&](quint64 rank) {
            for (; fromNext < fromMemory.size() && fromMemory[fromNext].first < rank; ++fromNext) addRecord(fromMemory[fromNext].second);
        });
        if (walked == RowWalk::Walked::disorder) return false;
        if (walked == RowWalk::Walked::failed) fail(QStringLiteral("The store could not be read"));
        for (; fromNext < fromMemory.size(); ++fromNext) addRecord(fromMemory[fromNext].second);
        return true;
    };
    if (!(range && run(true))) run(false);
    return takeAll();
}

} // namespace vl
