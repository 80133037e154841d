#pragma once
// The look the shared pieces and the screens have in common: text styles, system colours and the
// symbols drawn beside texts. Sizes follow the application font, so a larger desktop font scales all.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QFrame;
class QPushButton;
class QWidget;

namespace vl::Style {

enum class TextStyle : uint8_t { title, title2, title3, headline, body, callout, caption, caption2 };
enum class Color : uint8_t { red, green, orange, purple, gray, blue };

// The font of a text style, from the application font.
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
// The fixed colour of a named system colour.
QColor color(Color c);
// The colour of secondary and tertiary text on this widget's palette.
QColor secondaryText(const QWidget* widget);
QColor tertiaryText(const QWidget* widget);
// The colour with an opacity (0 … 1).
QColor withAlpha(QColor c, double opacity);

// Draws the widget's text (and a flat button's text) in that colour.
void setTextColor(QWidget* widget, const QColor& c);

// A one-character stand-in for a symbol that is drawn in the text's own colour ("⚠" for
// "exclamationmark.triangle.fill"); empty for a symbol without one.
QString glyph(const QString& symbolName);
// An icon for a symbol: our own drawing in the button text colour, else the desktop's icon theme; null
// when neither has it.
QIcon icon(const QString& symbolName);

// The accent colour that prominent buttons are filled with, and the colour of their text and symbol.
QColor accent();
QColor onAccent();
// Draws the button prominent: filled with the accent colour, its text and symbol (when given) in the
// colour on the accent. The button keeps its own size rules.
void makeProminent(QPushButton* button, const QString& symbolName = {});
// The thin sunken rule between the parts of a pane (toolbar, list, footer).
QFrame* divider(QWidget* parent);
bool isProminent(const QPushButton* button);

} // namespace vl::Style
