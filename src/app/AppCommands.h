#pragma once
// The application's part of the menu bar: a group at the top of the File menu and the menus
// Purchasing, Sales, Stock and Go. An item never calls a screen: it writes the action bus or calls one
// of the bus's shell actions, and the main window and the screens answer. Each item is enabled by the
// signed-in user's permissions, and follows them from moment to moment; a disabled item's shortcut does
// nothing.
#include "app/ActionBus.h"

#include <QList>
#include <QObject>

#include <map>

class QAction;
class QMenu;
class QMenuBar;

namespace vl {

class SessionStore;

class AppCommands : public QObject {
    Q_OBJECT
public:
    // Every item of the group and the four menus, Go's sections aside.
    enum class Command : uint8_t {
        newProduct, importProducts, exportProducts, backUpNow, restore,
        training,  // "Return to Main Store" in the training store, "Open Training Store…" in the real one
        reorderList, purchaseOrders, newPurchaseOrder,
        recordSale, salesHistory, customers,
        receiveStock, adjustStock,
        signOut
    };

    // `isTraining` fixes the File group's last item for the life of the process.
    AppCommands(SessionStore& session, ActionBus& actions, bool isTraining, QObject* parent = nullptr);

    // Puts the File group into `fileMenu` above `before` (with a separator between them) and adds the
    // menus Purchasing, Sales, Stock and Go to `bar`.
    void install(QMenuBar* bar, QMenu* fileMenu, QAction* before);

    QAction* action(Command command) const { return commands_.at(command); }
    // The Go menu's item of a section.
    QAction* goAction(AppSection section) const { return go_.at(section); }
    // Every item, in menu order: the File group, Purchasing, Sales, Stock, then Go with Sign Out last.
    QList<QAction*> actions() const;

    QMenu* purchasingMenu() const { return purchasingMenu_; }
    QMenu* salesMenu() const { return salesMenu_; }
    QMenu* stockMenu() const { return stockMenu_; }
    QMenu* goMenu() const { return goMenu_; }

private:
    QAction* make(Command command, const QString& title, const QString& objectName, const QKeySequence& shortcut);
    void updateEnabled();

    SessionStore& session_;
    ActionBus& bus_;
    const bool isTraining_;
    std::map<Command, QAction*> commands_;
    std::map<AppSection, QAction*> go_;
    QMenu* purchasingMenu_ = nullptr;
    QMenu* salesMenu_ = nullptr;
    QMenu* stockMenu_ = nullptr;
    QMenu* goMenu_ = nullptr;
};

// Whether the signed-in user may see a section: the first nine need only a signed-in user; Activity,
// Users and Settings need viewActivity, manageUsers and changeSettings. The Go menu and the sidebar
// both follow it.
bool canShowSection(const SessionStore& session, AppSection section);

} // namespace vl
