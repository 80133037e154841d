/*
 * Builds the form for a new login and passes its contents to the authentication service in
 * create(). The role box carries each role's enum value as item data, and both the description
 * under it and create() read the role from there. A refused attempt puts the service's message in
 * the error line and leaves the fields as typed for another try; a successful one is reported
 * through done().
 */
#include "views/users/NewUserSheet.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/ListEditorFrame.h"
#include "components/Style.h"
#include "models/Models.h"
#include "services/AuthService.h"
#include "views/users/UserEditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

NewUserSheet::NewUserSheet(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("newUserSheet"));
    setFixedWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    // The glyph can come back empty; the title then stands alone, without the leading space that
    // separates the two.
    auto* title = new QLabel(Style::glyph(QStringLiteral("person.badge.plus")).isEmpty()
                                 ? QStringLiteral("New User")
                                 : Style::glyph(QStringLiteral("person.badge.plus")) + QStringLiteral(" New User"),
                             this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    column->addWidget(title);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A secure field hides its text and shows the label as placeholder. That is how the length
    // rule reaches the user, since the form row beside it says just "Password". The accessible
    // name is set for all three fields.
    auto field = [this](const QString& label, const char* name, bool secure) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(name));
        f->setAccessibleName(label);
        if (secure) {
            f->setEchoMode(QLineEdit::Password);
            f->setPlaceholderText(label);
        }
        return f;
    };
    name_ = field(QStringLiteral("Name"), "nameField", false);
    username_ = field(QStringLiteral("Username"), "usernameField", false);
    password_ = field(QStringLiteral("Password (at least 6 characters)"), "passwordField", true);
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Username"), username_);
    form->addRow(QStringLiteral("Password"), password_);
    role_ = new QComboBox(this);
    role_->setObjectName(QStringLiteral("rolePicker"));
    role_->setAccessibleName(QStringLiteral("Role"));
    // The enum value travels with the item, so the order of the list can change without changing
    // which role is read back.
    for (UserRole r : kRolesInOrder) role_->addItem(vl::title(r), int(r));
    // A new login starts as a clerk unless another role is picked. The entry is found by its data,
    // not by a fixed position.
    role_->setCurrentIndex(role_->findData(int(UserRole::clerk)));
    form->addRow(QStringLiteral("Role"), role_);
    roleDescription_ = new QLabel(this);
    roleDescription_->setObjectName(QStringLiteral("roleDescription"));
    roleDescription_->setWordWrap(true);
    roleDescription_->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(roleDescription_, Style::secondaryText(this));
    form->addRow(roleDescription_);
    column->addLayout(form);

    // The line starts with no message; create() fills it when the service refuses.
    error_ = new ErrorLine(QString(), this);
    error_->setObjectName(QStringLiteral("errorLine"));
    error_->textLabel()->setFont(Style::font(Style::TextStyle::callout));
    column->addWidget(error_);

    const SheetButtons buttons = addSheetButtons(this, column, QStringLiteral("Add User"));
    cancel_ = buttons.cancel;
    add_ = buttons.add;

    // The starting role was chosen before the signal is connected, so the description is filled
    // once by hand and follows the box from then on. The lambda captures just the view's pointer,
    // so it stays valid after the constructor returns.
    auto describe = [this] { roleDescription_->setText(roleDescription(UserRole(role_->currentData().toInt()))); };
    describe();
    connect(role_, &QComboBox::currentIndexChanged, this, describe);
    connect(cancel_, &QPushButton::clicked, this, &NewUserSheet::cancelled);
    connect(add_, &QPushButton::clicked, this, &NewUserSheet::create);
    for (QLineEdit* f : {name_, username_, password_}) connect(f, &QLineEdit::returnPressed, this, &NewUserSheet::create);
    // Each call continues the chain of the one before: name, username, password, role.
    setTabOrder(name_, username_);
    setTabOrder(username_, password_);
    setTabOrder(password_, role_);
}

QString NewUserSheet::errorMessage() const { return error_->error(); }

// Keys arrive here when the focused child leaves them unhandled. Escape does the same as the
// Cancel button, and keys not dealt with here go on to QWidget.
void NewUserSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return emit cancelled();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return create();
    QWidget::keyPressEvent(event);
}

// The signed-in user is passed along as the one who acts. An AppError ends the attempt with
// nothing announced; an exception of another type is not caught here.
void NewUserSheet::create() {
    User* made = nullptr;
    try {
        made = context_.environment.auth().createUser(name_->text(), username_->text(), password_->text(),
                                                      UserRole(role_->currentData().toInt()), context_.session.currentUser());
    } catch (const AppError& e) {
        error_->setError(e.message());
        return;
    }
    // The sentence is built from the record the service returned, not from the fields, so it names
    // what was stored: "Added Ann as Clerk. They sign in as ann." for a role titled Clerk. The
    // signal comes last, so the sheet touches none of its members after a receiver has acted on
    // it.
    emit done(QStringLiteral("Added ") + made->name() + QStringLiteral(" as ") + vl::title(made->role()) +
              QStringLiteral(". They sign in as ") + made->username() + QStringLiteral("."));
}

} // namespace vl
