/*
 * Creates the menu actions in the constructor, keeps them in two maps, and refreshes their enabled
 * state when the session reports a change. A trigger goes to the action bus, except for signing
 * out, which goes straight to the session. Placing the actions in menus is a separate step,
 * install(), so they exist and can be looked up before any menu does. Lookups use at(), which
 * throws for a missing entry, so an action has to be made before updateEnabled(), install() or
 * actions() asks for it.
 */
#include "app/AppCommands.h"

#include "app/SessionStore.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace vl {

// Sign-in is tested first, so the default branch means "any signed-in user". A section added to
// the enum without a case of its own here falls into that branch and needs no permission.
bool canShowSection(const SessionStore& session, AppSection section) {
    if (!session.isSignedIn()) return false;
    switch (section) {
    case AppSection::activity: return session.can(Permission::viewActivity);
    case AppSection::users: return session.can(Permission::manageUsers);
    case AppSection::settings: return session.can(Permission::changeSettings);
    default: return true;
    }
}

namespace {

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }
QKeySequence ctrlShift(Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); }

// An empty key must give an empty sequence, which Qt takes as no shortcut, rather than the
// incomplete text "Ctrl+". A key of "1" would give "Ctrl+1".
QKeySequence sectionShortcut(AppSection section) {
    const QString key = sectionShortcutKey(section);
    return key.isEmpty() ? QKeySequence() : QKeySequence(QStringLiteral("Ctrl+") + key);
}

// Upper-cases the first letter of the raw value, so "users" would become "goUsersAction". The raw
// value must not be empty, because raw[0] is written.
QString goObjectName(AppSection section) {
    QString raw = rawValue(section);
    raw[0] = raw[0].toUpper();
    return QStringLiteral("go") + raw + QStringLiteral("Action");
}

} // namespace

