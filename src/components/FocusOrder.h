#pragma once
// The keyboard follows the screen: a form whose rows are built again after the rest (rows of a list,
// a part that changes with the state) puts its Tab stops back in the order its layouts lay them out,
// top to bottom and left to right, instead of leaving the new ones at the end.
class QWidget;

namespace vl {

// Orders the Tab stops inside `root` as its layouts place them. A scroll area is walked through to
// its content, and is no Tab stop itself.
void keepTabOrderAsLaidOut(QWidget* root);

// Does so now and again each time the layouts inside `root` change (rows added, removed or rebuilt),
// before the next key press is read.
void keepTabOrderFollowingLayout(QWidget* root);

// Orders the Tab stops inside `root` when it goes out of scope: made at the start of a function that
// builds rows again, it covers every way out of it, even when the rows end up the same size (which
// asks the root for no new layout).
class TabOrderAfterRebuild {
public:
    explicit TabOrderAfterRebuild(QWidget* root) : root_(root) {}
    ~TabOrderAfterRebuild() { keepTabOrderAsLaidOut(root_); }
    TabOrderAfterRebuild(const TabOrderAfterRebuild&) = delete;
    TabOrderAfterRebuild& operator=(const TabOrderAfterRebuild&) = delete;

private:
    QWidget* root_;
};

} // namespace vl
