#pragma once
// The Dashboard section: the period header, the six tiles of the shop's figures, the three charts, the
// alerts panel, and the sidebar row that counts the alerts. Every figure comes from the insight
// services' shared caches, read again on a change of the store (while the screen is on show), of the
// period, and when the screen is shown; never on a hover or a paint. Clicks leave requests on the
// action bus.
#include "app/AppContext.h"
#include "services/DashboardService.h"
#include "services/SalesAnalytics.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QDateEdit;
class QListWidgetItem;
class QLabel;
class QPushButton;

namespace vl {

class Badge;
class ElidedLabel;
class BannerView;

// One tile: a title with its symbol, the figure and a note, on a rounded card that lights up under
// the pointer; a click runs its action.
class AlertsPanel;
class BarChartView;
class ChartCard;

class DashboardTile final : public QAbstractButton {
    Q_OBJECT
public:
    DashboardTile(const QString& title, const QString& icon, QWidget* parent = nullptr);
    void setContent(const QString& value, const QString& note, const QColor& iconColor, const QString& help);
    QString title() const;
    QString value() const;
    QString note() const;
    QColor iconColor() const { return iconColor_; }
    bool hovering() const { return hovering_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The width that shows the whole figure at its smallest size (0.6 of its own).
    int leastWidth() const { return leastWidth_; }
    static constexpr double kSmallestValueScale = 0.6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitValue();
    // The width sizeHint asks for, worked out when the texts change rather than each time a layout
    // or arrange() asks.
    void measure();
    QString icon_;
    QColor iconColor_;
    QLabel* title_;
    QLabel* symbol_;
    QLabel* value_;
    ElidedLabel* note_;
    QString fullValue_;
    int hintWidth_ = 0;
    int leastWidth_ = 0;
    bool hovering_ = false;
};

class DashboardView final : public QWidget {
    Q_OBJECT
public:
    DashboardView(const AppContext& context, QWidget* parent = nullptr);
    // The period the screen opens on (the last 30 days), and the store's reading of its figures
    // started ahead of the screen (signing in does it while it checks the password).
    static std::pair<QDateTime, QDateTime> firstPeriod(const QDateTime& now);
    static void readAhead(Store& store);

    const QDateTime& from() const { return from_; }
    const QDateTime& to() const { return to_; }
    void setFrom(const QDateTime& from);
    void setTo(const QDateTime& to);
    void setDays(int n);
    void applyPreset(int preset);
    // The range the Net Sales tile asks for: from's day to to, the two taken the other way round when
    // from's day starts after to.
    static std::pair<QDateTime, QDateTime> netSalesRange(const QDateTime& from, const QDateTime& to);
    // " SKUs" and " units" always plural; "1 sale incl. tax" only for exactly one.
    static QString salesTodayNote(qint64 count);

    enum Tile { inventoryValue, products, lowStock, outOfStock, salesToday, netSales, tileCount_ };
    DashboardTile* tile(Tile t) const { return tiles_[t]; }
    ChartCard* salesCard() const { return salesCard_; }
    ChartCard* bestSellersCard() const { return bestCard_; }
    ChartCard* stockCard() const { return stockCard_; }
    BarChartView* salesChart() const { return salesChart_; }
    BarChartView* bestSellersChart() const { return bestChart_; }
    BarChartView* stockChart() const { return stockChart_; }
    AlertsPanel* alertsPanel() const { return alerts_; }
    BannerView* banner() const { return banner_; }
    // Whether the best-sellers and stock cards stand side by side (when the column is wide enough for
    // both charts' figures) or one above the other.
    bool chartsSideBySide() const;
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildCharts(QWidget* parent);
    void showPeriod();
    void showCharts();
    void arrange();

    AppContext context_;
    QDateTime from_;
    QDateTime to_;
    QDateEdit* fromEdit_ = nullptr;
    QDateEdit* toEdit_ = nullptr;
    BannerView* banner_ = nullptr;
    DashboardTile* tiles_[tileCount_] = {};
    ChartCard* salesCard_ = nullptr;
    ChartCard* bestCard_ = nullptr;
    ChartCard* stockCard_ = nullptr;
    BarChartView* salesChart_ = nullptr;
    BarChartView* bestChart_ = nullptr;
    BarChartView* stockChart_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* chartColumn_ = nullptr;
    QBoxLayout* chartPair_ = nullptr;
    AlertsPanel* alerts_ = nullptr;
    // What the charts show, so a refresh that changes nothing draws nothing again.
    std::optional<DashboardService::SalesSeries> shownSeries_;
    std::optional<std::vector<DashboardService::Bar>> shownBest_, shownStock_;
};

// The dashboard's row in the sidebar: its title and symbol, and the number of alerts as a badge.
class DashboardSidebarLabel final : public QWidget {
    Q_OBJECT
public:
    DashboardSidebarLabel(const AppContext& context, QWidget* parent = nullptr);
    int count() const { return count_; }
    bool showsBadge() const;
    // "1 alert on the dashboard", "3 alerts on the dashboard", "No alerts".
    static QString tooltipText(int count);
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSelected(bool selected);
    // The sidebar's row that shows this label, once the sidebar holds it.
    QListWidgetItem* item() const;

    AppContext context_;
    QLabel* icon_;
    QLabel* title_;
    Badge* badge_;
    int count_ = -1;
    bool watching_ = false;
    std::optional<bool> shownSelected_;
};

} // namespace vl
