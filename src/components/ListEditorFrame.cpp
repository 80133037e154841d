/*
 * Assembles a split list-and-detail screen in steps that append to one another's work: the
 * constructor makes the splitter and the list column, a bar, the table and the footer then join
 * that column in the order they are called, and addDetail puts both panes into the splitter. The
 * steps fill the frame's public pointers, so a pointer whose step was not called stays null. The
 * selection and editor helpers read those pointers without checking them. The free functions build
 * parts of an editor or sheet under the widget they are given and pass clicks to the caller's
 * callbacks.
 */
#include "components/ListEditorFrame.h"

#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/ErrorLine.h"
#include "components/FieldFit.h"
#include "components/Style.h"
#include "components/TwoLineDelegate.h"
#include "platform/Alerts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace vl {

ListEditorFrame::ListEditorFrame(QWidget* screen, int listMinWidth) {
    auto* outer = new QHBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    split = new QSplitter(Qt::Horizontal, screen);
    // Dragging the handle stops at a pane's minimum width instead of folding the pane away.
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    pane = new QWidget(split);
    pane->setMinimumWidth(listMinWidth);
    column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

// An alternative to addCountBar: `count` stays null after this one, as `search` and `showArchived`
// do after the other.
void ListEditorFrame::addSearchBar(const QString& searchPrompt, const QString& newTitle, const QString& newSymbol) {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    // Set, not inherited: the pane's column has none, and the field and buttons would touch.
    bar->setSpacing(8);
    search = new QLineEdit(pane);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(searchPrompt);
    search->setAccessibleName(searchPrompt);
    search->setClearButtonEnabled(true);
    keepPlaceholderWhole(search);
    showArchived = new QPushButton(QStringLiteral("Show Archived"), pane);
    showArchived->setObjectName(QStringLiteral("showArchived"));
    showArchived->setCheckable(true);
    for (QWidget* w : {static_cast<QWidget*>(search), static_cast<QWidget*>(showArchived)}) w->setMinimumHeight(28);
    bar->addWidget(search, 1);
    bar->addWidget(showArchived);
    // The button has to be in the bar before the bar's minimum width is read below. With a
    // listMinWidth of 260, a bar that needs 340 raises the pane's minimum to 340, while one that
    // needs 200 leaves it at 260.
    addNewButton(bar, newTitle, newSymbol);
    // The pane never gets narrower than its toolbar, so the search keeps its whole prompt.
    pane->setMinimumWidth(std::max(pane->minimumWidth(), bar->minimumSize().width()));
    finishBar(bar);
}

void ListEditorFrame::addCountBar(const QString& newTitle, const QString& newSymbol) {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    count = new QLabel(pane);
    count->setObjectName(QStringLiteral("countLabel"));
    Style::setTextColor(count, Style::secondaryText(pane));
    bar->addWidget(count);
    // The stretch takes the spare width, keeping the count at the left and the New button at the
    // right.
    bar->addStretch(1);
    addNewButton(bar, newTitle, newSymbol);
    finishBar(bar);
}

void ListEditorFrame::addNewButton(QHBoxLayout* bar, const QString& newTitle, const QString& newSymbol) {
    newButton = new QPushButton(newTitle, pane);
    newButton->setObjectName(QStringLiteral("newButton"));
    Style::makeProminent(newButton, newSymbol);
    newButton->setMinimumHeight(28);
    bar->addWidget(newButton);
}

// Shared end of both bars. The bar has no parent layout until it joins the column here, which then
// owns it. The banner sits between the divider and the list, so addTable has to come after this.
void ListEditorFrame::finishBar(QHBoxLayout* bar) {
    column->addLayout(bar);
    column->addWidget(Style::divider(pane));
    banner = new BannerView(pane);
    banner->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner);
}

