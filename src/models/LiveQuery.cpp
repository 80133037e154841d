/*
 * Compares store generations with two separate snapshots, one for stale results and one for due
 * signals, so reading the results never suppresses a pending changed().
 */
#include "models/LiveQuery.h"

#include <QThread>

namespace vl {

LiveQueryBase::LiveQueryBase(Store& store, EntitySet dependencies, QObject* parent)
    : QObject(parent), store_(store), deps_(dependencies) {
    // Starting from the current generations keeps earlier changes from raising a signal.
    for (int i = 0; i < kEntityCount; ++i) notifiedAt_[size_t(i)] = store_.generation(Entity(i));
    connect(&store_, &Store::changed, this, [this] { storeChanged(); });
}

void LiveQueryBase::setDependencies(EntitySet dependencies) {
    deps_ = dependencies;
    // Generations cannot reveal a new dependency set, so the results are marked stale outright.
    computed_ = false;
}

void LiveQueryBase::markComputed() const {
    Q_ASSERT(QThread::currentThread() == thread());
    for (int i = 0; i < kEntityCount; ++i) computedAt_[size_t(i)] = store_.generation(Entity(i));
    computed_ = true;
}

bool LiveQueryBase::moved(const std::array<quint64, kEntityCount>& seen) const {
    for (int i = 0; i < kEntityCount; ++i)
        if (deps_.contains(Entity(i)) && store_.generation(Entity(i)) != seen[size_t(i)]) return true;
    return false;
}

void LiveQueryBase::storeChanged() {
    // The store signals once per turn for every change; a query speaks only when one of its types moved.
    if (!moved(notifiedAt_)) return;
    // Recorded before emitting, so a nested call from a slot does not announce the same change
    // again.
    for (int i = 0; i < kEntityCount; ++i) notifiedAt_[size_t(i)] = store_.generation(Entity(i));
    emit changed();
}

} // namespace vl
