#pragma once
// A window whose content can carry sheets, as the main window's does.
#include "components/SheetHost.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace vltest {

class SheetWindow {
public:
    SheetWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        window.resize(900, 700);
        host = new vl::SheetHost(content);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // The presenting screen ends its sheets; a window torn down with a sheet still up is not what is
    // tested here.
    ~SheetWindow() { host->dismissAll(); }
    template <class Sheet> Sheet* present(Sheet* sheet) {
        host->present(sheet);
        vltest::processEvents();
        return sheet;
    }

    QWidget window;
    QWidget* content = new QWidget(&window);
    vl::SheetHost* host;
};

} // namespace vltest
