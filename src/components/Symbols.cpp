/*
 * Draws symbols as small line figures and hands them out by name as pixmaps or icons. The figures
 * give their coordinates as fractions of a square of side s, with the origin at the top left and y
 * growing downwards. pixmap finds the figure in a table, prepares a transparent square and a round
 * pen in the wanted colour, and lets the figure paint; icon does this once for the normal and once
 * for the disabled state. Figures share the painter's state, and several leave a brush or the
 * clearing mode behind, so a figure that is combined with others has to be wrapped in save and
 * restore.
 */
#include "components/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>
#include <map>

namespace vl::Symbols {

namespace {

using Draw = std::function<void(QPainter&, double s)>;

// Turns fractions into painter units. For a 16 pixel symbol s is about 14.67, so (0.5, 0.5) lands
// at about (7.33, 7.33). Negative fractions work too and serve as offsets.
QPointF at(double s, double x, double y) { return QPointF(x * s, y * s); }
// The last two fractions are width and height, not the right and bottom edges.
QRectF box(double s, double x, double y, double w, double h) { return QRectF(x * s, y * s, w * s, h * s); }

// Angles for drawArc are in sixteenths of a degree, counted counterclockwise from three o'clock,
// so this is the upper half circle. Its box is centred at y = 0.2 + 0.42 = 0.62, where the base
// line runs. The box reaches 1.04 at the bottom, but nothing is drawn there.
void gauge(QPainter& p, double s) {
    p.drawArc(box(s, 0.08, 0.2, 0.84, 0.84), 0 * 16, 180 * 16);
    p.drawLine(at(s, 0.08, 0.62), at(s, 0.92, 0.62));
    p.drawLine(at(s, 0.5, 0.62), at(s, 0.33, 0.38));
    // The brush is set just for the hub; set earlier, it would make no difference to the arc and
    // lines above.
    p.setBrush(p.pen().color());
    p.drawEllipse(at(s, 0.5, 0.62), 0.06 * s, 0.06 * s);
}

void shippingBox(QPainter& p, double s) {
    p.drawRect(box(s, 0.12, 0.3, 0.76, 0.56));
    // The lid is left open at the bottom because the top edge of the rectangle, at 0.3, already
    // closes it.
    QPainterPath lid;
    lid.moveTo(at(s, 0.12, 0.3));
    lid.lineTo(at(s, 0.26, 0.12));
    lid.lineTo(at(s, 0.74, 0.12));
    lid.lineTo(at(s, 0.88, 0.3));
    p.drawPath(lid);
    p.drawLine(at(s, 0.5, 0.12), at(s, 0.5, 0.46));
}

// The parameter right is the x of the basket's lower right end; the rim reaches 0.08 further and
// the second wheel sits 0.04 before it. The plain cart passes 0.82, so its rim ends at 0.9.
void cartFigure(QPainter& p, double s, double right) {
    QPainterPath basket;
    basket.moveTo(at(s, 0.04, 0.16));
    basket.lineTo(at(s, 0.18, 0.16));
    basket.lineTo(at(s, 0.3, 0.66));
    basket.lineTo(at(s, right, 0.66));
    p.drawPath(basket);
    // The basket is open on the left, where the slanting handle line runs close to both of its
    // ends and closes it to the eye.
    QPainterPath top;
    top.moveTo(at(s, 0.22, 0.3));
    top.lineTo(at(s, right + 0.08, 0.3));
    top.lineTo(at(s, right, 0.54));
    top.lineTo(at(s, 0.27, 0.54));
    p.drawPath(top);
    p.drawEllipse(at(s, 0.36, 0.82), 0.07 * s, 0.07 * s);
    p.drawEllipse(at(s, right - 0.04, 0.82), 0.07 * s, 0.07 * s);
}

void cart(QPainter& p, double s) { cartFigure(p, s, 0.82); }

void cartPlus(QPainter& p, double s) {
    // The shorter cart ends its rim at 0.62 + 0.08 = 0.7, which frees the top right corner for the
    // plus.
    cartFigure(p, s, 0.62);
    p.drawLine(at(s, 0.82, 0.06), at(s, 0.82, 0.42));
    p.drawLine(at(s, 0.64, 0.24), at(s, 1.0, 0.24));
}

void head(QPainter& p, double s, double cx, double cy, double r) { p.drawEllipse(at(s, cx, cy), r * s, r * s); }

// Draws one arch of width w centred on cx. Its ends are at top + 0.24, but the curve only nears
// its control points and peaks at top + 0.06: with top = 0.6 it runs from 0.84 up to 0.66 and
// back.
void shoulders(QPainter& p, double s, double cx, double top, double w) {
    QPainterPath path;
    path.moveTo(at(s, cx - w / 2, top + 0.24));
    path.cubicTo(at(s, cx - w / 2, top), at(s, cx + w / 2, top), at(s, cx + w / 2, top + 0.24));
    p.drawPath(path);
}

void personCard(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.1, 0.22, 0.8, 0.64), 0.1 * s, 0.1 * s);
    // The short line above the card hints at a second card behind it.
    p.drawLine(at(s, 0.2, 0.12), at(s, 0.8, 0.12));
    head(p, s, 0.5, 0.44, 0.1);
    shoulders(p, s, 0.5, 0.6, 0.36);
}

void arrowsLeftRight(QPainter& p, double s) {
    p.drawLine(at(s, 0.14, 0.34), at(s, 0.86, 0.34));
    p.drawLine(at(s, 0.86, 0.34), at(s, 0.7, 0.2));
    p.drawLine(at(s, 0.86, 0.34), at(s, 0.7, 0.48));
    p.drawLine(at(s, 0.86, 0.68), at(s, 0.14, 0.68));
    p.drawLine(at(s, 0.14, 0.68), at(s, 0.3, 0.54));
    p.drawLine(at(s, 0.14, 0.68), at(s, 0.3, 0.82));
}

// A page with its top right corner cut off, shared by the other document figures. They place their
// content between x = 0.16 and 0.84 and, near the top, left of the slanting cut.
void document(QPainter& p, double s) {
    QPainterPath page;
    page.moveTo(at(s, 0.16, 0.06));
    page.lineTo(at(s, 0.62, 0.06));
    page.lineTo(at(s, 0.84, 0.28));
    page.lineTo(at(s, 0.84, 0.94));
    page.lineTo(at(s, 0.16, 0.94));
    page.closeSubpath();
    p.drawPath(page);
}

void docMagnifier(QPainter& p, double s) {
    document(p, s);
    p.drawLine(at(s, 0.28, 0.3), at(s, 0.56, 0.3));
    p.drawLine(at(s, 0.28, 0.44), at(s, 0.56, 0.44));
    // The lens is a head circle of radius 0.14; the handle below starts about 0.15 from its
    // centre, so it touches the rim without entering the lens.
    head(p, s, 0.5, 0.66, 0.14);
    p.drawLine(at(s, 0.6, 0.77), at(s, 0.74, 0.88));
}

void docChart(QPainter& p, double s) {
    document(p, s);
    // Bars of unequal length, 0.28, 0.44 and 0.18, are what tells this page from the one with
    // plain text.
    p.drawLine(at(s, 0.28, 0.4), at(s, 0.56, 0.4));
    p.drawLine(at(s, 0.28, 0.56), at(s, 0.72, 0.56));
    p.drawLine(at(s, 0.28, 0.72), at(s, 0.46, 0.72));
}

