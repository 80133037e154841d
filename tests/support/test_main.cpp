// Every test executable starts here, with its own home, XDG folders and a fixed time zone, so no test
// touches the developer's files. VELMORA_TEST_APPLICATION chooses the application object: 1 a
// QCoreApplication (the core's records, store and utilities), 2 a QGuiApplication (services that lay out
// text in documents), 3 an offscreen QApplication (screens).
#if VELMORA_TEST_APPLICATION == 3
#include <QApplication>
using TestApplication = QApplication;
#elif VELMORA_TEST_APPLICATION == 2
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VELMORA_TEST_TZ")) {
        qputenv("TZ", "Africa/Accra");
    } else {
        qputenv("TZ", qgetenv("VELMORA_TEST_TZ"));
    }
    tzset();

    QTemporaryDir home;
    if (!home.isValid()) return 2;
    const QString root = home.path();
    for (const char* sub : {"home", "data", "config", "cache", "runtime"}) QDir(root).mkpath(sub);
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());

    TestApplication app(argc, argv);
    TestApplication::setOrganizationName("Velmora");
    TestApplication::setApplicationName("Velmora Inventory Manager Tests");
    return RUN_ALL_TESTS();
}
