#include "components/EmptyStateView.h"

#include "components/Style.h"
#include "components/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vl {

EmptyStateView::EmptyStateView(const QString& icon, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyStateView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 30, 30, 30);
    outer->setSpacing(10);
    outer->addStretch(1);

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("emptyStateIcon"));
    icon_->setAlignment(Qt::AlignCenter);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(Style::font(Style::TextStyle::title3, QFont::DemiBold));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("emptyStateMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(message_, Style::secondaryText(this));

    outer->addWidget(icon_, 0, Qt::AlignHCenter);
    outer->addWidget(title_, 0, Qt::AlignHCenter);
    // Without an alignment of its own the message is laid out by its height for the width it gets, so
    // every wrapped line is shown; the stretches either side keep it centred and at most 360 wide.
    message_->setMaximumWidth(360);
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(message_, 10);
    messageRow->addStretch(1);
    outer->addLayout(messageRow);
    outer->addStretch(1);
    setContent(icon, title, message);
}

void EmptyStateView::setContent(const QString& icon, const QString& title, const QString& message) {
    // The symbol is drawn 40 points high in the tertiary colour; without a drawing of ours, the theme's
    // icon, else its glyph.
    QFont big = font();
    big.setPointSizeF(40.0 * font().pointSizeF() / 13.0);
    const int px = QFontMetrics(big).height();
    QPixmap symbol = Symbols::pixmap(icon, Style::tertiaryText(this), px, devicePixelRatioF());
    if (symbol.isNull()) {
        const QIcon themed = Style::icon(icon);
        if (!themed.isNull()) symbol = themed.pixmap(px, px, QIcon::Disabled);
    }
    icon_->clear();
    if (!symbol.isNull()) {
        icon_->setPixmap(symbol);
    } else {
        icon_->setFont(big);
        Style::setTextColor(icon_, Style::tertiaryText(this));
        icon_->setText(Style::glyph(icon));
    }
    icon_->setVisible(!symbol.isNull() || !icon_->text().isEmpty());
    // A screen reader hears what the screen says, never the symbol's name: the picture stays silent.
    icon_->setAccessibleName(QString());
    icon_->setAccessibleDescription(QString());
    setAccessibleName(title);
    setAccessibleDescription(message);
    title_->setText(title);
    message_->setText(message);
}

QString EmptyStateView::title() const { return title_->text(); }
QString EmptyStateView::message() const { return message_->text(); }

} // namespace vl
