#pragma once
// The two alerts of the training store: the confirmation before switching into it (and the switch),
// and the explanation that it has no backups.
namespace vl {

class AppDelegate;
class AppEnvironment;
class User;

namespace TrainingActions {

// Asks, then switches into the training store, rebuilding it first when reset is true: from the real
// store it runs the backup on quitting first (and stops when the user chooses not to go on), writes the
// two start-up flags and relaunches. A user without the right (by) is told so, and nothing is written.
void open(AppDelegate& delegate, AppEnvironment& environment, bool reset, const User* by);

// Why the training store has no backups and cannot be restored into.
void explainNoBackups();

} // namespace TrainingActions
} // namespace vl
