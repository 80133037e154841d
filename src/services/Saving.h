#pragma once
// The one write policy of the services: a change is made on the store's one context and saved at once;
// when any step fails (a check thrown part-way, a record refused, the save itself) the context goes back
// to its last saved state and the error is thrown on. Nothing is ever left pending for another screen's
// save or rollback to decide.
#include "models/Store.h"

#include <type_traits>
#include <utility>

namespace vl {

// Runs `change`, saves, and returns what `change` returned.
template <class Change>
auto saveOrRollBack(Store& store, Change&& change) -> std::invoke_result_t<Change&> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Change&>>) {
            change();
            store.save();
        } else {
            auto result = change();
            store.save();
            return result;
        }
    } catch (...) {
        store.rollback();
        throw;
    }
}

} // namespace vl
