#pragma once
// What a screen reader is told a widget is, where Qt's own answer is wrong for what the widget does
// on screen: a section's title label is a heading, and the buttons of a segmented picker (one of a
// few, exactly one on) are radio buttons, not check boxes.
#include <QList>

class QAbstractButton;
class QLabel;
class QListWidget;

namespace vl {

// The label is announced as a heading, with its text as its name.
void markAsHeading(QLabel* label);

// The checkable buttons are announced as radio buttons of one picker; they keep their group.
void markAsSegments(const QList<QAbstractButton*>& buttons);

// The list is announced as a row of tabs, one per row, the current row the one chosen: a list that
// picks what the pane beside it shows.
void markAsTabs(QListWidget* list);

} // namespace vl