// Makes the table without a model, which the caller sets on the returned view. `list` and `empty`
// stay null when no icon is given, and the table then goes straight into the column.
QTableView* ListEditorFrame::addTable(const QString& name, const QString& accessibleName, const QString& emptyIcon,
                                      const QString& emptyMessage) {
    QWidget* parent = pane;
    if (!emptyIcon.isEmpty()) {
        list = new QStackedWidget(pane);
        empty = new EmptyStateView(emptyIcon, QString(), emptyMessage, list);
        empty->setObjectName(QStringLiteral("emptyState"));
        parent = list;
    }
    table = new QTableView(parent);
    table->setObjectName(name);
    table->setAccessibleName(accessibleName);
    // The view does not take ownership of a delegate, so the table is made its parent.
    table->setItemDelegateForColumn(0, new TwoLineDelegate(table));
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // The hidden vertical header still decides the row heights.
    table->verticalHeader()->setDefaultSectionSize(TwoLineDelegate::rowHeight(table));
    if (list) {
        // The first page added becomes the current one, so the stack opens on the empty state
        // until `list` is switched to the table.
        list->addWidget(empty);
        list->addWidget(table);
        column->addWidget(list, 1);
    } else {
        column->addWidget(table, 1);
    }
    return table;
}

void ListEditorFrame::addFooter(const QString& exportToolTip) {
    column->addWidget(Style::divider(pane));
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(12, 6, 12, 6);
    footer = new QLabel(pane);
    footer->setObjectName(QStringLiteral("footerLabel"));
    footer->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(footer, Style::secondaryText(pane));
    exportButton = new QPushButton(Style::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export"), pane);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setToolTip(exportToolTip);
    footerRow->addWidget(footer, 1);
    footerRow->addWidget(exportButton);
    column->addLayout(footerRow);
}

// Calls `makePlaceholder` once, at once, and keeps its widget as a page of the stack for the
// frame's lifetime, so showPlaceholder can return to it.
void ListEditorFrame::addDetail(int minWidth, const std::function<QWidget*(QWidget*)>& makePlaceholder, const QList<int>& sizes) {
    detail = new QStackedWidget(split);
    detail->setMinimumWidth(minWidth);
    placeholder = makePlaceholder(detail);
    detail->addWidget(placeholder);
    // Both panes are already children of the splitter. Adding a widget again moves it to the end,
    // so these two calls fix the list at index 0 and the detail at 1, the order that the stretch
    // factors and `sizes` count on.
    split->addWidget(pane);
    split->addWidget(detail);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes(sizes);
}

void ListEditorFrame::scrollTo(const QModelIndex& index) const { table->scrollTo(index); }

// Call this after the table has its model: the selection model comes with it, and setting another
// model replaces it, leaving this connection on the old one. `screen` is the context, so the
// connection ends when the screen is destroyed.
void ListEditorFrame::onSelectionChanged(QObject* screen, std::function<void()> changed) const {
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, screen, std::move(changed));
}

void ListEditorFrame::showPlaceholder() const { detail->setCurrentWidget(placeholder); }

// The stack becomes the editor's parent. showEditor drops the previous editor first, so pages do
// not pile up.
void ListEditorFrame::showWidget(QWidget* editor) const {
    detail->addWidget(editor);
    detail->setCurrentWidget(editor);
}

// Removing a page does not delete it. Deletion waits for the event loop, because the call may come
// from a slot of one of the editor's own buttons, which must still exist when that slot returns.
void ListEditorFrame::removeWidget(QWidget* editor) const {
    detail->removeWidget(editor);
    editor->deleteLater();
}

// ---- the editors' parts -------------------------------------------------------------------------

EditorBody buildEditorBody(QWidget* editor) {
    auto* outer = new QVBoxLayout(editor);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(editor);
    // The body follows the viewport's width but not below its own minimum. With the sideways bar
    // off, wider content has no bar to reach it, so the sections should fit the detail pane's
    // minimum width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    EditorBody e;
    e.body = new QWidget(scroll);
    scroll->setWidget(e.body);
    e.column = new QVBoxLayout(e.body);
    e.column->setContentsMargins(16, 16, 16, 16);
    e.column->setSpacing(12);
    return e;
}

QLineEdit* formLine(const QString& label, const char* name, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAccessibleName(label);
    return f;
}

