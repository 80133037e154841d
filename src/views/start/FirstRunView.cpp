/*
 * Lays out two columns, a form that sets up a new store and an offer to restore one, and runs the
 * setup itself. The build methods create the widgets and fill the member pointers, so the
 * constructor calls them before it connects any signal. Create Store and the Return key both end
 * in create(), which compares the two passwords, passes the fields to StoreSetup and hands the
 * resulting admin to the session. An AppError on the way ends up in the error line, and the form
 * can be sent again. Restoring goes through the action bus and uses none of the fields.
 */
#include "views/start/FirstRunView.h"

#include "app/ActionBus.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/Style.h"
#include "services/StoreSetup.h"
#include "views/start/AppMark.h"
#include "views/start/StartSymbols.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Scales the shared title font by 26/22, so a 22 point title becomes 26 and an 11 point one 13.
// The ratio follows the size Style returns, and it relies on that font being sized in points,
// because pointSizeF is -1 for a font set in pixels.
QFont largeTitleFont() {
    QFont f = Style::font(Style::TextStyle::title, QFont::Bold);
    f.setPointSizeF(f.pointSizeF() * 26.0 / 22.0);
    return f;
}

// Plain text is set explicitly because a QLabel otherwise guesses from the string whether it holds
// markup.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// The label text given here is only for screen readers; the visible one comes from the form row
// that the caller adds. The object name is what lookups and style rules can find the field by.
QLineEdit* field(const QString& objectName, const QString& label, bool secure, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(objectName);
    f->setAccessibleName(label);
    if (secure) f->setEchoMode(QLineEdit::Password);
    return f;
}

// The fields of both sections line up under one another: every label gets the widest one's width.
void alignLabels(const QList<QFormLayout*>& forms) {
    // Two passes are needed, since no label can be widened until the widest of both forms is
    // known. If the widest hint is 60 in one form and 200 in the other, every label ends with a
    // minimum of 200.
    int labelWidth = 0;
    for (QFormLayout* f : forms) {
        for (int i = 0; i < f->rowCount(); ++i) {
            // A row that spans both columns has no item in the label role, so it is passed over.
            if (QLayoutItem* item = f->itemAt(i, QFormLayout::LabelRole); item && item->widget()) {
                labelWidth = qMax(labelWidth, item->widget()->sizeHint().width());
            }
        }
    }
    for (QFormLayout* f : forms) {
        for (int i = 0; i < f->rowCount(); ++i) {
            if (QLayoutItem* item = f->itemAt(i, QFormLayout::LabelRole); item && item->widget()) {
                item->widget()->setMinimumWidth(labelWidth);
            }
        }
    }
}

} // namespace

FirstRunView::FirstRunView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("firstRunView"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // These two calls set the field, button and error pointers that the connections below use, so
    // they have to stay ahead of them.
    QWidget* left = buildSetupColumn();
    QWidget* right = buildRestoreColumn();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);

    // The form takes its full width before the row leaves any room beside it.
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    // With stretches of 1, 100 and 1 the form is offered nearly all the spare width until it
    // reaches its maximum of 620. Beyond that the two outer stretches share what is left equally,
    // which keeps the pair of columns centred in a wide window.
    row->addWidget(left, 100, Qt::AlignVCenter);
    row->addWidget(divider);
    row->addWidget(right);
    row->addStretch(1);

    connect(createButton_, &QPushButton::clicked, this, &FirstRunView::create);
    // Return submits from whichever field has the focus, even while others are still blank; it
    // does not move on to the next field.
    for (QLineEdit* f : {businessName_, adminName_, username_, password_, confirm_}) {
        connect(f, &QLineEdit::returnPressed, this, &FirstRunView::create);
    }
    // Focus given to this view as a whole lands in the business name, the first field to fill in.
    setFocusProxy(businessName_);
}

