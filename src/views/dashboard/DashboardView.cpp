#include "views/dashboard/DashboardView.h"

#include "app/AppEnvironment.h"

#include "app/ActionBus.h"
#include "components/Badges.h"
#include "components/BannerView.h"
#include "components/ElidedLabel.h"
#include "components/FocusOrder.h"
#include "components/LabelledDate.h"
#include "components/Style.h"
#include "components/Symbols.h"
#include "models/Models.h"
#include "models/Store.h"
#include "services/AlertService.h"
#include "utilities/Formatting.h"
#include "views/ai/AIViews.h"
#include "views/ai/ExplainTrendSheet.h"
#include "views/dashboard/AlertsPanel.h"
#include "views/dashboard/DashboardCharts.h"
#include "views/reports/ReportsView.h"

#include <QDateEdit>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace vl {

namespace {

// Nothing on the dashboard or its badge comes from the activity log, and the sign-in's log entry is
// written just as the window is first drawn: a change of the log alone leaves them as they are.
bool onlyTheLog(const ChangeSet& changes) {
    return !changes.rolledBack && changes.types() == EntitySet::of({Entity::ActivityEntry});
}

} // namespace

namespace {

const QColor kTeal(48, 176, 199);
const QColor kIndigo(88, 86, 214);
// Below this width of the chart column the best sellers and the stock stand one above the other, so
// each keeps room for its labels, its bars and the figures beside them.
constexpr int kSideBySideWidth = 780;

double cents(double x) { return std::round(x * 100.0) / 100.0; }   // halves away from zero

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* plainLabel(QWidget* parent, const char* name, QFont font) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// ---- a tile ------------------------------------------------------------------------------------------

DashboardTile::DashboardTile(const QString& title, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setObjectName(QStringLiteral("tile"));
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    title_ = plainLabel(this, "tileTitle", Style::font(Style::TextStyle::caption, QFont::Medium));
    title_->setText(title);
    Style::setTextColor(title_, Style::secondaryText(this));
    symbol_ = plainLabel(this, "tileIcon", font());
    symbol_->setFixedSize(16, 16);
    symbol_->setAlignment(Qt::AlignCenter);   // every tile as tall as the others, with or without its symbol
    top->addWidget(title_, 1);
    top->addWidget(symbol_);
    column->addLayout(top);
    value_ = plainLabel(this, "tileValue", Style::font(Style::TextStyle::title2, QFont::DemiBold));
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value_->installEventFilter(this);
    column->addWidget(value_);
    note_ = new ElidedLabel(this);
    note_->setObjectName(QStringLiteral("tileNote"));
    note_->setFont(Style::font(Style::TextStyle::caption2));
    note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Style::setTextColor(note_, Style::secondaryText(this));
    column->addWidget(note_);
    measure();
}

void DashboardTile::setContent(const QString& value, const QString& note, const QColor& iconColor, const QString& help) {
    // The screen sets every tile on each refresh; one that shows the same needs no new layout.
    if (value == fullValue_ && note == note_->fullText() && iconColor == iconColor_ && help == toolTip() && !value.isEmpty())
        return;
    fullValue_ = value;
    note_->setFullText(note);
    iconColor_ = iconColor;
    const QPixmap picture = Symbols::pixmap(icon_, iconColor, 16);
    if (!picture.isNull()) {
        symbol_->setPixmap(picture);
    } else {
        // A symbol we have no drawing of shows as its text stand-in, in the same colour.
        symbol_->setText(Style::glyph(icon_));
        Style::setTextColor(symbol_, iconColor);
    }
    setToolTip(help);
    measure();
    updateGeometry();
    fitValue();
}

QString DashboardTile::title() const { return title_->text(); }
QString DashboardTile::value() const { return fullValue_; }
QString DashboardTile::note() const { return note_->fullText(); }

namespace {

QFont valueFont(double scale) {
    QFont f = Style::font(Style::TextStyle::title2, QFont::DemiBold);
    f.setPointSizeF(f.pointSizeF() * scale);
    return f;
}

} // namespace

// The figure on one line: smaller, down to 0.6 of its size, when it does not fit. The row gives each
// tile room for its figure at that size whenever it can; a figure too long even then (and the row
// too narrow to give more) shrinks on rather than lose its digits, and is cut only below 0.4.
void DashboardTile::fitValue() {
    const int room = value_->width();
    QFont f = valueFont(1.0);
    // Whole steps of 0.05, so the last step is 0.6 itself and not a hair below it.
    for (int step = 0; step <= 12 && room > 0; ++step) {
        f = valueFont(1.0 - 0.05 * step);
        // The text's fractional width, as eliding measures it.
        if (QFontMetricsF(f).horizontalAdvance(fullValue_) <= room) break;
    }
    value_->setFont(f);
    const QString shown = QFontMetrics(f).elidedText(fullValue_, Qt::ElideRight, std::max(room, 1));
    value_->setText(room > 0 ? shown : fullValue_);
}

void DashboardTile::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    fitValue();
}

