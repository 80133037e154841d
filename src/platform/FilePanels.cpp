/*
 * Runs save and open panels and writes the data of a save. The public operations build a request
 * and pass it to runSave() or runOpen(), which fill in a starting folder, take the answer from the
 * active script or else from the presenter, and remember the folder of the chosen file in the user
 * defaults. save() then writes through a temporary file and reports a failure through Alerts.
 * Script state and presenter are process-wide statics, as the defaults are, so a panel's starting
 * folder depends on the panels answered before it.
 */
#include "platform/FilePanels.h"

#include "platform/Alerts.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <deque>

namespace vl {

namespace {

struct ScriptState {
    bool active = false;
    // An entry without a value is a queued cancel, which differs from an empty queue only in that
    // pending() counts it.
    std::deque<std::optional<QString>> answers;
    QList<SavePanelRequest> saves;
    QList<OpenPanelRequest> opens;
};

ScriptState& script() {
    static ScriptState state;
    return state;
}

FilePanelPresenter*& presenter() {
    static FilePanelPresenter* current = nullptr;
    return current;
}

// Takes one answer off the queue. An empty queue and a queued cancel both come back as no value,
// so callers treat them alike.
std::optional<QString> nextAnswer() {
    ScriptState& s = script();
    if (s.answers.empty()) return std::nullopt;
    // Read as a flag and a text: copying the optional itself makes GCC 12 warn of an uninitialised string.
    const bool chosen = s.answers.front().has_value();
    const QString name = chosen ? *s.answers.front() : QString();
    s.answers.pop_front();
    if (!chosen) return std::nullopt;
    return name;
}

// The kind is appended to form the settings key, as in "filePanels/lastFolder/csv". The first part
// must stay the group that the Script constructor removes.
const QString kLastFolders = QStringLiteral("filePanels/lastFolder/");

// The kind of file a panel is for, by its first type; empty for a panel of folders.
QString kindOf(const QList<FileType>& types) {
    // Callers read the empty kind as "remember nothing": remember() stores no folder and
    // startingFolder() goes straight to the documents folder.
    if (types.isEmpty()) return {};
    switch (types.front()) {
    case FileType::csv: return QStringLiteral("csv");
    case FileType::pdf: return QStringLiteral("pdf");
    case FileType::plainText: return QStringLiteral("text");
    case FileType::backup: return QStringLiteral("backup");
    }
    return {};
}

// The location may be named by the system and yet not exist on disk, so it counts only when it is
// a folder.
QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Stores the folder, not the file. Choosing /data/in/list.txt for {csv, plainText} stores
// "/data/in" under the kind "csv", since only the first type counts; saveCSV() then starts there
// too.
void remember(const QList<FileType>& types, const QString& chosen) {
    const QString kind = kindOf(types);
    if (kind.isEmpty() || chosen.isEmpty()) return;
    AppProfile::defaults().setValue(kLastFolders + kind, QFileInfo(chosen).absolutePath());
}

// The request is a copy, so the folder filled in here reaches the script's record and the
// presenter without changing the caller's request.
std::optional<QString> runSave(SavePanelRequest request) {
    if (request.directory.isEmpty()) request.directory = FilePanels::startingFolder(request.types);
    std::optional<QString> chosen;
    ScriptState& s = script();
    if (s.active) {
        s.saves.append(request);
        chosen = nextAnswer();
    } else if (FilePanelPresenter* p = presenter()) {
        chosen = p->runSave(request);
    }
    // The folder is remembered once a path is chosen, before save() tries to write, so a failed
    // write still moves the next panel's start.
    if (chosen) remember(request.types, *chosen);
    return chosen;
}

std::optional<QString> runOpen(OpenPanelRequest request) {
    // A panel for folders ignores its types here, so it does not start in a folder remembered for
    // some kind of file.
    if (request.directory.isEmpty())
        request.directory = request.chooseFolders ? documentsFolder() : FilePanels::startingFolder(request.types);
    std::optional<QString> chosen;
    ScriptState& s = script();
    if (s.active) {
        s.opens.append(request);
        chosen = nextAnswer();
    } else if (FilePanelPresenter* p = presenter()) {
        chosen = p->runOpen(request);
    }
    // A file of another type cannot be chosen, even when its name was typed into the panel.
    if (chosen && (chosen->isEmpty() || (!request.chooseFolders && !FilePanels::accepts(request.types, *chosen))))
        return std::nullopt;
    // Comes after the type check, so a refused file does not change the remembered folder. Chosen
    // folders are not remembered.
    if (chosen && !request.chooseFolders) remember(request.types, *chosen);
    return chosen;
}

} // namespace

QString FilePanels::startingFolder(const QList<FileType>& types) {
    const QString kind = kindOf(types);
    if (!kind.isEmpty()) {
        const QString last = AppProfile::defaults().value(kLastFolders + kind).toString();
        // A remembered folder may have been deleted or unmounted since; it is then passed over but
        // stays in the settings, and is used again if it returns.
        if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    }
    return documentsFolder();
}

// The test is case-sensitive: "stock.csv" stays as it is, while "stock.CSV" becomes
// "stock.CSV.csv".
QString FilePanels::csvFileName(const QString& name) {
    return name.endsWith(QLatin1String(".csv")) ? name : name + QStringLiteral(".csv");
}

QString FilePanels::pdfFileName(const QString& name) { return name + QStringLiteral(".pdf"); }

QStringList FilePanels::patterns(FileType type) {
    switch (type) {
    case FileType::csv: return {QStringLiteral("*.csv")};
    case FileType::pdf: return {QStringLiteral("*.pdf")};
    case FileType::plainText: return {QStringLiteral("*.txt"), QStringLiteral("*.text")};
    case FileType::backup: return {QStringLiteral("*.vlxbackup")};
    }
    return {};
}

// Compares only the part after the last dot, ignoring case. For "May.report.CSV" the suffix is
// "CSV", and mid(2) cuts "*.csv" to "csv", so it matches. Patterns must therefore keep the form
// "*." plus a suffix without dots. An empty type list accepts nothing.
bool FilePanels::accepts(const QList<FileType>& types, const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    for (FileType t : types)
        for (const QString& pattern : patterns(t))
            if (suffix.compare(pattern.mid(2), Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::optional<QString> FilePanels::save(const SavePanelRequest& request, const QByteArray& data,
                                        const QString& failureMessage) {
    const std::optional<QString> path = runSave(request);
    if (!path || path->isEmpty()) return std::nullopt;

    // Written beside the target and moved into place: an existing file is replaced whole or not at all.
    QSaveFile file(*path);
    // An empty text means success from here on; each failing step fills it. The target is replaced
    // only by commit(), so a failed open or a short write leaves an existing file as it was.
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else if (file.write(data) != data.size()) {
        error = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        error = file.errorString();
    }
    if (!error.isEmpty()) {
        Alerts::inform(AlertStyle::warning, failureMessage, error);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> FilePanels::saveCSV(const QString& name, const QByteArray& data) {
    return save({QStringLiteral("Export"), csvFileName(name), {FileType::csv}, true, {}}, data,
                QStringLiteral("Couldn't save the file"));
}

std::optional<QString> FilePanels::savePDF(const QString& name, const QByteArray& data) {
    return save({QStringLiteral("Save as PDF"), pdfFileName(name), {FileType::pdf}, true, {}}, data,
                QStringLiteral("Couldn't save the PDF"));
}

std::optional<QString> FilePanels::openCSV() {
    OpenPanelRequest request;
    request.title = QStringLiteral("Import Products");
    request.prompt = QStringLiteral("Preview");
    request.types = {FileType::csv, FileType::plainText};
    return runOpen(request);
}

std::optional<QString> FilePanels::chooseFolder(OpenPanelRequest request) {
    // Set on the by-value copy, whatever the caller passed; it also turns off the type check in
    // runOpen().
    request.chooseFolders = true;
    return runOpen(request);
}

std::optional<QString> FilePanels::open(const OpenPanelRequest& request) { return runOpen(request); }

void FilePanels::setPresenter(FilePanelPresenter* p) { presenter() = p; }

FilePanels::Script::Script() {
    ScriptState& s = script();
    Q_ASSERT_X(!s.active, "FilePanels::Script", "one script at a time");
    s = ScriptState{};
    s.active = true;
    // Removing the group drops the folders of every kind at once, from whichever settings are
    // installed at this moment. A test with its own settings must install them before it creates
    // the script.
    AppProfile::defaults().remove(QStringLiteral("filePanels"));
}

FilePanels::Script::~Script() { script() = ScriptState{}; }

void FilePanels::Script::choose(const QString& path) { script().answers.emplace_back(path); }
void FilePanels::Script::cancel() { script().answers.emplace_back(std::nullopt); }
const QList<SavePanelRequest>& FilePanels::Script::savePanels() const { return script().saves; }
const QList<OpenPanelRequest>& FilePanels::Script::openPanels() const { return script().opens; }
int FilePanels::Script::pending() const { return int(script().answers.size()); }

} // namespace vl