void truck(QPainter& p, double s) {
    p.drawRect(box(s, 0.04, 0.22, 0.56, 0.46));
    // The cab starts and ends on the cargo box's right edge, x = 0.04 + 0.56 = 0.6, and needs no
    // closing line of its own.
    QPainterPath cab;
    cab.moveTo(at(s, 0.6, 0.34));
    cab.lineTo(at(s, 0.8, 0.34));
    cab.lineTo(at(s, 0.96, 0.52));
    cab.lineTo(at(s, 0.96, 0.68));
    cab.lineTo(at(s, 0.6, 0.68));
    p.drawPath(cab);
    // The wheels' tops are at 0.78 - 0.09 = 0.69, just under the body's lower edge at 0.68.
    p.drawEllipse(at(s, 0.24, 0.78), 0.09 * s, 0.09 * s);
    p.drawEllipse(at(s, 0.76, 0.78), 0.09 * s, 0.09 * s);
}

void listRect(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.06, 0.14, 0.88, 0.72), 0.1 * s, 0.1 * s);
    for (double y : {0.34, 0.5, 0.66}) {
        // A point drawn with the round pen from pixmap becomes a dot as wide as the stroke, so
        // these bullets grow with the symbol.
        p.drawPoint(at(s, 0.24, y));
        p.drawLine(at(s, 0.36, y), at(s, 0.78, y));
    }
}

void clock(QPainter& p, double s) {
    // Starts at 120 degrees and sweeps 300, ending at 60, which leaves a gap of 60 degrees at the
    // top. The arc's start lies at about (0.3, 0.154), where the two arrowhead lines below begin.
    p.drawArc(box(s, 0.1, 0.1, 0.8, 0.8), 120 * 16, 300 * 16);
    p.drawLine(at(s, 0.5, 0.28), at(s, 0.5, 0.5));
    p.drawLine(at(s, 0.5, 0.5), at(s, 0.66, 0.6));
    p.drawLine(at(s, 0.3, 0.16), at(s, 0.3, 0.32));
    p.drawLine(at(s, 0.3, 0.32), at(s, 0.14, 0.3));
}

void people(QPainter& p, double s) {
    head(p, s, 0.36, 0.34, 0.12);
    shoulders(p, s, 0.36, 0.6, 0.48);
    head(p, s, 0.7, 0.3, 0.1);
    // The second person gets only the right half of the shoulders, so the outline does not cross
    // the one in front.
    QPainterPath back;
    back.moveTo(at(s, 0.68, 0.54));
    back.cubicTo(at(s, 0.84, 0.52), at(s, 0.96, 0.6), at(s, 0.96, 0.78));
    p.drawPath(back);
}

void person(QPainter& p, double s) {
    head(p, s, 0.5, 0.3, 0.16);
    shoulders(p, s, 0.5, 0.64, 0.6);
}

// A person with a key beside the shoulder: the admin's mark.
void personKey(QPainter& p, double s) {
    head(p, s, 0.4, 0.3, 0.15);
    shoulders(p, s, 0.4, 0.64, 0.56);
    // The key's bow is centred at (0.78, 0.58) with radius 0.08, so the shank below starts on its
    // lower edge at 0.66.
    p.drawEllipse(box(s, 0.7, 0.5, 0.16, 0.16));
    p.drawLine(at(s, 0.78, 0.66), at(s, 0.78, 0.92));
    p.drawLine(at(s, 0.78, 0.84), at(s, 0.88, 0.84));
}

void gear(QPainter& p, double s) {
    const QPointF c = at(s, 0.5, 0.5);
    QPainterPath outline;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double r = (i % 2 == 0 ? 0.44 : 0.32) * s;
        for (int k = 0; k < 2; ++k) {
            // Each step adds its start and end angle, and the next step starts at the angle where
            // this one ended, which makes the flanks radial. Step 0 covers -11.25 to 11.25 degrees
            // on the outer radius, step 1 covers 11.25 to 33.75 on the inner one. The half step
            // taken off centres the first tooth on three o'clock.
            const double a = (i + k) * M_PI / teeth - M_PI / (teeth * 2);
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            // Only the very first point may start the path; a second moveTo would split the
            // outline.
            if (i == 0 && k == 0) {
                outline.moveTo(pt);
            } else {
                outline.lineTo(pt);
            }
        }
    }
    outline.closeSubpath();
    p.drawPath(outline);
    p.drawEllipse(c, 0.12 * s, 0.12 * s);
}

void receive(QPainter& p, double s) {
    p.drawEllipse(at(s, 0.5, 0.5), 0.44 * s, 0.44 * s);
    p.drawLine(at(s, 0.5, 0.24), at(s, 0.5, 0.6));
    p.drawLine(at(s, 0.5, 0.6), at(s, 0.36, 0.46));
    p.drawLine(at(s, 0.5, 0.6), at(s, 0.64, 0.46));
    p.drawLine(at(s, 0.32, 0.72), at(s, 0.68, 0.72));
}

void plusMinus(QPainter& p, double s) {
    p.drawEllipse(at(s, 0.5, 0.5), 0.44 * s, 0.44 * s);
    // The plus is centred at y = 0.39, above the middle, to leave room for the minus at 0.68.
    p.drawLine(at(s, 0.5, 0.24), at(s, 0.5, 0.54));
    p.drawLine(at(s, 0.35, 0.39), at(s, 0.65, 0.39));
    p.drawLine(at(s, 0.35, 0.68), at(s, 0.65, 0.68));
}

void signOut(QPainter& p, double s) {
    // The door frame is open on the right between y = 0.3 and 0.7, so that the arrow at 0.5 can
    // pass through.
    QPainterPath door;
    door.moveTo(at(s, 0.56, 0.3));
    door.lineTo(at(s, 0.56, 0.1));
    door.lineTo(at(s, 0.12, 0.1));
    door.lineTo(at(s, 0.12, 0.9));
    door.lineTo(at(s, 0.56, 0.9));
    door.lineTo(at(s, 0.56, 0.7));
    p.drawPath(door);
    p.drawLine(at(s, 0.34, 0.5), at(s, 0.92, 0.5));
    p.drawLine(at(s, 0.92, 0.5), at(s, 0.76, 0.36));
    p.drawLine(at(s, 0.92, 0.5), at(s, 0.76, 0.64));
}

// Also serves inside a ring and as a corner badge, so a change here shows in those symbols as
// well.
void plus(QPainter& p, double s) {
    p.drawLine(at(s, 0.5, 0.14), at(s, 0.5, 0.86));
    p.drawLine(at(s, 0.14, 0.5), at(s, 0.86, 0.5));
}

void xmark(QPainter& p, double s) {
    p.drawLine(at(s, 0.2, 0.2), at(s, 0.8, 0.8));
    p.drawLine(at(s, 0.8, 0.2), at(s, 0.2, 0.8));
}

// An open path, which must be painted without a brush: QPainter would fill it as if its ends were
// joined. disc resets the brush for that reason.
void checkmark(QPainter& p, double s) {
    QPainterPath tick;
    tick.moveTo(at(s, 0.14, 0.54));
    tick.lineTo(at(s, 0.4, 0.8));
    tick.lineTo(at(s, 0.88, 0.22));
    p.drawPath(tick);
}

