/*
 * Shows one user's record and changes it through the authentication service, in separate sections
 * for the details, the password and the approval PIN. The constructor copies the record into the
 * widgets; nothing is written until save(), setPassword(), setPin() or removePin() runs, each with
 * its own service call on behalf of the signed-in user. A refusal goes through fail() to the one
 * error line that the sections share, and a success is announced with done(). The PIN widgets
 * exist just for some roles, so code outside their section has to test pin_ first.
 */
#include "views/users/UserEditor.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/ListEditorFrame.h"
#include "components/Rows.h"
#include "components/Style.h"
#include "models/Models.h"
#include "services/AuthService.h"
#include "services/ReceiptDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

// The clerk case leaves the switch and shares the final return, so a value outside the enum also
// gets the narrowest description. With no default label, a compiler can warn when a new role has
// no case. The new-user sheet uses the same text.
QString roleDescription(UserRole role) {
    switch (role) {
    case UserRole::admin: return QStringLiteral("Everything, including users, settings and backups.");
    case UserRole::manager:
        return QStringLiteral("Products, stock, sales and returns, customers, suppliers, lists, import/export, the "
                              "activity log, approving sales beyond stock, and asking the AI assistant.");
    case UserRole::clerk: break;
    }
    return QStringLiteral("Views products, stock and customers, records sales (adding a new customer at the sale) and "
                          "receives deliveries.");
}

// Only the admin has an icon of its own; manager and clerk share the plain one.
QString roleIcon(UserRole role) {
    return role == UserRole::admin ? QStringLiteral("person.badge.key") : QStringLiteral("person");
}

namespace {

// The text may be empty at first, as for the role description, which is filled in later.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(label, Style::secondaryText(parent));
    return label;
}

// These fields stand without a form label, so the placeholder is also the accessible name. Once
// typing hides the placeholder, a screen reader can still tell what the field is for.
QLineEdit* secureField(const QString& placeholder, const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    return field;
}

} // namespace

// The user pointer is kept and used by every later write, so the record must outlive the editor.
UserEditor::UserEditor(const AppContext& context, User* user, QWidget* parent)
    : QWidget(parent), context_(context), user_(user) {
    setObjectName(QStringLiteral("userEditor"));
    const auto [body, column] = buildEditorBody(this);

    auto* userBox = new QGroupBox(QStringLiteral("User"), body);
    auto* form = new QFormLayout(userBox);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    name_ = new QLineEdit(user->name(), userBox);
    name_->setObjectName(QStringLiteral("nameField"));
    name_->setAccessibleName(QStringLiteral("Name"));
    form->addRow(QStringLiteral("Name"), name_);
    // The username is a read-only row: update() is not given one, so it can't be changed here.
    auto* username = new ValueRow(QStringLiteral("Username"), user->username(), userBox);
    username->setObjectName(QStringLiteral("usernameRow"));
    form->addRow(username);
    role_ = new QComboBox(userBox);
    role_->setObjectName(QStringLiteral("rolePicker"));
    role_->setAccessibleName(QStringLiteral("Role"));
    for (UserRole r : kRolesInOrder) role_->addItem(title(r), int(r));
    // The stored role is selected before the box's signal is connected, which is why the
    // constructor calls showRoleDescription() itself at the end.
    role_->setCurrentIndex(role_->findData(int(user->role())));
    form->addRow(QStringLiteral("Role"), role_);
    roleDescription_ = caption(QString(), userBox);
    roleDescription_->setObjectName(QStringLiteral("roleDescription"));
    form->addRow(roleDescription_);
    // Ticking the box writes nothing; the state is read in save() together with the name and role.
    active_ = new QCheckBox(QStringLiteral("Can Sign In"), userBox);
    active_->setObjectName(QStringLiteral("canSignIn"));
    active_->setChecked(user->isActive());
    form->addRow(active_);
    // The time is turned into local time before the date is taken, so the day is the one on the
    // user's calendar: 23:30 UTC on the 4th shows as the 5th where clocks are two hours ahead.
    auto* added = new ValueRow(QStringLiteral("Added"), ReceiptDocument::dateText(user->createdAt().toLocalTime().date()),
                               userBox);
    added->setObjectName(QStringLiteral("addedRow"));
    form->addRow(added);
    column->addWidget(userBox);

    auto* passwordBox = new QGroupBox(QStringLiteral("Set a New Password"), body);
    auto* passwordRow = new QHBoxLayout(passwordBox);
    password_ = secureField(QStringLiteral("New password (at least 6 characters)"), "passwordField", passwordBox);
    setPassword_ = new QPushButton(Style::icon(QStringLiteral("key")), QStringLiteral("Set Password"), passwordBox);
    setPassword_->setObjectName(QStringLiteral("setPasswordButton"));
    // The stretch gives the spare width to the field and leaves the button at its natural size.
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(setPassword_);
    column->addWidget(passwordBox);

    // The section follows the role as stored: a role picked but not yet saved gives no PIN.
    const QString stored = user->roleRaw();
    // The raw stored text is compared, not the choice in the box above. For a clerk the whole
    // block is skipped and no PIN widget is made.
    if (stored == rawValue(UserRole::admin) || stored == rawValue(UserRole::manager)) {
        pinSection_ = new QGroupBox(QStringLiteral("Approval PIN"), body);
        pinSection_->setObjectName(QStringLiteral("pinSection"));
        auto* pinForm = new QVBoxLayout(pinSection_);
        auto* state = new ValueRow(QStringLiteral("Approval PIN"), user->hasPin() ? QStringLiteral("Set") : QStringLiteral("Not set"),
                                   pinSection_);
        state->setObjectName(QStringLiteral("pinState"));
        pinForm->addWidget(state);
        pin_ = secureField(QStringLiteral("New PIN (4 to 6 digits)"), "pinField", pinSection_);
        pinForm->addWidget(pin_);
        auto* buttons = new QHBoxLayout;
        setPin_ = new QPushButton(Style::icon(QStringLiteral("lock.shield")), QStringLiteral("Set PIN"), pinSection_);
        setPin_->setObjectName(QStringLiteral("setPinButton"));
        buttons->addWidget(setPin_);
        // Remove PIN is offered just when there is a PIN to remove, so removePin_ may be unset
        // even where the section exists.
        if (user->hasPin()) {
            removePin_ = new QPushButton(QStringLiteral("Remove PIN"), pinSection_);
            removePin_->setObjectName(QStringLiteral("removePinButton"));
            Style::setTextColor(removePin_, Style::color(Style::Color::red));
            buttons->addWidget(removePin_);
            connect(removePin_, &QPushButton::clicked, this, &UserEditor::removePin);
        }
        buttons->addStretch(1);
        pinForm->addLayout(buttons);
        pinForm->addWidget(caption(QStringLiteral("Admins and managers type their PIN on a clerk's screen to allow a sale "
                                                  "beyond stock. Each PIN is different, so the Activity log names who approved."),
                                   pinSection_));
        column->addWidget(pinSection_);
        // The button follows the untrimmed text, so a few spaces enable it and setPin() then
        // answers with the format message. Clearing the field after a success disables it again
        // through this same signal.
        connect(pin_, &QLineEdit::textChanged, this, [this] { setPin_->setEnabled(!pin_->text().isEmpty()); });
        connect(setPin_, &QPushButton::clicked, this, &UserEditor::setPin);
        setPin_->setEnabled(false);
    }

    // The sections have one error line between them, so a new failure replaces the message of an
    // earlier one, whichever section it came from.
    error_ = addErrorLine(body, column);
    save_ = addSaveButton(this, body, column, [this] { save(); });
    column->addStretch(1);

    // No textChanged has come yet for the empty field, so the button has to start disabled by
    // hand.
    setPassword_->setEnabled(false);
    connect(password_, &QLineEdit::textChanged, this,
            [this] { setPassword_->setEnabled(!password_->text().isEmpty()); });
    connect(setPassword_, &QPushButton::clicked, this, &UserEditor::setPassword);
    connect(role_, &QComboBox::currentIndexChanged, this, &UserEditor::showRoleDescription);
    // Return in a field does what that field's section is for.
    connect(name_, &QLineEdit::returnPressed, this, &UserEditor::save);
    connect(password_, &QLineEdit::returnPressed, this, &UserEditor::setPassword);
    // The field is missing for a clerk, and connecting from a null sender would only give a
    // warning at run time.
    if (pin_) connect(pin_, &QLineEdit::returnPressed, this, &UserEditor::setPin);
    showRoleDescription();
}

