/*
 * Builds a splitter with a sidebar and a detail column, then keeps both in step with the session,
 * the store and the action bus through signals. A choice in the sidebar only writes the section to
 * the bus; the bus's sectionChanged then brings refreshDetail() and refreshSelection(), so a click
 * and a change from elsewhere take the same path. shown_ holds the section really on display,
 * which differs from the bus's when the user may not see the one asked for. Sheets go through
 * openSheet(), which keeps at most one of each kind in sheets_. Once the session has no user,
 * retire() cuts the signals and takes the sheets down.
 */
#include "views/main/MainView.h"

#include "app/AppCommands.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/SheetHost.h"
#include "components/ElidedLabel.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Store.h"
#include "components/Symbols.h"
#include "views/start/StartSymbols.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Each sidebar row carries its section as an int under this role; selection and sidebarSections()
// read it back from there.
constexpr int kSectionRole = Qt::UserRole + 1;
constexpr int kSidebarMinimumWidth = 240;
constexpr int kSidebarWidth = 245;

QString shortcutText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// The role's title: exactly "admin" and "manager" have their own, every other stored text reads as a clerk.
QString roleTitle(const User* user) {
    // No user gives an empty text, so the footer's role goes blank instead of falling through to
    // Clerk.
    if (!user) return {};
    const QString raw = user->roleRaw();
    if (raw == QLatin1String("admin")) return QStringLiteral("Admin");
    if (raw == QLatin1String("manager")) return QStringLiteral("Manager");
    return QStringLiteral("Clerk");
}

// One toolbar button: buildToolbar() makes it from this row, and refreshToolbar() shows or hides
// it by the permission. The keys are used for the tooltip's text and bind no shortcut here.
struct ToolbarItem {
    MainSheet sheet;
    const char* title;
    const char* icon;
    const char* objectName;
    QKeySequence keys;
    const char* explanation;
    Permission permission;
};

// The buttons stand in this order. Each permission must match the one the constructor passes to
// request() for the same sheet, or the button and the bus request would obey different rights.
const ToolbarItem kToolbarItems[] = {
    {MainSheet::recordSale, "Record Sale", "cart.badge.plus", "recordSaleButton",
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "counter sales, phone orders, wholesale", Permission::recordSales},
    {MainSheet::receiveStock, "Receive Stock", "arrow.down.to.line.circle", "receiveStockButton",
     QKeySequence(Qt::CTRL | Qt::Key_R), "record a delivery", Permission::receiveStock},
    {MainSheet::adjustStock, "Adjust Stock", "plusminus.circle", "adjustStockButton",
     QKeySequence(Qt::CTRL | Qt::Key_J), "damaged, expired, theft, count correction", Permission::adjustStock},
};

} // namespace

