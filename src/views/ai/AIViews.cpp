/*
 * Builds the small widgets that mark and present AI output: a badge, a tinted table of figures,
 * and a button that asks for a trend to be explained. The table is laid out once, from the data
 * handed to its constructor. The button keeps a callback instead of figures; a click checks the
 * permission, runs the callback, then passes the result to a sheet shown by the window's sheet
 * host. Visibility follows the session's permission, while the tooltip follows the assistant's
 * status.
 */
#include "views/ai/AIViews.h"

#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Store.h"
#include "views/ai/ExplainTrendSheet.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Without a glyph the words stand alone, so no stray space leads the text.
QString badgeText() {
    const QString sparkle = Style::glyph(QStringLiteral("sparkles"));
    return (sparkle.isEmpty() ? QString() : sparkle + QLatin1Char(' ')) + QStringLiteral("AI suggestion");
}

// A first-column cell that gives way: a long name ends in "…" and shows whole in its tooltip.
class ElidingLabel : public QLabel {
public:
    // The argument has been moved from by the time the body runs, so the label's text is set from
    // `full_`.
    ElidingLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    // Measured from the full name, not the cut one on show, so eliding never changes the hint. A
    // name 100 pixels wide asks for 102; one of 400 is capped at 260.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {std::min(fm.horizontalAdvance(full_) + 2, 260), fm.height()};
    }
    QSize minimumSizeHint() const override {
        const QFontMetrics fm(font());
        return {std::min(fm.horizontalAdvance(full_) + 2, 90), fm.height()};
    }

protected:
    // Each resize cuts afresh from `full_`, so a widened column gets its letters back. The tooltip
    // is cleared again once the name fits.
    void resizeEvent(QResizeEvent* event) override {
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, width());
        setText(shown);
        setToolTip(shown == full_ ? QString() : full_);
        QLabel::resizeEvent(event);
    }

private:
    QString full_;
};

} // namespace

AISuggestionBadge::AISuggestionBadge(QWidget* parent)
    : Badge(badgeText(), Style::color(Style::Color::purple), Style::withAlpha(Style::color(Style::Color::purple), 0.14),
            parent) {
    setObjectName(QStringLiteral("aiSuggestionBadge"));
    setFont(Style::font(Style::TextStyle::caption2, QFont::DemiBold));
}