// The figure's label gets its width from the tile's layout, which may settle after the tile itself
// was resized: the figure is fitted to the width the label has.
bool DashboardTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == value_ && event->type() == QEvent::Resize) fitValue();
    return QAbstractButton::eventFilter(watched, event);
}

// As wide as the note and the title row need, so the row gives a long note its room before it shares
// out the rest; narrower only when the row has no more to give (the note then ends in "…").
QSize DashboardTile::sizeHint() const { return {hintWidth_, layout()->sizeHint().height()}; }

void DashboardTile::measure() {
    const int note = QFontMetrics(note_->font()).horizontalAdvance(note_->fullText());
    const int title = QFontMetrics(title_->font()).horizontalAdvance(title_->text()) + 6 + symbol_->width();
    // The figure at the smallest size it may take before anything of it is cut; a pixel to spare for
    // the rounding of the label's width.
    leastWidth_ = int(std::ceil(QFontMetricsF(valueFont(kSmallestValueScale)).horizontalAdvance(fullValue_))) + 1 + 20;
    hintWidth_ = std::max({note + 2 + 20, title + 20, leastWidth_});
}
QSize DashboardTile::minimumSizeHint() const { return {110, layout()->minimumSize().height()}; }

void DashboardTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.fillPath(card, hovering_ ? Style::withAlpha(Style::accent(), 0.1)
                               : Style::withAlpha(palette().color(QPalette::Text), 0.08));
    if (hovering_) p.strokePath(card, QPen(Style::withAlpha(Style::accent(), 0.5), 1));
    if (hasFocus()) p.strokePath(card, QPen(Style::accent(), 1.5));
}

void DashboardTile::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DashboardTile::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- the screen --------------------------------------------------------------------------------------

QString DashboardView::salesTodayNote(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" sale") : QStringLiteral(" sales")) +
           QStringLiteral(" incl. tax");
}

std::pair<QDateTime, QDateTime> DashboardView::netSalesRange(const QDateTime& from, const QDateTime& to) {
    // From set past To gives an empty period; the request then names the two dates swapped, so it
    // still runs from a day's start to a later moment.
    if (from.date().startOfDay() > to) return {to, from};
    return {from, to};
}

std::pair<QDateTime, QDateTime> DashboardView::firstPeriod(const QDateTime& now) { return ReportsView::presetPeriod(2, now); }

void DashboardView::readAhead(Store& store) {
    const auto [from, to] = firstPeriod(QDateTime::currentDateTime());
    DashboardService::Cache::shared().readAhead(store, from, to);
}

