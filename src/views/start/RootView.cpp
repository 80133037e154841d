#include "views/start/RootView.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "services/AIAssistant.h"
#include "models/Models.h"
#include "models/Store.h"
#include "views/start/FirstRunView.h"
#include "views/start/LoginView.h"
#include "views/start/TrainingBanner.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vl {

RootView::RootView(const AppContext& context, std::function<void()> actionInstaller, MainViewFactory mainView,
                   QWidget* parent)
    : QWidget(parent), context_(context), installActions_(std::move(actionInstaller)), mainView_(std::move(mainView)) {
    setObjectName(QStringLiteral("rootView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    if (context_.environment.isTraining()) {
        banner_ = new TrainingBanner(context_.actions, this);
        layout_->addWidget(banner_);
    }

    connect(&context_.session, &SessionStore::currentUserChanged, this, &RootView::refresh);
    connect(&context_.store, &Store::changed, this, [this](const ChangeSet& changes) {
        if (changes.touches(Entity::User) || changes.rolledBack) refresh();
    });
    installActions();
    refresh();
}

RootView::Screen RootView::chooseScreen() const {
    int users = 0;
    try {
        users = context_.store.count<User>();
    } catch (const AppError&) {
        // A store whose logins cannot be read is not offered to be set up again: the sign-in screen
        // tells what is wrong when someone tries.
        users = -1;
    }
    if (users == 0) return Screen::firstRun;
    if (context_.session.currentUser()) return Screen::main;
    return Screen::signIn;
}

void RootView::refresh() {
    const Screen next = chooseScreen();
    if (current_ && next == screen_) return;
    if (current_) {
        // The old screen may be the one whose action led here: it goes once that action has returned.
        layout_->removeWidget(current_);
        current_->hide();
        current_->deleteLater();
    }
    screen_ = next;
    switch (next) {
    case Screen::firstRun: current_ = new FirstRunView(context_, this); break;
    case Screen::signIn: current_ = new LoginView(context_, this); break;
    case Screen::main: current_ = mainView_(context_, this); break;
    }
    layout_->addWidget(current_, 1);
    current_->show();
    if (isVisible()) current_->setFocus(Qt::OtherFocusReason);
    if (next == Screen::signIn) askForTheKeyLater();
    emit screenChanged();
}

void RootView::askForTheKeyLater() {
    // The window after sign-in shows whether the AI assistant has a key, which the keyring answers in
    // an event loop of its own: asked here, on a turn of its own while the sign-in screen waits for
    // the user, the answer is known when the window is built, so it is built whole and drawn once.
    QTimer::singleShot(0, this, [this] {
        if (screen_ == Screen::signIn) (void)context_.environment.ai().hasKey();
    });
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    installActions();
    if (current_ && !event->spontaneous()) current_->setFocus(Qt::OtherFocusReason);
}

void RootView::installActions() {
    if (installActions_) installActions_();
}

} // namespace vl
