#pragma once
// The program's symbols (the sections, the toolbar's actions, the buttons' and empty lists' symbols),
// drawn as simple line figures in a given colour, so they read the same on every desktop theme and on
// the accent fill of a prominent button.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vl::Symbols {

// The symbol as a square pixmap of `pixels` (device-independent); null for an unknown name.
QPixmap pixmap(const QString& symbolName, const QColor& color, int pixels, qreal devicePixelRatio = 2.0);
// The symbol as an icon; null for an unknown name. Disabled, it is drawn in a paler colour.
QIcon icon(const QString& symbolName, const QColor& color, int pixels = 18);

} // namespace vl::Symbols
