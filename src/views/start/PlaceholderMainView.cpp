/*
 * Shows the signed-in person's name over a Sign Out button, centred in the window, and rereads the
 * name from the session when the session reports an edit.
 */
#include "views/start/PlaceholderMainView.h"

#include "app/SessionStore.h"
#include "components/Style.h"
#include "models/Models.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

PlaceholderMainView::PlaceholderMainView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("mainView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(14);
    column->addStretch(1);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("signedInUserName"));
    // Plain text, so a name with angle brackets is shown as typed and not read as markup.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    column->addWidget(name_, 0, Qt::AlignHCenter);
    auto* signOut = new QPushButton(QStringLiteral("Sign Out"), this);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addStretch(1);

    SessionStore* session = &context_.session;
    connect(signOut, &QPushButton::clicked, this, [session] { session->signOut(); });
    connect(session, &SessionStore::currentUserEdited, this, &PlaceholderMainView::refresh);
    // The signal tells only of later edits, so the first name is filled in here.
    refresh();
}

void PlaceholderMainView::refresh() {
    // Null when nobody is signed in; the label then goes blank.
    const User* user = context_.session.currentUser();
    name_->setText(user ? user->name() : QString());
}

} // namespace vl
