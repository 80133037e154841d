/*
 * Draws the AI's proposal for a line, a popup with the figures behind it, and the frames of a
 * small spinner. The panel turns a ReorderAdvice into labels and three buttons once, when it is
 * built, and passes clicks on as signals. The popup is built first and then placed by anchorTo(),
 * which settles the side, the margins and the arrow height that paintEvent() draws from. It
 * reports closed() whenever it is hidden. spinnerFrame() keeps no state: its caller counts the
 * steps.
 */
#include "views/purchasing/ReorderAdvicePanel.h"

#include "components/Style.h"
#include "utilities/Formatting.h"
#include "views/ai/AIViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vl {

namespace {

// The format is fixed to plain text because a QLabel otherwise guesses: a reason containing "<b>"
// would be rendered as markup instead of being shown letter for letter.
QLabel* plainLabel(const QString& text, Style::TextStyle style, QWidget* parent, QFont::Weight weight = QFont::Normal) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(Style::font(style, weight));
    l->setWordWrap(true);
    return l;
}

// The small control size of the panel's buttons: the caption's font, a little less height.
QPushButton* smallButton(const QString& text, const QString& symbol, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(Style::font(Style::TextStyle::caption));
    if (!symbol.isEmpty()) b->setIcon(Style::icon(symbol));
    // Inside a QDialog a push button would otherwise be a candidate for the Return key, and Return
    // in a field could press it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

ReorderAdvicePanel::ReorderAdvicePanel(const ReorderAdvice& advice, const QString& itemName, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("advicePanel"));
    setAccessibleName(QStringLiteral("AI suggestion, ") + itemName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new AISuggestionBadge(this), 0, Qt::AlignVCenter);
    headline_ = plainLabel(headline(advice), Style::TextStyle::callout, this, QFont::DemiBold);
    headline_->setObjectName(QStringLiteral("adviceHeadline"));
    top->addWidget(headline_, 1, Qt::AlignVCenter);
    column->addLayout(top);

    auto* reason = plainLabel(advice.reason, Style::TextStyle::caption, this);
    reason->setObjectName(QStringLiteral("adviceReason"));
    column->addWidget(reason);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    accept_ = smallButton(QStringLiteral("Accept"), {}, this);
    accept_->setObjectName(QStringLiteral("acceptAdvice"));
    // Has to come before the style sheet is extended below: the small size is appended to whatever
    // this call has set, and being later in the sheet it wins over an equally specific rule.
    Style::makeProminent(accept_, QStringLiteral("checkmark"));
    // The small control size: the prominent fill with less room around the text, so the panel fits the
    // item column of the smallest window.
    accept_->setStyleSheet(accept_->styleSheet() + QStringLiteral(" QPushButton { padding: 2px 8px; min-height: 16px; }"
                                                                  " QPushButton:focus { padding: 1px 7px; }"));
    accept_->setToolTip(QStringLiteral("Approve this line at ") + Quantity::format(advice.quantity) +
                        QStringLiteral("; it becomes an ordinary approved line"));
    // In the style below, focus makes the border one pixel thicker and the padding one pixel
    // thinner, 1 + 6 against 2 + 5 at the sides, so the text does not move when the button gains
    // the focus.
    dismiss_ = smallButton(QStringLiteral("Dismiss"), {}, this);
    dismiss_->setObjectName(QStringLiteral("dismissAdvice"));
    // A plain text button: the accent's text and nothing around it but the focus ring.
    dismiss_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid transparent; border-radius: 5px; background: transparent;"
                                           " padding: 2px 6px; color: %1; }"
                                           " QPushButton:pressed { color: %2; }"
                                           " QPushButton:focus { border: 2px solid %1; padding: 1px 5px; }")
                                .arg(Style::accent().name(), Style::accent().darker(140).name()));
    figures_ = smallButton(QStringLiteral("Figures Used"), QStringLiteral("tablecells"), this);
    figures_->setObjectName(QStringLiteral("figuresUsed"));
    for (QPushButton* b : {accept_, dismiss_, figures_}) {
        // Every line's panel has the three: each says which line's suggestion it acts on.
        b->setAccessibleName(b->text() + QLatin1Char(' ') + itemName);
        // Taken once text, icon and style are all set, since each adds to the size hint. It keeps
        // a narrow column from squeezing the button below its own text.
        b->setMinimumWidth(b->sizeHint().width());
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Signals are joined to signals: the panel changes nothing itself, not even its own
    // visibility, when a button is pressed.
    connect(accept_, &QPushButton::clicked, this, &ReorderAdvicePanel::acceptRequested);
    connect(dismiss_, &QPushButton::clicked, this, &ReorderAdvicePanel::dismissRequested);
    connect(figures_, &QPushButton::clicked, this, &ReorderAdvicePanel::figuresRequested);
}

// Works in both directions: 12 against 10 and 8 against 10 both differ, while 10.00005 against 10
// counts as the same. The reorder list also uses it to count the proposals that differ.
bool ReorderAdvicePanel::differs(const ReorderAdvice& advice) {
    return std::fabs(advice.quantity - advice.appSuggestion) > 0.0001;
}

QString ReorderAdvicePanel::headline(const ReorderAdvice& advice) {
    const QString order = QStringLiteral("Order ") + Quantity::format(advice.quantity);
    return differs(advice) ? order + QStringLiteral(" instead of ") + Quantity::format(advice.appSuggestion)
                           : order + QStringLiteral(" \u2014 same as the app");
}

void ReorderAdvicePanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor purple = Style::color(Style::Color::purple);
    QPainterPath path;
    // The half pixel inset centres the 1 wide pen on whole pixels: in a panel 300 wide the outline
    // runs from 0.5 to 299.5 and is not cut off at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, Style::withAlpha(purple, 0.06));
    p.setPen(QPen(Style::withAlpha(purple, 0.25), 1));
    p.drawPath(path);
    QFrame::paintEvent(event);
}

// ---- the figures popover -------------------------------------------------------------------------

FiguresPopover::FiguresPopover(const ReorderAdvice& advice, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), variantID_(advice.variantID) {
    setObjectName(QStringLiteral("figuresPopover"));
    // The widget is a plain rectangle, but only the rounded body and the arrow are painted; the
    // corners and the rest of the arrow's strip have to let the screen behind show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Figures Used"));
    // The arrow's strip is added to the body's width, 360 + 8 = 368, and the margin on the arrow's
    // side grows by the same 8.
    setFixedWidth(kWidth + kArrow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12 + kArrow, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(new FigureTableView(advice.figures, this));
    auto* sent = plainLabel(QStringLiteral("Sent to ") + advice.model + QStringLiteral(". Product-level figures only."),
                            Style::TextStyle::caption, this);
    sent->setObjectName(QStringLiteral("sentTo"));
    Style::setTextColor(sent, Style::secondaryText(this));
    column->addWidget(sent);
}

// Works in global coordinates, and the room is the anchor's window, not the whole screen. In a
// window from 0 to 1199, a button ending at 799 has room on its right, as 799 + 368 = 1167. One
// from 900 to 999 does not, so the popover goes left, to 900 - 368 = 532. With room on neither
// side it stays on the right.
void FiguresPopover::anchorTo(QWidget* anchor) {
    adjustSize();
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QWidget* top = anchor->window();
    const QRect room(top->mapToGlobal(QPoint(0, 0)), top->size());
    // Beside the trailing edge when the window has the room, else beside the leading edge.
    arrowOnLeft_ = a.right() + width() <= room.right() || a.left() - width() < room.left();
    // Only the sides change places: left and right margins add up to 32 either way, so the height
    // found by adjustSize() still holds.
    QMargins m = layout()->contentsMargins();
    m.setLeft(arrowOnLeft_ ? 12 + kArrow : 12);
    m.setRight(arrowOnLeft_ ? 12 : 12 + kArrow);
    layout()->setContentsMargins(m);
    const int x = arrowOnLeft_ ? a.right() + 1 : a.left() - width();
    int y = a.center().y() - height() / 2;
    // The inner max matters for a popover taller than the window: the upper bound would fall below
    // the lower one, which std::clamp does not allow. It then starts at the window's top.
    y = std::clamp(y, room.top(), std::max(room.top(), room.bottom() - height()));
    move(x, y);
    // Measured from the popover's own top. With the anchor's middle at 350 and the popover at 300
    // the arrow sits at 50; a middle at 305 would give 5 and is held at 14, away from the end.
    arrowY_ = std::clamp(a.center().y() - y, 14, std::max(14, height() - 14));
    update();
}

void FiguresPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(arrowOnLeft_ ? kArrow + 0.5 : 0.5, 0.5, arrowOnLeft_ ? -0.5 : -kArrow - 0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, 10, 10);
    QPainterPath arrow;
    const double edge = arrowOnLeft_ ? body.left() : body.right();
    const double tip = arrowOnLeft_ ? 0.5 : width() - 0.5;
    arrow.moveTo(edge, arrowY_ - kArrow);
    arrow.lineTo(tip, arrowY_);
    arrow.lineTo(edge, arrowY_ + kArrow);
    arrow.closeSubpath();
    // Body and arrow become one shape before the outline is drawn; stroked separately, a line
    // would run across the base of the arrow.
    path = path.united(arrow);
    p.fillPath(path, palette().color(QPalette::Window));
    p.setPen(QPen(Style::withAlpha(palette().color(QPalette::WindowText), 0.22), 1));
    p.drawPath(path);
}

// Tied to hiding rather than to a button, so a click outside, Escape and close() from code are all
// reported the same way.
void FiguresPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
}

// The pixmap has twice the pixels and a ratio of 2, so drawing is in units of `size` and stays
// sharp on dense screens: size 16 gives 32 by 32 pixels with the centre at (8, 8).
QIcon spinnerFrame(int step, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2.0, size / 2.0);
    // Eight spokes, the leading one darkest, turning one spoke a step.
    for (int i = 0; i < 8; ++i) {
        // A step adds an eighth of a turn, clockwise because y grows downwards, and step 8 looks
        // like step 0. The opacity below runs from 0.2 for i = 0 to 1.0 for i = 7.
        const double angle = (i + step) * M_PI / 4;
        QColor c = color;
        c.setAlphaF(0.2 + 0.8 * (i / 7.0));
        p.setPen(QPen(c, size / 8.0, Qt::SolidLine, Qt::RoundCap));
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.drawLine(centre + dir * (size * 0.22), centre + dir * (size * 0.42));
    }
    return QIcon(pixmap);
}

} // namespace vl
