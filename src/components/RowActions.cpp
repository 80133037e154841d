/*
 * Puts one set of QActions behind a list's buttons, shortcuts and context menu, so that enabling
 * or disabling an action changes it in all three. A selection change in the view leads to refresh,
 * and a triggered action looks up the selected row at that moment and hands it to its callback.
 * The view needs its model before the constructor runs, because the selection model found there is
 * the one listened to.
 */
#include "components/RowActions.h"

#include "components/Style.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPalette>
#include <QToolButton>

namespace vl {

RowActions::RowActions(QAbstractItemView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("rowActions"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    row_->addStretch(1);
    // Tab leaves the list for its actions instead of walking its cells.
    view_->setTabKeyNavigation(false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, &RowActions::showMenu);
    if (view_->selectionModel())
        connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RowActions::refresh);
    refresh();
}

QToolButton* RowActions::add(const QString& text, const QString& symbolName, const QList<QKeySequence>& shortcuts,
                             const QString& objectName, std::function<void(int row)> run, bool destructive) {
    auto* action = new QAction(Style::icon(symbolName), text, this);
    action->setObjectName(objectName + QStringLiteral("Action"));
    action->setShortcuts(shortcuts);
    // The shortcuts act while the list has the focus, on its selected row.
    action->setShortcutContext(Qt::WidgetShortcut);
    // A widget-context shortcut only works through a widget the action has been added to, so the
    // action goes on the view as well as on its button.
    view_->addAction(action);
    connect(action, &QAction::triggered, this, [this, run] {
        const int row = selectedRow();
        if (row >= 0) run(row);
    });
    actions_ << action;

    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(text);
    if (!shortcuts.isEmpty())
        button->setToolTip(text + QStringLiteral(" (") + shortcuts.first().toString(QKeySequence::NativeText) +
                           QLatin1Char(')'));
    if (destructive) {
        // Red while it can act; a disabled Delete greys out like its neighbours.
        QPalette p = button->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::ButtonText, Style::color(Style::Color::red));
        button->setPalette(p);
    }
    // The stretch stays the last item, so buttons line up from the left in the order added: the
    // first goes in at index 0, the second at 1.
    row_->insertWidget(row_->count() - 1, button);
    refresh();
    return button;
}

int RowActions::selectedRow() const {
    const QItemSelectionModel* selection = view_->selectionModel();
    if (!selection) return -1;
    // Only rows selected across all their columns count; with several selected, the first one
    // returned is used.
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RowActions::refresh() {
    const bool any = selectedRow() >= 0;
    for (QAction* a : actions_) a->setEnabled(any);
}

void RowActions::showMenu(const QPoint& at) {
    const QModelIndex index = view_->indexAt(at);
    // A right-click on a row selects it first, so the menu acts on the row under the pointer. A
    // click on empty space keeps the selection there was.
    if (index.isValid()) view_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (selectedRow() < 0 || actions_.isEmpty()) return;
    QMenu menu(view_);
    menu.setObjectName(QStringLiteral("rowActionsMenu"));
    for (QAction* a : actions_) menu.addAction(a);
    // The position is in viewport coordinates, hence the viewport's mapping.
    menu.exec(view_->viewport()->mapToGlobal(at));
}

} // namespace vl
