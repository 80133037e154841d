#pragma once
// What the window shows while someone is signed in, until the main window with its sections takes this
// place: the signed-in person's name and a way to sign out.
#include "app/AppContext.h"

#include <QWidget>

class QLabel;

namespace vl {

class PlaceholderMainView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderMainView(const AppContext& context, QWidget* parent = nullptr);

private:
    void refresh();

    AppContext context_;
    QLabel* name_;
};

} // namespace vl