DashboardView::DashboardView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("dashboardView"));
    setWindowTitle(QStringLiteral("Dashboard"));
    const auto [from, to] = firstPeriod(QDateTime::currentDateTime());
    from_ = from;
    to_ = to;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider(this));
    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content_ = content;
    content->installEventFilter(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    struct Spec { const char* title; const char* icon; };
    static const Spec specs[tileCount_] = {{"Inventory Value", "banknote"},          {"Products", "shippingbox"},
                                           {"Low Stock", "exclamationmark.triangle"}, {"Out of Stock", "xmark.octagon"},
                                           {"Sales Today", "cart"},                   {"Net Sales", "chart.line.uptrend.xyaxis"}};
    for (int t = 0; t < tileCount_; ++t) {
        tiles_[t] = new DashboardTile(QString::fromLatin1(specs[t].title), QString::fromLatin1(specs[t].icon), content);
        row->addWidget(tiles_[t], 1);   // equal widths, except that a tile is never narrower than its note
    }
    stack->addLayout(row);
    auto* main = new QHBoxLayout;
    main->setSpacing(14);
    main->addWidget(buildCharts(content), 1, Qt::AlignTop);
    alerts_ = new AlertsPanel(context_, content);
    main->addWidget(alerts_, 0, Qt::AlignTop);
    stack->addLayout(main);
    stack->addStretch(1);
    connect(alerts_, &AlertsPanel::message, this, [this](const Banner& b) { banner_->setBanner(b); });
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    // Tab goes from the tiles through the charts to the alerts, also after the alerts' rows are
    // made again; the scroll area around them is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    keepTabOrderFollowingLayout(content);

    ActionBus& bus = context_.actions;
    connect(tiles_[inventoryValue], &QAbstractButton::clicked, this,
            [&bus] { bus.showReport(ReportKind::inventoryValuation); });
    connect(tiles_[products], &QAbstractButton::clicked, this, [&bus] { bus.showProducts(ProductFilter::active); });
    connect(tiles_[lowStock], &QAbstractButton::clicked, this, [&bus] { bus.showProducts(ProductFilter::low); });
    connect(tiles_[outOfStock], &QAbstractButton::clicked, this, [&bus] { bus.showProducts(ProductFilter::out); });
    connect(tiles_[salesToday], &QAbstractButton::clicked, this, [&bus] {
        const QDateTime now = QDateTime::currentDateTime();
        bus.showSales(now, now);
    });
    connect(tiles_[netSales], &QAbstractButton::clicked, this, [this, &bus] {
        const auto [a, b] = netSalesRange(from_, to_);
        bus.showSales(a, b);
    });
    // Hidden behind another section the screen does nothing: it reads everything again when shown.
    connect(&context_.store, &Store::changed, this, [this](const ChangeSet& changes) {
        if (isVisible() && !onlyTheLog(changes)) refresh();
    });
    refresh();
}

QWidget* DashboardView::buildCharts(QWidget* parent) {
    chartColumn_ = new QWidget(parent);
    chartColumn_->setObjectName(QStringLiteral("chartColumn"));
    chartColumn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(chartColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const QString salesSubtitle = QStringLiteral("Net sales before tax, after returns \u00B7 click a bar to see those sales");
    salesCard_ = new ChartCard(ChartHits::salesTitle(false), salesSubtitle, chartColumn_);
    salesCard_->setObjectName(QStringLiteral("salesCard"));
    salesChart_ = new BarChartView(BarChartView::Kind::dates, Style::accent(), salesCard_);
    salesChart_->setFixedHeight(190);
    salesChart_->setAccessibleName(QStringLiteral("Net sales chart"));
    salesCard_->showChart(salesChart_);
    // The trend button asks the key store for the assistant's state, which waits for the keyring in
    // an event loop of its own, and that loop may delete what waits for it: the sign-in screen that
    // brings this one up, or this screen itself after a sign-out. So unless the answer is known (the
    // sign-in screen asks for it while it waits), the button is made on a later turn of the
    // program's loop, inside a holder of its own, and placed only if the screen still is.
    auto trendFigures = [this] { return AIFigures::trend(context_.store, from_, to_, std::nullopt); };
    if (context_.environment.ai().knowsWhetherKeyIsSaved()) {
        salesCard_->setCornerWidget(new ExplainTrendButton(context_, true, trendFigures, salesCard_));
    } else {
        QTimer::singleShot(0, this, [this, trendFigures] {
            const QPointer<DashboardView> self(this);
            auto holder = std::make_unique<QWidget>();
            auto* trend = new ExplainTrendButton(context_, true, trendFigures, holder.get());
            if (!self) return;
            salesCard_->setCornerWidget(trend);
            keepTabOrderAsLaidOut(content_);   // the button, made last, comes right after its chart
        });
    }
    column->addWidget(salesCard_);

    bestCard_ = new ChartCard(QStringLiteral("Best Sellers"), ChartHits::bestSellersSubtitle(0), chartColumn_);
    bestCard_->setObjectName(QStringLiteral("bestSellersCard"));
    bestChart_ = new BarChartView(BarChartView::Kind::labels, Style::color(Style::Color::green), bestCard_);
    bestChart_->setObjectName(QStringLiteral("bestSellersChart"));
    bestChart_->setAccessibleName(QStringLiteral("Best Sellers"));
    bestCard_->showChart(bestChart_);
    stockCard_ = new ChartCard(QStringLiteral("Stock Levels by Category"),
                               QStringLiteral("Value at cost now \u00B7 click to see the products"), chartColumn_);
    stockCard_->setObjectName(QStringLiteral("stockCard"));
    stockChart_ = new BarChartView(BarChartView::Kind::labels, kTeal, stockCard_);
    stockChart_->setObjectName(QStringLiteral("stockChart"));
    stockChart_->setAccessibleName(QStringLiteral("Stock Levels by Category"));
    stockCard_->showChart(stockChart_);
    chartPair_ = new QBoxLayout(QBoxLayout::TopToBottom);
    chartPair_->setSpacing(14);
    chartPair_->addWidget(bestCard_, 1, Qt::AlignTop);
    chartPair_->addWidget(stockCard_, 1, Qt::AlignTop);
    column->addLayout(chartPair_);

    ActionBus& bus = context_.actions;
    connect(salesChart_, &BarChartView::plotClicked, this, [this, &bus](QPointF at, QSizeF plot) {
        if (!shownSeries_) return;
        if (at.y() < 0 || at.y() > plot.height()) return;
        if (const auto range = ChartHits::salesClick(at.x(), plot.width(), *shownSeries_, from_, to_))
            bus.showSales(range->lower, range->upper);
    });
    connect(bestChart_, &BarChartView::plotClicked, this, [this, &bus](QPointF at, QSizeF plot) {
        if (!shownBest_) return;
        if (const auto product = ChartHits::bestSellerClick(at.y(), plot.height(), *shownBest_)) bus.showProduct(*product);
    });
    connect(stockChart_, &BarChartView::plotClicked, this, [this, &bus](QPointF at, QSizeF plot) {
        if (!shownStock_) return;
        const auto categories = context_.store.fetch<Category>({}, {ascending<Category>(Category::F::name)});
        if (const auto category = ChartHits::stockClick(at.y(), plot.height(), *shownStock_, categories))
            bus.showProducts(ProductFilter::active, *category);
    });
    return chartColumn_;
}

bool DashboardView::chartsSideBySide() const { return chartPair_->direction() == QBoxLayout::LeftToRight; }

void DashboardView::arrange() {
    // The tiles share the row equally, but none gets less than its note needs while the row can
    // give every tile that much; on a narrower screen the notes end in "…".
    // On a narrower row every tile still gets the room its figure needs at its smallest, so the
    // notes end in "…" before a figure loses a digit.
    const int row = content_->width() - 28;
    int needed = 10 * (tileCount_ - 1), least = needed;
    for (DashboardTile* t : tiles_) {
        needed += t->sizeHint().width();
        least += t->leastWidth();
    }
    for (DashboardTile* t : tiles_)
        t->setMinimumWidth(needed <= row ? t->sizeHint().width() : least <= row ? t->leastWidth() : 0);

    // The column's width is what the screen leaves beside the alerts panel.
    const int column = content_->width() - 28 - 14 - AlertsPanel::kWidth;
    const auto direction = column >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (chartPair_->direction() != direction) chartPair_->setDirection(direction);
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) arrange();
    return QWidget::eventFilter(watched, event);
}