// The widgets are built before any signal is connected, because the handlers and the refresh
// methods use them without null checks.
MainView::MainView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("mainView"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("mainSplitter"));
    // Otherwise dragging the handle far enough would fold the sidebar away altogether, in spite of
    // its minimum width.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    outer->addWidget(split);

    auto* column = new QWidget(split);
    column->setObjectName(QStringLiteral("sidebarColumn"));
    column->setMinimumWidth(kSidebarMinimumWidth);
    // A plain child widget does not paint its background by itself, so the darker window colour
    // set below would not show without this.
    column->setAutoFillBackground(true);
    QPalette sidebarPalette = column->palette();
    sidebarPalette.setColor(QPalette::Window, sidebarPalette.color(QPalette::Window).darker(106));
    column->setPalette(sidebarPalette);
    buildSidebar(column);

    auto* detailColumn = new QWidget(split);
    detailColumn->setObjectName(QStringLiteral("detailColumn"));
    auto* detailColumnLayout = new QVBoxLayout(detailColumn);
    detailColumnLayout->setContentsMargins(0, 0, 0, 0);
    detailColumnLayout->setSpacing(0);
    toolbar_ = new QToolBar(detailColumn);
    buildToolbar();
    detailColumnLayout->addWidget(toolbar_);
    auto* divider = new QFrame(detailColumn);
    divider->setObjectName(QStringLiteral("toolbarDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette line = divider->palette();
    // A plain HLine frame is drawn in the WindowText colour, so that is the role to change for a
    // faint line.
    line.setColor(QPalette::WindowText, line.color(QPalette::Window).darker(118));
    divider->setPalette(line);
    detailColumnLayout->addWidget(divider);
    detail_ = new QWidget(detailColumn);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    detailColumnLayout->addWidget(detail_, 1);

    // Sidebar first, detail second: the stretch factors and the sizes below go by these positions.
    split->addWidget(column);
    split->addWidget(detailColumn);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // Starting widths: 245 for the sidebar leaves 855 of 1100 for the detail. QSplitter treats
    // them as proportions if its real width differs; on later resizes the stretch factors give the
    // extra width to the detail.
    split->setSizes({kSidebarWidth, 1100 - kSidebarWidth});
    // The keyboard starts in the sidebar, so the arrow keys move between sections.
    setFocusProxy(sidebar_);

    SessionStore* session = &context_.session;
    ActionBus* bus = &context_.actions;
    connect(session, &SessionStore::currentUserChanged, this, &MainView::userChanged);
    connect(session, &SessionStore::currentUserEdited, this, &MainView::refreshFooter);
    connect(session, &SessionStore::permissionsChanged, this, &MainView::permissionsChanged);
    connect(&context_.store, &Store::changed, this, &MainView::storeChanged);
    // The screen comes first: refreshDetail() settles shown_, and refreshSelection() highlights
    // the row of shown_.
    connect(bus, &ActionBus::sectionChanged, this, [this] {
        refreshDetail();
        refreshSelection();
    });
    connect(bus, &ActionBus::receiveRequestChanged, this,
            [this] { request(MainSheet::receiveStock, Permission::receiveStock); });
    connect(bus, &ActionBus::adjustRequestChanged, this,
            [this] { request(MainSheet::adjustStock, Permission::adjustStock); });
    connect(bus, &ActionBus::recordSaleRequestChanged, this,
            [this] { request(MainSheet::recordSale, Permission::recordSales); });

    // Every session starts on the Dashboard; the bus keeps the last user's section across a sign-out.
    if (const User* user = session->currentUser()) {
        // Remembering the id now lets userChanged() tell a repeated signal for this user from a
        // real change of user, which would send the section back to the Dashboard.
        userId_ = user->id();
        bus->setSection(AppSection::dashboard);
    }
    // The first fill of all parts. If setSection() above has already led to refreshDetail(), the
    // last call finds the screen in place and returns.
    refreshHeader();
    refreshStatus();
    refreshFooter();
    refreshToolbar();
    refreshSidebarRows();
    refreshDetail();
}

// This runs while the members still exist, so a dismissed handler from openSheet() can still use
// sheets_.
MainView::~MainView() { dismissSheets(); }

void MainView::dismissSheets() {
    // The window's sheets go with it: a new session starts with none up.
    const auto open = sheets_;
    // The loop runs over the copy because dismissing a sheet can call the handler from
    // openSheet(), which changes sheets_ and could invalidate an iterator into it.
    sheets_.clear();
    for (const auto& [which, sheet] : open) {
        // Both are QPointers and turn null when their object is deleted, so a host or sheet
        // already gone is skipped.
        if (sheetHost_ && sheet) sheetHost_->dismiss(sheet);
    }
}

void MainView::retire() {
    // Signed out: the root view replaces this window, which answers nothing more until it goes.
    disconnect(&context_.session, nullptr, this, nullptr);
    // A null signal and a null slot drop each connection from the bus to this widget, including
    // the lambdas, which were connected with this widget as their context.
    disconnect(&context_.actions, nullptr, this, nullptr);
    disconnect(&context_.store, nullptr, this, nullptr);
    dismissSheets();
}

void MainView::buildSidebar(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new ElidedLabel(column);
    header_->setObjectName(QStringLiteral("sidebarHeader"));
    header_->setFont(Style::font(Style::TextStyle::caption, QFont::DemiBold));
    header_->setContentsMargins(18, 14, 12, 4);
    Style::setTextColor(header_, Style::secondaryText(column));
    layout->addWidget(header_);

    sidebar_ = new QListWidget(column);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setAccessibleName(QStringLiteral("Sections"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setIconSize(QSize(18, 18));
    sidebar_->setSpacing(1);
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebar_->viewport()->setAutoFillBackground(false);
    sidebar_->setAutoFillBackground(false);
    QPalette listPalette = sidebar_->palette();
    // With the base colour transparent and the fills off, the column's darker background shows
    // through the list.
    listPalette.setColor(QPalette::Base, Qt::transparent);
    sidebar_->setPalette(listPalette);
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(8, 0, 8, 0);
    listRow->addWidget(sidebar_);
    layout->addLayout(listRow, 1);
    connect(sidebar_, &QListWidget::itemSelectionChanged, this, &MainView::sidebarSelectionChanged);

    buildFooter(column, layout);
}

void MainView::buildFooter(QWidget* column, QVBoxLayout* layout) {
    auto* footer = new QWidget(column);
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto* stack = new QVBoxLayout(footer);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(6);

    // Icon and text share this one widget, so refreshStatus() can hide or show the whole line at
    // once.
    status_ = new QWidget(footer);
    status_->setObjectName(QStringLiteral("sidebarStatus"));
    auto* statusRow = new QHBoxLayout(status_);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(5);
    statusIcon_ = new QLabel(status_);
    statusIcon_->setObjectName(QStringLiteral("sidebarStatusIcon"));
    statusText_ = new QLabel(status_);
    statusText_->setObjectName(QStringLiteral("sidebarStatusText"));
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setFont(Style::font(Style::TextStyle::caption));
    statusRow->addWidget(statusIcon_);
    statusRow->addWidget(statusText_);
    statusRow->addStretch(1);
    stack->addWidget(status_);

    auto* row = new QHBoxLayout;
    auto* who = new QVBoxLayout;
    who->setSpacing(1);
    userName_ = new ElidedLabel(footer);
    userName_->setObjectName(QStringLiteral("signedInUserName"));
    userName_->setFont(Style::font(Style::TextStyle::callout, QFont::Medium));
    userRole_ = new QLabel(footer);
    userRole_->setObjectName(QStringLiteral("signedInUserRole"));
    userRole_->setTextFormat(Qt::PlainText);
    userRole_->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(userRole_, Style::secondaryText(footer));
    who->addWidget(userName_);
    who->addWidget(userRole_);
    row->addLayout(who, 1);

    signOut_ = new QPushButton(footer);
    signOut_->setObjectName(QStringLiteral("signOutButton"));
    signOut_->setFlat(true);
    const QIcon signOutIcon = Symbols::icon(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                                palette().color(QPalette::WindowText), 16);
    signOut_->setIcon(signOutIcon);
    signOut_->setIconSize(QSize(16, 16));
    signOut_->setAccessibleName(QStringLiteral("Sign Out"));
    signOut_->setToolTip(QStringLiteral("Sign Out (") + shortcutText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)) +
                         QStringLiteral(")"));
    row->addWidget(signOut_, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    layout->addWidget(footer);

    SessionStore* session = &context_.session;
    // The check makes a click after the session has ended do nothing. The window is not touched
    // here: userChanged() retires it when the session reports that there is no user.
    connect(signOut_, &QPushButton::clicked, this, [session] {
        if (session->isSignedIn()) session->signOut();
    });
}

void MainView::buildToolbar() {
    toolbar_->setObjectName(QStringLiteral("mainToolbar"));
    toolbar_->setAccessibleName(QStringLiteral("Toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(18, 18));
    auto* spacer = new QWidget(toolbar_);
    spacer->setObjectName(QStringLiteral("toolbarSpacer"));
    // The expanding blank widget takes up the spare width and pushes the buttons after it to the
    // far end of the toolbar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    const QColor ink = palette().color(QPalette::ButtonText);
    for (const ToolbarItem& item : kToolbarItems) {
        auto* button = new QToolButton(toolbar_);
        button->setObjectName(QString::fromLatin1(item.objectName));
        button->setText(QString::fromUtf8(item.title));
        button->setIcon(Symbols::icon(QString::fromLatin1(item.icon), ink, 18));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setToolTip(QString::fromUtf8(item.title) + QStringLiteral(" (") + shortcutText(item.keys) +
                           QStringLiteral(") — ") + QString::fromUtf8(item.explanation));
        const MainSheet sheet = item.sheet;
        connect(button, &QToolButton::clicked, this, [this, sheet] { openSheet(sheet); });
        // A widget inside a QToolBar is shown and hidden through the action that addWidget()
        // returns, not through its own setVisible(), so the action is what refreshToolbar() needs.
        toolbarItems_[sheet] = toolbar_->addWidget(button);
    }
}

// Read from the rows themselves, so it is empty until refreshSidebarRows() has first filled the
// list.
QList<AppSection> MainView::sidebarSections() const {
    QList<AppSection> sections;
    for (int i = 0; i < sidebar_->count(); ++i) sections << AppSection(sidebar_->item(i)->data(kSectionRole).toInt());
    return sections;
}

QWidget* MainView::sheet(MainSheet which) const {
    // Null both for a sheet that was not opened and for one whose widget has been deleted, as the
    // QPointer then clears itself. openSheet() may make a new one in either case.
    const auto it = sheets_.find(which);
    return it == sheets_.end() ? nullptr : it->second.data();
}

void MainView::userChanged() {
    const User* user = context_.session.currentUser();
    if (!user) {
        retire();
        return;
    }
    // The same id keeps the section the user is on. For another id the section is reset before
    // permissionsChanged() below, so the new user is not first given the last user's screen.
    if (user->id() != userId_) {
        userId_ = user->id();
        context_.actions.setSection(AppSection::dashboard);
    }
    refreshFooter();
    permissionsChanged();
}

void MainView::permissionsChanged() {
    // With nobody signed in there are no rights to go by, so rows, buttons and screen stay as they
    // are.
    if (!context_.session.isSignedIn()) return;
    refreshToolbar();
    refreshSidebarRows();
    refreshDetail();
}

void MainView::storeChanged(const ChangeSet& changes) {
    // After a rollback the header and the status are both read again, whichever entities the
    // change set names, since what they show may have been undone.
    if (changes.rolledBack || changes.touches(Entity::AppSettings)) refreshHeader();
    if (changes.rolledBack || changes.touches(Entity::Product)) refreshStatus();
}

void MainView::refreshSidebarRows() {
    QList<AppSection> visible;
    for (AppSection section : allCases<AppSection>()) {
        // Sections that come before activity in the enum are listed without asking
        // canShowSection(). The order of AppSection therefore matters: moving a section across
        // activity changes whether its row depends on the user's rights.
        if (section < AppSection::activity || canShowSection(context_.session, section)) visible << section;
    }
    // With the same sections in the same order the rows are kept, along with their label widgets
    // and the scroll position.
    if (visible == sidebarSections()) {
        refreshSelection();
        return;
    }
    // A selection signal during the refill would pass for the user's choice and write a section to
    // the bus. The second blocker in refreshSelection() restores the state it found, so signals
    // stay blocked until this method ends.
    const QSignalBlocker block(sidebar_);
    sidebar_->clear();
    const QColor accent = Style::color(Style::Color::blue);
    const QColor selected = palette().color(QPalette::HighlightedText);
    for (AppSection section : visible) {
        auto* item = new QListWidgetItem(sidebar_);
        item->setData(kSectionRole, int(section));
        item->setData(Qt::AccessibleTextRole, title(section));
        // Only the height of 28 counts; a width of 0 keeps a long title from asking for more room
        // than the list has.
        item->setSizeHint(QSize(0, 28));
        // A section may supply its own label widget. The item then gets no text or icon, which
        // would be painted underneath it; the accessible text set above serves both kinds of row.
        if (QWidget* label = SectionViews::createSidebarLabel(section, context_, sidebar_)) {
            sidebar_->setItemWidget(item, label);
            continue;
        }
        item->setText(title(section));
        QIcon icon;
        icon.addPixmap(Symbols::pixmap(sectionIcon(section), accent, 18), QIcon::Normal);
        // The list draws this pixmap on the selected row, where the accent colour could be hard to
        // see against the highlight.
        icon.addPixmap(Symbols::pixmap(sectionIcon(section), selected, 18), QIcon::Selected);
        item->setIcon(icon);
    }
    refreshSelection();
}

void MainView::refreshSelection() {
    // The highlight follows a section already shown, so it must not come back through
    // sidebarSelectionChanged() as a new request.
    const QSignalBlocker block(sidebar_);
    for (int i = 0; i < sidebar_->count(); ++i) {
        QListWidgetItem* item = sidebar_->item(i);
        if (AppSection(item->data(kSectionRole).toInt()) == shown_) {
            // The current item is where the arrow keys start from, so it has to move together with
            // the selection.
            sidebar_->setCurrentItem(item);
            item->setSelected(true);
            return;
        }
    }
    // A shown section without a row leaves the list with nothing selected.
    sidebar_->clearSelection();
}

void MainView::sidebarSelectionChanged() {
    const QList<QListWidgetItem*> selected = sidebar_->selectedItems();
    if (selected.isEmpty()) {
        // A row deselected changes nothing: the row of the section shown stays selected.
        refreshSelection();
        return;
    }
    const auto section = AppSection(selected.first()->data(kSectionRole).toInt());
    // The screen is not changed here; it changes when the bus reports the new section, as it does
    // for any other writer.
    context_.actions.setSection(section);
}

void MainView::refreshDetail() {
    const AppSection requested = context_.actions.section();
    // A section the user may not see shows the Dashboard; the request itself stays on the bus.
    const AppSection next = canShowSection(context_.session, requested) ? requested : AppSection::dashboard;
    // The screen is kept, with whatever the user has entered in it, when the outcome is the same
    // section. For example, a refused section asked for while the Dashboard is up resolves to the
    // Dashboard and stops here. On the first call screen_ is null, so a screen is made even though
    // shown_ already says dashboard.
    if (screen_ && next == shown_) return;
    if (screen_) {
        detailLayout_->removeWidget(screen_);
        screen_->hide();
        // Requests left on the bus from now on are for the new screen, not for this one on its way out.
        disconnect(&context_.actions, nullptr, screen_, nullptr);
        // The old screen may be the one whose action led here: it goes once that action has returned.
        screen_->deleteLater();
    }
    shown_ = next;
    screen_ = SectionViews::create(next, context_, detail_);
    detailLayout_->addWidget(screen_);
    screen_->show();
    // Sent last, so that a listener reading shownSection() and currentScreen() gets the new pair.
    emit screenChanged();
}

void MainView::refreshHeader() {
    AppSettings* settings = nullptr;
    // A store error counts as having no settings: the header then reads "Store" and the window
    // stays usable.
    try {
        settings = context_.store.first<AppSettings>();
    } catch (const AppError&) {
        settings = nullptr;
    }
    header_->setFullText(settings ? settings->businessName() : QStringLiteral("Store"));
}

void MainView::refreshStatus() {
    // Training is tested first and returns, so its note wins and a training store is not searched
    // for sample products.
    if (context_.environment.isTraining()) {
        const QColor orange = Style::color(Style::Color::orange);
        statusIcon_->setPixmap(StartSymbols::pixmap(QStringLiteral("graduationcap.fill"), orange, 14));
        statusText_->setText(QStringLiteral("Training store"));
        Style::setTextColor(statusText_, orange);
        status_->show();
        return;
    }
    bool samples = false;
    try {
        samples = context_.store.exists<Product>(Filter<Product>::eq(Product::F::isSample, true));
    } catch (const AppError&) {
        // If the lookup fails, the note is hidden, as it is when there are no samples.
        samples = false;
    }
    if (!samples) {
        status_->hide();
        return;
    }
    const QColor purple = Style::color(Style::Color::purple);
    // A QLabel holds either a text or a pixmap, and setting one clears the other, so neither
    // branch has to remove what the other left.
    statusIcon_->setText(Style::glyph(QStringLiteral("info.circle")));
    statusIcon_->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(statusIcon_, purple);
    statusText_->setText(QStringLiteral("Sample data is loaded"));
    Style::setTextColor(statusText_, purple);
    status_->show();
}

// Also runs on currentUserEdited, so a changed name or role appears without the screen being made
// again.
void MainView::refreshFooter() {
    const User* user = context_.session.currentUser();
    userName_->setFullText(user ? user->name() : QString());
    userRole_->setText(roleTitle(user));
}

void MainView::refreshToolbar() {
    for (const ToolbarItem& item : kToolbarItems) {
        // at() throws for a missing key, so buildToolbar() must have run first; it fills the map
        // from this same table.
        toolbarItems_.at(item.sheet)->setVisible(context_.session.can(item.permission));
    }
}

// Requests from the bus are checked here because they do not pass through a button. The toolbar
// calls openSheet() directly, as its buttons are hidden without the permission.
void MainView::request(MainSheet which, Permission permission) {
    // A request the user may not make is dropped, not kept for a later user.
    if (!context_.session.can(permission)) return;
    openSheet(which);
}

void MainView::openSheet(MainSheet which) {
    // A second request for a sheet that is up leaves it alone with what has been typed; sheets of
    // different kinds do not block each other.
    if (sheet(which)) return;
    SheetHost* host = SheetHost::of(this);
    // Kept for dismissSheets(), which needs the host that presented the sheets.
    sheetHost_ = host;
    QWidget* made = SectionViews::createSheet(which, context_, *host);
    // Entered before present(), so a dismissal finds the entry whenever it comes.
    sheets_[which] = made;
    // The host reports whichever sheet went, hence the first test. The second protects a
    // successor: if sheet A is dismissed after the map has been given B for the same kind, A's
    // handler leaves B's entry alone. With made as the context, the connection ends with the
    // sheet.
    connect(host, &SheetHost::dismissed, made, [this, which, made](QWidget* gone) {
        if (gone == made && sheets_[which] == made) sheets_.erase(which);
    });
    host->present(made);
}

} // namespace vl