void tray(QPainter& p, double s) {
    // This local name hides the helper box, so the helper cannot be called inside this function.
    QPainterPath box;
    // The top edge is missing between x = 0.3 and 0.7, where the callers' arrows go through.
    box.moveTo(at(s, 0.3, 0.4));
    box.lineTo(at(s, 0.12, 0.4));
    box.lineTo(at(s, 0.12, 0.92));
    box.lineTo(at(s, 0.88, 0.92));
    box.lineTo(at(s, 0.88, 0.4));
    box.lineTo(at(s, 0.7, 0.4));
    p.drawPath(box);
}

void arrowDownIntoTray(QPainter& p, double s) {
    tray(p, s);
    // The tip is inside the tray at y = 0.68; the figure below uses the same shaft with its head
    // at the upper end.
    p.drawLine(at(s, 0.5, 0.06), at(s, 0.5, 0.68));
    p.drawLine(at(s, 0.5, 0.68), at(s, 0.34, 0.52));
    p.drawLine(at(s, 0.5, 0.68), at(s, 0.66, 0.52));
}

void arrowUpOutOfTray(QPainter& p, double s) {
    tray(p, s);
    p.drawLine(at(s, 0.5, 0.68), at(s, 0.5, 0.06));
    p.drawLine(at(s, 0.5, 0.06), at(s, 0.34, 0.22));
    p.drawLine(at(s, 0.5, 0.06), at(s, 0.66, 0.22));
}

void circularArrows(QPainter& p, double s) {
    // Two arcs of 150 degrees on the same circle, half a turn apart, leave two gaps of 30 degrees.
    // The arrowheads sit where the arcs start: 30 degrees on a radius of 0.38 is about (0.83,
    // 0.31), and its mirror through the centre is (0.17, 0.69). Moving an arc means recomputing
    // these points.
    p.drawArc(box(s, 0.12, 0.12, 0.76, 0.76), 30 * 16, 150 * 16);
    p.drawArc(box(s, 0.12, 0.12, 0.76, 0.76), 210 * 16, 150 * 16);
    p.drawLine(at(s, 0.83, 0.31), at(s, 0.84, 0.1));
    p.drawLine(at(s, 0.83, 0.31), at(s, 0.62, 0.28));
    p.drawLine(at(s, 0.17, 0.69), at(s, 0.16, 0.9));
    p.drawLine(at(s, 0.17, 0.69), at(s, 0.38, 0.72));
}

// The step from (0.38, 0.18) to (0.46, 0.3) forms the tab; the closing line is the folder's
// bottom.
void folder(QPainter& p, double s) {
    QPainterPath outline;
    outline.moveTo(at(s, 0.06, 0.84));
    outline.lineTo(at(s, 0.06, 0.18));
    outline.lineTo(at(s, 0.38, 0.18));
    outline.lineTo(at(s, 0.46, 0.3));
    outline.lineTo(at(s, 0.94, 0.3));
    outline.lineTo(at(s, 0.94, 0.84));
    outline.closeSubpath();
    p.drawPath(outline);
    p.drawLine(at(s, 0.06, 0.42), at(s, 0.94, 0.42));
}

void mapPin(QPainter& p, double s) {
    QPainterPath pin;
    // Both curves meet in the pin's tip at y = 0.7, which lies just inside the flat ellipse below,
    // whose upper edge is at 0.8 - 0.12 = 0.68.
    pin.moveTo(at(s, 0.5, 0.7));
    pin.cubicTo(at(s, 0.2, 0.42), at(s, 0.24, 0.06), at(s, 0.5, 0.06));
    pin.cubicTo(at(s, 0.76, 0.06), at(s, 0.8, 0.42), at(s, 0.5, 0.7));
    p.drawPath(pin);
    p.drawEllipse(at(s, 0.5, 0.3), 0.08 * s, 0.08 * s);
    p.drawEllipse(at(s, 0.5, 0.8), 0.4 * s, 0.12 * s);
}

void calendar(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.08, 0.16, 0.84, 0.74), 0.08 * s, 0.08 * s);
    p.drawLine(at(s, 0.08, 0.36), at(s, 0.92, 0.36));
    p.drawLine(at(s, 0.3, 0.06), at(s, 0.3, 0.24));
    p.drawLine(at(s, 0.7, 0.06), at(s, 0.7, 0.24));
    // Two rows of three dots stand for the days, kept below the header line at 0.36.
    for (double y : {0.52, 0.72})
        for (double x : {0.28, 0.5, 0.72}) p.drawPoint(at(s, x, y));
}

void filterCircle(QPainter& p, double s) {
    p.drawEllipse(at(s, 0.5, 0.5), 0.44 * s, 0.44 * s);
    // The three lines are centred on x = 0.5 and shrink from 0.48 to 0.32 to 0.16, giving the
    // funnel shape.
    p.drawLine(at(s, 0.26, 0.36), at(s, 0.74, 0.36));
    p.drawLine(at(s, 0.34, 0.52), at(s, 0.66, 0.52));
    p.drawLine(at(s, 0.42, 0.68), at(s, 0.58, 0.68));
}

void pencil(QPainter& p, double s) {
    QPainterPath body;
    body.moveTo(at(s, 0.14, 0.86));
    body.lineTo(at(s, 0.2, 0.64));
    body.lineTo(at(s, 0.7, 0.14));
    body.lineTo(at(s, 0.86, 0.3));
    body.lineTo(at(s, 0.36, 0.8));
    body.closeSubpath();
    p.drawPath(body);
    // Both ends lie on the long edges of the body, where x + y is 0.84 and 1.16, so the line
    // crosses the pencil squarely.
    p.drawLine(at(s, 0.6, 0.24), at(s, 0.76, 0.4));
}

void trash(QPainter& p, double s) {
    p.drawLine(at(s, 0.1, 0.22), at(s, 0.9, 0.22));
    p.drawLine(at(s, 0.38, 0.22), at(s, 0.42, 0.08));
    p.drawLine(at(s, 0.42, 0.08), at(s, 0.58, 0.08));
    p.drawLine(at(s, 0.58, 0.08), at(s, 0.62, 0.22));
    // The can has no top edge of its own; the lid line at y = 0.22 closes it.
    QPainterPath can;
    can.moveTo(at(s, 0.2, 0.22));
    can.lineTo(at(s, 0.26, 0.92));
    can.lineTo(at(s, 0.74, 0.92));
    can.lineTo(at(s, 0.8, 0.22));
    p.drawPath(can);
    p.drawLine(at(s, 0.42, 0.38), at(s, 0.42, 0.76));
    p.drawLine(at(s, 0.58, 0.38), at(s, 0.58, 0.76));
}

// Returns the path instead of painting it, so both shield symbols share one outline. It mirrors
// about x = 0.5, so a change on one side needs its counterpart on the other.
QPainterPath shieldOutline(double s) {
    QPainterPath shield;
    shield.moveTo(at(s, 0.5, 0.06));
    shield.lineTo(at(s, 0.86, 0.2));
    shield.cubicTo(at(s, 0.86, 0.58), at(s, 0.72, 0.8), at(s, 0.5, 0.94));
    shield.cubicTo(at(s, 0.28, 0.8), at(s, 0.14, 0.58), at(s, 0.14, 0.2));
    shield.closeSubpath();
    return shield;
}

