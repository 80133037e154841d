/*
 * Builds a small form for picking a supplier and reports the outcome through signals, creating no
 * order itself. The constructor fills the picker from the supplier list and wires the buttons and
 * keys. Confirming emits created with the result of chosen(), which may be null, and cancelling
 * emits cancelled. The form never closes itself, so whoever shows it must act on both signals.
 */
#include "views/purchasing/NewPurchaseOrderSheet.h"

#include "components/Style.h"
#include "models/Models.h"
#include "models/Purchasing.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

NewPurchaseOrderSheet::NewPurchaseOrderSheet(std::vector<Supplier*> suppliers, QWidget* parent)
    : QWidget(parent), suppliers_(std::move(suppliers)) {
    setObjectName(QStringLiteral("newPurchaseOrderSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("New Purchase Order"), this);
    title->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    column->addWidget(title);

    auto* pickerRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Supplier"), this);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("supplierPicker"));
    picker_->setAccessibleName(QStringLiteral("Supplier"));
    label->setBuddy(picker_);
    // This entry carries no item data, so its currentData() converts to a null QUuid and chosen()
    // returns nullptr.
    picker_->addItem(QStringLiteral("Choose later"));
    for (const Supplier* s : suppliers_) picker_->addItem(s->name(), s->id());
    picker_->setFixedWidth(360 - label->sizeHint().width() - pickerRow->spacing());
    pickerRow->addWidget(label);
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);

    auto* note = new QLabel(QStringLiteral("The order starts as a Draft. Add the items, then Mark as Ordered when you send it."), this);
    note->setFont(Style::font(Style::TextStyle::caption));
    note->setWordWrap(true);
    Style::setTextColor(note, Style::secondaryText(this));
    column->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    create_ = new QPushButton(QStringLiteral("Create Draft"), this);
    create_->setObjectName(QStringLiteral("createDraftButton"));
    Style::makeProminent(create_, QStringLiteral("doc.badge.plus"));
    create_->setDefault(true);
    for (QPushButton* b : {cancel_, create_}) {
        b->setMinimumHeight(30);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    // The choice is read when the signal fires, so the button and both keys report the picker's
    // current entry.
    auto report = [this] { emit created(chosen()); };
    connect(create_, &QPushButton::clicked, this, report);
    connect(cancel_, &QPushButton::clicked, this, &NewPurchaseOrderSheet::cancelled);
    // Return and the keypad's Enter are separate key codes, and setDefault() acts on Enter only
    // inside a QDialog, which this widget is not. The context limits the shortcuts to when focus
    // is within the sheet.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, report);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &NewPurchaseOrderSheet::cancelled);
    setFixedWidth(sizeHint().width());
}

// Maps the stored id back to a pointer from suppliers_, so those objects must outlive the sheet.
// An id with no match also gives nullptr.
Supplier* NewPurchaseOrderSheet::chosen() const {
    const QUuid id = picker_->currentData().toUuid();
    if (id.isNull()) return nullptr;
    for (Supplier* s : suppliers_)
        if (s->id() == id) return s;
    return nullptr;
}

} // namespace vl
