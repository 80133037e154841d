/*
 * Collects a new customer's details and passes them to the customer service to save. The
 * constructor builds the fields, presets the name and phone, and wires both buttons, Escape and
 * Return to create() or cancel(). draft() reads the widgets afresh at the time of the call, so no
 * second copy of the input has to be kept in step. create() ends in one of two ways: done() with
 * the saved customer, or an error line with the form left as typed.
 */
#include "views/sales/CustomerFormSheet.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/ListEditorFrame.h"
#include "components/Style.h"
#include "models/Sales.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

namespace {

// The height is worked out from the font, so the field shows the given number of lines whole and
// scrolls beyond that. With 3 lines of 17 pixels, a document margin of 4 and a frame of 1 it is 51
// + 8 + 2 = 61 pixels.
QPlainTextEdit* growingField(const char* name, const QString& accessible, int lines, QWidget* parent) {
    auto* f = new QPlainTextEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAccessibleName(accessible);
    // Tab moves on to the next field; otherwise it would be typed into the address or the notes
    // and hold the keyboard there.
    f->setTabChangesFocus(true);
    const int line = f->fontMetrics().lineSpacing();
    f->setFixedHeight(lines * line + 2 * int(f->document()->documentMargin()) + 2 * f->frameWidth());
    return f;
}

} // namespace

CustomerFormSheet::CustomerFormSheet(const AppContext& context, const QString& initialName,
                                     const QString& initialPhone, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("customerFormSheet"));
    setFixedWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    const QString glyph = Style::glyph(QStringLiteral("person.crop.circle.badge.plus"));
    auto* title = new QLabel((glyph.isEmpty() ? QString() : glyph + QLatin1Char(' ')) + QStringLiteral("New Customer"), this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    column->addWidget(title);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    // The label serves as both the row's caption and the accessible name. The lambda captures the
    // local form by reference, so it can be used only while the constructor runs.
    auto line = [&](const char* name, const QString& label) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setAccessibleName(label);
        form->addRow(label, f);
        return f;
    };
    name_ = line("nameField", QStringLiteral("Name"));
    phone_ = line("phoneField", QStringLiteral("Phone"));
    email_ = line("emailField", QStringLiteral("Email"));
    address_ = growingField("addressField", QStringLiteral("Address"), 3, this);
    form->addRow(QStringLiteral("Address"), address_);
    notes_ = growingField("notesField", QStringLiteral("Notes"), 3, this);
    form->addRow(QStringLiteral("Notes"), notes_);
    column->addLayout(form);

    auto* hint = new QLabel(QStringLiteral("Only the name is required. Each phone number can belong to one customer, so "
                                           "the same person isn't added twice."),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(hint, Style::secondaryText(this));
    column->addWidget(hint);

    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), this);
    error_->textLabel()->setFont(Style::font(Style::TextStyle::callout));
    column->addWidget(error_);

    const SheetButtons buttons = addSheetButtons(this, column, QStringLiteral("Add Customer"));
    cancel_ = buttons.cancel;
    add_ = buttons.add;
    connect(cancel_, &QPushButton::clicked, this, &CustomerFormSheet::cancel);
    connect(add_, &QPushButton::clicked, this, &CustomerFormSheet::create);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut answers only while the focus is on this sheet or a child of it, so Escape
    // elsewhere in the same window is left alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &CustomerFormSheet::cancel);

    name_->setText(initialName);
    phone_->setText(initialPhone);
    // Focus given to the sheet lands in the name field, so an opener need not know the fields.
    setFocusProxy(name_);
}

CustomerDraft CustomerFormSheet::draft() const {
    CustomerDraft d;
    d.name = name_->text();
    d.phone = phone_->text();
    d.email = email_->text();
    d.address = address_->toPlainText();
    d.notes = notes_->toPlainText();
    return d;
}

QString CustomerFormSheet::errorMessage() const { return error_->error(); }

// No field is checked here: a refusal arrives as an exception from save() and its text is shown.
// The signal is emitted outside the try block, so an exception from a receiver isn't shown as a
// failed save.
void CustomerFormSheet::create() {
    Customer* created = nullptr;
    try {
        created = context_.environment.customers().save(draft(), context_.session.currentUser());
    } catch (const AppError& e) {
        error_->setError(e.message());
        return;
    } catch (const std::exception& e) {
        error_->setError(QString::fromUtf8(e.what()));
        return;
    }
    emit done(created);
}

void CustomerFormSheet::cancel() {
    emit done(nullptr);
}

// Return in a one-line field is the Add Customer button's; the growing fields take it as a new line.
void CustomerFormSheet::keyPressEvent(QKeyEvent* event) {
    // A line edit leaves Return unaccepted and it climbs to this widget, while a text edit
    // consumes it for its line break.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        create();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vl