void checkShield(QPainter& p, double s) {
    p.drawPath(shieldOutline(s));
    QPainterPath tick;
    tick.moveTo(at(s, 0.34, 0.5));
    tick.lineTo(at(s, 0.46, 0.62));
    tick.lineTo(at(s, 0.68, 0.36));
    p.drawPath(tick);
}

void lockShield(QPainter& p, double s) {
    p.drawPath(shieldOutline(s));
    p.drawRect(box(s, 0.38, 0.46, 0.24, 0.2));
    // The shackle's half circle ends at y = 0.42, 0.04 above the lock's body. The stroke is about
    // 0.09 of s at 16 pixels, so its round ends bridge that distance.
    p.drawArc(box(s, 0.42, 0.32, 0.16, 0.2), 0, 180 * 16);
}

void printer(QPainter& p, double s) {
    p.drawRect(box(s, 0.26, 0.08, 0.48, 0.26));
    p.drawRoundedRect(box(s, 0.06, 0.34, 0.88, 0.36), 0.06 * s, 0.06 * s);
    // The printed sheet starts at 0.56, inside the body that ends at 0.7. Nothing is filled, so
    // both outlines stay visible.
    p.drawRect(box(s, 0.26, 0.56, 0.48, 0.36));
}

void banknote(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.06, 0.26, 0.88, 0.48), 0.06 * s, 0.06 * s);
    p.drawEllipse(at(s, 0.5, 0.5), 0.12 * s, 0.12 * s);
    p.drawPoint(at(s, 0.2, 0.5));
    p.drawPoint(at(s, 0.8, 0.5));
}

// Shared by the outlined and the filled warning, which keeps their shapes identical.
QPainterPath trianglePath(double s) {
    QPainterPath t;
    t.moveTo(at(s, 0.5, 0.1));
    t.lineTo(at(s, 0.94, 0.86));
    t.lineTo(at(s, 0.06, 0.86));
    t.closeSubpath();
    return t;
}

QPainterPath octagonPath(double s) {
    QPainterPath o;
    // The corners combine these four values: a and b bound the straight sides, lo and hi are the
    // outer edges. The straight sides measure 0.4 and the slanting ones about 0.34.
    const double a = 0.3, b = 0.7, lo = 0.06, hi = 0.94;
    o.moveTo(at(s, a, lo));
    o.lineTo(at(s, b, lo));
    o.lineTo(at(s, hi, a));
    o.lineTo(at(s, hi, b));
    o.lineTo(at(s, b, hi));
    o.lineTo(at(s, a, hi));
    o.lineTo(at(s, lo, b));
    o.lineTo(at(s, lo, a));
    o.closeSubpath();
    return o;
}

// The mark inside a filled shape is cut out of it, so it shows whatever lies behind.
void cutOut(QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Clear); }

// Uses whatever mode the painter is in: it draws the mark in the pen's colour for the outlined
// triangle and erases it from the filled one.
void exclamationMark(QPainter& p, double s) {
    p.drawLine(at(s, 0.5, 0.4), at(s, 0.5, 0.6));
    p.drawPoint(at(s, 0.5, 0.74));
}

void triangle(QPainter& p, double s) {
    p.drawPath(trianglePath(s));
    exclamationMark(p, s);
}

void triangleFilled(QPainter& p, double s) {
    p.setBrush(p.pen().color());
    p.drawPath(trianglePath(s));
    // The shape has to be painted first, since from here on strokes erase. The mode is not set
    // back, which works because the mark is the last thing drawn.
    cutOut(p);
    exclamationMark(p, s);
}

void circleFilled(QPainter& p, double s) {
    p.setBrush(p.pen().color());
    // The circle spans 0.06 to 0.94 like ring, but the brush may stay on, since the mark consists
    // of a line and a point.
    p.drawEllipse(box(s, 0.06, 0.06, 0.88, 0.88));
    cutOut(p);
    p.drawLine(at(s, 0.5, 0.28), at(s, 0.5, 0.54));
    p.drawPoint(at(s, 0.5, 0.72));
}

// A smaller cross than xmark, from 0.36 to 0.64, so that it keeps clear of the border around it.
void crossIn(QPainter& p, double s) {
    p.drawLine(at(s, 0.36, 0.36), at(s, 0.64, 0.64));
    p.drawLine(at(s, 0.64, 0.36), at(s, 0.36, 0.64));
}

void octagon(QPainter& p, double s) {
    p.drawPath(octagonPath(s));
    crossIn(p, s);
}

void octagonFilled(QPainter& p, double s) {
    p.setBrush(p.pen().color());
    p.drawPath(octagonPath(s));
    // Erasing ignores the pen's opacity, so the cross is cut out completely in the pale disabled
    // version too.
    cutOut(p);
    crossIn(p, s);
}

void uptrend(QPainter& p, double s) {
    // Axes and curve are separate open paths; joined into one they would be linked by an extra
    // line.
    QPainterPath axes;
    axes.moveTo(at(s, 0.1, 0.08));
    axes.lineTo(at(s, 0.1, 0.9));
    axes.lineTo(at(s, 0.92, 0.9));
    p.drawPath(axes);
    QPainterPath line;
    line.moveTo(at(s, 0.22, 0.72));
    line.lineTo(at(s, 0.42, 0.5));
    line.lineTo(at(s, 0.58, 0.6));
    line.lineTo(at(s, 0.86, 0.24));
    p.drawPath(line);
}

void clockBadge(QPainter& p, double s) {
    p.setBrush(p.pen().color());
    p.drawEllipse(box(s, 0.04, 0.14, 0.72, 0.72));
    // The exclamation mark beside the disc must come before cutOut; after it, the strokes would
    // erase instead of paint.
    p.drawLine(at(s, 0.9, 0.12), at(s, 0.9, 0.5));
    p.drawPoint(at(s, 0.9, 0.68));
    cutOut(p);
    // The hands start from the disc's centre, (0.04 + 0.36, 0.14 + 0.36) = (0.4, 0.5).
    p.drawLine(at(s, 0.4, 0.3), at(s, 0.4, 0.5));
    p.drawLine(at(s, 0.4, 0.5), at(s, 0.54, 0.6));
}

void waveform(QPainter& p, double s) {
    QPainterPath wave;
    wave.moveTo(at(s, 0.04, 0.52));
    wave.lineTo(at(s, 0.28, 0.52));
    wave.lineTo(at(s, 0.38, 0.3));
    wave.lineTo(at(s, 0.5, 0.82));
    // The highest peak, at 0.14, follows the lowest dip, at 0.82; the flat ends share y = 0.52.
    wave.lineTo(at(s, 0.62, 0.14));
    wave.lineTo(at(s, 0.7, 0.52));
    wave.lineTo(at(s, 0.96, 0.52));
    p.drawPath(wave);
}

// Places 24 points 15 degrees apart, alternating between radius 0.44 and 0.38, and joins them with
// straight lines into an edge of 12 points. Point 0 is at (0.94, 0.5), point 1 at about (0.87,
// 0.6).
void sealEdge(QPainter& p, double s) {
    QPainterPath edge;
    for (int i = 0; i < 24; ++i) {
        const double angle = M_PI * 2 * i / 24;
        const double r = i % 2 == 0 ? 0.44 : 0.38;
        const QPointF point = at(s, 0.5 + r * std::cos(angle), 0.5 + r * std::sin(angle));
        if (i == 0) edge.moveTo(point);
        else edge.lineTo(point);
    }
    edge.closeSubpath();
    p.drawPath(edge);
}

