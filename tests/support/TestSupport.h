#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vltest {

// A private folder for one test, removed when the test ends.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Writes the bytes into the file, its folder made first; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Runs the event loop until nothing is pending, so coalesced signals are delivered.
void processEvents();

} // namespace vltest
