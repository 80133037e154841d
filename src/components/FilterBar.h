#pragma once
// The bar above a long list of what happened (the sales history, the stock journal, the activity log):
// a search field that stretches, the screen's own pickers and buttons beside it, and on a second line
// the From and To dates and Export. The screen keeps its period and its filtering; the bar shows the
// dates it is given and says when the user picks another, or types, or asks for the export.
//
// Controls are laid out, and reached by Tab, in the order they are added: the screen adds its own
// between the bar's, each made with the bar as its parent.
#include <QDateTime>
#include <QWidget>

class QBoxLayout;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace vl {

class FilterBar final : public QWidget {
    Q_OBJECT
public:
    // `lines`: 1 for a bar of one line (no dates), 2 for the search line and the dates' line.
    explicit FilterBar(int lines, QWidget* parent = nullptr);

    // The search field at the start of the first line, taking the room left ("searchField").
    QLineEdit* addSearch(const QString& placeholder);
    // A control of the screen's own, after what the current line holds.
    void add(QWidget* control);
    // The second line: From and To ("fromDate", "toDate") showing `from` and `to`, then room.
    void addDates(const QDateTime& from, const QDateTime& to);
    // Export ("exportButton") after what the current line holds.
    QPushButton* addExport(const QString& toolTip);

    // Shows a period the screen set itself; no pick is said.
    void showFrom(const QDateTime& from);
    void showTo(const QDateTime& to);

    QDateEdit* fromEdit() const { return fromEdit_; }
    QDateEdit* toEdit() const { return toEdit_; }

signals:
    void searchEdited();
    // A date the user picked: From at the start of its day, To at the time of day the period ends at.
    void fromPicked(const QDateTime& from);
    void toPicked(const QDateTime& to);
    void exportRequested();

private:
    QBoxLayout* line();
    QHBoxLayout* makeLine();

    int lines_;
    QBoxLayout* current_ = nullptr;
    QDateEdit* fromEdit_ = nullptr;
    QDateEdit* toEdit_ = nullptr;
    QDateTime from_, to_;
};

} // namespace vl