// Left: the welcome, the form, its error line and Create Store.
QWidget* FirstRunView::buildSetupColumn() {
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("firstRunForm"));
    left->setMaximumWidth(620);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(14);

    column->addWidget(new AppMark(64, left), 0, Qt::AlignLeft);
    auto* welcome = wrappedLabel(QStringLiteral("Welcome to Velmora Inventory Manager"), left);
    welcome->setObjectName(QStringLiteral("welcomeTitle"));
    welcome->setFont(largeTitleFont());
    column->addWidget(welcome);
    auto* intro = wrappedLabel(QStringLiteral("Set up your store: its name, and your own admin login. You can add "
                                              "managers and clerks later in Users."),
                               left);
    Style::setTextColor(intro, Style::secondaryText(intro));
    column->addWidget(intro);
    column->addWidget(buildSetupForm(left));

    // Sits between the form and the button, so a refusal shows up next to what was just pressed.
    // create() clears and fills it.
    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), left);
    error_->textLabel()->setFont(Style::font(Style::TextStyle::callout));
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    createButton_ = new QPushButton(StartSymbols::icon(QStringLiteral("checkmark.circle.fill"), Qt::white),
                                    QStringLiteral("Create Store"), left);
    createButton_->setObjectName(QStringLiteral("createStoreButton"));
    createButton_->setDefault(true);
    createButton_->setMinimumHeight(32);
    createButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text); border-radius: 6px; "
        "padding: 6px 16px; font-weight: 600; } QPushButton:disabled { background-color: palette(mid); }"));
    buttons->addWidget(createButton_);
    working_ = new QProgressBar(left);
    working_->setObjectName(QStringLiteral("creatingIndicator"));
    // Equal limits of 0 make Qt draw a moving busy bar with no percentage, which suits a setup
    // call that reports no progress here.
    working_->setRange(0, 0);
    working_->setMaximumWidth(60);
    working_->setTextVisible(false);
    // Stays hidden until create() shows it for the length of the setup call.
    working_->hide();
    buttons->addWidget(working_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return left;
}

// The business, the admin login, and the note that the store starts empty.
QWidget* FirstRunView::buildSetupForm(QWidget* left) {
    auto* form = new QWidget(left);
    form->setObjectName(QStringLiteral("setupForm"));
    // Caps the height so that the two groups and the note stay together when the window is tall.
    form->setMaximumHeight(420);
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(10);

    auto* business = new QGroupBox(QStringLiteral("Your business"), form);
    auto* businessRows = new QFormLayout(business);
    businessName_ = field(QStringLiteral("businessNameField"), QStringLiteral("Business name"), false, business);
    businessRows->addRow(QStringLiteral("Business name"), businessName_);
    sections->addWidget(business);

    auto* login = new QGroupBox(QStringLiteral("Your admin login"), form);
    auto* loginRows = new QFormLayout(login);
    adminName_ = field(QStringLiteral("adminNameField"), QStringLiteral("Your name"), false, login);
    username_ = field(QStringLiteral("usernameField"), QStringLiteral("Username"), false, login);
    password_ = field(QStringLiteral("passwordField"), QStringLiteral("Password (at least 6 characters)"), true, login);
    confirm_ = field(QStringLiteral("confirmField"), QStringLiteral("Type the password again"), true, login);
    loginRows->addRow(QStringLiteral("Your name"), adminName_);
    loginRows->addRow(QStringLiteral("Username"), username_);
    loginRows->addRow(QStringLiteral("Password (at least 6 characters)"), password_);
    loginRows->addRow(QStringLiteral("Type the password again"), confirm_);
    sections->addWidget(login);
    sections->addWidget(buildStartsEmptyNote(form));
    // Has to come after the last addRow, because it measures only the labels that exist at this
    // moment.
    alignLabels({businessRows, loginRows});
    return form;
}

QWidget* FirstRunView::buildStartsEmptyNote(QWidget* form) {
    auto* training = new QGroupBox(form);
    training->setObjectName(QStringLiteral("startsEmptyNote"));
    auto* trainingRow = new QHBoxLayout(training);
    trainingRow->setSpacing(8);
    // The symbol is optional: when no label comes back, the row holds just the text.
    if (QLabel* cap = StartSymbols::label(QStringLiteral("graduationcap"), Style::color(Style::Color::orange), 20, training)) {
        trainingRow->addWidget(cap, 0, Qt::AlignTop);
    }
    auto* trainingText = new QVBoxLayout;
    trainingText->setSpacing(2);
    trainingText->addWidget(wrappedLabel(QStringLiteral("Your store starts empty"), training));
    auto* trainingDetail = wrappedLabel(
        QStringLiteral("To try things or train staff, open the Training Store (Settings > Training Store): a separate "
                       "practice store with a sample mart — products, sales, customers and orders — that never "
                       "touches your real data."),
        training);
    trainingDetail->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(trainingDetail, Style::secondaryText(trainingDetail));
    trainingText->addWidget(trainingDetail);
    trainingRow->addLayout(trainingText, 1);
    return training;
}

