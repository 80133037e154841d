/*
 * Builds a centred sign-in column and keeps its business name and notices in step with the store
 * and the environment. Signals from those two lead to refreshBusinessName and refreshNotices,
 * which read the current state afresh; the constructor calls both once at the end, since signals
 * report only later changes. signIn gives the typed login to the auth service together with a
 * callback that reads data ahead for the main window. On success it clears the screen's leftovers
 * and changes the session's user as its last step, while an AppError goes to the error line.
 */
#include "views/start/LoginView.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Store.h"
#include "services/AuthService.h"
#include "views/dashboard/DashboardView.h"
#include "views/start/AppMark.h"
#include "views/start/StartSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// A notice line: the symbol and the text in one colour, callout font.
QWidget* notice(const QString& objectName, const QString& symbol, const QString& text, const QColor& color,
                QWidget* parent, QLabel** textOut = nullptr) {
    // Box and label are named from the same base, so "launchNotice" also gives "launchNoticeText"
    // for the text inside it.
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Without a symbol the text simply starts at the left edge.
    if (QLabel* icon = StartSymbols::label(symbol, color, 16, box)) row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, box);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(label, color);
    row->addWidget(label, 1);
    // Handed back only to a caller that changes the text later, as the launch notice does; the
    // other notices keep the sentence they were built with.
    if (textOut) *textOut = label;
    return box;
}

// Read while the password is checked, whoever turns out to sign in: the catalogue, which the
// window's first frame reads (the Dashboard's stock figures and alerts, the sidebar's alert badge).
// It shows nothing, so a wrong password leaves the screen exactly as it was.
void readWhatTheWindowNeeds(Store& store) {
    // The Dashboard's sale lines are read on a thread of their own meanwhile.
    DashboardView::readAhead(store);
    // Comes second so that this load and the Dashboard's own thread overlap. In the other order
    // the sale lines would not start until the catalogue was in.
    store.ensureLoaded(Entity::ProductVariant);
}

} // namespace

LoginView::LoginView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("loginView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(18);
    // This stretch and the one after the last label share the spare height equally, which keeps
    // the column in the middle.
    column->addStretch(1);

    column->addWidget(new AppMark(72, this), 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    businessName_ = new QLabel(this);
    businessName_->setObjectName(QStringLiteral("businessNameLabel"));
    businessName_->setTextFormat(Qt::PlainText);
    QFont large = Style::font(Style::TextStyle::title, QFont::Bold);
    // The same 26/22 scaling as the first-run title, so 22 points become 26.
    large.setPointSizeF(large.pointSizeF() * 26.0 / 22.0);
    businessName_->setFont(large);
    businessName_->setAlignment(Qt::AlignHCenter);
    // An empty name still keeps its line, as the title line of the screen.
    businessName_->setMinimumHeight(QFontMetrics(large).height());
    names->addWidget(businessName_, 0, Qt::AlignHCenter);
    auto* product = new QLabel(QStringLiteral("Velmora Inventory Manager"), this);
    Style::setTextColor(product, Style::secondaryText(product));
    names->addWidget(product, 0, Qt::AlignHCenter);
    column->addLayout(names);

    // Decided once, when the view is built, and the notice then stays for the view's whole life.
    // The two notices below are built in every case and are shown or hidden by refreshNotices.
    if (context_.environment.isTraining()) {
        trainingNotice_ = notice(QStringLiteral("trainingNotice"), QStringLiteral("graduationcap.fill"),
                                 QStringLiteral("Training store. Sign in with your usual username and password."),
                                 Style::color(Style::Color::orange), this);
        column->addWidget(trainingNotice_, 0, Qt::AlignHCenter);
    }
    // Starts with no text; refreshNotices fills it through launchNoticeText_.
    launchNotice_ = notice(QStringLiteral("launchNotice"), QStringLiteral("exclamationmark.triangle.fill"), QString(),
                           Style::color(Style::Color::orange), this, &launchNoticeText_);
    launchNotice_->setMaximumWidth(460);
    column->addWidget(launchNotice_, 0, Qt::AlignHCenter);
    restoredNotice_ = notice(QStringLiteral("restoredNotice"), QStringLiteral("checkmark.circle.fill"),
                             QStringLiteral("Store restored from backup. Sign in with the logins from the backup."),
                             Style::color(Style::Color::green), this);
    column->addWidget(restoredNotice_, 0, Qt::AlignHCenter);

    auto* fields = new QWidget(this);
    fields->setFixedWidth(300);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(10);
    username_ = new QLineEdit(fields);
    username_->setObjectName(QStringLiteral("usernameField"));
    username_->setPlaceholderText(QStringLiteral("Username"));
    username_->setAccessibleName(QStringLiteral("Username"));
    password_ = new QLineEdit(fields);
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->setPlaceholderText(QStringLiteral("Password"));
    password_->setAccessibleName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    fieldColumn->addWidget(username_);
    fieldColumn->addWidget(password_);
    column->addWidget(fields, 0, Qt::AlignHCenter);

    error_ = new ErrorLine(QString(), this);
    error_->textLabel()->setFont(Style::font(Style::TextStyle::callout));
    error_->textLabel()->setAlignment(Qt::AlignHCenter);
    error_->textLabel()->setWordWrap(false);  // one sentence, on one line under the fields
    column->addWidget(error_, 0, Qt::AlignHCenter);

    signInButton_ = new QPushButton(
        StartSymbols::icon(QStringLiteral("person.crop.circle.badge.checkmark"), Qt::white), QStringLiteral("Sign In"),
        this);
    signInButton_->setObjectName(QStringLiteral("signInButton"));
    signInButton_->setDefault(true);
    signInButton_->setFixedWidth(200);
    signInButton_->setMinimumHeight(32);
    signInButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: palette(highlight); color: palette(highlighted-text); border-radius: 6px; "
        "padding: 6px 16px; font-weight: 600; }"));
    column->addWidget(signInButton_, 0, Qt::AlignHCenter);

    auto* forgot = new QLabel(QStringLiteral("Forgot your password? Ask an admin to set a new one in Users."), this);
    forgot->setObjectName(QStringLiteral("forgotPasswordNote"));
    forgot->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(forgot, Style::tertiaryText(forgot));
    column->addWidget(forgot, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(signInButton_, &QPushButton::clicked, this, &LoginView::signIn);
    connect(username_, &QLineEdit::returnPressed, this, &LoginView::signIn);
    connect(password_, &QLineEdit::returnPressed, this, &LoginView::signIn);
    // Both signals use the same slot, which reads both states again, so it does not matter which
    // of them arrives first.
    connect(&context_.environment, &AppEnvironment::launchNoticeChanged, this, &LoginView::refreshNotices);
    connect(&context_.environment, &AppEnvironment::restoredFromBackupChanged, this, &LoginView::refreshNotices);
    connect(&context_.store, &Store::changed, this, [this](const ChangeSet& changes) {
        // Other changes to the store cannot alter the name, so they are ignored. A rollback
        // refreshes it whatever entities it lists, because the name on screen may come from the
        // change that was undone.
        if (changes.touches(Entity::AppSettings) || changes.rolledBack) refreshBusinessName();
    });
    setFocusProxy(username_);
    // Both calls write to labels, so they have to follow the creation of the widgets above.
    refreshBusinessName();
    refreshNotices();
}

