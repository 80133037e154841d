/*
 * Makes a label and a calendar-popup date picker under the same parent, which owns both, and
 * returns plain pointers to them.
 */
#include "components/LabelledDate.h"

#include <QDateEdit>
#include <QLabel>
#include <QLocale>

namespace vl {

LabelledDate makeLabelledDate(const QString& label, const char* objectName, QWidget* parent) {
    auto* l = new QLabel(label, parent);
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    edit->setAccessibleName(label);
    // A mnemonic in the label moves focus to its buddy.
    l->setBuddy(edit);
    return {l, edit};
}

} // namespace vl
