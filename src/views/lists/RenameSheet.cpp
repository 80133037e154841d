/*
 * Lays out the rename form and decides when it may be saved. The text drives the Save button's
 * enabled state, and both the button and the Return shortcuts end in save(), which checks that
 * state before emitting done. Neither outcome closes the sheet here: whoever shows it acts on done
 * or cancelled.
 */
#include "views/lists/RenameSheet.h"

#include "components/Style.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

RenameSheet::RenameSheet(const QString& heading, const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("renameSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("renameTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    column->addWidget(title);
    field_ = new QLineEdit(name, this);
    field_->setObjectName(QStringLiteral("renameField"));
    field_->setPlaceholderText(QStringLiteral("Name"));
    field_->setAccessibleName(QStringLiteral("Name"));
    field_->setFixedWidth(320);
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setDefault(true);
    Style::makeProminent(save_);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    // Trimming is for the test only: three spaces disable Save, while " Tea " enables it and is
    // emitted with its spaces.
    auto refresh = [this] { save_->setEnabled(!field_->text().trimmed().isEmpty()); };
    connect(field_, &QLineEdit::textChanged, this, refresh);
    // textChanged reports later edits only, so the starting name has to be checked by hand.
    refresh();
    connect(save_, &QPushButton::clicked, this, &RenameSheet::save);
    connect(cancel, &QPushButton::clicked, this, &RenameSheet::cancelled);
    // Qt has separate key codes for the main Return key and the keypad's Enter, so each needs a
    // shortcut.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, &RenameSheet::save);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &RenameSheet::cancelled);
    setFocusProxy(field_);
}

void RenameSheet::save() {
    // The shortcuts also arrive here while the name is blank, when nothing may be emitted.
    if (save_->isEnabled()) emit done(field_->text());
}

} // namespace vl
