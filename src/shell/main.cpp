// The program: the desktop's folders, user defaults, alerts, panels, printer and sounds, wired to the
// start-up.
#include "shell/MessageBoxAlerts.h"
#include "shell/VelmoraInventoryApp.h"
#include "components/DesktopSeams.h"

#include <QApplication>

#include <QFileInfo>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    // Without TZ the C library checks /etc/localtime on disk at every local-time conversion, which
    // the journal and the reports do for every row they show; naming the file reads it once.
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora Inventory Manager"));

    vl::MessageBoxAlerts alerts;
    vl::Alerts::setPresenter(&alerts);
    vl::installDesktopSeams();

    std::unique_ptr<vl::VelmoraInventoryApp> app;
    try {
        app = vl::VelmoraInventoryApp::start(vl::StartupOptions::standard());
    } catch (const vl::StartupError& e) {
        // Nothing runs without the store: say why and end before any window appears.
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        if (e.kind() == vl::StartupError::Kind::alreadyRunning) {
            vl::Alerts::inform(vl::AlertStyle::informational, e.message());
        }
        vl::Alerts::setPresenter(nullptr);
        return 1;
    }

    QObject::connect(app.get(), &vl::VelmoraInventoryApp::terminated, &qapp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app->showWindow();
    const int status = qapp.exec();
    app.reset();
    vl::Alerts::setPresenter(nullptr);
    return status;
}