void seal(QPainter& p, double s) {
    sealEdge(p, s);
    QPainterPath tick;
    tick.moveTo(at(s, 0.34, 0.5));
    tick.lineTo(at(s, 0.46, 0.62));
    tick.lineTo(at(s, 0.68, 0.38));
    p.drawPath(tick);
}

void xmarkSeal(QPainter& p, double s) {
    // The seal's inner radius is 0.38, and the small cross reaches only about 0.2 from the centre,
    // so the two do not touch.
    sealEdge(p, s);
    crossIn(p, s);
}

// A figure drawn smaller, centred in the square, with the same stroke (the mark inside a circle).
void inset(QPainter& p, double s, double by, const Draw& draw) {
    p.save();
    // Shrinks by passing a smaller side rather than scaling the painter, which would thin the
    // stroke. With by = 0.22 the figure gets a side of 0.56 * s and fills 0.22 to 0.78.
    p.translate(by * s, by * s);
    draw(p, s * (1 - 2 * by));
    p.restore();
}

// A figure drawn smaller in the square's top-left part, leaving its bottom-right corner to a badge.
void shrunk(QPainter& p, double s, const Draw& draw) {
    // The save keeps a brush or mode set by the figure from reaching the badge that is drawn
    // afterwards.
    p.save();
    draw(p, s * 0.78);
    p.restore();
}

// The figure with the square's bottom-right corner cleared for a badge, then the badge.
void badged(QPainter& p, double s, const Draw& figure, const Draw& badge) {
    // The order matters: the cleared circle must remove parts of the finished figure, and the
    // badge must come last or it would be erased as well.
    shrunk(p, s, figure);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // The colour has no effect while clearing, but a brush is needed for the circle's inside to be
    // erased and not just its rim.
    p.setBrush(Qt::black);
    p.drawEllipse(at(s, 0.78, 0.78), 0.22 * s, 0.22 * s);
    p.restore();
    p.save();
    // The badge gets a side of 0.4 * s starting at 0.6, so it ends exactly at the square's corner.
    // A plus there runs from about 0.66 to 0.94.
    p.translate(0.6 * s, 0.6 * s);
    badge(p, 0.4 * s);
    p.restore();
}

void ring(QPainter& p, double s) { p.drawEllipse(box(s, 0.06, 0.06, 0.88, 0.88)); }

void disc(QPainter& p, double s) {
    p.setBrush(p.pen().color());
    ring(p, s);
    // Without this reset a mark made of an open path, such as the tick, would be filled when it is
    // drawn on the disc.
    p.setBrush(Qt::NoBrush);
}

void inRing(QPainter& p, double s, const Draw& mark) {
    ring(p, s);
    // The mark is kept between 0.22 and 0.78, inside the ring's edge at 0.06 and 0.94.
    inset(p, s, 0.22, mark);
}

void onDisc(QPainter& p, double s, const Draw& mark) {
    disc(p, s);
    // Set before inset, whose save copies the clearing mode, so the mark is erased from the disc
    // rather than painted in the disc's own colour.
    cutOut(p);
    inset(p, s, 0.22, mark);
}

void minus(QPainter& p, double s) { p.drawLine(at(s, 0.14, 0.5), at(s, 0.86, 0.5)); }

void arrowClockwise(QPainter& p, double s) {
    // Round from the top, leftwards, down, right and up again, the head at the top pointing on.
    p.drawArc(box(s, 0.12, 0.14, 0.76, 0.76), 80 * 16, 290 * 16);
    // The arc starts at 80 degrees on a circle of radius 0.38 round (0.5, 0.52), which is about
    // (0.566, 0.146). The tip has to follow if the box or the start angle changes.
    const QPointF tip = at(s, 0.57, 0.145);
    p.drawLine(tip, tip + at(s, -0.16, -0.12));
    p.drawLine(tip, tip + at(s, -0.16, 0.12));
}

void arrowCounterclockwise(QPainter& p, double s) {
    p.save();
    // Mirrors the clockwise arrow: x becomes s - x, so the tip at 0.57 moves to 0.43. The
    // translation must precede the scale, or the figure would land left of the square.
    p.translate(s, 0);
    p.scale(-1, 1);
    arrowClockwise(p, s);
    p.restore();
}

void arrowDownToLine(QPainter& p, double s) {
    p.drawLine(at(s, 0.5, 0.08), at(s, 0.5, 0.66));
    p.drawLine(at(s, 0.5, 0.66), at(s, 0.3, 0.46));
    p.drawLine(at(s, 0.5, 0.66), at(s, 0.7, 0.46));
    p.drawLine(at(s, 0.16, 0.9), at(s, 0.84, 0.9));
}

void uturnBackward(QPainter& p, double s) {
    QPainterPath path;
    path.moveTo(at(s, 0.86, 0.88));
    path.lineTo(at(s, 0.86, 0.58));
    // The bend ends level at y = 0.3, so it runs smoothly into the straight line towards the
    // arrowhead.
    path.cubicTo(at(s, 0.86, 0.36), at(s, 0.72, 0.3), at(s, 0.56, 0.3));
    path.lineTo(at(s, 0.14, 0.3));
    p.drawPath(path);
    p.drawLine(at(s, 0.14, 0.3), at(s, 0.32, 0.12));
    p.drawLine(at(s, 0.14, 0.3), at(s, 0.32, 0.48));
}

void cartFilledPlus(QPainter& p, double s) {
    cartPlus(p, s);
    QPainterPath top;
    // Repeats the basket that cartFigure draws for right = 0.62, with the rim at 0.7. The two sets
    // of numbers have to be changed together, or the fill will leave its outline.
    top.moveTo(at(s, 0.22, 0.3));
    top.lineTo(at(s, 0.7, 0.3));
    top.lineTo(at(s, 0.62, 0.54));
    top.lineTo(at(s, 0.27, 0.54));
    top.closeSubpath();
    // fillPath takes the colour directly and leaves the painter's brush alone.
    p.fillPath(top, p.pen().color());
}

void barChart(QPainter& p, double s) {
    // The bars differ in height but stand on one base: 0.5 + 0.4, 0.18 + 0.72 and 0.36 + 0.54 are
    // each 0.9.
    p.drawRect(box(s, 0.1, 0.5, 0.2, 0.4));
    p.drawRect(box(s, 0.4, 0.18, 0.2, 0.72));
    p.drawRect(box(s, 0.7, 0.36, 0.2, 0.54));
}

void docText(QPainter& p, double s) {
    document(p, s);
    // The last line is shorter, as at the end of a paragraph.
    p.drawLine(at(s, 0.3, 0.4), at(s, 0.7, 0.4));
    p.drawLine(at(s, 0.3, 0.56), at(s, 0.7, 0.56));
    p.drawLine(at(s, 0.3, 0.72), at(s, 0.56, 0.72));
}

