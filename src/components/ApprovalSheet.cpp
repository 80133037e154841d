/*
 * Builds the sheet in one pass from top to bottom and gives Return, Enter and the Approve button
 * the same end point, approve(). That method hands the typed text to the auth service, which
 * either yields a user, sent on through approved, or throws an AppError, whose message fills the
 * error row. The PIN field's textChanged signal drives the button's enabled state, both while the
 * user types and when a failed check empties the field.
 */
#include "components/ApprovalSheet.h"

#include "components/Style.h"
#include "services/AuthService.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

namespace {

// Plain text is set explicitly because shortfall lines and error messages come from outside: with
// QLabel's automatic detection, an item name holding "<b>" would be rendered as markup. The parent
// owns the label.
QLabel* plainLabel(QWidget* parent, const QString& objectName) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

ApprovalSheet::ApprovalSheet(QStringList shortfalls, AuthService& auth, QWidget* parent)
    : QWidget(parent), auth_(auth) {
    setObjectName(QStringLiteral("approvalSheet"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* headingRow = new QHBoxLayout;
    auto* headingIcon = plainLabel(this, QStringLiteral("approvalIcon"));
    // A null icon hides its label, so the layout gives it no room and the title starts at the left
    // edge.
    const QIcon shield = Style::icon(QStringLiteral("lock.shield"));
    if (!shield.isNull()) headingIcon->setPixmap(shield.pixmap(22, 22));
    headingIcon->setVisible(!shield.isNull());
    auto* heading = plainLabel(this, QStringLiteral("approvalTitle"));
    heading->setText(QStringLiteral("Approval Needed"));
    heading->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    headingRow->addWidget(headingIcon);
    headingRow->addWidget(heading, 1);
    column->addLayout(headingRow);

    auto* explanation = plainLabel(this, QStringLiteral("approvalExplanation"));
    explanation->setText(QStringLiteral(
        "There isn't enough stock for this sale. An admin or manager can allow it with their PIN; it's recorded in "
        "the Activity log with their name."));
    explanation->setWordWrap(true);
    explanation->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(explanation, Style::secondaryText(this));
    column->addWidget(explanation);

    auto* shortList = new QVBoxLayout;
    shortList->setSpacing(4);
    const QColor orange = Style::color(Style::Color::orange);
    // One row for each shortfall, in the order given; an empty list adds no rows. A row layout has
    // no parent until addLayout takes it over, while its labels belong to the sheet from the
    // start. The symbol is aligned to the top so that it stays beside the first line when a long
    // text wraps.
    for (const QString& text : shortfalls) {
        auto* row = new QHBoxLayout;
        auto* symbol = plainLabel(this, QStringLiteral("shortfallSymbol"));
        symbol->setText(Style::glyph(QStringLiteral("exclamationmark.triangle.fill")));
        Style::setTextColor(symbol, orange);
        auto* line = plainLabel(this, QStringLiteral("shortfallLine"));
        line->setText(text);
        line->setWordWrap(true);
        Style::setTextColor(line, orange);
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(line, 1);
        shortList->addLayout(row);
        lines_ << line;
    }
    column->addLayout(shortList);

    pin_ = new QLineEdit(this);
    pin_->setObjectName(QStringLiteral("pinField"));
    pin_->setEchoMode(QLineEdit::Password);
    pin_->setPlaceholderText(QStringLiteral("Admin or manager PIN"));
    pin_->setAccessibleName(QStringLiteral("Admin or manager PIN"));
    pin_->setFixedWidth(240);
    column->addWidget(pin_);

    auto* errorRow = new QHBoxLayout;
    errorSymbol_ = plainLabel(this, QStringLiteral("approvalErrorSymbol"));
    errorSymbol_->setText(Style::glyph(QStringLiteral("xmark.octagon.fill")));
    error_ = plainLabel(this, QStringLiteral("approvalError"));
    error_->setWordWrap(true);
    const QColor red = Style::color(Style::Color::red);
    // Both labels start hidden, and errorMessage() reads that state, so it is empty until a check
    // fails.
    for (QLabel* l : {errorSymbol_, error_}) {
        l->setFont(Style::font(Style::TextStyle::callout));
        Style::setTextColor(l, red);
        l->setVisible(false);
    }
    errorRow->addWidget(errorSymbol_, 0, Qt::AlignTop);
    errorRow->addWidget(error_, 1);
    column->addLayout(errorRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    approve_ = new QPushButton(QStringLiteral("Approve"), this);
    approve_->setObjectName(QStringLiteral("approveButton"));
    Style::makeProminent(approve_, QStringLiteral("checkmark.shield"));
    approve_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(approve_);
    column->addLayout(buttons);

    // Return runs the check from anywhere in the sheet, even with the field empty (the button is then
    // disabled, and the check's own sentence explains); Escape cancels.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        // The key works while the focus is on the sheet or one of its children, so widgets
        // elsewhere in the window keep their own use of Return.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, &ApprovalSheet::approve);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ApprovalSheet::cancelled);

    connect(cancel_, &QPushButton::clicked, this, &ApprovalSheet::cancelled);
    connect(approve_, &QPushButton::clicked, this, &ApprovalSheet::approve);
    // The test is on the text as typed: a PIN of spaces enables the button.
    connect(pin_, &QLineEdit::textChanged, this, [this](const QString& t) { approve_->setEnabled(!t.isEmpty()); });
    // The field starts empty without sending textChanged, so the button's first state has to be
    // set here.
    approve_->setEnabled(false);
    // Giving the focus to the sheet puts the cursor in the PIN field.
    setFocusProxy(pin_);
}

// isHidden() looks at the label's own flag. isVisible() would also be false while the sheet itself
// is off screen, and the message would be lost then.
QString ApprovalSheet::errorMessage() const { return error_->isHidden() ? QString() : error_->text(); }

void ApprovalSheet::approve() {
    User* approver = nullptr;
    try {
        approver = auth_.approver(pin_->text());
    } catch (const AppError& e) {
        error_->setText(e.message());
        errorSymbol_->setVisible(true);
        error_->setVisible(true);
        // Clearing sends textChanged with an empty text, which disables the Approve button until
        // something is typed again.
        pin_->clear();
        return;
    }
    // A null approver without an exception emits nothing and leaves the sheet as it was.
    if (approver) emit approved(approver);
}

} // namespace vl
