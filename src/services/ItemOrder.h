#pragma once
// The order in which alerts and reports list items: by display name in the user's language, ignoring
// case, items of equal names in the order they were given.
#include <vector>

namespace vl {

class ProductVariant;

// Sorts in place, stable.
void sortByDisplayName(std::vector<ProductVariant*>& variants);

} // namespace vl
