// Signing in on the five-year store: from the sign-in screen of a store just opened (nothing but what
// start-up reads is in memory), the user name and password typed and Sign In clicked, to the main
// window built, shown and drawn on its first section. Goal: under 150 ms.
#include "BenchSupport.h"
#include "BenchScreen.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "views/main/MainView.h"
#include "views/start/RootView.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace {

using namespace vlbench;
using namespace vl;

// The copy just written reaches the disk before the store opens, so the sign-in's own save (its log
// entry) waits for its own pages only, as with a store that has been on the disk for a while.
const WorkingCopy& flushed(const WorkingCopy& copy) {
    QFile file(copy.path());
    if (file.open(QIODevice::ReadWrite)) ::fsync(file.handle());
    return copy;
}

// A store opened cold with its environment, and the window's content on the sign-in screen.
struct SignInScreen {
    WorkingCopy copy;
    std::unique_ptr<Store> store;
    std::unique_ptr<AppEnvironment> environment;
    SessionStore session;
    ActionBus actions;
    std::unique_ptr<RootView> root;

    SignInScreen() : store(flushed(copy).open()) {
        environment = std::make_unique<AppEnvironment>(*store, false);
        session.watch(store.get());
        root = std::make_unique<RootView>(
            AppContext{session, *environment, actions, *store}, [] {},
            [](const AppContext& context, QWidget* parent) -> QWidget* { return new MainView(context, parent); });
        root->resize(1100, 700);
        root->show();
        settle();
        if (root->screen() != RootView::Screen::signIn) throw std::runtime_error("the store does not open on sign-in");
    }
    ~SignInScreen() {
        root.reset();
        settle();
    }
    template <class W>
    W* child(const char* name) {
        auto* w = root->findChild<W*>(QString::fromLatin1(name));
        if (!w) throw std::runtime_error(std::string("no ") + name);
        return w;
    }
};

void SignInToTheMainWindow_goal150ms(benchmark::State& state) {
    double total = 0, loginMs = 0, updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<SignInScreen>();
        auto* username = screen->child<QLineEdit>("usernameField");
        auto* password = screen->child<QLineEdit>("passwordField");
        auto* signIn = screen->child<QPushButton>("signInButton");
        username->setText(QString::fromUtf8(kBenchAdminUsername));
        password->setText(QString::fromUtf8(kBenchPassword));
        bool signedIn = false;
        Stopwatch watch;
        QObject::connect(&screen->session, &SessionStore::currentUserChanged, [&] {
            if (!signedIn) loginMs += watch.ms();
            signedIn = true;
        });
        state.ResumeTiming();
        // The window's frames: each update request of the window draws it (a frame drawn again
        // once its layouts settle is one more).
        struct Frames : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::UpdateRequest) ++count;
                return false;
            }
        } frames;
        screen->root->window()->installEventFilter(&frames);
        watch = Stopwatch();
        signIn->click();
        settle();
        const double seconds = watch.seconds();
        state.SetIterationTime(seconds);
        total += seconds * 1000.0;
        state.PauseTiming();
        Stopwatch idle;
        while (idle.ms() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        screen->root->window()->removeEventFilter(&frames);
        updates += frames.count;
        if (screen->root->screen() != RootView::Screen::main) {
            state.SkipWithError("sign-in did not reach the main window");
            return;
        }
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["login_ms"] = loginMs / double(state.iterations());
    state.counters["window_update_requests"] = updates / double(state.iterations());
}
BENCHMARK(SignInToTheMainWindow_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

VLBENCH_SCREEN_MAIN()
