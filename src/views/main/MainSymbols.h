#pragma once
// The symbols of the main window: the sections in the sidebar, the toolbar's actions and Sign Out,
// drawn as simple line figures in a given colour, so they read the same on every desktop theme.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vl::MainSymbols {

// The symbol as a square pixmap of `pixels` (device-independent); null for an unknown name.
QPixmap pixmap(const QString& symbolName, const QColor& color, int pixels, qreal devicePixelRatio = 2.0);
// The symbol as an icon; null for an unknown name. Disabled, it is drawn in a paler colour.
QIcon icon(const QString& symbolName, const QColor& color, int pixels = 18);

} // namespace vl::MainSymbols
