#pragma once
// The window's content while someone is signed in: a sidebar of the sections the user may see, headed
// by the business name, with the user and Sign Out at its foot; beside it the current section's screen
// under a toolbar of Record Sale, Receive Stock and Adjust Stock.
//
// The current section is the action bus's: whoever writes it (the sidebar, the Go menu, a screen's link)
// changes the screen, which is made afresh with its defaults each time. A section the user may not see
// (an alert's link to Settings for a clerk, a user demoted on the spot) shows the Dashboard instead.
// The three sheets open from the toolbar, or on each bump of the bus's matching request counter while
// the user holds its permission. Every session starts on the Dashboard.
#include "app/AppContext.h"
#include "app/ActionBus.h"
#include "services/Permission.h"
#include "views/main/SectionViews.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolBar;
class QPushButton;
class QVBoxLayout;

namespace vl {

struct ChangeSet;
class ElidedLabel;
class SheetHost;

class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(const AppContext& context, QWidget* parent = nullptr);
    ~MainView() override;

    // The sections listed in the sidebar, in order.
    QList<AppSection> sidebarSections() const;
    // The section whose screen the detail shows, and that screen.
    AppSection shownSection() const { return shown_; }
    QWidget* currentScreen() const { return screen_; }
    // The sheet of the window that is up, or nullptr.
    QWidget* sheet(MainSheet which) const;
    // Opens a sheet (as the toolbar does); a sheet already up stays as it is.
    void openSheet(MainSheet which);

    QListWidget* sidebar() const { return sidebar_; }
    QToolBar* toolbar() const { return toolbar_; }

signals:
    // The detail shows another screen.
    void screenChanged();

private:
    void buildSidebar(QWidget* column);
    void buildFooter(QWidget* column, QVBoxLayout* layout);
    void buildToolbar();

    void userChanged();
    void retire();
    void dismissSheets();
    void permissionsChanged();
    void storeChanged(const ChangeSet& changes);
    void refreshSidebarRows();
    void refreshSelection();
    void refreshDetail();
    void refreshFooter();
    void refreshHeader();
    void refreshStatus();
    void refreshToolbar();
    void sidebarSelectionChanged();
    void request(MainSheet which, Permission permission);

    AppContext context_;
    ElidedLabel* header_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    ElidedLabel* userName_ = nullptr;
    QLabel* userRole_ = nullptr;
    QPushButton* signOut_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::map<MainSheet, QAction*> toolbarItems_;
    QVBoxLayout* detailLayout_ = nullptr;
    QWidget* detail_ = nullptr;
    QWidget* screen_ = nullptr;
    AppSection shown_ = AppSection::dashboard;
    std::map<MainSheet, QPointer<QWidget>> sheets_;
    QPointer<SheetHost> sheetHost_;
    QUuid userId_;
};

} // namespace vl
