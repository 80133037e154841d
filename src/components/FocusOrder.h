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

} // namespace vl
