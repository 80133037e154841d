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

#include <QCoreApplication>

#include <memory>
#include <stdexcept>

namespace vlbench {

// Lets queued reactions (the store's coalesced signal, queued connections) run, as a turn of the program's loop would.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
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