void docRichText(QPainter& p, double s) {
    document(p, s);
    p.drawLine(at(s, 0.3, 0.3), at(s, 0.6, 0.3));
    p.drawLine(at(s, 0.3, 0.44), at(s, 0.7, 0.44));
    QPainterPath hills;
    // The picture of two peaks takes the lower part of the page, below the text lines that end at
    // y = 0.44.
    hills.moveTo(at(s, 0.3, 0.8));
    hills.lineTo(at(s, 0.44, 0.6));
    hills.lineTo(at(s, 0.54, 0.72));
    hills.lineTo(at(s, 0.6, 0.64));
    hills.lineTo(at(s, 0.7, 0.8));
    hills.closeSubpath();
    p.drawPath(hills);
}

void docPlus(QPainter& p, double s) { badged(p, s, document, plus); }

// Two sheets, the front one hiding what lies behind it.
void twoSheets(QPainter& p, double s, double radius) {
    p.drawRoundedRect(box(s, 0.32, 0.06, 0.6, 0.62), radius * s, radius * s);
    const QRectF front = box(s, 0.08, 0.3, 0.6, 0.62);
    // Figures are unfilled, so the rear sheet's outline would show through the front one. The
    // front area is therefore erased, and its outline is drawn after the restore brings back the
    // normal mode and the empty brush.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    p.drawRoundedRect(front, radius * s, radius * s);
    p.restore();
    p.drawRoundedRect(front, radius * s, radius * s);
}

void docOnDoc(QPainter& p, double s) { twoSheets(p, s, 0.08); }

void plusOnRectangles(QPainter& p, double s) {
    twoSheets(p, s, 0.04);
    // The plus is centred on the front sheet: 0.08 + 0.3 = 0.38 and 0.3 + 0.31 = 0.61.
    p.drawLine(at(s, 0.38, 0.44), at(s, 0.38, 0.78));
    p.drawLine(at(s, 0.21, 0.61), at(s, 0.55, 0.61));
}

void envelope(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.06, 0.2, 0.88, 0.6), 0.06 * s, 0.06 * s);
    // The flap is an open line that dips to the middle; the envelope's top edge closes it.
    QPainterPath flap;
    flap.moveTo(at(s, 0.08, 0.24));
    flap.lineTo(at(s, 0.5, 0.56));
    flap.lineTo(at(s, 0.92, 0.24));
    p.drawPath(flap);
}

void externalDrive(QPainter& p, double s) {
    p.setBrush(p.pen().color());
    p.drawRoundedRect(box(s, 0.06, 0.3, 0.88, 0.42), 0.1 * s, 0.1 * s);
    // The light and the slot are cut from the solid case, so they must follow it.
    cutOut(p);
    p.drawPoint(at(s, 0.78, 0.51));
    p.drawLine(at(s, 0.2, 0.51), at(s, 0.5, 0.51));
}

// The flat top as a closed rhombus, returned as a path so that the outlined and the filled cap can
// share it.
QPainterPath capBoard(double s) {
    QPainterPath board;
    board.moveTo(at(s, 0.5, 0.14));
    board.lineTo(at(s, 0.96, 0.36));
    board.lineTo(at(s, 0.5, 0.58));
    board.lineTo(at(s, 0.04, 0.36));
    board.closeSubpath();
    return board;
}

// The base is open at the top, where it starts just below the board's lower edges. The separate
// line near the right corner is the tassel.
void capBase(QPainter& p, double s) {
    QPainterPath base;
    base.moveTo(at(s, 0.24, 0.48));
    base.lineTo(at(s, 0.24, 0.7));
    base.cubicTo(at(s, 0.36, 0.84), at(s, 0.64, 0.84), at(s, 0.76, 0.7));
    base.lineTo(at(s, 0.76, 0.48));
    p.drawPath(base);
    p.drawLine(at(s, 0.9, 0.4), at(s, 0.9, 0.72));
}

void graduationCap(QPainter& p, double s) {
    p.drawPath(capBoard(s));
    capBase(p, s);
}

void graduationCapFilled(QPainter& p, double s) {
    // Filling through fillPath leaves the painter's brush empty, so capBase still draws its open
    // base as an outline. The stroke on top gives the board the same outer size as in the unfilled
    // cap.
    p.fillPath(capBoard(s), p.pen().color());
    p.drawPath(capBoard(s));
    capBase(p, s);
}

// Only the dot and the stem; the circle is added by inRing in the table.
void info(QPainter& p, double s) {
    p.drawPoint(at(s, 0.5, 0.2));
    p.drawLine(at(s, 0.5, 0.42), at(s, 0.5, 0.84));
}

void keyFigure(QPainter& p, double s, bool filled) {
    // Fills the bow alone. The hole comes at the very end because cutOut would turn the shank and
    // teeth into erasing strokes.
    if (filled) p.setBrush(p.pen().color());
    p.drawEllipse(at(s, 0.28, 0.5), 0.2 * s, 0.2 * s);
    p.setBrush(Qt::NoBrush);
    // The shank starts at the bow's right edge, 0.28 + 0.2 = 0.48.
    p.drawLine(at(s, 0.48, 0.5), at(s, 0.94, 0.5));
    p.drawLine(at(s, 0.78, 0.5), at(s, 0.78, 0.68));
    p.drawLine(at(s, 0.9, 0.5), at(s, 0.9, 0.64));
    if (filled) {
        cutOut(p);
        p.drawPoint(at(s, 0.22, 0.5));
    }
}

void key(QPainter& p, double s) { keyFigure(p, s, false); }
void keyFilled(QPainter& p, double s) { keyFigure(p, s, true); }

void paperPlane(QPainter& p, double s) {
    QPainterPath plane;
    plane.moveTo(at(s, 0.06, 0.46));
    plane.lineTo(at(s, 0.94, 0.08));
    plane.lineTo(at(s, 0.58, 0.92));
    plane.lineTo(at(s, 0.44, 0.58));
    plane.closeSubpath();
    p.fillPath(plane, p.pen().color());
    p.drawPath(plane);
    // The crease is erased from the filled plane, so it has to come after both the fill and the
    // outline.
    cutOut(p);
    p.drawLine(at(s, 0.48, 0.54), at(s, 0.8, 0.22));
}

void personCropped(QPainter& p, double s) {
    ring(p, s);
    head(p, s, 0.5, 0.4, 0.14);
    QPainterPath body;
    body.moveTo(at(s, 0.22, 0.8));
    // The shoulders' ends are about 0.41 from the centre, just within the ring's radius of 0.44.
    body.cubicTo(at(s, 0.3, 0.58), at(s, 0.7, 0.58), at(s, 0.78, 0.8));
    p.drawPath(body);
}

void personCroppedFilled(QPainter& p, double s) {
    disc(p, s);
    cutOut(p);
    // disc has emptied the brush, so it is set again to erase the whole head and body instead of
    // their outlines. The colour plays no part while clearing.
    p.setBrush(Qt::black);
    p.drawEllipse(at(s, 0.5, 0.4), 0.14 * s, 0.14 * s);
    QPainterPath body;
    body.moveTo(at(s, 0.22, 0.8));
    body.cubicTo(at(s, 0.3, 0.58), at(s, 0.7, 0.58), at(s, 0.78, 0.8));
    body.closeSubpath();
    p.drawPath(body);
}

void personPlus(QPainter& p, double s) { badged(p, s, person, plus); }
void personCroppedPlus(QPainter& p, double s) { badged(p, s, personCropped, plus); }
// Takes the tick as the badge where the two figures above take the plus; shrinking and clearing
// the corner are left to badged.
void personCroppedCheck(QPainter& p, double s) { badged(p, s, personCropped, checkmark); }

