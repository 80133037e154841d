#pragma once
// How the application ends. Every way of quitting (File › Quit, the window's close button, a relaunch)
// asks requestTermination(), which decides before any window closes: during a relaunch or in the
// training store it agrees at once; otherwise it runs the backup on quitting, and when that backup
// fails the user may choose to stay ("Don't Quit"), which keeps the window open.
//
// A backup or a restore runs its file work beside the window, so the window can be asked to close
// while one is under way. The store's files must not be left half-written, so such a request waits:
// the work and what it tells the user end first, then the request is made again (quitAgain) and
// decided as any other.
#include "platform/Relauncher.h"

#include <QObject>

namespace vl {

class AppEnvironment;
class StoreFiles;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(StoreFiles& storeFiles, Relauncher& relauncher, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The delegate of the running application, or nullptr (the relaunch reaches it from anywhere).
    static AppDelegate* current();

    // The environment of this process; absent before start-up ends and after a relaunch began.
    AppEnvironment* environment() const { return environment_; }
    void setEnvironment(AppEnvironment* environment) { environment_ = environment; }
    StoreFiles& storeFiles() const { return storeFiles_; }

    // Whether the application may end now (runs the backup on quitting where it applies).
    bool shouldTerminate();
    // Asks to end the application. When it may, emits terminating() once and answers true; later
    // calls answer true at once. When it may not (the user chose "Don't Quit"), answers false.
    bool requestTermination();
    bool isTerminating() const { return terminating_; }

    // Marks a backup or restore under way for as long as it lives; they may nest.
    class Work {
    public:
        explicit Work(AppDelegate* delegate);
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;

    private:
        AppDelegate* delegate_;
    };
    bool isWorking() const { return working_ > 0; }

    // Ends this instance without the backup on quitting and has a new one started once this one's
    // store is closed: the user defaults are written out first, so the new instance reads what this
    // one set. The new instance waits for this one's lock before it touches a store file, so it never
    // applies a restore while this store's connection is still open. A failure to start the new
    // instance is ignored; this one ends either way.
    void relaunch();
    bool isRelaunching() const { return relaunching_; }
    // Called by the application once its store is closed: starts the new instance of a relaunch.
    void startRelaunchedInstance();

signals:
    // The application is ending: close the window and leave the event loop.
    void terminating();
    // A quit asked while work was under way, made again now that the work has ended; the window
    // closes as its close button would close it.
    void quitAgain();

private:
    void endWork();

    StoreFiles& storeFiles_;
    Relauncher& relauncher_;
    AppEnvironment* environment_ = nullptr;
    bool terminating_ = false;
    bool deciding_ = false;
    bool quitAfterWork_ = false;
    int working_ = 0;
    bool relaunching_ = false;
    bool relaunchStarted_ = false;
};

} // namespace vl
