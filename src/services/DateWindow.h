#pragma once
// Store filters for the records of a stretch of time, so a large history is asked only for the part a
// figure reads. The upper bound goes to the store once its filters take one; until then the caller's
// own bounds check, which every caller keeps, does the work.
#include "models/Query.h"

#include <QDateTime>

namespace vl {

namespace detail {

template <class T>
Filter<T> lessThan(typename T::F field, const QDateTime& bound) {
    if constexpr (requires { Filter<T>::lt(field, bound); }) return Filter<T>::lt(field, bound);
    else return Filter<T>();
}

template <class T>
Filter<T> atMost(typename T::F field, const QDateTime& bound) {
    if constexpr (requires { Filter<T>::le(field, bound); }) return Filter<T>::le(field, bound);
    else return Filter<T>();
}

} // namespace detail

// Records whose field lies from `from` up to, not including, `until`.
template <class T>
Filter<T> during(typename T::F field, const QDateTime& from, const QDateTime& until) {
    return Filter<T>::ge(field, from) && detail::lessThan<T>(field, until);
}

// Records whose field lies from `from` up to and including `last`.
template <class T>
Filter<T> through(typename T::F field, const QDateTime& from, const QDateTime& last) {
    return Filter<T>::ge(field, from) && detail::atMost<T>(field, last);
}

} // namespace vl