QWidget* DashboardView::buildHeader() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto addDate = [&](const QString& label, const char* name) {
        const LabelledDate date = makeLabelledDate(label, name, bar);
        date.edit->setMinimumHeight(28);
        row->addWidget(date.label);
        row->addWidget(date.edit);
        return date.edit;
    };
    fromEdit_ = addDate(QStringLiteral("From"), "fromDate");
    toEdit_ = addDate(QStringLiteral("To"), "toDate");
    auto* period = new QPushButton(QStringLiteral("Period"), bar);
    period->setObjectName(QStringLiteral("periodMenu"));
    period->setToolTip(QStringLiteral("The charts and Net Sales cover these dates; the other tiles and the alerts are as of now"));
    period->setMinimumHeight(28);
    auto* menu = new QMenu(period);
    const QStringList presets = ReportsView::presetTitles();
    for (int i = 0; i < presets.size(); ++i)
        connect(menu->addAction(presets[i]), &QAction::triggered, this, [this, i] { applyPreset(i); });
    period->setMenu(menu);
    row->addWidget(period);
    row->addStretch(1);
    auto* reports = new QPushButton(QStringLiteral("Reports"), bar);
    reports->setObjectName(QStringLiteral("reportsButton"));
    reports->setIcon(Style::icon(QStringLiteral("chart.bar.doc.horizontal")));
    reports->setToolTip(QStringLiteral("Reports (Ctrl+7) — valuation, stock movement, sales, reorder, purchase orders"));
    reports->setMinimumHeight(28);
    row->addWidget(reports);
    connect(reports, &QPushButton::clicked, this, [this] {
        if (context_.actions.section() != AppSection::reports) context_.actions.setSection(AppSection::reports);
    });
    connect(fromEdit_, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d != from_.date()) setFrom(QDateTime(d, from_.time()));
    });
    connect(toEdit_, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d != to_.date()) setTo(QDateTime(d, to_.time()));
    });
    showPeriod();
    return bar;
}

