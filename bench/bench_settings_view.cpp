// The settings screen on the five-year store: opening the section from a cold store, as after sign-in
// (the settings record, taxes and groups loaded, the sample products counted), built, shown and drawn.
// Goal: under 100 ms.
#include "BenchScreen.h"

#include "models/Models.h"
#include "platform/KeyStore.h"
#include "views/settings/SettingsView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vlbench;
using namespace vl;

void SettingsSectionOpen_goal100ms(benchmark::State& state) {
    bool productsLoaded = false;
    openFromCold(
        state,
        // The key kept in memory: the screen asks for it, and the benchmark never touches a real keyring.
        [] { return std::make_unique<SignedInShop>(std::make_unique<MemoryKeyStore>()); },
        [](SignedInShop& shop) {
            auto view = std::make_unique<SettingsView>(shop.context());
            showScreen(*view, 1100, 700);
            view->grab();
            return view;
        },
        [&](SignedInShop& shop, SettingsView&) { productsLoaded = shop.store->isLoaded(Entity::Product); });
    state.counters["products_loaded"] = productsLoaded ? 1 : 0;
}
BENCHMARK(SettingsSectionOpen_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

VLBENCH_SCREEN_MAIN()