QPlainTextEdit* formText(const QString& label, const char* name, int lines, QWidget* parent) {
    auto* f = new QPlainTextEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAccessibleName(label);
    // Tab moves on to the next field instead of typing a tab character.
    f->setTabChangesFocus(true);
    // A line spacing of 16 and 4 lines give 16 * 4 + 12 = 76 pixels; longer text scrolls inside.
    // The height is worked out once, from the font the field has now.
    f->setFixedHeight(f->fontMetrics().lineSpacing() * lines + 12);
    return f;
}

ErrorLine* addErrorLine(QWidget* body, QVBoxLayout* column) {
    auto* error = new ErrorLine(QString(), body);
    error->setObjectName(QStringLiteral("errorLine"));
    column->addWidget(error);
    return error;
}

QPushButton* addSaveButton(QWidget* editor, QWidget* body, QVBoxLayout* column, std::function<void()> save) {
    auto* button = new QPushButton(QStringLiteral("Save"), body);
    button->setObjectName(QStringLiteral("saveButton"));
    Style::makeProminent(button, QStringLiteral("checkmark"));
    button->setMinimumHeight(32);
    button->setToolTip(QStringLiteral("Save (Ctrl+S)"));
    column->addWidget(button);
    // The click gets a copy of `save`; the shortcut below takes the original by move, so it has to
    // be connected last.
    QObject::connect(button, &QPushButton::clicked, editor, save);
    auto* saveKey = new QShortcut(QKeySequence::Save, editor);
    // The shortcut works while focus is on the editor or a widget inside it, and not from the list
    // pane.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(saveKey, &QShortcut::activated, editor, std::move(save));
    return button;
}

// The texts and icons are fixed when the row is built, so a change of `archived` needs a new row.
// Without `canDelete`, `confirmDelete` is not connected to anything.
void addArchiveRow(QWidget* body, QVBoxLayout* column, const QString& noun, bool archived, bool canDelete,
                   std::function<void()> toggleArchived, std::function<void()> confirmDelete) {
    auto* actions = new QHBoxLayout;
    // With the noun "customer", an archived record gets "Restore customer" and a current one
    // "Archive customer".
    auto* archive = new QPushButton(Style::icon(archived ? QStringLiteral("tray.and.arrow.up") : QStringLiteral("archivebox")),
                                    (archived ? QStringLiteral("Restore ") : QStringLiteral("Archive ")) + noun, body);
    archive->setObjectName(QStringLiteral("archiveButton"));
    QObject::connect(archive, &QPushButton::clicked, body, std::move(toggleArchived));
    actions->addWidget(archive);
    actions->addStretch(1);
    if (canDelete) {
        auto* del = new QPushButton(Style::icon(QStringLiteral("trash")), QStringLiteral("Delete ") + noun, body);
        del->setObjectName(QStringLiteral("deleteButton"));
        Style::setTextColor(del, Style::color(Style::Color::red));
        QObject::connect(del, &QPushButton::clicked, body, std::move(confirmDelete));
        actions->addWidget(del);
    }
    column->addLayout(actions);
}

bool confirmDeletion(const QString& name, const QString& consequence) {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.message = QStringLiteral("Delete ") + name + QStringLiteral("?");
    request.informativeText = consequence;
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    // Both numbers are positions in `buttons`, where 0 is Cancel; reordering the list means
    // changing them too.
    request.defaultButton = 0;
    request.escapeButton = 0;
    // The answer is compared by its title, so this text must match the one in `buttons`. Another
    // answer counts as no.
    return Alerts::ask(request) == QStringLiteral("Delete");
}

// Neither button is connected here; the caller gives them their actions through the returned
// pointers.
SheetButtons addSheetButtons(QWidget* sheet, QVBoxLayout* column, const QString& addTitle) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SheetButtons b;
    b.cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    b.cancel->setObjectName(QStringLiteral("cancelButton"));
    b.add = new QPushButton(addTitle, sheet);
    b.add->setObjectName(QStringLiteral("addButton"));
    Style::makeProminent(b.add, QStringLiteral("plus"));
    // In a dialog, Enter presses the default button.
    b.add->setDefault(true);
    for (QPushButton* button : {b.cancel, b.add}) {
        button->setMinimumHeight(30);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    return b;
}

} // namespace vl
