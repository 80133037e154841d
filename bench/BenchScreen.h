#pragma once
// What the screen benchmarks share: a working copy of the generated store opened cold, its environment
// and an admin signed in, exactly as the program stands just after sign-in, so the loads a screen causes
// fall within its own figure.
#include "BenchSupport.h"
#include "StoreGenerator.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "platform/KeyStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vlbench {

// Lets queued reactions (the store's coalesced signal, queued connections) run, as a turn of the program's loop would.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Shows a screen as the window does when its section is picked: at the window's size, shown and drawn once.
inline void showScreen(QWidget& view, int width, int height) {
    view.resize(width, height);
    view.show();
    settle();
}

// What opening a screen again cost, per open: making it (its constructor and whatever `build` sets
// before it shows), and showing and drawing it.
struct OpenTimes {
    double buildMs = 0;
    double showMs = 0;
};

// A screen opened again and again on the shop's warm store, as a user who leaves the section and
// comes back once everything it reads has loaded. Each run times `build()` (which makes the screen)
// and its showing at `width` × `height`; then, untimed, `look` reads what the screen shows, and the
// screen goes and its going settles before the next run.
template <class Build, class Look>
OpenTimes openAgain(benchmark::State& state, int width, int height, Build build, Look look) {
    double buildMs = 0;
    double totalMs = 0;
    for (auto _ : state) {
        Stopwatch watch;
        auto view = build();
        buildMs += watch.ms();
        showScreen(*view, width, height);
        const double seconds = watch.seconds();
        state.SetIterationTime(seconds);
        totalMs += seconds * 1000.0;
        state.PauseTiming();
        look(*view);
        view.reset();
        settle();
        state.ResumeTiming();
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    return {buildMs / n, (totalMs - buildMs) / n};
}

template <class Build>
OpenTimes openAgain(benchmark::State& state, int width, int height, Build build) {
    return openAgain(state, width, height, build, [](auto&) {});
}

// A screen opened once on each of several stores opened cold, as just after sign-in: each run makes a
// shop with `makeShop()` (untimed), times `open(shop)` (which makes the screen and shows it), then,
// untimed, lets `look(shop, view)` read what it shows, and lets the screen and the shop go.
// Gives the average time of an open, in milliseconds.
template <class MakeShop, class Open, class Look>
double openFromCold(benchmark::State& state, MakeShop makeShop, Open open, Look look) {
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto shop = makeShop();
        state.ResumeTiming();
        Stopwatch watch;
        auto view = open(*shop);
        const double seconds = watch.seconds();
        state.SetIterationTime(seconds);
        totalMs += seconds * 1000.0;
        state.PauseTiming();
        look(*shop, *view);
        view.reset();
        settle();
        shop.reset();
        state.ResumeTiming();
    }
    return totalMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// A screen benchmark's shop, made on first use and kept until the benchmarks end, so its store and
// services go before the application does. Its constructor times what only a cold store gives (the
// screen's first open), once per process, before the benchmarks that run on the warm store after it.
template <class Shop>
Shop& keptShop() {
    return fixture<Shop>([] { return std::make_shared<Shop>(); });
}

// A figure taken once, when the shop was made, reported as the benchmark's one iteration.
inline void reportOnce(benchmark::State& state, double ms) {
    for (auto _ : state) state.SetIterationTime(ms / 1000.0);
}

// The screen's first open from the cold store, reported with its `first_open_ms`.
inline void reportFirstOpen(benchmark::State& state, double firstOpenMs) {
    reportOnce(state, firstOpenMs);
    state.counters["first_open_ms"] = firstOpenMs;
}

struct SignedInShop {
    WorkingCopy copy;
    std::unique_ptr<vl::Store> store;
    std::unique_ptr<vl::AppEnvironment> environment;
    vl::SessionStore session;
    vl::ActionBus actions;
    vl::User* admin = nullptr;

    // `keys`: where the AI assistant keeps its key (the system keyring when none is given).
    explicit SignedInShop(std::unique_ptr<vl::AIKeyStore> keys = nullptr) : store(copy.open()) {
        environment = std::make_unique<vl::AppEnvironment>(*store, false, nullptr, std::move(keys));
        session.watch(store.get());
        admin = store->first<vl::User>(
            vl::Filter<vl::User>::eq(vl::User::F::username, QString::fromUtf8(kBenchAdminUsername)));
        if (!admin) throw std::runtime_error("the store has no admin");
        session.setCurrentUser(admin);
        settle();
    }

    vl::AppContext context() { return vl::AppContext{session, *environment, actions, *store}; }
};

} // namespace vlbench
