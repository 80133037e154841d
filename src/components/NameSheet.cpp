/*
 * Asks for one name in a field and keeps the Add button and a red warning line in step with what
 * is typed. Each edit runs refresh, which tests the trimmed text against the names handed over at
 * construction. The button, Return and Enter all lead to create, which tests once more and then
 * emits the name; Cancel and Escape emit cancelled without looking at the field.
 */
#include "components/NameSheet.h"

#include "components/Style.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

NameSheet::NameSheet(const QString& title, const QString& prompt, QStringList existingNames, QWidget* parent)
    : QWidget(parent), existing_(std::move(existingNames)) {
    setObjectName(QStringLiteral("nameSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("nameSheetTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setText(title);
    heading->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    column->addWidget(heading);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("nameField"));
    field_->setPlaceholderText(prompt);
    field_->setAccessibleName(prompt);
    field_->setFixedWidth(320);
    column->addWidget(field_);

    clashLine_ = new QLabel(this);
    clashLine_->setObjectName(QStringLiteral("nameClashLine"));
    // The line quotes what the user typed, so plain text shows a name that looks like HTML as it
    // stands instead of rendering it.
    clashLine_->setTextFormat(Qt::PlainText);
    clashLine_->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(clashLine_, Style::color(Style::Color::red));
    clashLine_->setVisible(false);
    column->addWidget(clashLine_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setObjectName(QStringLiteral("addButton"));
    Style::makeProminent(add_, QStringLiteral("plus"));
    // A default button answers Return by itself only inside a QDialog; the shortcuts below bring
    // the key to create in any window.
    add_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    // Return runs Add from anywhere in the sheet, the name field included; Escape cancels.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, &NameSheet::create);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &NameSheet::cancelled);

    connect(cancel_, &QPushButton::clicked, this, &NameSheet::cancelled);
    connect(add_, &QPushButton::clicked, this, &NameSheet::create);
    connect(field_, &QLineEdit::textChanged, this, &NameSheet::refresh);
    setFocusProxy(field_);
    // The field is still empty and no textChanged has come, so this first call is what disables
    // Add.
    refresh();
}

QString NameSheet::trimmedName() const { return field_->text().trimmed(); }

bool NameSheet::clash() const {
    const QString name = trimmedName();
    // With "tools" in the list, typing " Tools " is trimmed to "Tools" and matches.
    for (const QString& existing : existing_)
        if (existing.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void NameSheet::refresh() {
    const bool clashes = clash();
    clashLine_->setText(clashes ? QStringLiteral("\"") + trimmedName() + QStringLiteral("\" already exists.") : QString());
    clashLine_->setVisible(clashes);
    add_->setEnabled(!trimmedName().isEmpty() && !clashes);
}

void NameSheet::create() {
    const QString name = trimmedName();
    // The shortcuts reach this even while Add is disabled, so the test that refresh made is
    // repeated here.
    if (name.isEmpty() || clash()) return;
    emit created(name);
}

} // namespace vl