// Right: restoring a backup instead.
QWidget* FirstRunView::buildRestoreColumn() {
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("restoreColumn"));
    // With margins of 36 on both sides this leaves 340 - 72 = 268 for the wrapped texts. The width
    // is fixed, so extra room in the window goes to the form and the outer stretches.
    right->setFixedWidth(340);
    auto* restoreColumn = new QVBoxLayout(right);
    restoreColumn->setContentsMargins(36, 36, 36, 36);
    restoreColumn->setSpacing(12);
    if (QLabel* clock = StartSymbols::label(QStringLiteral("clock.arrow.circlepath"), Style::secondaryText(right), 36, right)) {
        restoreColumn->addWidget(clock, 0, Qt::AlignLeft);
    }
    auto* moving = wrappedLabel(QStringLiteral("Moving from another computer?"), right);
    moving->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    restoreColumn->addWidget(moving);
    auto* movingText = wrappedLabel(
        QStringLiteral("Restore your store from a Velmora Inventory Manager backup (.vlxbackup) instead of starting "
                       "again. Your products, stock history, suppliers and logins all come back."),
        right);
    Style::setTextColor(movingText, Style::secondaryText(movingText));
    restoreColumn->addWidget(movingText);
    auto* restore = new QPushButton(StartSymbols::icon(QStringLiteral("arrow.counterclockwise"), palette().color(QPalette::ButtonText)),
                                    QStringLiteral("Restore from Backup…"), right);
    restore->setObjectName(QStringLiteral("restoreFromBackupButton"));
    restore->setMinimumHeight(32);
    // In a dialog Qt can let an auto-default button answer the Return key; switching that off
    // leaves Return to creating the store.
    restore->setAutoDefault(false);
    restoreColumn->addWidget(restore, 0, Qt::AlignLeft);
    restoreColumn->addStretch(1);
    ActionBus* bus = &context_.actions;
    // The view is the connection's context object, so the connection ends with the view. The
    // lambda holds only the bus, which is why nothing typed in the form reaches the restore.
    connect(restore, &QPushButton::clicked, this, [bus] { bus->runRestore(); });
    return right;
}

QString FirstRunView::errorMessage() const { return error_->error(); }

void FirstRunView::create() {
    // Disabling the button would not be enough to stop a second run, because Return in a field
    // calls this method directly and the fields stay enabled.
    if (isWorking_) return;
    error_->clearError();
    // Compared here because StoreSetup receives a single password and could not tell that the two
    // differ. The match is exact, including case and spaces, and two empty fields count as equal.
    // Leaving at this point needs no clean-up, as the working state has not been set yet.
    if (password_->text() != confirm_->text()) {
        error_->setError(QStringLiteral("The two passwords don't match."));
        return;
    }
    isWorking_ = true;
    createButton_->setEnabled(false);
    working_->show();
    try {
        User* admin = StoreSetup::create(context_.store, businessName_->text(), adminName_->text(), username_->text(),
                                         password_->text());
        // The working state is undone before the session changes, and the method returns straight
        // after it. Setting the user can lead to this screen being replaced, so no member may be
        // touched once that call has been made.
        isWorking_ = false;
        createButton_->setEnabled(true);
        working_->hide();
        context_.session.setCurrentUser(admin);  // the root view now shows the main window
        return;
    } catch (const AppError& e) {
        // The fields keep what was typed, so the user can correct one entry and try again.
        error_->setError(e.message());
    }
    // Reached only after an AppError; the successful path has already done the same reset and
    // returned.
    isWorking_ = false;
    createButton_->setEnabled(true);
    working_->hide();
}

} // namespace vl
