/*
 * Sends folder, file and mail requests to the desktop, or records them while a Script is alive.
 * The three public calls all end in hand(), which picks the way from one process-wide ScriptState;
 * the folder calls pass through showFolder, which adds the alert on failure. Making and destroying
 * a Script both reset that state, so scripts can't be nested.
 */
#include "platform/Workspace.h"

#include "platform/Alerts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace vl {

namespace {

struct ScriptState {
    bool active = false;
    bool refuse = false;
    QList<Workspace::Request> requests;
};

ScriptState& script() {
    static ScriptState state;
    return state;
}

bool hand(Workspace::Action action, const QString& path, const QUrl& url) {
    ScriptState& s = script();
    if (s.active) {
        // Refused requests are recorded too, with the path as asked: revealing /a/b.txt records
        // /a/b.txt, though the folder to open is /a.
        s.requests.append({action, path});
        return !s.refuse;
    }
    return QDesktopServices::openUrl(url);
}

bool showFolder(Workspace::Action action, const QString& path) {
    const QString folder = action == Workspace::Action::revealFile ? QFileInfo(path).absolutePath() : path;
    if (hand(action, path, QUrl::fromLocalFile(folder))) return true;
    Alerts::inform(AlertStyle::warning, Workspace::folderFailureMessage(), Workspace::folderFailureText(folder));
    return false;
}

} // namespace

QString Workspace::folderFailureMessage() { return QStringLiteral("The folder couldn't be shown"); }

QString Workspace::folderFailureText(const QString& folder) {
    return QStringLiteral("No file manager could be opened to show \"") + QDir::toNativeSeparators(folder) +
           QStringLiteral("\". Open that folder in your file manager instead.");
}

bool Workspace::openFolder(const QString& path) { return showFolder(Action::openFolder, path); }
bool Workspace::revealFile(const QString& path) { return showFolder(Action::revealFile, path); }
bool Workspace::openMail(const QUrl& url) { return hand(Action::openMail, url.toString(QUrl::FullyEncoded), url); }

Workspace::Script::Script() {
    script() = ScriptState{};
    script().active = true;
}
Workspace::Script::~Script() { script() = ScriptState{}; }
void Workspace::Script::refuseAll(bool refuse) { script().refuse = refuse; }
// Refers to the shared state, so the list is emptied when the script ends; copy it to keep it.
const QList<Workspace::Request>& Workspace::Script::requests() const { return script().requests; }

} // namespace vl
