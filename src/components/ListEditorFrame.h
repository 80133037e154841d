#pragma once
// The frame of the list-and-editor screens (customers, suppliers, users): a splitter that fills the
// screen with the list pane on the left (its bar with the New button, a divider, the banner, the list
// on a LiveTableModel with its empty state, and a footer) and the detail pane on the right, showing
// the editor of the selected record or what is shown while none is. It keeps the selection across
// the list's refreshes and swaps the editor only when another record is shown. The screen keeps its
// columns, its filter, its editor and its texts.
//
// The editors' parts are here too: the scrolling body, the form's fields, the error line, Save with
// Ctrl+S, the Archive (or Restore) and Delete row and the question before a deletion; and the Cancel
// and Add row of the sheets that add a record.
#include "components/LiveTableModel.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace vl {

class BannerView;
class EmptyStateView;
class ErrorLine;

class ListEditorFrame {
public:
    // Lays the splitter into `screen`, with a list pane at least `listMinWidth` wide.
    ListEditorFrame(QWidget* screen, int listMinWidth);

    // The list's bar: the search, "Show Archived" and the New button; or a count of the rows and the
    // New button. Then a divider and the banner.
    void addSearchBar(const QString& searchPrompt, const QString& newTitle, const QString& newSymbol);
    void addCountBar(const QString& newTitle, const QString& newSymbol);
    // The list (its first column drawn on two lines), in the room left; with an empty state in its
    // place while it has no rows, when `emptyIcon` is given.
    QTableView* addTable(const QString& name, const QString& accessibleName, const QString& emptyIcon = {},
                         const QString& emptyMessage = {});
    // Under the list: a divider, then the footer's text and Export.
    void addFooter(const QString& exportToolTip);
    // The detail pane, at least `minWidth` wide, showing what `makePlaceholder(pane)` makes while no
    // record is shown; `sizes`: the two panes' first widths.
    void addDetail(int minWidth, const std::function<QWidget*(QWidget*)>& makePlaceholder, const QList<int>& sizes);

    // Selects the row of `id` in the list, or none; `scroll`: brings the row into view.
    template <class T>
    void selectRow(LiveTableModel<T>* model, const std::optional<QUuid>& id, bool scroll = false) const {
        if (!id) {
            model->selectRecord(nullptr);
        } else if (const int row = model->rowOfId(*id); row >= 0 && model->selectedRecord() != model->recordAt(row)) {
            model->selectRecord(model->recordAt(row));
            if (scroll) scrollTo(model->index(row, 0));
        }
    }

    // Calls `select` with what the user picks in the list. With `keepHidden`, a record that a search
    // hides stays selected: only the user's own choice changes the selection.
    template <class T, class Select>
    void followSelection(QObject* screen, LiveTableModel<T>* model, const std::optional<QUuid>* selection, bool keepHidden,
                         Select select) const {
        onSelectionChanged(screen, [model, selection, keepHidden, select] {
            if (model->isRefreshing()) return;
            const T* picked = model->selectedRecord();
            if (picked) select(std::optional<QUuid>(picked->id()));
            else if (!keepHidden || !*selection || model->rowOfId(**selection) >= 0) select(std::nullopt);
        });
    }

    // Shows the editor of `shown`, made by `make(shown)` unless the editor shown is already of it; the
    // placeholder when `shown` is none.
    template <class Editor, class T, class Make>
    void showEditor(Editor*& editor, T* shown, T* (Editor::*recordOf)() const, Make make) const {
        if (editor && (editor->*recordOf)() == shown) return;
        dropEditor(editor);
        if (!shown) return showPlaceholder();
        editor = make(shown);
        showWidget(editor);
    }
    // Takes the editor out of the detail pane (its buttons follow the user's rights, say).
    template <class Editor>
    void dropEditor(Editor*& editor) const {
        if (!editor) return;
        removeWidget(editor);
        editor = nullptr;
    }

    QSplitter* split = nullptr;
    QWidget* pane = nullptr;
    QVBoxLayout* column = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* showArchived = nullptr;
    QLabel* count = nullptr;
    QPushButton* newButton = nullptr;
    BannerView* banner = nullptr;
    QStackedWidget* list = nullptr;
    EmptyStateView* empty = nullptr;
    QTableView* table = nullptr;
    QLabel* footer = nullptr;
    QPushButton* exportButton = nullptr;
    QStackedWidget* detail = nullptr;
    QWidget* placeholder = nullptr;

private:
    void addNewButton(QHBoxLayout* bar, const QString& newTitle, const QString& newSymbol);
    void finishBar(QHBoxLayout* bar);
    void scrollTo(const QModelIndex& index) const;
    void onSelectionChanged(QObject* screen, std::function<void()> changed) const;
    void showPlaceholder() const;
    void showWidget(QWidget* editor) const;
    void removeWidget(QWidget* editor) const;
};

// ---- the editors' parts -------------------------------------------------------------------------

// The editor's body, scrolling up and down only, and its column of sections.
struct EditorBody {
    QWidget* body = nullptr;
    QVBoxLayout* column = nullptr;
};
EditorBody buildEditorBody(QWidget* editor);

// A form's one-line and multi-line fields, named and read out by their labels.
QLineEdit* formLine(const QString& label, const char* name, QWidget* parent);
QPlainTextEdit* formText(const QString& label, const char* name, int lines, QWidget* parent);

// The error line under the sections ("errorLine").
ErrorLine* addErrorLine(QWidget* body, QVBoxLayout* column);
// Save ("saveButton"), also on Ctrl+S anywhere in `editor`.
QPushButton* addSaveButton(QWidget* editor, QWidget* body, QVBoxLayout* column, std::function<void()> save);
// "Archive <noun>" or "Restore <noun>" ("archiveButton") and, when `canDelete`, "Delete <noun>" in red
// ("deleteButton") at the other end of the row.
void addArchiveRow(QWidget* body, QVBoxLayout* column, const QString& noun, bool archived, bool canDelete,
                   std::function<void()> toggleArchived, std::function<void()> confirmDelete);

// Asks "Delete <name>?" with `consequence` under it; Cancel is the default and Escape's answer. True
// when the user chose Delete.
bool confirmDeletion(const QString& name, const QString& consequence);

// A sheet's Cancel ("cancelButton") and its default button ("addButton", titled `addTitle`) at the end
// of the row.
struct SheetButtons {
    QPushButton* cancel = nullptr;
    QPushButton* add = nullptr;
};
SheetButtons addSheetButtons(QWidget* sheet, QVBoxLayout* column, const QString& addTitle);

} // namespace vl