void DashboardView::showPeriod() {
    const QSignalBlocker b1(fromEdit_), b2(toEdit_);
    fromEdit_->setDate(from_.date());
    toEdit_->setDate(to_.date());
}

void DashboardView::setFrom(const QDateTime& from) {
    from_ = from;
    showPeriod();
    refresh();
}

void DashboardView::setTo(const QDateTime& to) {
    to_ = to;
    showPeriod();
    refresh();
}

void DashboardView::setDays(int n) {
    const QDateTime now = QDateTime::currentDateTime();
    to_ = now;
    from_ = now.date().addDays(-n).startOfDay();
    showPeriod();
    refresh();
}

void DashboardView::applyPreset(int preset) {
    static constexpr int days[] = {0, 6, 29, 89};
    if (preset >= 0 && preset < 4) {
        setDays(days[preset]);
        return;
    }
    const auto [from, to] = ReportsView::presetPeriod(preset, QDateTime::currentDateTime());
    from_ = from;
    to_ = to;
    showPeriod();
    refresh();
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();   // Sales Today and the alerts follow the clock
}

void DashboardView::showCharts() {
    Store& store = context_.store;
    DashboardService::Cache& figures = DashboardService::Cache::shared();
    const DashboardService::SalesSeries& series = figures.salesOverTime(store, from_, to_);
    if (shownSeries_ != series) {
        shownSeries_ = series;
        salesCard_->setTitle(ChartHits::salesTitle(series.weekly));
        if (ChartHits::anyAmount(series)) {
            salesChart_->setSeries(series);
            salesCard_->showChart(salesChart_);
        } else {
            salesCard_->showEmpty(QStringLiteral("No sales in this period"));
        }
    }
    const std::vector<DashboardService::Bar>& best = figures.bestSellers(store, from_, to_, 8);
    if (shownBest_ != best) {
        shownBest_ = best;
        bestCard_->setSubtitle(ChartHits::bestSellersSubtitle(best.size()));
        if (best.empty()) {
            bestCard_->showEmpty(QStringLiteral("Nothing sold in this period"));
        } else {
            bestChart_->setFixedHeight(ChartHits::barChartHeight(best.size()));
            bestChart_->setBars(best, ChartHits::bestSellerFigure, ChartHits::barScale(best, 1.35));
            bestCard_->showChart(bestChart_);
        }
    }
    const std::vector<DashboardService::Bar> stock = ChartHits::keptStockBars(figures.stockByCategory(store));
    if (shownStock_ != stock) {
        shownStock_ = stock;
        if (ChartHits::anyAmount(stock)) {
            stockChart_->setFixedHeight(ChartHits::barChartHeight(stock.size()));
            stockChart_->setBars(stock, ChartHits::stockFigure, ChartHits::barScale(stock, 1.6));
            stockCard_->showChart(stockChart_);
        } else {
            stockCard_->showEmpty(QStringLiteral("No stock on hand"));
        }
    }
}

void DashboardView::refresh() {
    Store& store = context_.store;
    const QDateTime now = QDateTime::currentDateTime();
    // The period first: its one fetch of sales then serves today's figures too.
    const SalesAnalytics::Row& total = DashboardService::Cache::shared().periodTotal(store, from_, to_);
    const DashboardService::Tiles& t = DashboardService::Cache::shared().tiles(store, now);
    const QColor secondary = Style::secondaryText(this);
    tiles_[inventoryValue]->setContent(Currency::format(t.inventoryValue),
                                       QStringLiteral("at cost \u00B7 ") + Quantity::format(t.units) + QStringLiteral(" units"),
                                       kTeal, QStringLiteral("Open the Inventory Valuation report"));
    tiles_[products]->setContent(QString::number(t.productCount), QString::number(t.skuCount) + QStringLiteral(" SKUs"),
                                 Style::color(Style::Color::blue), QStringLiteral("Show all active products"));
    tiles_[lowStock]->setContent(QString::number(t.lowStockCount), QStringLiteral("at or below reorder point"),
                                 t.lowStockCount > 0 ? Style::color(Style::Color::orange) : secondary,
                                 QStringLiteral("Show the products that are low"));
    tiles_[outOfStock]->setContent(QString::number(t.outOfStockCount), QStringLiteral("nothing left to sell"),
                                   t.outOfStockCount > 0 ? Style::color(Style::Color::red) : secondary,
                                   QStringLiteral("Show the products that are out"));
    tiles_[salesToday]->setContent(Currency::format(t.salesToday), salesTodayNote(t.salesTodayCount),
                                   Style::color(Style::Color::green), QStringLiteral("Show today's sales"));
    tiles_[netSales]->setContent(Currency::format(cents(total.sales - total.returns)),
                                 QStringLiteral("this period, before tax"), kIndigo,
                                 QStringLiteral("Show the sales in this period"));
    arrange();
    showCharts();
    const UnusualChangeRule rule(store.first<AppSettings>());
    alerts_->setAlerts(AlertService::Cache::shared().alerts(store, rule, now), rule);
}

