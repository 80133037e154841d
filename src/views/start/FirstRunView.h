#pragma once
// The first-run screen: shown while the store has no login. It sets the store up with the business
// name and a first admin, who is then signed in at once; or it offers to restore a backup instead.
#include "app/AppContext.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QProgressBar;

namespace vl {

class ErrorLine;

class FirstRunView : public QWidget {
    Q_OBJECT
public:
    explicit FirstRunView(const AppContext& context, QWidget* parent = nullptr);

    // The Create Store button and the Return key.
    void create();

    QString errorMessage() const;
    bool isWorking() const { return isWorking_; }

private:
    QWidget* buildSetupColumn();
    QWidget* buildSetupForm(QWidget* left);
    QWidget* buildStartsEmptyNote(QWidget* form);
    QWidget* buildRestoreColumn();

    AppContext context_;
    QLineEdit* businessName_;
    QLineEdit* adminName_;
    QLineEdit* username_;
    QLineEdit* password_;
    QLineEdit* confirm_;
    ErrorLine* error_;
    QPushButton* createButton_;
    QProgressBar* working_;
    bool isWorking_ = false;
};

} // namespace vl
