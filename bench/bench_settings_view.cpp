// The settings screen on the five-year store: opening the section from a cold store, as after sign-in
// (the settings record, taxes and groups loaded, the sample products counted), built, shown and drawn.
// Goal: under 100 ms.
#include "BenchSupport.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "platform/KeyStore.h"
#include "views/settings/SettingsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A store opened afresh for each measurement, with the admin signed in: nothing but the users is loaded.
struct ColdShop {
    std::unique_ptr<Store> store = openCachedStore();
    std::unique_ptr<AppEnvironment> environment;
    SessionStore session;
    ActionBus actions;

    ColdShop() {
        environment = std::make_unique<AppEnvironment>(*store, false, nullptr, std::make_unique<MemoryKeyStore>());
        session.watch(store.get());
        User* admin = store->first<User>(Filter<User>::eq(User::F::username, QString::fromUtf8(kBenchAdminUsername)));
        if (!admin) throw std::runtime_error("the store has no admin");
        session.setCurrentUser(admin);
        settle();
    }
    AppContext context() { return AppContext{session, *environment, actions, *store}; }
};

void SettingsSectionOpen_goal100ms(benchmark::State& state) {
    bool productsLoaded = false;
    for (auto _ : state) {
        auto shop = std::make_unique<ColdShop>();
        Stopwatch open;
        {
            SettingsView view(shop->context());
            view.resize(1100, 700);
            view.show();
            settle();
            view.grab();
            state.SetIterationTime(open.seconds());
            productsLoaded = shop->store->isLoaded(Entity::Product);
        }
        settle();
    }
    state.counters["products_loaded"] = productsLoaded ? 1 : 0;
}
BENCHMARK(SettingsSectionOpen_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // Widgets need an application; nothing is ever shown on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ensureCachedStore();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
