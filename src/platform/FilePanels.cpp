#include "platform/FilePanels.h"

#include "platform/Alerts.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <deque>

namespace vl {

namespace {

struct ScriptState {
    bool active = false;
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

std::optional<QString> runSave(const SavePanelRequest& request) {
    ScriptState& s = script();
    if (s.active) {
        s.saves.append(request);
        return nextAnswer();
    }
    if (FilePanelPresenter* p = presenter()) return p->runSave(request);
    return std::nullopt;
}

std::optional<QString> runOpen(const OpenPanelRequest& request) {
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
    return chosen;
}

} // namespace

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
    return save({QStringLiteral("Export"), csvFileName(name), {FileType::csv}, true}, data,
                QStringLiteral("Couldn't save the file"));
}

std::optional<QString> FilePanels::savePDF(const QString& name, const QByteArray& data) {
    return save({QStringLiteral("Save as PDF"), pdfFileName(name), {FileType::pdf}, true}, data,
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
}

FilePanels::Script::~Script() { script() = ScriptState{}; }

void FilePanels::Script::choose(const QString& path) { script().answers.emplace_back(path); }
void FilePanels::Script::cancel() { script().answers.emplace_back(std::nullopt); }
const QList<SavePanelRequest>& FilePanels::Script::savePanels() const { return script().saves; }
const QList<OpenPanelRequest>& FilePanels::Script::openPanels() const { return script().opens; }
int FilePanels::Script::pending() const { return int(script().answers.size()); }

} // namespace vl
