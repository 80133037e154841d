/*
 * Works out the names of the files that make up one store from its database path, and deletes
 * those files together.
 */
#include "services/StoreFiles.h"

#include <QDir>
#include <QFileInfo>

namespace vl {

QStringList StoreFiles::names(const QString& storePath) {
    const QFileInfo info(storePath);
    const QString name = info.fileName();
    return {name, name + QStringLiteral("-wal"), name + QStringLiteral("-shm"),
            QLatin1Char('.') + info.completeBaseName() + QStringLiteral("_SUPPORT")};
}

void StoreFiles::remove(const QString& storePath) {
    const QDir folder = QFileInfo(storePath).absoluteDir();
    for (const QString& name : names(storePath)) {
        const QString path = folder.filePath(name);
        const QFileInfo info(path);
        // isDir() follows links, so a link to a folder needs the second test: only the link is
        // deleted, never the contents of the folder it points to.
        if (info.isDir() && !info.isSymLink()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
    }
}

} // namespace vl
