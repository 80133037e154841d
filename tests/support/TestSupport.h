#pragma once
// Small helpers shared by the tests.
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

// Runs the event loop until nothing is pending, so coalesced signals are delivered.
void processEvents();

} // namespace vltest
