#pragma once
// The actions on a list's selected row (Rename, Delete, …), reachable in every way a user looks for
// them: buttons in the Tab order that a screen reader finds by name, keyboard shortcuts while the list
// has the focus, and the list's context menu. Each runs on the selected row and is disabled while no
// row is selected. Every list with row actions uses it.
#include <QKeySequence>
#include <QList>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QAction;
class QHBoxLayout;
class QToolButton;

namespace vl {

class RowActions : public QWidget {
    Q_OBJECT
public:
    RowActions(QAbstractItemView* view, QWidget* parent = nullptr);

    // Adds an action shown as a button named `objectName`; `run` gets the selected row.
    QToolButton* add(const QString& text, const QString& symbolName, const QList<QKeySequence>& shortcuts,
                     const QString& objectName, std::function<void(int row)> run, bool destructive = false);
    QList<QAction*> rowActions() const { return actions_; }
    // The selected row, or -1.
    int selectedRow() const;
    // Enables the actions for the selection; call after the list's rows change.
    void refresh();

private:
    void showMenu(const QPoint& at);
    QAbstractItemView* view_;
    QHBoxLayout* row_;
    QList<QAction*> actions_;
};

} // namespace vl