// Grid row 0 holds the headers, row 1 the divider, and the data starts at row 2.
FigureTableView::FigureTableView(AIFigureTable table, QWidget* parent) : QWidget(parent), table_(std::move(table)) {
    setObjectName(QStringLiteral("figureTable"));
    setAccessibleName(table_.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("figureTableTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setText(table_.title);
    title->setFont(Style::font(Style::TextStyle::caption, QFont::DemiBold));
    column->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    const QColor secondary = Style::secondaryText(this);
    const int columns = int(table_.headers.size());
    auto align = [](int c) { return c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter; };
    // The first column's label elides and sets its own plain text; the others show their text
    // uncut. Plain text format keeps markup characters in a cell literal.
    auto cell = [&](const QString& text, int c, QFont font) -> QLabel* {
        QLabel* l = c == 0 ? new ElidingLabel(text, this) : new QLabel(this);
        if (c != 0) {
            l->setTextFormat(Qt::PlainText);
            l->setText(text);
        }
        l->setFont(font);
        l->setAlignment(align(c));
        return l;
    };
    for (int c = 0; c < columns; ++c) {
        QLabel* h = cell(table_.headers[c], c, Style::font(Style::TextStyle::caption, QFont::Medium));
        h->setObjectName(QStringLiteral("figureHeader"));
        Style::setTextColor(h, secondary);
        grid->addWidget(h, 0, c, align(c));
    }
    // With no headers `columns` is 0, yet the divider still spans one column.
    grid->addWidget(Style::divider(this), 1, 0, 1, std::max(columns, 1));
    for (size_t r = 0; r < table_.rows.size(); ++r) {
        const QStringList& row = table_.rows[r];
        // The headers set the width: under three headers, a row of five cells shows its first
        // three, and a row of two leaves the last column blank.
        for (int c = 0; c < columns && c < row.size(); ++c) {
            QLabel* l = cell(row[c], c, Style::font(Style::TextStyle::caption));
            l->setObjectName(QStringLiteral("figureCell"));
            grid->addWidget(l, int(r) + 2, c, align(c));
        }
    }
    // Spare width goes to the names, so the figures stay together at the right.
    grid->setColumnStretch(0, 1);
    column->addLayout(grid);
}

// The labels are children, so they are drawn over this tint.
void FigureTableView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(path, Style::withAlpha(Style::secondaryText(this), 0.06));
}

// `trend` is only stored here; its figures are worked out at the click, so they match that moment.
ExplainTrendButton::ExplainTrendButton(AppContext& context, bool small, std::function<AIFigures::Trend()> trend,
                                       QWidget* parent)
    : QWidget(parent), context_(context), trend_(std::move(trend)) {
    setObjectName(QStringLiteral("explainTrendButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const QString sparkle = Style::glyph(QStringLiteral("sparkles"));
    button_ = new QPushButton(sparkle + QLatin1Char(' ') + QStringLiteral("Explain This Trend"), this);
    button_->setObjectName(QStringLiteral("explainTrend"));
    button_->setAccessibleName(QStringLiteral("Explain This Trend"));
    // Inside a dialog, an auto-default button could be pressed by Enter typed in another field.
    button_->setAutoDefault(false);
    if (small) button_->setFont(Style::font(Style::TextStyle::caption));
    else button_->setMinimumHeight(button_->sizeHint().height() + 6);
    row->addWidget(button_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(button_, &QPushButton::clicked, this, &ExplainTrendButton::open);
    connect(&context_.session, &SessionStore::permissionsChanged, this, &ExplainTrendButton::refresh);
    connect(&context_.environment.ai(), &AIAssistant::keyChanged, this, &ExplainTrendButton::refresh);
    // Tooltip events go to the inner button, not to this widget, so they have to be watched there.
    button_->installEventFilter(this);
    refresh();
}

// Passes the first settings record, or null when the store has none, to the assistant for its
// status.
QString ExplainTrendButton::currentToolTip() const {
    const std::vector<AppSettings*> all = context_.store.fetch<AppSettings>();
    switch (context_.environment.ai().status(all.empty() ? nullptr : all.front())) {
    case AIAssistant::Status::ready:
        return QStringLiteral("Ask the AI assistant to explain what moved in this period and why, with the figures it used");
    case AIAssistant::Status::noKey: return AIError(AIError::Kind::noKey).message();
    case AIAssistant::Status::switchedOff: return AIError(AIError::Kind::switchedOff).message();
    }
    return {};
}

// Status affects just the tooltip: with no key or the assistant switched off, the button stays
// visible and can be clicked.
void ExplainTrendButton::refresh() {
    const bool may = context_.session.can(Permission::useAIAssistant);
    setVisible(may);
    if (may) button_->setToolTip(currentToolTip());
}

bool ExplainTrendButton::eventFilter(QObject* watched, QEvent* event) {
    // The key lives outside the store and the settings change under it: the state is read afresh each
    // time the tooltip is about to show, rather than on every change of the store.
    if (watched == button_ && event->type() == QEvent::ToolTip) button_->setToolTip(currentToolTip());
    // The base filter lets the event through, so the button then shows the text just set.
    return QWidget::eventFilter(watched, event);
}

// The permission is asked again at the click rather than relying on the button being hidden. The
// callback runs to its end before the sheet is made, under a wait cursor.
void ExplainTrendButton::open() {
    if (!context_.session.can(Permission::useAIAssistant)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AIFigures::Trend figures = trend_();
    QApplication::restoreOverrideCursor();
    SheetHost* host = SheetHost::of(this);
    auto* sheet = new ExplainTrendSheet(context_, std::move(figures));
    presented_ = sheet;
    // Connected before the sheet is presented, so an early `done` is not missed. With `host` as
    // the receiver, the connection ends when either object is destroyed, and the captured pointers
    // are not used after that.
    connect(sheet, &ExplainTrendSheet::done, host, [host, sheet] { host->dismiss(sheet); });
    host->present(sheet);
}

} // namespace vl
