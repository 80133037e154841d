/*
 * Shows a single label as the main window and runs the event loop.
 */
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Velmora Inventory Manager");
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
