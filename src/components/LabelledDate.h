#pragma once
// The From and To pickers of a screen's period: a date picker with its label, the label its buddy and
// the picker named by it for screen readers, shown in the locale's short date. The caller lays both out.
class QDateEdit;
class QLabel;
class QString;
class QWidget;

namespace vl {

struct LabelledDate {
    QLabel* label;
    QDateEdit* edit;
};

LabelledDate makeLabelledDate(const QString& label, const char* objectName, QWidget* parent);

} // namespace vl
