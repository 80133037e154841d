#include "views/users/UsersView.h"

#include "app/SessionStore.h"
#include "components/BannerView.h"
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

UsersView::UsersView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("usersView"));
    setWindowTitle(QStringLiteral("Users"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    auto* listPane = new QWidget(split);
    listPane->setMinimumWidth(340);
    auto* column = new QVBoxLayout(listPane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    count_ = new QLabel(listPane);
    count_->setObjectName(QStringLiteral("countLabel"));
    Style::setTextColor(count_, Style::secondaryText(this));
    header->addWidget(count_);
    header->addStretch(1);
    new_ = new QPushButton(QStringLiteral("New User"), listPane);
    new_->setObjectName(QStringLiteral("newButton"));
    Style::makeProminent(new_, QStringLiteral("person.badge.plus"));
    new_->setMinimumHeight(28);
    header->addWidget(new_);
    column->addLayout(header);
    column->addWidget(Style::divider(listPane));
    banner_ = new BannerView(listPane);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    users_ = new LiveQuery<User>(context_.store, {}, {localized<User>(User::F::name)}, {}, this);
    std::vector<TableColumn<User>> columns(columnCount_);
    columns[nameColumn] = {QStringLiteral("User"), [this](const User& u) {
                               const User* current = context_.session.currentUser();
                               return u.name() + (current && current->id() == u.id() ? QStringLiteral(" (you)") : QString());
                           }};
    columns[nameColumn].data = [](const User& u, int role) -> QVariant {
        if (role == TwoLineDelegate::captionRole)
            return u.username() + QStringLiteral(" \u00B7 ") + title(u.role());
        if (role == Qt::DecorationRole) return Style::icon(roleIcon(u.role()));
        return {};
    };
    columns[pinColumn] = {QString(), [](const User&) { return QString(); }};
    columns[pinColumn].toolTip = [](const User& u) { return u.hasPin() ? QStringLiteral("Has an approval PIN") : QString(); };
    columns[pinColumn].data = [](const User& u, int role) -> QVariant {
        if (role == Qt::DecorationRole && u.hasPin()) return Style::icon(QStringLiteral("lock.shield"));
        if (role == Qt::AccessibleTextRole && u.hasPin()) return QStringLiteral("Has an approval PIN");
        return {};
    };
    columns[stateColumn] = {QString(), [](const User& u) { return u.isActive() ? QString() : QStringLiteral("Switched off"); },
                            Qt::AlignRight | Qt::AlignVCenter};
    columns[stateColumn].font = Style::font(Style::TextStyle::caption);
    columns[stateColumn].foreground = [this](const User&) { return Style::secondaryText(this); };
    model_ = new LiveTableModel<User>(std::move(columns), this);

    table_ = new QTableView(listPane);
    table_->setObjectName(QStringLiteral("usersTable"));
    table_->setAccessibleName(QStringLiteral("Users"));
    table_->setItemDelegateForColumn(nameColumn, new TwoLineDelegate(table_));
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(TwoLineDelegate::rowHeight(table_));
    model_->attachTo(table_);
    model_->setQuery(users_);
    table_->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(pinColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(stateColumn, QHeaderView::ResizeToContents);
    column->addWidget(table_, 1);

    detail_ = new QStackedWidget(split);
    detail_->setMinimumWidth(420);
    legend_ = makeLegend();
    detail_->addWidget(legend_);
    split->addWidget(listPane);
    split->addWidget(detail_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({430, 670});

    connect(model_, &LiveTableModelBase::refreshed, this, &UsersView::showRows);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (model_->isRefreshing()) return;
        const User* u = model_->selectedRecord();
        select(u ? std::optional<QUuid>(u->id()) : std::nullopt);
    });
    connect(new_, &QPushButton::clicked, this, &UsersView::showNew);
    connect(&context_.session, &SessionStore::currentUserChanged, this, [this] { model_->redraw(); });
    showRows();
}

QWidget* UsersView::makeLegend() {
    auto* legend = new QWidget(detail_);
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
    count_->setText(QString::number(n) + QStringLiteral(" login") + (n == 1 ? QString() : QStringLiteral("s")));
    showDetail();
}

void UsersView::select(std::optional<QUuid> id) {
    if (id == selection_) return;
    selection_ = id;
    if (!id) model_->selectRecord(nullptr);
    else if (const int row = model_->rowOfId(*id); row >= 0 && model_->selectedRecord() != model_->recordAt(row))
        model_->selectRecord(model_->recordAt(row));
    showDetail();
}

// The editor is made afresh for each user selected; a change of the same user's record leaves it alone.
void UsersView::showDetail() {
    User* shown = nullptr;
    if (selection_)
        if (const int row = model_->rowOfId(*selection_); row >= 0) shown = model_->recordAt(row);
    if (editor_ && editor_->user() == shown) return;
    if (editor_) {
        detail_->removeWidget(editor_);
        editor_->deleteLater();
        editor_ = nullptr;
    }
    if (shown) {
        editor_ = new UserEditor(context_, shown, detail_);
        detail_->addWidget(editor_);
        detail_->setCurrentWidget(editor_);
        connect(editor_, &UserEditor::done, this, &UsersView::editorDone);
    } else {
        detail_->setCurrentWidget(legend_);
    }
}

void UsersView::editorDone(const QString& message, bool isError) {
    banner_->setBanner(Banner{QUuid::createUuid(), message, isError, std::nullopt});
    if (!isError) select(std::nullopt);
}

void UsersView::showNew() {
    auto* sheet = new NewUserSheet(context_);
    connect(sheet, &NewUserSheet::done, this, [this](const QString& message) { banner_->showSuccess(message); });
    SheetHost::of(this)->present(sheet, &NewUserSheet::done, &NewUserSheet::cancelled);
}

} // namespace vl
