/*
 * Walks the focus through a window by sending real Tab presses, and compares the resulting order
 * with where the widgets lie on screen.
 */
#include "support/Keyboard.h"

#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace vltest {

QList<QWidget*> tabWalk(QWidget* start, QWidget* within, int most) {
    QList<QWidget*> order;
    start->setFocus(Qt::TabFocusReason);
    processEvents();
    QWidget* w = QApplication::focusWidget();
    // The contains check ends the walk when the focus comes round again; the limit guards against
    // a very long one.
    for (int i = 0; i < most && w && (w == within || within->isAncestorOf(w)) && !order.contains(w); ++i) {
        order << w;
        QTest::keyClick(w, Qt::Key_Tab);
        processEvents();
        w = QApplication::focusWidget();
    }
    return order;
}

QString spokenName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    // Falls back to the object name when there is no accessible name.
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") +
           (name.isEmpty() ? w->objectName() : name) + QLatin1Char('"');
}

QStringList readingOrderFaults(const QList<QWidget*>& order, QWidget* frame) {
    constexpr int slack = 3;
    QStringList faults;
    auto rectOf = [&](QWidget* w) { return QRect(w->mapTo(frame, QPoint(0, 0)), w->size()); };
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QRect a = rectOf(order[i - 1]);
        const QRect b = rectOf(order[i]);
        // QRect's bottom is top + height - 1: a widget at 10 with height 20 ends at 29, so with
        // the slack a next one from 26 on counts as below.
        const bool below = b.top() >= a.bottom() - slack;
        // The vertical spans overlap, so widgets of different heights can share a line.
        const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
        const bool rightwards = b.left() >= a.left() - slack;
        if (!below && !(sameLine && rightwards))
            faults << spokenName(order[i]) + QStringLiteral(" comes after ") + spokenName(order[i - 1]) +
                          QStringLiteral(" but lies above it or to its left");
    }
    return faults;
}

} // namespace vltest