void personText(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.04, 0.16, 0.92, 0.68), 0.1 * s, 0.1 * s);
    head(p, s, 0.3, 0.4, 0.09);
    shoulders(p, s, 0.3, 0.52, 0.3);
    // Three text lines fill the right half, beside the small person whose shoulders end at x =
    // 0.45.
    for (double y : {0.36, 0.5, 0.64}) p.drawLine(at(s, 0.54, y), at(s, 0.84, y));
}

// A star with four points, given by its centre and radius as fractions. Using the centre as the
// control point pulls each side inwards: with r = 0.36 the middle of a side is only 0.09 from the
// centre in x and in y.
QPainterPath starPath(double s, double cx, double cy, double r) {
    QPainterPath star;
    const QPointF c = at(s, cx, cy);
    star.moveTo(at(s, cx, cy - r));
    star.quadTo(c, at(s, cx + r, cy));
    star.quadTo(c, at(s, cx, cy + r));
    star.quadTo(c, at(s, cx - r, cy));
    star.quadTo(c, at(s, cx, cy - r));
    return star;
}

void sparkles(QPainter& p, double s) {
    for (const QPainterPath& star : {starPath(s, 0.4, 0.56, 0.36), starPath(s, 0.8, 0.2, 0.16), starPath(s, 0.82, 0.8, 0.12)}) {
        p.fillPath(star, p.pen().color());
        // The stroke on top of the fill thickens the thin points, which would hardly show at small
        // sizes.
        p.drawPath(star);
    }
}

void squarePencil(QPainter& p, double s) {
    QPainterPath square;
    // The square stays open at its top right, from (0.56, 0.2) round to (0.8, 0.46), so the pencil
    // can cross there without touching the frame.
    square.moveTo(at(s, 0.56, 0.2));
    square.lineTo(at(s, 0.1, 0.2));
    square.lineTo(at(s, 0.1, 0.9));
    square.lineTo(at(s, 0.8, 0.9));
    square.lineTo(at(s, 0.8, 0.46));
    p.drawPath(square);
    p.drawLine(at(s, 0.44, 0.56), at(s, 0.9, 0.1));
    p.drawLine(at(s, 0.44, 0.56), at(s, 0.4, 0.62));
}

void tableCells(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.06, 0.14, 0.88, 0.72), 0.06 * s, 0.06 * s);
    // Two lines each way make three rows and three columns; their ends lie on the frame's edges.
    p.drawLine(at(s, 0.06, 0.38), at(s, 0.94, 0.38));
    p.drawLine(at(s, 0.06, 0.62), at(s, 0.94, 0.62));
    p.drawLine(at(s, 0.36, 0.14), at(s, 0.36, 0.86));
    p.drawLine(at(s, 0.65, 0.14), at(s, 0.65, 0.86));
}

void textBubble(QPainter& p, double s) {
    QPainterPath bubble;
    bubble.addRoundedRect(box(s, 0.06, 0.1, 0.88, 0.62), 0.14 * s, 0.14 * s);
    p.drawPath(bubble);
    QPainterPath tail;
    // The tail begins and ends on the bubble's lower edge, 0.1 + 0.62 = 0.72. That edge is still
    // drawn across the tail's opening.
    tail.moveTo(at(s, 0.26, 0.72));
    tail.lineTo(at(s, 0.2, 0.92));
    tail.lineTo(at(s, 0.44, 0.72));
    p.drawPath(tail);
    p.drawLine(at(s, 0.24, 0.32), at(s, 0.76, 0.32));
    p.drawLine(at(s, 0.24, 0.5), at(s, 0.6, 0.5));
}

void trayArrowUp(QPainter& p, double s) {
    QPainterPath trayPath;
    trayPath.moveTo(at(s, 0.08, 0.6));
    trayPath.lineTo(at(s, 0.08, 0.92));
    trayPath.lineTo(at(s, 0.92, 0.92));
    trayPath.lineTo(at(s, 0.92, 0.6));
    p.drawPath(trayPath);
    // These five lines form the tray's front edge with a dip in the middle, from 0.6 down to 0.74.
    // The arrow's shaft ends at 0.58, above the dip.
    p.drawLine(at(s, 0.08, 0.6), at(s, 0.3, 0.6));
    p.drawLine(at(s, 0.7, 0.6), at(s, 0.92, 0.6));
    p.drawLine(at(s, 0.3, 0.6), at(s, 0.36, 0.74));
    p.drawLine(at(s, 0.36, 0.74), at(s, 0.64, 0.74));
    p.drawLine(at(s, 0.64, 0.74), at(s, 0.7, 0.6));
    p.drawLine(at(s, 0.5, 0.58), at(s, 0.5, 0.06));
    p.drawLine(at(s, 0.5, 0.06), at(s, 0.34, 0.22));
    p.drawLine(at(s, 0.5, 0.06), at(s, 0.66, 0.22));
}

void archiveBox(QPainter& p, double s) {
    p.drawRoundedRect(box(s, 0.06, 0.14, 0.88, 0.2), 0.04 * s, 0.04 * s);
    // The body starts at y = 0.34, the lid's lower edge, and is narrower than the lid by 0.06 on
    // each side.
    p.drawRect(box(s, 0.12, 0.34, 0.76, 0.54));
    p.drawLine(at(s, 0.4, 0.52), at(s, 0.6, 0.52));
}

void antenna(QPainter& p, double s) {
    p.setBrush(p.pen().color());
    p.drawEllipse(at(s, 0.5, 0.42), 0.06 * s, 0.06 * s);
    p.setBrush(Qt::NoBrush);
    p.drawLine(at(s, 0.5, 0.5), at(s, 0.5, 0.92));
    // For each radius a square round the dot's centre holds two quarter arcs: 135 to 225 degrees
    // on the left and -45 to 45 on the right. The larger pair reaches from 0.14 to 0.86.
    for (double r : {0.18, 0.36}) {
        const QRectF around(at(s, 0.5 - r, 0.42 - r), at(s, 0.5 + r, 0.42 + r));
        p.drawArc(around, 135 * 16, 90 * 16);
        p.drawArc(around, -45 * 16, 90 * 16);
    }
}

