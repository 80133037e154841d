/*
 * Shows or hides a red message and decides when the error sound plays. setError stores the text
 * and makes the line appear, and showEvent plays the sound once the line is shown with its window;
 * a change of wording while it is visible plays directly.
 */
#include "components/ErrorLine.h"

#include "components/Style.h"
#include "utilities/SoundEffects.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>

namespace vl {

ErrorLine::ErrorLine(const QString& symbolName, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor red = Style::color(Style::Color::red);
    if (!symbolName.isEmpty()) {
        symbol_ = new QLabel(Style::glyph(symbolName), this);
        symbol_->setObjectName(QStringLiteral("errorSymbol"));
        Style::setTextColor(symbol_, red);
        row->addWidget(symbol_, 0, Qt::AlignTop);
    }
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("errorText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    Style::setTextColor(text_, red);
    row->addWidget(text_, 1);
    setVisible(false);
}

void ErrorLine::setError(const QString& text) {
    if (text.isEmpty()) {
        error_.clear();
        text_->clear();
        setVisible(false);
        return;
    }
    if (text == error_ && !isHidden()) return;
    // Stored before the line is shown, because showEvent reads it.
    error_ = text;
    text_->setText(text);
    setAccessibleName(text);
    // A line whose window is not yet shown can be neither hidden nor visible; it then stays silent
    // until showEvent.
    if (isHidden()) setVisible(true);           // appears: showEvent plays, now or with its window
    else if (isVisible()) SoundEffects::play(SoundEffect::error);  // a new wording while shown
}

void ErrorLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a window restored from minimised, and
    // do not repeat the sound.
    if (!event->spontaneous() && !error_.isEmpty()) SoundEffects::play(SoundEffect::error);
}

} // namespace vl
