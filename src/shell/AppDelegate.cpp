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
    if (!shouldTerminate()) return false;
    terminating_ = true;
    emit terminating();
    return true;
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
