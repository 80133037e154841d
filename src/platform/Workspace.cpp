#include "platform/Workspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vl {

namespace {

struct ScriptState {
    bool active = false;
    QList<Workspace::Request> requests;
};

ScriptState& script() {
    static ScriptState state;
    return state;
}

void run(Workspace::Action action, const QString& path) {
    ScriptState& s = script();
    if (s.active) {
        s.requests.append({action, path});
        return;
    }
    const QString folder = action == Workspace::Action::revealFile ? QFileInfo(path).absolutePath() : path;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

void Workspace::openFolder(const QString& path) { run(Action::openFolder, path); }
void Workspace::revealFile(const QString& path) { run(Action::revealFile, path); }

Workspace::Script::Script() {
    script() = ScriptState{};
    script().active = true;
}
Workspace::Script::~Script() { script() = ScriptState{}; }
const QList<Workspace::Request>& Workspace::Script::requests() const { return script().requests; }

} // namespace vl
