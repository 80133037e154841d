/*
 * Turns a symbol name into a picture in one colour: a mortarboard drawn from paths for names that
 * start with "graduationcap", or a text character centred in a square for the names glyphFor()
 * knows. icon() and label() both go through pixmap() and pass its null result on as an empty icon
 * or nullptr, so callers of label() must check for it.
 */
#include "views/start/StartSymbols.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vl::StartSymbols {

namespace {

// An empty result means the name has no character, which pixmap() takes as unknown unless it is a
// cap.
QString glyphFor(const QString& name) {
    if (name == QLatin1String("exclamationmark.triangle.fill")) return QStringLiteral("\u26A0");
    if (name == QLatin1String("checkmark.circle.fill")) return QStringLiteral("\u2714");
    if (name == QLatin1String("arrow.counterclockwise")) return QStringLiteral("\u21BA");
    if (name == QLatin1String("arrow.uturn.backward.circle")) return QStringLiteral("\u21A9");
    if (name == QLatin1String("clock.arrow.circlepath")) return QStringLiteral("\u21BB");
    if (name == QLatin1String("person.crop.circle.badge.checkmark")) return QStringLiteral("\u2714");
    return {};
}

// A mortarboard: the board as a flat diamond, the cap under it, and the tassel.
void paintGraduationCap(QPainter& p, double s, const QColor& color, bool filled) {
    // Points are fractions of the side s, with y growing downwards: at s = 22 the board's top
    // corner is at (11, 3.96).
    QPainterPath board;
    board.moveTo(0.5 * s, 0.18 * s);
    board.lineTo(0.97 * s, 0.4 * s);
    board.lineTo(0.5 * s, 0.62 * s);
    board.lineTo(0.03 * s, 0.4 * s);
    board.closeSubpath();
    QPainterPath cap;
    cap.moveTo(0.24 * s, 0.52 * s);
    cap.lineTo(0.24 * s, 0.74 * s);
    cap.quadTo(0.5 * s, 0.9 * s, 0.76 * s, 0.74 * s);
    cap.lineTo(0.76 * s, 0.52 * s);
    // The line is 7% of the side but at least 1 wide: 1.54 at 22, while 0.7 at 10 becomes 1.
    QPen pen(color, qMax(1.0, 0.07 * s));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    if (filled) {
        p.fillPath(board, color);
        // The cap path is left open: filling closes it by itself, but the outline below gets no
        // line along its top.
        p.fillPath(cap, color);
    }
    p.drawPath(board);
    p.drawPath(cap);
    p.drawLine(QPointF(0.9 * s, 0.43 * s), QPointF(0.9 * s, 0.72 * s));
}

} // namespace

QPixmap pixmap(const QString& symbolName, const QColor& color, int pixels, qreal ratio) {
    const bool cap = symbolName.startsWith(QLatin1String("graduationcap"));
    const QString glyph = glyphFor(symbolName);
    if (!cap && glyph.isEmpty()) return {};
    // Sized in physical pixels, so 22 at ratio 2 gives 44 by 44; with the ratio set before
    // painting starts, the drawing still uses coordinates 0 to 22.
    QPixmap out(QSize(pixels, pixels) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    if (cap) {
        paintGraduationCap(p, pixels, color, symbolName.endsWith(QLatin1String(".fill")));
    } else {
        QFont f;
        f.setPixelSize(qMax(1, qRound(pixels * 0.9)));
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRectF(0, 0, pixels, pixels), Qt::AlignCenter, glyph);
    }
    return out;
}

QIcon icon(const QString& symbolName, const QColor& color, int pixels) {
    const QPixmap pm = pixmap(symbolName, color, pixels, 2.0);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

QLabel* label(const QString& symbolName, const QColor& color, int pixels, QWidget* parent) {
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    // Drawn at twice the size or more even on a plain screen: ratio 1 becomes 2, ratio 3 stays 3.
    const QPixmap pm = pixmap(symbolName, color, pixels, qMax<qreal>(ratio, 2.0));
    if (pm.isNull()) return nullptr;
    auto* l = new QLabel(parent);
    l->setPixmap(pm);
    l->setFixedSize(pixels, pixels);
    return l;
}

} // namespace vl::StartSymbols
