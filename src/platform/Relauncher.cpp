/*
 * Starts this executable again as a detached process, passing no arguments.
 */
#include "platform/Relauncher.h"

#include <QCoreApplication>
#include <QProcess>

namespace vl {

bool ProcessRelauncher::startNewInstance() {
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

} // namespace vl
