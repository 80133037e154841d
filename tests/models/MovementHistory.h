#pragma once
// What the tests of the store's reading in part share: the store's interior (to see which rows were
// read), short names for a movement's filter and fields, and the clock a test's history is laid out on.
#define VL_STORE_INTERIOR
#include "models/Models.h"
#include "models/StoreInterior.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vltest::history {

using MQ = vl::Filter<vl::StockMovement>;
using MF = vl::StockMovement::F;

constexpr double kDay = 86400;
constexpr double kStart = 1'700'000'000;   // the first moment of every history, in seconds

} // namespace vltest::history
