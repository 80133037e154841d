#pragma once
// The few symbols the start screens and the training banner draw beside their texts, painted in the
// text's colour so they read on any background.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace vl::StartSymbols {

// The symbol as a square pixmap of `pixels` (device-independent) in `color`; null for an unknown name.
QPixmap pixmap(const QString& symbolName, const QColor& color, int pixels, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& symbolName, const QColor& color, int pixels = 16);
// A label showing the symbol, or nullptr for an unknown name.
QLabel* label(const QString& symbolName, const QColor& color, int pixels, QWidget* parent);

} // namespace vl::StartSymbols
