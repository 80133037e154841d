#include "shell/FileWork.h"

#include "components/ProgressSheet.h"
#include "components/SheetHost.h"
#include "shell/AppWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace vl::FileWork {

namespace {

QMutex hookMutex;
std::function<void()> beforeWork;

// The application's window while it is on the screen; the actions can also run without one.
AppWindow* shownWindow() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<AppWindow*>(w); window && window->isVisible()) return window;
    }
    return nullptr;
}

// Refuses every shortcut but Quit's while the work runs: the window's content is covered by the sheet,
// but the commands of the menus and the toolbar reach the window through their shortcuts.
class ShortcutBlock : public QObject {
public:
    explicit ShortcutBlock(QAction* quit) : quit_(quit) { qApp->installEventFilter(this); }
    ~ShortcutBlock() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::Shortcut && watched != quit_.data();
    }

private:
    QPointer<QAction> quit_;
};

// What the window shows and refuses while the work runs; all of it undone when this goes.
class Covering {
public:
    Covering(AppWindow* window, const QString& title, BackupStage first) : window_(window) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            cursor_ = true;
        }
        if (!window_) return;
        focus_ = QApplication::focusWidget();
        sheet_ = new ProgressSheet(title, stepText(first));
        window_->sheetHost()->present(sheet_.data());
        bar_ = window_->menuBar();
        barWasEnabled_ = bar_->isEnabled();
        bar_->setEnabled(false);
        block_ = std::make_unique<ShortcutBlock>(window_->quitAction());
    }
    ~Covering() {
        block_.reset();
        if (bar_) bar_->setEnabled(barWasEnabled_);
        if (sheet_ && window_) window_->sheetHost()->dismiss(sheet_.data());
        // Back where the user was (the button that started the work), not on the window's content.
        if (focus_ && focus_->isVisible() && focus_->isEnabled()) focus_->setFocus(Qt::OtherFocusReason);
        if (cursor_) QGuiApplication::restoreOverrideCursor();
    }
    Covering(const Covering&) = delete;
    Covering& operator=(const Covering&) = delete;

    ProgressSheet* sheet() const { return sheet_.data(); }

private:
    QPointer<AppWindow> window_;
    QPointer<ProgressSheet> sheet_;
    QPointer<QMenuBar> bar_;
    QPointer<QWidget> focus_;
    bool barWasEnabled_ = true;
    bool cursor_ = false;
    std::unique_ptr<ShortcutBlock> block_;
};

// The latest stage and fraction the work told, handed to the window's thread at most once per turn of
// its event loop however often the work tells.
struct Told {
    std::atomic<int> stage{-1};
    std::atomic<double> fraction{0.0};
    std::atomic<bool> posted{false};
};

} // namespace

QString stepText(BackupStage stage) {
    switch (stage) {
    case BackupStage::copying: return QStringLiteral("Copying the store…");
    case BackupStage::compressing: return QStringLiteral("Compressing the copy…");
    case BackupStage::reading: return QStringLiteral("Reading the backup…");
    case BackupStage::unpacking: return QStringLiteral("Unpacking the store…");
    case BackupStage::checking: return QStringLiteral("Checking the store…");
    }
    return {};
}

void setBeforeWork(std::function<void()> hook) {
    QMutexLocker lock(&hookMutex);
    beforeWork = std::move(hook);
}

void run(const QString& title, BackupStage first, const std::function<void(const BackupProgress&)>& work) {
    Covering covering(shownWindow(), title, first);
    QPointer<ProgressSheet> sheet = covering.sheet();

    // Lives on this thread; what is posted to it after it has gone is dropped.
    QObject relay;
    QEventLoop loop;
    auto told = std::make_shared<Told>();
    std::atomic<bool> done{false};
    std::exception_ptr failure;

    // The posted call runs on this thread while this frame (the relay) lives, so it may read sheet.
    const QPointer<ProgressSheet>* shown = &sheet;
    const BackupProgress progress = [told, shown, relay = &relay](BackupStage stage, double fraction) {
        told->stage.store(int(stage));
        told->fraction.store(fraction);
        if (told->posted.exchange(true)) return;
        QMetaObject::invokeMethod(relay, [told, shown] {
            told->posted.store(false);
            if (ProgressSheet* s = shown->data()) {
                s->setStep(stepText(BackupStage(told->stage.load())));
                s->setFraction(told->fraction.load());
            }
        }, Qt::QueuedConnection);
    };
    std::function<void()> hook;
    {
        QMutexLocker lock(&hookMutex);
        hook = beforeWork;
    }

    std::thread worker([&] {
        try {
            if (hook) hook();
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
        QMetaObject::invokeMethod(&relay, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The loop also ends when the application is told to quit; the work is then waited for here, so
    // nothing is left half-written and nothing it uses goes away under it.
    if (!done.load()) loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace vl::FileWork
