/*
 * Shows one outcome message as a tinted row and plays its sound when the row is really on screen.
 * setBanner() stores the banner, updates the child widgets and then either shows the view, so that
 * showEvent() plays the sound, or plays it directly; both ways go through playIfNew(), which
 * remembers the id already heard. The message label breaks its own text into lines and lays them
 * out again when the width or font changes.
 */
#include "components/BannerView.h"

#include "components/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QToolButton>

namespace vl {

ClampedLabel::ClampedLabel(int maxLines, QWidget* parent) : WrappedLabel(QString(), parent), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ClampedLabel::setFullText(const QString& text) {
    full_ = text;
    setAccessibleName(text);
    // The new text may come at an unchanged width, so the stored width is reset to make relayout()
    // run.
    laidOutWidth_ = -1;
    relayout();
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    WrappedLabel::resizeEvent(event);
    relayout();
}

void ClampedLabel::changeEvent(QEvent* event) {
    WrappedLabel::changeEvent(event);
    // What the lines depend on besides the text and the width.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        laidOutWidth_ = -1;
        break;
    default:
        break;
    }
    // A new font is laid out at once; after the other two events the reset width makes the next
    // relayout() do the work.
    if (event->type() == QEvent::FontChange) relayout();
}

void ClampedLabel::relayout() {
    // The floor of 40 gives a usable line before the label has been sized, and it also means that
    // the width can never equal the -1 mark.
    const int width = std::max(contentsRect().width(), 40);
    // A resize that keeps the width (a taller or shorter row) keeps the lines.
    if (width == laidOutWidth_) return;
    laidOutWidth_ = width;
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a limit of 3, the first two lines are kept as broken and the third takes all that
        // remains. The limit must be at least 1, since this test would not match for 0.
        if (lines.size() == maxLines_ - 1) {
            // The last line allowed takes the rest of the text, cut with an ellipsis when it does not fit.
            const QString rest = full_.mid(line.textStart()).simplified();
            lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << full_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    shown_ = lines;
    const QString shown = lines.join(QLatin1Char('\n'));
    // Setting a text can lead to another layout pass, so an unchanged one is left alone during a
    // resize.
    if (text() != shown) setText(shown);
}

BannerView::BannerView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bannerView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    symbol_ = new QLabel(this);
    symbol_->setObjectName(QStringLiteral("bannerSymbol"));
    symbol_->setTextFormat(Qt::PlainText);
    text_ = new ClampedLabel(3, this);
    text_->setObjectName(QStringLiteral("bannerText"));
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("bannerCloseButton"));
    close_->setAutoRaise(true);
    close_->setText(Style::glyph(QStringLiteral("xmark")));
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setToolTip(QStringLiteral("Close"));

    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);

    const QFont callout = Style::font(Style::TextStyle::callout);
    for (QWidget* w : {static_cast<QWidget*>(symbol_), static_cast<QWidget*>(text_), static_cast<QWidget*>(close_)})
        w->setFont(callout);

    connect(close_, &QToolButton::clicked, this, [this] {
        // bannerChanged is sent from within setBanner(), so listeners get it before closed.
        setBanner(std::nullopt);
        emit closed();
    });
    setVisible(false);
}

void BannerView::setBanner(std::optional<Banner> banner) {
    // The comparison covers id, text, error flag and sound, so clearing an empty view or passing a
    // copy of the current banner emits nothing.
    if (banner_ == banner) return;
    // Stored before the view is shown, because showEvent() reads it to find the sound.
    banner_ = std::move(banner);
    if (!banner_) {
        setVisible(false);
        emit bannerChanged();
        return;
    }
    const QColor c = Style::color(banner_->isError ? Style::Color::red : Style::Color::green);
    for (QWidget* w : {static_cast<QWidget*>(symbol_), static_cast<QWidget*>(text_), static_cast<QWidget*>(close_)})
        Style::setTextColor(w, c);
    symbol_->setText(Style::glyph(banner_->isError ? QStringLiteral("exclamationmark.triangle.fill")
                                                   : QStringLiteral("checkmark.circle.fill")));
    text_->setFullText(banner_->text);
    setAccessibleName(banner_->text);
    update();
    if (isHidden()) setVisible(true);  // comes on screen now, or with its window; showEvent plays
    else playIfNew();
    emit bannerChanged();
}

void BannerView::playIfNew() {
    // isVisible() is false while a parent is hidden, so the sound then waits for showEvent(). A
    // banner changed under the same id is redrawn silently.
    if (!banner_ || !isVisible() || played_ == banner_->id) return;
    played_ = banner_->id;
    SoundEffects::play(banner_->effect());
}

void BannerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    playIfNew();
}

void BannerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A screen that comes back on screen with its banner plays it again, as it appears anew.
    if (!event->spontaneous()) played_.reset();
}

void BannerView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!banner_) return;
    QPainter p(this);
    // The tint lies beneath the child widgets and is worked out on each paint, which is why
    // setBanner() asks for an update when the kind of banner may have changed.
    p.fillRect(rect(), Style::withAlpha(Style::color(banner_->isError ? Style::Color::red : Style::Color::green), 0.12));
}

} // namespace vl
