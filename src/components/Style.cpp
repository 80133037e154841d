/*
 * Derives fonts, colours, symbol icons and widget styling from the running application's font and
 * palette. Text sizes scale with the application font, and text and accent colours are read from
 * the palette at the moment of the call, so widgets styled earlier keep their old values until
 * they are styled again. Symbols are first drawn by Symbols::icon, with the desktop's icon theme
 * as the fallback. makeProminent joins these parts for buttons and leaves a property on the button
 * that isProminent reads back.
 */
#include "components/Style.h"

#include "components/Symbols.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace vl::Style {

QFont font(TextStyle style, QFont::Weight weight) {
    // pointSizeF is -1 for a font sized in pixels, which is why the body size below falls back to
    // 10 points.
    QFont f = QApplication::font();
    // The desktop's body size stands for 13 points of the scale the styles are drawn from.
    const double body = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    double size = 13;
    switch (style) {
    case TextStyle::title: size = 22; break;
    case TextStyle::title2: size = 17; break;
    case TextStyle::title3: size = 15; break;
    // Raises the weight to at least DemiBold, so a caller asking for Bold still gets Bold.
    case TextStyle::headline: size = 13; weight = std::max(weight, QFont::DemiBold); break;
    case TextStyle::body: size = 13; break;
    case TextStyle::callout: size = 12; break;
    case TextStyle::caption: size = 10; break;
    case TextStyle::caption2: size = 10; break;
    }
    // With a 10 point application font, title gives 10 * 22 / 13, about 16.9 points, and body
    // stays at 10.
    f.setPointSizeF(body * size / 13.0);
    f.setWeight(weight);
    return f;
}

QColor color(Color c) {
    switch (c) {
    case Color::red: return QColor(0xD7, 0x2C, 0x22);
    case Color::green: return QColor(0x1E, 0x8E, 0x3E);
    case Color::orange: return QColor(0xE0, 0x7A, 0x00);
    case Color::purple: return QColor(0x8E, 0x44, 0xAD);
    case Color::gray: return QColor(0x8E, 0x8E, 0x93);
    case Color::blue: return QColor(0x0A, 0x64, 0xD8);
    }
    // Reached only by a value outside the enum; the result is an invalid QColor.
    return {};
}

QColor withAlpha(QColor c, double opacity) {
    // Replaces the alpha the colour had rather than multiplying it; c is a copy, so the caller's
    // colour is untouched.
    c.setAlphaF(float(opacity));
    return c;
}

QColor secondaryText(const QWidget* widget) {
    // A null widget is allowed and means the application's palette.
    const QPalette p = widget ? widget->palette() : QApplication::palette();
    return withAlpha(p.color(QPalette::WindowText), 0.6);
}

QColor tertiaryText(const QWidget* widget) {
    const QPalette p = widget ? widget->palette() : QApplication::palette();
    return withAlpha(p.color(QPalette::WindowText), 0.35);
}

void setTextColor(QWidget* widget, const QColor& c) {
    QPalette p = widget->palette();
    // Without a colour group, setColor changes the active, inactive and disabled groups alike, so
    // disabled text takes this colour too.
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    widget->setPalette(p);
}

QString glyph(const QString& symbolName) {
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("\u2716")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("info.circle"), QStringLiteral("\u24D8")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
    };
    // An unknown name yields an empty string.
    return glyphs.value(symbolName);
}

QIcon icon(const QString& symbolName) {
    static const QHash<QString, QString> themeNames = {
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("security-high")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("printer"), QStringLiteral("document-print")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("gauge.with.dots.needle.33percent"), QStringLiteral("utilities-system-monitor")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic")},
        {QStringLiteral("cart"), QStringLiteral("emblem-shopping")},
        {QStringLiteral("person.crop.rectangle.stack"), QStringLiteral("contact-new")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("view-refresh")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("x-office-spreadsheet")},
        {QStringLiteral("truck.box"), QStringLiteral("mail-send")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("view-list-details")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
        {QStringLiteral("person.2"), QStringLiteral("system-users")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
    };
    // The drawing goes first, so a theme name below matters only when Symbols has no figure for
    // the symbol.
    const QIcon drawn = Symbols::icon(symbolName, QApplication::palette().color(QPalette::ButtonText), 16);
    if (!drawn.isNull()) return drawn;
    const QString theme = themeNames.value(symbolName);
    return theme.isEmpty() ? QIcon() : QIcon::fromTheme(theme);
}

// Names the Active group, so the accent does not depend on which window has the focus.
QColor accent() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }
QColor onAccent() { return QApplication::palette().color(QPalette::Active, QPalette::HighlightedText); }

QFrame* divider(QWidget* parent) {
    // The parent owns the line and deletes it; without a parent that falls to the caller.
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void makeProminent(QPushButton* button, const QString& symbolName) {
    const QColor fill = accent();
    const QColor ink = onAccent();
    button->setProperty("prominent", true);
    if (!symbolName.isEmpty()) {
        // Drawn here in the ink colour because icon() would use the palette's button text colour;
        // icon() serves only as the fallback to the theme.
        QIcon drawn = Symbols::icon(symbolName, ink, 16);
        if (drawn.isNull()) drawn = icon(symbolName);
        button->setIcon(drawn);
    }
    // The style sheet replaces the desktop's bevel only for this button; the pale fill tells a disabled
    // button from an enabled one without hiding its text.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
        " padding: 4px 12px; min-height: 18px; }"
        "QPushButton:pressed { background-color: %3; }"
        "QPushButton:focus { border: 2px solid %4; padding: 3px 11px; }"
        "QPushButton:disabled { background-color: %5; color: %6; border-color: %5; }")
                              .arg(fill.name(), ink.name(), fill.darker(125).name(), fill.darker(160).name(),
                                   withAlpha(fill, 0.35).name(QColor::HexArgb), withAlpha(ink, 0.8).name(QColor::HexArgb)));
}

// Null gives false, and so does a button without the property, whose invalid QVariant converts to
// false.
bool isProminent(const QPushButton* button) { return button && button->property("prominent").toBool(); }

} // namespace vl::Style