// ---- the sidebar row ---------------------------------------------------------------------------------

QString DashboardSidebarLabel::tooltipText(int count) {
    if (count == 0) return QStringLiteral("No alerts");
    return QString::number(count) + (count == 1 ? QStringLiteral(" alert") : QStringLiteral(" alerts")) +
           QStringLiteral(" on the dashboard");
}

DashboardSidebarLabel::DashboardSidebarLabel(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("dashboardSidebarLabel"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    // The icon and the title where the other rows of the sidebar draw theirs.
    row->setContentsMargins(2, 0, 8, 0);
    row->setSpacing(7);
    icon_ = new QLabel(this);
    title_ = new QLabel(QStringLiteral("Dashboard"), this);
    title_->setObjectName(QStringLiteral("sidebarTitle"));
    auto* icon = icon_;
    auto* title = title_;
    badge_ = new Badge(QString(), palette().color(QPalette::HighlightedText), Style::color(Style::Color::red), this);
    badge_->setObjectName(QStringLiteral("alertBadge"));
    row->addWidget(icon);
    row->addWidget(title, 1);
    row->addWidget(badge_);
    connect(&context_.store, &Store::changed, this, [this](const ChangeSet& changes) {
        if (!onlyTheLog(changes)) refresh();
    });
    connect(&context_.actions, &ActionBus::sectionChanged, this, &DashboardSidebarLabel::refresh);
    showSelected(false);
    refresh();
}

// Drawn as the sidebar's other rows are: the symbol in the accent colour, and both in the selected
// text colour while the row is selected.
void DashboardSidebarLabel::showSelected(bool selected) {
    // Each change of the store asks again; the same look is not drawn again (the window's first frame
    // is followed at once by the sign-in's log entry).
    if (shownSelected_ == selected) return;
    shownSelected_ = selected;
    const QColor symbol = selected ? palette().color(QPalette::HighlightedText) : Style::color(Style::Color::blue);
    icon_->setPixmap(Symbols::pixmap(QStringLiteral("gauge.with.dots.needle.33percent"), symbol, 18));
    Style::setTextColor(title_, palette().color(selected ? QPalette::HighlightedText : QPalette::WindowText));
}

QListWidgetItem* DashboardSidebarLabel::item() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* list = qobject_cast<QListWidget*>(w);
        if (!list) continue;
        for (int i = 0; i < list->count(); ++i)
            if (list->itemWidget(list->item(i)) == this) return list->item(i);
        return nullptr;
    }
    return nullptr;
}

void DashboardSidebarLabel::refresh() {
    const UnusualChangeRule rule(context_.store.first<AppSettings>());
    count_ = int(AlertService::Cache::shared().alerts(context_.store, rule, QDateTime::currentDateTime()).size());
    badge_->setText(QString::number(count_));
    badge_->setVisible(count_ > 0);
    setToolTip(tooltipText(count_));
    // The pointer rests on the sidebar's row, not on this label (which lets clicks through): the row
    // carries the same tooltip.
    if (QListWidgetItem* row = item()) {
        row->setToolTip(toolTip());
        if (!watching_) {
            watching_ = true;
            connect(row->listWidget(), &QListWidget::itemSelectionChanged, this, [this] {
                if (QListWidgetItem* r = item()) showSelected(r->isSelected());
            });
        }
        showSelected(row->isSelected());
    }
}

bool DashboardSidebarLabel::showsBadge() const { return !badge_->isHidden(); }

void DashboardSidebarLabel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

} // namespace vl
