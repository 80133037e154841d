#include "TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace vltest {

TempFolder::TempFolder() = default;

void processEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace vltest
