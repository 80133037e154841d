#pragma once
// The file work of a backup or a restore (writing the archive, reading or staging one) runs on a
// thread of its own while the window shows a ProgressSheet and goes on painting and answering. The
// caller waits in an event loop of its own, as for a modal alert, and gets the result or the error
// back on its own thread, so what it does next (alerts, sounds, the log) is as if the work had run
// in its place.
//
// Meanwhile nothing else may change the store: the sheet covers the window's content, the menu bar is
// disabled and every shortcut but Quit's is refused (a quit waits for the work; see AppDelegate). The
// work itself is given copies only and touches no record and no widget.
#include "services/StoreBackupService.h"

#include <QString>

#include <functional>
#include <optional>

namespace vl::FileWork {

using StoreBackupService::BackupProgress;
using StoreBackupService::BackupStage;

// What the sheet says of a stage.
QString stepText(BackupStage stage);

// Runs work on a thread of its own, the sheet titled `title` and showing `first` until the work tells
// its stage; returns when the work has ended and rethrows here what it threw. Without a window (a
// test of the actions alone) the work runs on its thread all the same.
void run(const QString& title, BackupStage first, const std::function<void(const BackupProgress&)>& work);

template <class Result>
Result run(const QString& title, BackupStage first, const std::function<Result(const BackupProgress&)>& work) {
    std::optional<Result> result;
    run(title, first, [&](const BackupProgress& progress) { result.emplace(work(progress)); });
    return std::move(*result);
}

// For tests: called on the work's thread before each piece of work begins, so a test can hold the
// work there while it looks at the window. Empty (the default) calls nothing.
void setBeforeWork(std::function<void()> hook);

} // namespace vl::FileWork
