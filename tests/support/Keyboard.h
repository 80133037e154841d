#pragma once
// The keyboard as a user meets it: the widgets Tab goes through, in order, and whether that order
// reads as the screen does.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace vltest {

// Gives `start` the focus and presses Tab until the focus comes back to a widget it had, leaves
// `within`, or `most` presses were made; the focused widgets in the order they had the focus.
QList<QWidget*> tabWalk(QWidget* start, QWidget* within, int most = 200);

// Each step of `order` that goes back up the screen, or leftwards along a line, read in the
// coordinates of `frame` (the content of a scroll area reads whole): one sentence per step.
QStringList readingOrderFaults(const QList<QWidget*>& order, QWidget* frame);

// A widget's name as a screen reader says it (its accessible name), for messages.
QString spokenName(QWidget* w);

} // namespace vltest
