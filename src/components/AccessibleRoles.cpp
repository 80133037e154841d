#include "components/AccessibleRoles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace vl {

namespace {

const char* const kHeading = "vlAccessibleHeading";

class HeadingLabelInterface final : public QAccessibleWidget {
public:
    explicit HeadingLabelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const QLabel*>(object());
        if (t == QAccessible::Name) return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
};

QAccessibleInterface* headingFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QLabel") || !object || !object->property(kHeading).toBool()) return nullptr;
    return new HeadingLabelInterface(static_cast<QLabel*>(object));
}

} // namespace

void markAsHeading(QLabel* label) {
    static const bool installed = [] {
        QAccessible::installFactory(&headingFactory);
        return true;
    }();
    (void)installed;
    label->setProperty(kHeading, true);
    // An interface made for the label before it was marked (its text set while a reader listens)
    // goes, so that the next question gets the heading's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label); made && made->role() != QAccessible::Heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void markAsSegments(const QList<QAbstractButton*>& buttons) {
    // Qt announces a checkable button as a radio button when it is exclusive among its siblings; a
    // button group, when there is one, still decides which one is on.
    for (QAbstractButton* b : buttons) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
}

} // namespace vl
