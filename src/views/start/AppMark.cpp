/*
 * Paints a square badge straight from vector shapes and text, with the side given to the
 * constructor as the one input. The constructor fixes the widget to that side, and paintEvent
 * takes its measures as fractions of it, so a 64 and a 72 mark keep the same proportions without
 * an image for each.
 */
#include "views/start/AppMark.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vl {

AppMark::AppMark(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("appMark"));
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Velmora Inventory Manager"));
}

void AppMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size_;
    const QRectF square(0, 0, s, s);

    QLinearGradient shade(square.topLeft(), square.bottomRight());
    shade.setColorAt(0, QColor::fromRgbF(0.13f, 0.7f, 0.62f));
    shade.setColorAt(1, QColor::fromRgbF(0.03f, 0.3f, 0.33f));
    QPainterPath rounded;
    rounded.addRoundedRect(square, 0.22 * s, 0.22 * s);
    p.fillPath(rounded, shade);

    // "VM" at 0.36 of the side, heavy, and a box at 0.2 below it, 0.02 apart, the pair centred.
    QFont letters = font();
    // Qt refuses a pixel size of zero or less, so a very small side still asks for 1.
    letters.setPixelSize(qMax(1, qRound(0.36 * s)));
    letters.setWeight(QFont::Black);
    const QFontMetricsF lm(letters);
    const double textHeight = lm.height();
    const double box = 0.2 * s;
    const double gap = 0.02 * s;
    // With a side of 100 the box is 20 and the gap 2; if the font's line height came to 42, the
    // top margin would be (100 - 64) / 2 = 18.
    const double top = (s - (textHeight + gap + box)) / 2;

    p.setFont(letters);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, top, s, textHeight), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("VM"));

    // The box: a front face with a lid line and a strap, white at 0.9.
    const QColor white = QColor::fromRgbF(1, 1, 1, 0.9f);
    const QRectF face((s - box) / 2, top + textHeight + gap, box, box * 0.85);
    QPainterPath boxPath;
    boxPath.addRoundedRect(face, box * 0.08, box * 0.08);
    p.fillPath(boxPath, white);
    // The seam takes the gradient's end colour, so the lines look cut through to the background.
    // At a side of 64 the width works out at 0.896 and is raised to 1.
    QPen seam(shade.stops().last().second, qMax(1.0, box * 0.07));
    p.setPen(seam);
    p.drawLine(QPointF(face.left(), face.top() + face.height() * 0.32),
               QPointF(face.right(), face.top() + face.height() * 0.32));
    p.drawLine(QPointF(face.center().x(), face.top()), QPointF(face.center().x(), face.top() + face.height() * 0.32));
}

} // namespace vl
