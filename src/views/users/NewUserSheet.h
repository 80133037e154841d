#pragma once
// The sheet that adds a login: name, username, password and role, all handed to the user service as
// typed, which does every check. It never closes itself: done() carries the sentence to announce,
// cancelled() means nothing was added.
#include "app/AppContext.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class ErrorLine;

class NewUserSheet : public QWidget {
    Q_OBJECT
public:
    explicit NewUserSheet(const AppContext& context, QWidget* parent = nullptr);

    QString errorMessage() const;
    void create();

signals:
    void done(const QString& message);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppContext context_;
    QLineEdit* name_;
    QLineEdit* username_;
    QLineEdit* password_;
    QComboBox* role_;
    QLabel* roleDescription_;
    ErrorLine* error_;
    QPushButton* cancel_;
    QPushButton* add_;
};

} // namespace vl
