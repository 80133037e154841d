#include "shell/AppDelegate.h"

#include "app/AppEnvironment.h"
#include "platform/Paths.h"
#include "shell/StoreFiles.h"

#include <QCoreApplication>

namespace vl {

namespace {
AppDelegate* currentDelegate = nullptr;
} // namespace

AppDelegate::AppDelegate(StoreFiles& storeFiles, Relauncher& relauncher, QObject* parent)
    : QObject(parent), storeFiles_(storeFiles), relauncher_(relauncher) {
    currentDelegate = this;
}

AppDelegate::~AppDelegate() {
    if (currentDelegate == this) currentDelegate = nullptr;
}

AppDelegate* AppDelegate::current() { return currentDelegate; }

bool AppDelegate::shouldTerminate() {
    if (!environment_ || environment_->isTraining()) return true;
    return storeFiles_.backUpOnQuit(*environment_);
}

bool AppDelegate::requestTermination() {
    if (terminating_) return true;
    // Asked again while the backup on quitting decides (the close button pressed twice): the first
    // request's answer is the answer.
    if (deciding_) return false;
    // A relaunch comes at the end of a restore's own work, which has finished writing by then.
    if (working_ > 0 && !relaunching_) {
        quitAfterWork_ = true;
        return false;
    }
    deciding_ = true;
    bool agreed = false;
    try {
        agreed = shouldTerminate();
    } catch (...) {
        deciding_ = false;
        throw;
    }
    deciding_ = false;
    if (!agreed) return false;
    terminating_ = true;
    emit terminating();
    return true;
}

AppDelegate::Work::Work(AppDelegate* delegate) : delegate_(delegate) {
    if (delegate_) ++delegate_->working_;
}

AppDelegate::Work::~Work() {
    if (delegate_) delegate_->endWork();
}

void AppDelegate::endWork() {
    if (--working_ > 0 || !quitAfterWork_) return;
    quitAfterWork_ = false;
    // After the caller of the work has returned, so the quit is not decided inside what just ended.
    QMetaObject::invokeMethod(this, [this] {
        if (!terminating_) emit quitAgain();
    }, Qt::QueuedConnection);
}

void AppDelegate::relaunch() {
    AppProfile::defaults().sync();
    environment_ = nullptr;
    relaunching_ = true;
    requestTermination();
}

void AppDelegate::startRelaunchedInstance() {
    if (!relaunching_ || relaunchStarted_) return;
    relaunchStarted_ = true;
    relauncher_.startNewInstance();
}

} // namespace vl
