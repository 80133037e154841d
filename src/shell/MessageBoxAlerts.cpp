#include "shell/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vl {

int MessageBoxAlerts::present(const AlertRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    switch (request.style) {
    case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
    case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setTextFormat(Qt::PlainText);
    box.setText(request.message);
    box.setInformativeText(request.informativeText);
    box.setWindowTitle(request.message);

    const int escape = Alerts::effectiveEscapeButton(request);
    const int preferred = Alerts::effectiveDefaultButton(request);
    QList<QPushButton*> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        // Roles only order the buttons on this desktop; the answer is read from the button itself.
        const auto role = i == escape ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(request.buttons.at(i), role);
        // Left auto-default, a button would take Return as soon as Tab reached it, and the message box
        // would make the first accepting button the default when none is set: Return must stay on the
        // button chosen for it, and only a click or Space presses another.
        button->setAutoDefault(false);
        buttons << button;
    }
    if (preferred >= 0) box.setDefaultButton(buttons.at(preferred));
    if (escape >= 0) box.setEscapeButton(buttons.at(escape));

    box.exec();
    const int chosen = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return chosen >= 0 ? chosen : escape;
}

} // namespace vl