// Looks up the figure for a name; an unknown name gives an empty function, which pixmap tests
// before calling. The table is built on the first call and then kept. A new symbol needs a figure
// and an entry here, and names must match exactly, including the case.
Draw drawing(const QString& name) {
    static const std::map<QString, Draw> table = {
        {QStringLiteral("gauge.with.dots.needle.33percent"), gauge},
        {QStringLiteral("shippingbox"), shippingBox},
        {QStringLiteral("cart"), cart},
        {QStringLiteral("person.crop.rectangle.stack"), personCard},
        {QStringLiteral("arrow.left.arrow.right"), arrowsLeftRight},
        {QStringLiteral("doc.text.magnifyingglass"), docMagnifier},
        {QStringLiteral("chart.bar.doc.horizontal"), docChart},
        {QStringLiteral("truck.box"), truck},
        {QStringLiteral("list.bullet.rectangle"), listRect},
        {QStringLiteral("clock.arrow.circlepath"), clock},
        {QStringLiteral("person.2"), people},
        {QStringLiteral("person"), person},
        {QStringLiteral("person.badge.key"), personKey},
        {QStringLiteral("gearshape"), gear},
        {QStringLiteral("cart.badge.plus"), cartPlus},
        {QStringLiteral("arrow.down.to.line.circle"), receive},
        {QStringLiteral("plusminus.circle"), plusMinus},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), signOut},
        {QStringLiteral("plus"), plus},
        {QStringLiteral("xmark"), xmark},
        {QStringLiteral("checkmark"), checkmark},
        {QStringLiteral("square.and.arrow.down"), arrowDownIntoTray},
        {QStringLiteral("square.and.arrow.up"), arrowUpOutOfTray},
        {QStringLiteral("arrow.triangle.2.circlepath"), circularArrows},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("mappin.and.ellipse"), mapPin},
        {QStringLiteral("calendar"), calendar},
        {QStringLiteral("line.3.horizontal.decrease.circle"), filterCircle},
        {QStringLiteral("pencil"), pencil},
        {QStringLiteral("trash"), trash},
        {QStringLiteral("checkmark.shield"), checkShield},
        {QStringLiteral("lock.shield"), lockShield},
        {QStringLiteral("printer"), printer},
        {QStringLiteral("banknote"), banknote},
        {QStringLiteral("exclamationmark.triangle"), triangle},
        {QStringLiteral("exclamationmark.triangle.fill"), triangleFilled},
        {QStringLiteral("exclamationmark.circle.fill"), circleFilled},
        {QStringLiteral("xmark.octagon"), octagon},
        {QStringLiteral("xmark.octagon.fill"), octagonFilled},
        {QStringLiteral("chart.line.uptrend.xyaxis"), uptrend},
        {QStringLiteral("clock.badge.exclamationmark.fill"), clockBadge},
        {QStringLiteral("waveform.path.ecg"), waveform},
        {QStringLiteral("checkmark.seal"), seal},
        {QStringLiteral("xmark.seal"), xmarkSeal},
        {QStringLiteral("antenna.radiowaves.left.and.right"), antenna},
        {QStringLiteral("archivebox"), archiveBox},
        {QStringLiteral("tray.and.arrow.up"), trayArrowUp},
        {QStringLiteral("arrow.clockwise"), arrowClockwise},
        {QStringLiteral("arrow.clockwise.circle"), [](QPainter& p, double s) { inRing(p, s, arrowClockwise); }},
        {QStringLiteral("arrow.counterclockwise"), arrowCounterclockwise},
        {QStringLiteral("arrow.down.to.line"), arrowDownToLine},
        {QStringLiteral("arrow.uturn.backward"), uturnBackward},
        {QStringLiteral("arrow.uturn.backward.circle"), [](QPainter& p, double s) { inRing(p, s, uturnBackward); }},
        {QStringLiteral("arrow.uturn.backward.circle.fill"), [](QPainter& p, double s) { onDisc(p, s, uturnBackward); }},
        {QStringLiteral("cart.fill.badge.plus"), cartFilledPlus},
        {QStringLiteral("chart.bar"), barChart},
        {QStringLiteral("checkmark.circle"), [](QPainter& p, double s) { inRing(p, s, checkmark); }},
        {QStringLiteral("checkmark.circle.fill"), [](QPainter& p, double s) { onDisc(p, s, checkmark); }},
        {QStringLiteral("xmark.circle"), [](QPainter& p, double s) { inRing(p, s, xmark); }},
        {QStringLiteral("xmark.circle.fill"), [](QPainter& p, double s) { onDisc(p, s, xmark); }},
        {QStringLiteral("plus.circle"), [](QPainter& p, double s) { inRing(p, s, plus); }},
        {QStringLiteral("minus.circle"), [](QPainter& p, double s) { inRing(p, s, minus); }},
        {QStringLiteral("minus.circle.fill"), [](QPainter& p, double s) { onDisc(p, s, minus); }},
        {QStringLiteral("info.circle"), [](QPainter& p, double s) { inRing(p, s, info); }},
        {QStringLiteral("doc.text"), docText},
        {QStringLiteral("doc.richtext"), docRichText},
        {QStringLiteral("doc.badge.plus"), docPlus},
        {QStringLiteral("doc.on.doc"), docOnDoc},
        {QStringLiteral("plus.rectangle.on.rectangle"), plusOnRectangles},
        {QStringLiteral("tablecells"), tableCells},
        {QStringLiteral("envelope"), envelope},
        {QStringLiteral("paperplane.fill"), paperPlane},
        {QStringLiteral("text.bubble"), textBubble},
        {QStringLiteral("externaldrive.fill"), externalDrive},
        {QStringLiteral("graduationcap"), graduationCap},
        {QStringLiteral("graduationcap.fill"), graduationCapFilled},
        {QStringLiteral("key"), key},
        {QStringLiteral("key.fill"), keyFilled},
        {QStringLiteral("person.badge.plus"), personPlus},
        {QStringLiteral("person.crop.circle"), personCropped},
        {QStringLiteral("person.crop.circle.fill"), personCroppedFilled},
        {QStringLiteral("person.crop.circle.badge.plus"), personCroppedPlus},
        {QStringLiteral("person.crop.circle.badge.checkmark"), personCroppedCheck},
        {QStringLiteral("person.text.rectangle"), personText},
        {QStringLiteral("sparkles"), sparkles},
        {QStringLiteral("square.and.pencil"), squarePencil},
    };
    const auto it = table.find(name);
    return it == table.end() ? Draw() : it->second;
}

} // namespace

QPixmap pixmap(const QString& symbolName, const QColor& color, int pixels, qreal ratio) {
    const Draw draw = drawing(symbolName);
    // A null pixmap tells the caller that there is no such symbol or that the size is not
    // positive.
    if (!draw || pixels <= 0) return {};
    // The pixmap is sized in device pixels: 16 at a ratio of 1.5 gives 24. With the ratio set on
    // it before painting starts, the painter still works in units from 0 to 16.
    QPixmap out(QSize(pixels, pixels) * ratio);
    out.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it must be cleared before the figure is drawn.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a twelfth of the size but at least 1.2: 16 pixels give about 1.33, while 12
    // pixels would give 1.0 and are raised to 1.2.
    QPen pen(color, qMax(1.2, pixels / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A margin of one stroke keeps the round caps inside the square.
    const double margin = pen.widthF() / 2;
    p.translate(margin, margin);
    // The figure gets what is left between the margins, for 16 pixels 16 - 1.33 = 14.67.
    // Coordinates of 0 and 1 then lie half a stroke inside the edges.
    draw(p, pixels - 2 * margin);
    return out;
}

QIcon icon(const QString& symbolName, const QColor& color, int pixels) {
    const QPixmap normal = pixmap(symbolName, color, pixels);
    // The empty icon lets Style::icon and makeProminent notice the missing drawing and turn to the
    // icon theme.
    if (normal.isNull()) return {};
    QIcon result;
    result.addPixmap(normal, QIcon::Normal);
    QColor pale = color;
    // Replaces the colour's own alpha. Where separately drawn strokes cross, the pale ink adds up
    // to about 0.58 (0.35 + 0.65 * 0.35), so crossings look a little denser.
    pale.setAlphaF(0.35f);
    result.addPixmap(pixmap(symbolName, pale, pixels), QIcon::Disabled);
    return result;
}

} // namespace vl::Symbols
