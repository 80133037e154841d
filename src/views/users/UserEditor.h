#pragma once
// The pane beside the users list that edits one login: name, role and whether they can sign in, a new
// password, and the approval PIN of an admin or manager. Every change is one call to the user service
// with what was typed; a success is told to the screen through done(), a failure stays here as a red
// line with the error sound.
#include "app/AppContext.h"
#include "models/Enums.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class ErrorLine;
class User;
class ValueRow;

// The roles as the list, the legend and both pickers show them, in this order.
inline constexpr UserRole kRolesInOrder[] = {UserRole::admin, UserRole::manager, UserRole::clerk};
QString roleDescription(UserRole role);
// The symbol of a role in the list.
QString roleIcon(UserRole role);

class UserEditor : public QWidget {
    Q_OBJECT
public:
    UserEditor(const AppContext& context, User* user, QWidget* parent = nullptr);

    User* user() const { return user_; }
    QString errorMessage() const;

    void setPassword();
    void setPin();
    void removePin();
    void save();

signals:
    // A success (isError false) closes the editor; the screen shows the message in its banner.
    void done(const QString& message, bool isError);

private:
    void fail(const QString& message);
    void showRoleDescription();

    AppContext context_;
    User* user_;
    QLineEdit* name_;
    QComboBox* role_;
    QLabel* roleDescription_;
    QCheckBox* active_;
    QLineEdit* password_;
    QPushButton* setPassword_;
    QGroupBox* pinSection_ = nullptr;
    QLineEdit* pin_ = nullptr;
    QPushButton* setPin_ = nullptr;
    QPushButton* removePin_ = nullptr;
    ErrorLine* error_;
    QPushButton* save_;
};

} // namespace vl
