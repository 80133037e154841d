#pragma once
// What a section shows until its screen is built: the section's symbol and title, centred.
#include "app/ActionBus.h"

#include <QWidget>

namespace vl {

class SectionPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit SectionPlaceholderView(AppSection section, QWidget* parent = nullptr);
    AppSection section() const { return section_; }

private:
    AppSection section_;
};

// What a sheet of the main window shows until it is built: its title and Done.
class SheetPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit SheetPlaceholderView(const QString& title, QWidget* parent = nullptr);

signals:
    // Done or Escape.
    void done();
};

} // namespace vl
