#pragma once
// The sign-in screen: shown while the store has logins and nobody is signed in. It carries the notices
// of this start (the training store, a restore just applied, a training store that couldn't be opened).
#include "app/AppContext.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class ErrorLine;

class LoginView : public QWidget {
    Q_OBJECT
public:
    explicit LoginView(const AppContext& context, QWidget* parent = nullptr);

    // The Sign In button and the Return key in either field.
    void signIn();

    QString errorMessage() const;
    QString businessNameShown() const;

private:
    void refreshBusinessName();
    void refreshNotices();

    AppContext context_;
    QLabel* businessName_;
    QWidget* trainingNotice_ = nullptr;
    QWidget* launchNotice_;
    QLabel* launchNoticeText_;
    QWidget* restoredNotice_;
    QLineEdit* username_;
    QLineEdit* password_;
    ErrorLine* error_;
    QPushButton* signInButton_;
};

} // namespace vl
