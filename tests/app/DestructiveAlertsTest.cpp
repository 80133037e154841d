// Every alert of the program that deletes or discards, shown as a real message box and answered with
// Return, Escape and its own close button: none of them may take the acting choice.
#include "shell/BackupActions.h"
#include "shell/MessageBoxAlerts.h"
#include "app/ShellHarness.h"
#include "components/SheetHost.h"
#include "platform/FilePanels.h"
#include "services/CatalogService.h"
#include "services/StoreBackupService.h"
#include "services/StoreSetup.h"
#include "views/lists/ListsView.h"
#include "views/products/ProductsView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using namespace vl;

namespace {

enum class Answer { returnKey, escapeKey, closeButton };

const char* nameOf(Answer a) {
    switch (a) {
    case Answer::returnKey: return "Return";
    case Answer::escapeKey: return "Escape";
    case Answer::closeButton: return "close button";
    }
    return "";
}

// Answers the next message box as a user would: the key goes to the focused button, as typed.
struct BoxAnswerer {
    Answer answer;
    QString seenMessage;
    QString seenDefault;

    void arm() {
        QTimer::singleShot(0, [this] { poll(); });
    }
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, [this] { poll(); });
            return;
        }
        seenMessage = box->text();
        if (box->defaultButton()) seenDefault = box->defaultButton()->text();
        QWidget* target = box->focusWidget() ? box->focusWidget() : box;
        switch (answer) {
        case Answer::returnKey: QTest::keyClick(target, Qt::Key_Return); break;
        case Answer::escapeKey: QTest::keyClick(target, Qt::Key_Escape); break;
        case Answer::closeButton: box->close(); break;
        }
        // A box that ignored the answer must still end, so the test fails instead of hanging.
        QTimer::singleShot(200, box, [box] {
            if (box->isVisible()) box->done(-1);
        });
    }
};

struct Case {
    const char* name;
    QString message;
    bool training = false;
    // Brings up the alert; returns a check that nothing changed.
    std::function<std::function<bool()>(vltest::Shell&, User*)> trigger;
};

std::function<bool()> deleteAProduct(vltest::Shell& shell, User* admin) {
    ProductDraft draft;
    draft.name = QStringLiteral("Beans Tin");
    draft.variants.front().sku = QStringLiteral("BT-1");
    Product* product = shell.app->environment().catalog().save(draft, admin);
    vltest::processEvents();
    auto* view = new ProductsView(shell.app->context());
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->resize(1100, 700);
    view->show();
    vltest::processEvents();
    view->table()->selectRow(0);
    vltest::processEvents();
    auto* remove = view->editor()->findChild<QPushButton*>(QStringLiteral("deleteButton"));
    EXPECT_NE(remove, nullptr);
    if (remove) remove->click();
    vltest::processEvents();
    view->close();
    return [&shell, product] {
        return shell.app->store().fetch<Product>({}).size() == 1 && product->name() == QStringLiteral("Beans Tin");
    };
}

std::function<bool()> deleteACategory(vltest::Shell& shell, User*) {
    Store& store = shell.app->store();
    store.insert(store.create<Category>(QStringLiteral("Drinks"), false));
    store.save();
    vltest::processEvents();
    ListsView view(shell.app->context());
    view.show();
    vltest::processEvents();
    view.categories()->confirmDelete(view.categories()->items().front());
    vltest::processEvents();
    return [&shell] { return shell.app->store().fetch<Category>({}).size() == 1; };
}

std::function<bool()> resetTheTrainingStore(vltest::Shell& shell, User*) {
    shell.app->actions().runOpenTraining(true);
    return [&shell] { return shell.relauncher->started == 0 && !shell.app->delegate().isTerminating(); };
}

std::function<bool()> quitWithASheetOpen(vltest::Shell& shell, User*) {
    AppWindow* window = shell.app->window();
    auto* sheet = new QLineEdit;
    window->sheetHost()->present(sheet);
    vltest::processEvents();
    window->windowHandle()->close();
    vltest::processEvents();
    return [&shell, window] {
        return window->isVisible() && window->sheetHost()->isPresenting() && !shell.app->delegate().isTerminating();
    };
}

std::function<bool()> restoreABackup(vltest::Shell& shell, User* admin) {
    auto other = Store::open(shell.folder.file(QStringLiteral("other/harbour.store")));
    StoreSetup::create(*other, QStringLiteral("Harbour Shop"), QStringLiteral("Kofi Other"), QStringLiteral("kofi"),
                       QStringLiteral("secret1"));
    const QString offered = StoreBackupService::createBackup(*other, other->first<User>(), shell.folder.file(QStringLiteral("offered")),
                                                             QDateTime::currentDateTime(), {});
    auto panels = std::make_shared<FilePanels::Script>();
    panels->choose(offered);
    BackupActions::restore(shell.app->environment(), admin);
    const QString pending = shell.support + QStringLiteral("/Store/restore-pending.store");
    return [&shell, pending, panels] {
        return !QFileInfo::exists(pending) && !shell.app->delegate().isRelaunching();
    };
}

std::function<bool()> quitAfterAFailedBackup(vltest::Shell& shell, User*) {
    // The backup folder is made unusable: a file stands where the default folder would be.
    const QString blocked = StoreBackupService::defaultFolder();
    QDir().mkpath(QFileInfo(blocked).path());
    QDir(blocked).removeRecursively();
    QFile file(blocked);
    file.open(QIODevice::WriteOnly);
    file.close();
    AppSettings* settings = shell.app->environment().settings();
    settings->setBackupFolderPath({});
    settings->setAutoBackupOnQuit(true);
    shell.app->store().save();
    const bool quits = BackupActions::backUpOnQuit(shell.app->environment());
    QFile::remove(blocked);
    return [quits] { return !quits; };
}

TEST(DestructiveAlertsTest, ReturnEscapeAndTheCloseButtonNeverTakeTheActingChoice) {
    MessageBoxAlerts presenter;
    Alerts::setPresenter(&presenter);
    const Case cases[] = {
        {"product delete", QStringLiteral("Delete Beans Tin?"), false, deleteAProduct},
        {"category delete", QStringLiteral("Delete Drinks?"), false, deleteACategory},
        {"training reset", QStringLiteral("Reset the training store?"), true, resetTheTrainingStore},
        {"quit with a sheet", QStringLiteral("Quit Velmora Inventory Manager?"), false, quitWithASheetOpen},
        {"restore a backup", QStringLiteral("Restore \"Harbour Shop\"?"), false, restoreABackup},
        {"quit after a failed backup", QStringLiteral("The automatic backup didn't work"), false, quitAfterAFailedBackup},
    };
    for (const Case& c : cases) {
        for (Answer answer : {Answer::returnKey, Answer::escapeKey, Answer::closeButton}) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(answer));
            vltest::Shell shell;
            if (c.training) shell.defaults->setValue("training.openOnNextLaunch", true);
            shell.startWithWindow();
            User* admin = shell.setUp();
            shell.app->session().setCurrentUser(admin);
            vltest::processEvents();

            BoxAnswerer answerer{answer, {}, {}};
            answerer.arm();
            const auto unchanged = c.trigger(shell, admin);
            EXPECT_EQ(answerer.seenMessage, c.message);
            EXPECT_NE(answerer.seenDefault, QStringLiteral("Delete"));
            EXPECT_TRUE(unchanged());
        }
    }
    Alerts::setPresenter(nullptr);
}

} // namespace