QString LoginView::errorMessage() const { return error_->error(); }

QString LoginView::businessNameShown() const { return businessName_->text(); }

void LoginView::refreshBusinessName() {
    // This default stays when the store has no settings record as well as when reading fails. A
    // record whose business name is empty does replace it, and the title is then blank.
    QString name = QStringLiteral("Velmora Inventory Manager");
    try {
        if (AppSettings* settings = context_.store.first<AppSettings>()) name = settings->businessName();
    } catch (const AppError&) {
        // A store that cannot be read shows the product's name; signing in will tell what is wrong.
    }
    businessName_->setText(name);
}

void LoginView::refreshNotices() {
    // The text and the visibility both come from this one reading: without a notice the label is
    // emptied and the row hidden.
    const std::optional<QString> launch = context_.environment.launchNotice();
    launchNoticeText_->setText(launch.value_or(QString()));
    // At most 460 points wide with its symbol: a longer notice wraps within that width.
    const int room = 460 - 22;
    // Measured as a single line. A notice 300 wide stays unwrapped and takes its natural width,
    // while one of 600 is wrapped at 438.
    const bool wraps = QFontMetrics(launchNoticeText_->font()).horizontalAdvance(launchNoticeText_->text()) > room;
    launchNoticeText_->setWordWrap(wraps);
    if (wraps) {
        // The height has to be asked for after word wrap is switched on, because it depends on how
        // the lines break. Fixing both sides keeps the layout from squeezing a wrapped notice and
        // cutting off its last lines.
        launchNoticeText_->setFixedSize(room, launchNoticeText_->heightForWidth(room));
    } else {
        // Lifts the limits that setFixedSize leaves behind. Without this, a short notice that
        // follows a long one would keep the long one's width and height.
        launchNoticeText_->setMinimumSize(0, 0);
        launchNoticeText_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    launchNotice_->setVisible(launch.has_value());
    restoredNotice_->setVisible(context_.environment.restoredFromBackup());
}

void LoginView::signIn() {
    try {
        Store& store = context_.store;
        // The callback lets the window's data load while the password is being checked, so that
        // wait is put to use. An AppError thrown from here skips all the lines below, so after a
        // refused login the notices and the typed password are still there.
        User* user = context_.environment.auth().login(username_->text(), password_->text(),
                                                       [&store] { readWhatTheWindowNeeds(store); });
        // The notices have served their purpose once someone is in, so they are dropped only after
        // login has returned. This and the clearing of the fields belong before the session
        // change, while the view and its members certainly still exist.
        context_.environment.setRestoredFromBackup(false);
        context_.environment.setLaunchNotice(std::nullopt);
        password_->clear();
        error_->clearError();
        // Last: the signed-in window replaces this view, which may be gone when the call returns
        // (a screen built for the window can run a nested event loop that deletes it).
        SessionStore& session = context_.session;
        session.setCurrentUser(user);
    } catch (const AppError& e) {
        // Replaces whatever sentence an earlier attempt left, since the error line is otherwise
        // cleared only by a successful sign-in.
        error_->setError(e.message());
    }
}

} // namespace vl
