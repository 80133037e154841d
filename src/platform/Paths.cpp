/*
 * Decides where the program keeps its settings and files, and compares version texts. Settings and
 * support folder each have a standard place and an override, held in one process-wide state, so
 * overrides must be set before the paths are first used. The path methods build on
 * supportDirectory(), which makes the folder as a side effect of being asked for it.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace vl {

namespace {

struct ProfileState {
    std::shared_ptr<QSettings> installed;
    std::unique_ptr<QSettings> standard;
    QString supportDirectory;
};

ProfileState& state() {
    static ProfileState s;
    return s;
}

} // namespace

QSettings& AppProfile::defaults() {
    ProfileState& s = state();
    if (s.installed) return *s.installed;
    // Opened on first use only, so a process that installs its own settings beforehand does not
    // create this object.
    if (!s.standard) {
        s.standard = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QStringLiteral("Velmora"), kFolderName);
    }
    return *s.standard;
}

// Passing null goes back to the standard settings. A reference obtained earlier from defaults()
// may dangle once the replaced object loses its last owner.
void AppProfile::setDefaults(std::shared_ptr<QSettings> settings) { state().installed = std::move(settings); }

QString AppProfile::standardSupportDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(kFolderName);
}

void AppProfile::setSupportDirectory(const QString& path) { state().supportDirectory = path; }

bool AppProfile::makePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir()) return true;
    // Find the parents that are missing, so only the folders made here get the owner-only rights.
    QStringList missing;
    // Walks up to the first existing parent, prepending so that parents come before children. If
    // only /a exists, /a/b/c gives {/a/b, /a/b/c}.
    for (QString p = clean; !p.isEmpty() && !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        missing.prepend(p);
        // A root is its own parent; without this stop the loop would not end when even the root is
        // missing.
        if (QFileInfo(p).path() == p) break;
    }
    for (const QString& p : missing) {
        // mkdir also fails when another process has just made the folder, so the answer depends on
        // whether the wanted folder exists now.
        if (!QDir().mkdir(p)) return QFileInfo(clean).isDir();
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(clean).isDir();
}

QString AppProfile::supportDirectory() {
    const QString& chosen = state().supportDirectory;
    const QString path = chosen.isEmpty() ? standardSupportDirectory() : chosen;
    makePrivateFolder(path);
    return path;
}

QString AppProfile::storePath() {
    const QString folder = QDir(supportDirectory()).filePath(QStringLiteral("Store"));
    makePrivateFolder(folder);
    return QDir(folder).filePath(QStringLiteral("inventory.store"));
}

// Unlike storePath(), this makes only the support folder, not "Training" inside it.
QString AppProfile::trainingStorePath() {
    return QDir(supportDirectory()).filePath(QStringLiteral("Training/training.store"));
}

QString AppProfile::lockFilePath() { return QDir(supportDirectory()).filePath(QStringLiteral(".instance.lock")); }

// True only when version is strictly newer than other. Parts compare as numbers, so "1.10" is
// newer than "1.9", and missing parts count as 0, so "1.2" and "1.2.0" are equal and give false. A
// part that is no plain number, or too large for 64 bits, counts as 0: "1.2b" compares as 1.0.
// Empty parts are dropped, so "1..2" reads as "1.2".
bool AppInfo::isVersion(const QString& version, const QString& other) {
    auto parts = [](const QString& text) {
        QList<qint64> out;
        for (const QString& part : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            bool ok = false;
            // Whole decimal numbers only: an optional sign and ASCII digits, no spaces.
            const qsizetype start = (part.startsWith(QLatin1Char('+')) || part.startsWith(QLatin1Char('-'))) ? 1 : 0;
            bool plain = part.size() > start;
            for (qsizetype i = start; i < part.size(); ++i) {
                plain = plain && part[i] >= QLatin1Char('0') && part[i] <= QLatin1Char('9');
            }
            const qint64 n = plain ? part.toLongLong(&ok) : 0;
            out << (ok ? n : 0);
        }
        return out;
    };
    const QList<qint64> a = parts(version);
    const QList<qint64> b = parts(other);
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

} // namespace vl
