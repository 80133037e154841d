#pragma once
// Pictures of screens, and what a reader of the picture must be able to see in it. A screenshot test
// takes its picture through shot(): the picture is saved under VELMORA_SHOT_DIR when that is set, and
// the layout is checked as a reader would look at it:
//   - every label's and button's text fits its rectangle (an elided text ends in "…" and fits);
//   - a field's text or placeholder and a picker's current choice fit their boxes;
//   - no widget lies beyond its parent, and no scroll area that scrolls up and down is wider than its
//     view (content past the right edge reachable only by scrolling sideways);
//   - no two texts on top overlap;
//   - every column title of a table fits its column.
#include <QColor>
#include <QString>
#include <QStringList>

class QTableView;
class QWidget;

namespace vltest {

// What is wrong in the widget's layout as it stands now, one sentence per fault; empty when it reads well.
QStringList layoutFaults(QWidget* root);

// Grabs the widget, saves the picture as `fileName` under VELMORA_SHOT_DIR when set, and fails the test
// with every layout fault. Returns the faults.
QStringList shot(QWidget* root, const QString& fileName);

// What of a table's columns runs beyond its view, one sentence per column, so that reading it would
// take scrolling sideways; empty when every shown column ends inside the view.
QStringList columnFaults(const QTableView* table);

// The colour a button is filled with in its picture, read inside its border beside the text.
QColor fillColour(QWidget* button);

} // namespace vltest