QString UserEditor::errorMessage() const { return error_->error(); }

// The role comes from the box, so the text describes a role that is picked but not yet saved.
void UserEditor::showRoleDescription() {
    roleDescription_->setText(roleDescription(UserRole(role_->currentData().toInt())));
}

// It returns nothing, so a handler can show the message and leave in one statement.
void UserEditor::fail(const QString& message) { error_->setError(message); }

void UserEditor::setPassword() {
    // Return in the field calls this even while the button is disabled, so the empty case is
    // stopped here as well.
    if (password_->text().isEmpty()) return;
    try {
        context_.environment.auth().changePassword(user_, password_->text(), context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    // The field is cleared only once the service has accepted the password; after a refusal the
    // typed text stays for correction. Clearing also disables the button, and an old message from
    // any section goes away.
    password_->clear();
    error_->clearError();
    emit done(QStringLiteral("New password set for ") + user_->name() + QStringLiteral(". Tell them in person."), false);
}

void UserEditor::setPin() {
    // The null test covers a user without a PIN section, and the empty test covers Return in an
    // empty field.
    if (!pin_ || pin_->text().isEmpty()) return;
    // The service reads a PIN that is blank after trimming as a removal; typed here it is a mistake, not a
    // wish to remove the PIN, which has its own button.
    if (pin_->text().trimmed().isEmpty()) return fail(AuthError::pinFormat().message());
    try {
        context_.environment.auth().setPin(pin_->text(), user_, context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    pin_->clear();
    error_->clearError();
    emit done(QStringLiteral("Approval PIN set for ") + user_->name() + QStringLiteral("."), false);
}

// Removal uses the same service call as setting a PIN, so it is refused in the same way, with an
// AppError shown in the error line.
void UserEditor::removePin() {
    try {
        context_.environment.auth().setPin(QString(), user_, context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    emit done(QStringLiteral("Removed the approval PIN for ") + user_->name() + QStringLiteral("."), false);
}

// Name, role and sign-in state go in one call. The username and anything typed in the password or
// PIN field are not part of it.
void UserEditor::save() {
    try {
        context_.environment.auth().update(user_, name_->text(), UserRole(role_->currentData().toInt()),
                                           active_->isChecked(), context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    // The name is read from the record after the update, so a renamed user is announced by the
    // name now stored.
    emit done(QStringLiteral("Saved ") + user_->name() + QStringLiteral("."), false);
}

} // namespace vl
