#pragma once
// A query that screens keep: the matching records of one type, recomputed only when a generation of
// that type (or of a type it depends on) has moved, and a changed() signal at most once per turn of
// the event loop, forwarded from the store's coalesced signal when it concerns the query.
//
// Pull for truth, push for redraw: results() is exact at any moment (the generations move at once),
// changed() only tells a view to read again. A query lives no longer than its store.
#include "models/Store.h"

#include <QObject>

#include <algorithm>
#include <array>

namespace vl {

class LiveQueryBase : public QObject {
    Q_OBJECT
public:
    Store& store() const { return store_; }
    // The types whose changes can change the results.
    EntitySet dependencies() const { return deps_; }

signals:
    void changed();

protected:
    LiveQueryBase(Store& store, EntitySet dependencies, QObject* parent);
    // Whether a dependency's generation moved since markComputed().
    bool isStale() const { return !computed_ || moved(computedAt_); }
    void markComputed() const;
    void setDependencies(EntitySet dependencies);

private:
    bool moved(const std::array<quint64, kEntityCount>& seen) const;
    void storeChanged();

    Store& store_;
    EntitySet deps_;
    mutable bool computed_ = false;
    mutable std::array<quint64, kEntityCount> computedAt_{};   // generations when the results were made
    std::array<quint64, kEntityCount> notifiedAt_{};   // generations when changed() last went out
};

template <class T>
class LiveQuery final : public LiveQueryBase {
public:
    explicit LiveQuery(Store& store, Filter<T> filter = {}, std::vector<SortKey<T>> sort = {},
                       EntitySet alsoDependsOn = {}, QObject* parent = nullptr)
        : LiveQueryBase(store, {}, parent), filter_(std::move(filter)), sort_(std::move(sort)), extra_(alsoDependsOn) {
        setDependencies(dependenciesOf());
    }

    // The matching records in sort order (store order for ties), recomputed if anything they
    // depend on changed since the last call.
    const std::vector<T*>& results() const {
        if (isStale()) {
            results_ = store().template fetch<T>(filter_, sort_);
            markComputed();
        }
        return results_;
    }
    int size() const { return int(results().size()); }
    // The row of a record in the current results, or -1: how a view keeps its selection.
    int indexOf(const T* record) const {
        const auto& r = results();
        const auto it = std::find(r.begin(), r.end(), record);
        return it == r.end() ? -1 : int(it - r.begin());
    }

    // A new filter or order (a search field, a clicked column); the next results() recomputes.
    void setFilter(Filter<T> filter) {
        filter_ = std::move(filter);
        invalidate();
    }
    void setSort(std::vector<SortKey<T>> sort) {
        sort_ = std::move(sort);
        invalidate();
    }

private:
    void invalidate() {
        setDependencies(dependenciesOf());
        emit changed();
    }
    // T, the extra types, and the targets of links that the filter or the sort compares: a link
    // to a record that is deleted reads as absent without T itself changing.
    EntitySet dependenciesOf() const {
        EntitySet deps = extra_;
        deps.add(T::kEntity);
        auto addTarget = [&](int field) {
            if (const auto target = Store::toOneTarget(T::kEntity, field)) deps.add(*target);
        };
        for (const FilterTerm& term : filter_.terms()) addTarget(term.field);
        for (const SortKey<T>& key : sort_) addTarget(int(key.field));
        return deps;
    }

    Filter<T> filter_;
    std::vector<SortKey<T>> sort_;
    EntitySet extra_;
    mutable std::vector<T*> results_;
};

} // namespace vl