AppCommands::AppCommands(SessionStore& session, ActionBus& actions, bool isTraining, QObject* parent)
    : QObject(parent), session_(session), bus_(actions), isTraining_(isTraining) {
    // The handlers copy these pointers, so they stay usable after the constructor returns. The bus
    // and the session must outlive this object.
    ActionBus* bus = &bus_;
    SessionStore* s = &session_;
    // Passing this as the context ties each connection to this object's lifetime: once it is
    // destroyed, no handler runs.
    auto on = [this](QAction* a, auto&& run) { connect(a, &QAction::triggered, this, std::forward<decltype(run)>(run)); };

    on(make(Command::newProduct, QStringLiteral("New Product"), QStringLiteral("newProductAction"), ctrl(Qt::Key_N)),
       [bus] { bus->newProduct(); });
    on(make(Command::importProducts, QStringLiteral("Import Products…"), QStringLiteral("importProductsAction"),
            ctrlShift(Qt::Key_I)),
       [bus] { bus->importProducts(); });
    on(make(Command::exportProducts, QStringLiteral("Export Products…"), QStringLiteral("exportProductsAction"),
            ctrlShift(Qt::Key_E)),
       [bus] { bus->exportProducts(); });
    on(make(Command::backUpNow, QStringLiteral("Back Up Now"), QStringLiteral("backUpNowAction"), ctrlShift(Qt::Key_B)),
       [bus] { bus->runBackUpNow(); });
    // The empty braces become an empty key sequence, so the item has no shortcut.
    on(make(Command::restore, QStringLiteral("Restore from Backup…"), QStringLiteral("restoreAction"), {}),
       [bus] { bus->runRestore(); });
    // Both variants are stored under Command::training, so install(), actions() and
    // updateEnabled() need not know which one was made. Title, object name and handler differ.
    if (isTraining_) {
        on(make(Command::training, QStringLiteral("Return to Main Store"), QStringLiteral("returnToMainStoreAction"), {}),
           [bus] { bus->runReturnToMainStore(); });
    } else {
        on(make(Command::training, QStringLiteral("Open Training Store…"), QStringLiteral("openTrainingStoreAction"), {}),
           [bus] { bus->runOpenTraining(false); });
    }

    on(make(Command::reorderList, QStringLiteral("Reorder List"), QStringLiteral("reorderListAction"),
            ctrlShift(Qt::Key_R)),
       [bus] { bus->showReorderList(); });
    on(make(Command::purchaseOrders, QStringLiteral("Purchase Orders"), QStringLiteral("purchaseOrdersAction"), {}),
       [bus] { bus->showPurchaseOrders(); });
    on(make(Command::newPurchaseOrder, QStringLiteral("New Purchase Order"), QStringLiteral("newPurchaseOrderAction"),
            ctrlShift(Qt::Key_P)),
       [bus] { bus->newPurchaseOrder(); });

    on(make(Command::recordSale, QStringLiteral("Record Sale…"), QStringLiteral("recordSaleAction"), ctrlShift(Qt::Key_S)),
       [bus] { bus->bumpRecordSaleRequest(); });
    // This item and Customers switch the section just as the matching Go items do, but they are
    // separate actions with their own enabled rule in updateEnabled().
    on(make(Command::salesHistory, QStringLiteral("Sales History"), QStringLiteral("salesHistoryAction"), {}),
       [bus] { bus->setSection(AppSection::sales); });
    on(make(Command::customers, QStringLiteral("Customers"), QStringLiteral("customersAction"), {}),
       [bus] { bus->setSection(AppSection::customers); });

    on(make(Command::receiveStock, QStringLiteral("Receive Stock…"), QStringLiteral("receiveStockAction"), ctrl(Qt::Key_R)),
       [bus] { bus->bumpReceiveRequest(); });
    on(make(Command::adjustStock, QStringLiteral("Adjust Stock…"), QStringLiteral("adjustStockAction"), ctrl(Qt::Key_J)),
       [bus] { bus->bumpAdjustRequest(); });

    for (AppSection section : allCases<AppSection>()) {
        // "&" in a title is shown, not taken as the item's mnemonic ("Reorder & Purchase Orders").
        auto* a = new QAction(QString(title(section)).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        a->setObjectName(goObjectName(section));
        a->setShortcut(sectionShortcut(section));
        go_[section] = a;
        // The section is captured by value, because the loop variable is gone by the time the item
        // is triggered.
        connect(a, &QAction::triggered, this, [bus, section] { bus->setSection(section); });
    }
    on(make(Command::signOut, QStringLiteral("Sign Out"), QStringLiteral("signOutAction"), ctrlShift(Qt::Key_L)),
       [s] { s->signOut(); });

    // Replacing the user emits both signals, so updateEnabled() then runs twice, which is harmless
    // because it recomputes everything from the session. The second connection is still needed: a
    // changed role of the same user is reported by permissionsChanged alone.
    connect(&session_, &SessionStore::currentUserChanged, this, &AppCommands::updateEnabled);
    connect(&session_, &SessionStore::permissionsChanged, this, &AppCommands::updateEnabled);
    // The signals report changes only, so the starting state is set here. It has to come last,
    // since it looks up every command and section made above.
    updateEnabled();
}

// The action is a child of this object, which therefore deletes it; the map holds plain pointers.
// A second call for the same command would replace the map entry while the earlier action lived on
// unreachable, so each command is made once.
QAction* AppCommands::make(Command command, const QString& title, const QString& objectName,
                           const QKeySequence& shortcut) {
    auto* a = new QAction(title, this);
    a->setObjectName(objectName);
    a->setShortcut(shortcut);
    commands_[command] = a;
    return a;
}

// Each insertion lands directly in front of `before`, so the calls below read in menu order. With
// a null `before` Qt appends instead. Either menu argument may be null, and its part is then
// skipped.
void AppCommands::install(QMenuBar* bar, QMenu* fileMenu, QAction* before) {
    if (fileMenu) {
        fileMenu->insertAction(before, action(Command::newProduct));
        fileMenu->insertSeparator(before);
        fileMenu->insertActions(before, {action(Command::importProducts), action(Command::exportProducts)});
        fileMenu->insertSeparator(before);
        fileMenu->insertActions(before, {action(Command::backUpNow), action(Command::restore)});
        fileMenu->insertSeparator(before);
        fileMenu->insertAction(before, action(Command::training));
        // A closing separator is wanted only when an item follows the group; with nothing after
        // it, it would end the menu with a stray line.
        if (before) fileMenu->insertSeparator(before);
    }
    // Without a bar the four menu pointers stay null, and so do the results of their accessors.
    if (!bar) return;

    purchasingMenu_ = bar->addMenu(QStringLiteral("&Purchasing"));
    purchasingMenu_->setObjectName(QStringLiteral("purchasingMenu"));
    purchasingMenu_->addActions(
        {action(Command::reorderList), action(Command::purchaseOrders), action(Command::newPurchaseOrder)});

    salesMenu_ = bar->addMenu(QStringLiteral("&Sales"));
    salesMenu_->setObjectName(QStringLiteral("salesMenu"));
    salesMenu_->addActions({action(Command::recordSale), action(Command::salesHistory), action(Command::customers)});

    // The mnemonic is T because Sales already uses S.
    stockMenu_ = bar->addMenu(QStringLiteral("S&tock"));
    stockMenu_->setObjectName(QStringLiteral("stockMenu"));
    stockMenu_->addActions({action(Command::receiveStock), action(Command::adjustStock)});

    goMenu_ = bar->addMenu(QStringLiteral("&Go"));
    goMenu_->setObjectName(QStringLiteral("goMenu"));
    for (AppSection section : allCases<AppSection>()) goMenu_->addAction(goAction(section));
    goMenu_->addSeparator();
    goMenu_->addAction(action(Command::signOut));
}

// The commands are listed by hand to fix their order, so a new one must be added here as well as
// in the constructor. Sign Out is missing from the list because it follows the sections.
QList<QAction*> AppCommands::actions() const {
    QList<QAction*> all;
    for (Command c : {Command::newProduct, Command::importProducts, Command::exportProducts, Command::backUpNow,
                      Command::restore, Command::training, Command::reorderList, Command::purchaseOrders,
                      Command::newPurchaseOrder, Command::recordSale, Command::salesHistory, Command::customers,
                      Command::receiveStock, Command::adjustStock}) {
        all << action(c);
    }
    for (AppSection section : allCases<AppSection>()) all << goAction(section);
    all << action(Command::signOut);
    return all;
}

// Recomputes every item from the current session, so it can run at any time and any number of
// times. can() refuses everything when nobody is signed in, so the permission lines need no
// sign-in test of their own. Restore has the opposite rule: signed out, !signedIn is true and it
// is enabled; signed in, the permission decides. A command left out here would keep QAction's
// default, enabled.
void AppCommands::updateEnabled() {
    const SessionStore& s = session_;
    const bool signedIn = s.isSignedIn();
    auto set = [this](Command c, bool enabled) { action(c)->setEnabled(enabled); };

    set(Command::newProduct, s.can(Permission::editProducts));
    set(Command::importProducts, s.can(Permission::importExportProducts));
    set(Command::exportProducts, s.can(Permission::importExportProducts));
    set(Command::backUpNow, s.can(Permission::backUpAndRestore));
    // The first-run and sign-in screens may restore too; the action decides for itself whether it runs.
    set(Command::restore, !signedIn || s.can(Permission::backUpAndRestore));
    set(Command::training, isTraining_ || s.can(Permission::openTrainingStore));

    set(Command::reorderList, s.can(Permission::managePurchasing));
    set(Command::purchaseOrders, signedIn);
    set(Command::newPurchaseOrder, s.can(Permission::managePurchasing));

    set(Command::recordSale, s.can(Permission::recordSales));
    set(Command::salesHistory, signedIn);
    set(Command::customers, signedIn);

    set(Command::receiveStock, s.can(Permission::receiveStock));
    set(Command::adjustStock, s.can(Permission::adjustStock));

    // Uses the shared section rule, so an item is enabled exactly when canShowSection() allows its
    // section.
    for (AppSection section : allCases<AppSection>()) goAction(section)->setEnabled(canShowSection(s, section));
    set(Command::signOut, signedIn);
}

} // namespace vl
