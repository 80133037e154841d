/*
 * Builds the users screen: a live table of logins beside a pane that holds either the legend of
 * the roles or the editor of the selected user. The selected id is the state that joins the two:
 * select() stores it, moves the table row and calls showDetail(), which looks the record up in the
 * model. Each refresh of the model runs showRows(), which recounts and ends in showDetail() too,
 * so the pane keeps up with the rows. An editor reports back through editorDone(), which fills the
 * banner and, on success, clears the selection.
 */
#include "views/users/UsersView.h"

#include "app/SessionStore.h"
#include "components/BannerView.h"
#include "components/ListEditorFrame.h"
#include "components/LiveTableModel.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "components/TwoLineDelegate.h"
#include "models/Models.h"
#include "views/users/NewUserSheet.h"
#include "views/users/UserEditor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vl {

UsersView::UsersView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), frame_(this, 340) {
    setObjectName(QStringLiteral("usersView"));
    setWindowTitle(QStringLiteral("Users"));
    // The frame's count, button and banner are copied only after this call, just as detail and
    // placeholder are copied after addDetail().
    frame_.addCountBar(QStringLiteral("New User"), QStringLiteral("person.badge.plus"));
    count_ = frame_.count;
    new_ = frame_.newButton;
    banner_ = frame_.banner;

    users_ = new LiveQuery<User>(context_.store, {}, {localized<User>(User::F::name)}, {}, this);
    std::vector<TableColumn<User>> columns(columnCount_);
    columns[nameColumn] = {QStringLiteral("User"), [this](const User& u) {
                               // Nobody may be signed in, so the pointer is tested before the ids
                               // are compared.
                               const User* current = context_.session.currentUser();
                               return u.name() + (current && current->id() == u.id() ? QStringLiteral(" (you)") : QString());
                           }};
    columns[nameColumn].data = [](const User& u, int role) -> QVariant {
        if (role == TwoLineDelegate::captionRole)
            return u.username() + QStringLiteral(" \u00B7 ") + title(u.role());
        if (role == Qt::DecorationRole) return Style::icon(roleIcon(u.role()));
        return {};
    };
    // The cell has no text: the icon alone marks a PIN, so the tooltip and the accessible text
    // have to say what it means.
    columns[pinColumn] = {QString(), [](const User&) { return QString(); }};
    columns[pinColumn].toolTip = [](const User& u) { return u.hasPin() ? QStringLiteral("Has an approval PIN") : QString(); };
    columns[pinColumn].data = [](const User& u, int role) -> QVariant {
        if (role == Qt::DecorationRole && u.hasPin()) return Style::icon(QStringLiteral("lock.shield"));
        if (role == Qt::AccessibleTextRole && u.hasPin()) return QStringLiteral("Has an approval PIN");
        return {};
    };
    // Only the exception is spelled out; an active login leaves the cell blank.
    columns[stateColumn] = {QString(), [](const User& u) { return u.isActive() ? QString() : QStringLiteral("Switched off"); },
                            Qt::AlignRight | Qt::AlignVCenter};
    columns[stateColumn].font = Style::font(Style::TextStyle::caption);
    // A function, not a fixed colour, so it is read from this widget whenever the model asks.
    columns[stateColumn].foreground = [this](const User&) { return Style::secondaryText(this); };
    model_ = new LiveTableModel<User>(std::move(columns), this);

    table_ = frame_.addTable(QStringLiteral("usersTable"), QStringLiteral("Users"));
    model_->attachTo(table_);
    model_->setQuery(users_);
    table_->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(pinColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(stateColumn, QHeaderView::ResizeToContents);

    frame_.addDetail(420, [this](QWidget* pane) { return makeLegend(pane); }, {430, 670});
    detail_ = frame_.detail;
    legend_ = frame_.placeholder;

    // Connected after setQuery(), so a refresh raised by that call is not heard here; the
    // showRows() at the end of the constructor sets the first count and pane.
    connect(model_, &LiveTableModelBase::refreshed, this, &UsersView::showRows);
    frame_.followSelection(this, model_, &selection_, false, [this](std::optional<QUuid> id) { select(id); });
    connect(new_, &QPushButton::clicked, this, &UsersView::showNew);
    // The " (you)" mark depends on the session and not on the User records, so a change of login
    // has to redraw the rows itself.
    connect(&context_.session, &SessionStore::currentUserChanged, this, [this] { model_->redraw(); });
    showRows();
}

QWidget* UsersView::makeLegend(QWidget* parent) {
    auto* legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("roleLegend"));
    auto* stack = new QVBoxLayout(legend);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Roles"), legend);
    heading->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    stack->addWidget(heading);
    for (UserRole r : kRolesInOrder) {
        auto* pair = new QVBoxLayout;
        pair->setSpacing(2);
        auto* name = new QLabel(title(r), legend);
        name->setFont(Style::font(Style::TextStyle::headline, QFont::Bold));
        auto* text = new QLabel(roleDescription(r), legend);
        text->setWordWrap(true);
        Style::setTextColor(text, Style::secondaryText(legend));
        pair->addWidget(name);
        pair->addWidget(text);
        stack->addLayout(pair);
    }
    stack->addSpacing(8);
    auto* hint = new QLabel(QStringLiteral("Select a user to change their role, switch them off or set a new password."), legend);
    hint->setWordWrap(true);
    hint->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(hint, Style::secondaryText(legend));
    stack->addWidget(hint);
    stack->addStretch(1);
    return legend;
}

void UsersView::showRows() {
    const int n = model_->rowCount();
    // Only 1 is singular: 0 gives "0 logins", 1 gives "1 login".
    count_->setText(QString::number(n) + QStringLiteral(" login") + (n == 1 ? QString() : QStringLiteral("s")));
    showDetail();
}

void UsersView::select(std::optional<QUuid> id) {
    // The id is stored before the row is moved, so if the table reports that same selection back,
    // the call ends here instead of going round again.
    if (id == selection_) return;
    selection_ = id;
    frame_.selectRow(model_, id);
    showDetail();
}

// The editor is made afresh for each user selected; a change of the same user's record leaves it alone.
void UsersView::showDetail() {
    User* shown = nullptr;
    // An id whose row is gone leaves shown null, the same as no selection. The id itself is not
    // cleared here, so a later refresh can find the row again.
    if (selection_)
        if (const int row = model_->rowOfId(*selection_); row >= 0) shown = model_->recordAt(row);
    frame_.showEditor(editor_, shown, &UserEditor::user, [this](User* u) {
        auto* editor = new UserEditor(context_, u, detail_);
        connect(editor, &UserEditor::done, this, &UsersView::editorDone);
        return editor;
    });
}

void UsersView::editorDone(const QString& message, bool isError) {
    banner_->setBanner(Banner{QUuid::createUuid(), message, isError, std::nullopt});
    // A failure keeps the selection, and with it the editor.
    if (!isError) select(std::nullopt);
}

void UsersView::showNew() {
    auto* sheet = new NewUserSheet(context_);
    // The banner is connected before the sheet is presented, so it is already listening when the
    // sheet can first report success.
    connect(sheet, &NewUserSheet::done, this, [this](const QString& message) { banner_->showSuccess(message); });
    SheetHost::of(this)->present(sheet, &NewUserSheet::done, &NewUserSheet::cancelled);
}

} // namespace vl
