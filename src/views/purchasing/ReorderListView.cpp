/*
 * Lists what to reorder by supplier, lets the user approve quantities, ask the AI about them and
 * create draft orders; a second class switches between this list and the purchase orders.
 * recompute() fetches the rows from the reorder service into allRows_, and render() rebuilds the
 * widgets from those the search lets through, a batch at a time. followStore() compares
 * signature() to choose between the two. Successful approvals and resets drop the typed text and
 * recompute. Typed figures and AI advice are kept by variant id, outside the widgets, and so
 * survive a rebuild.
 */
#include "views/purchasing/ReorderListView.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/AccessibleRoles.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/Style.h"
#include "components/WrappedLabel.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "platform/Alerts.h"
#include "utilities/Formatting.h"
#include "views/purchasing/PurchaseOrdersView.h"
#include "views/purchasing/PurchasingText.h"
#include "views/purchasing/ReorderAdvicePanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vl {

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(l, Style::secondaryText(parent));
    return l;
}

QLabel* wrappedCaption(const QString& text, QWidget* parent) {
    auto* l = new WrappedLabel(text, parent);
    l->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(l, Style::secondaryText(parent));
    return l;
}

// To the nearest hundredth, halves away from zero: 3.14159 gives 3.14. Used for money and for the
// daily rate shown in a line.
double round2(double x) { return std::round(x * 100) / 100; }

// The four figures of a line, each a caption over its value at the trailing edge of a column 62 wide,
// 12 apart: drawn by one widget rather than laid out from eight labels, since a long list has many lines.
class MetricStrip : public QWidget {
public:
    static constexpr int kColumn = 62;
    static constexpr int kGap = 12;

    MetricStrip(std::vector<std::pair<QString, QString>> figures, QWidget* parent)
        : QWidget(parent), figures_(std::move(figures)) {
        setObjectName(QStringLiteral("lineFigures"));
        QStringList spoken;
        for (const auto& [label, value] : figures_) spoken << label + QLatin1Char(' ') + value;
        // Text painted by hand is invisible to a screen reader, so the figures are also put into
        // the name, as in "On Hand 5, On Order 0".
        setAccessibleName(spoken.join(QStringLiteral(", ")));
        const QFontMetrics caption(Style::font(Style::TextStyle::caption));
        const QFontMetrics body(font());
        // The last column has no gap after it: four figures take 4 * 74 - 12 = 284. The height is
        // caption, 4 of air and value, the same sum by which paintEvent() places the two texts.
        setFixedSize(int(figures_.size()) * (kColumn + kGap) - kGap, caption.height() + 4 + body.height());
    }
    const std::vector<std::pair<QString, QString>>& figures() const { return figures_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFont captionFont = Style::font(Style::TextStyle::caption);
        const int captionHeight = QFontMetrics(captionFont).height();
        const QColor secondary = Style::secondaryText(this);
        for (size_t i = 0; i < figures_.size(); ++i) {
            // Columns start 74 apart, at 0, 74, 148 and 222. Both texts are aligned right within
            // the 62, so figures of several lines stand under each other.
            const int x = int(i) * (kColumn + kGap);
            p.setFont(captionFont);
            p.setPen(secondary);
            p.drawText(QRect(x, 0, kColumn, captionHeight), Qt::AlignRight | Qt::AlignVCenter, figures_[i].first);
            p.setFont(font());
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(x, captionHeight + 4, kColumn, height() - captionHeight - 4), Qt::AlignRight | Qt::AlignVCenter,
                       figures_[i].second);
        }
    }

private:
    std::vector<std::pair<QString, QString>> figures_;
};

} // namespace

// settings_ has to exist before build(), which already asks daysOfCover() for the value of the
// stepper. The final render() runs on an empty allRows_ and only gives the buttons and texts a
// first state.
ReorderListView::ReorderListView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("reorderListView"));
    settings_ = new LiveQuery<AppSettings>(context_.store, {}, {}, {}, this);
    build();
    // Each change of the store may move the change key; the lines are computed only when it does.
    connect(&context_.store, &Store::changed, this, &ReorderListView::followStore);
    // Permissions decide whether the AI button is seen at all, so the screen is redrawn when they
    // change; the rows themselves do not depend on them and are not computed again.
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        refreshAIStatus();
        render();
    });
    connect(settings_, &LiveQueryBase::changed, this, &ReorderListView::refreshAIStatus);
    connect(&context_.environment.ai(), &AIAssistant::keyChanged, this, &ReorderListView::refreshAIStatus);
    // The lines are computed when the screen appears (showEvent), not before.
    render();
}

ReorderListView::~ReorderListView() {
    // The popover closes as it goes, and must not tell a screen that is half gone.
    if (popover_) {
        // The popover was made without a parent, so no parent deletes it together with this
        // screen; it has to be done by hand.
        popover_->disconnect(this);
        delete popover_;
    }
}

// Null while there is no settings record. setDaysOfCover() and the AI calls pass that null on as
// it is.
AppSettings* ReorderListView::firstSettings() const {
    const auto& all = settings_->results();
    return all.empty() ? nullptr : all.front();
}

// Falls back to 14 without a settings record, so that the stepper, the explanation and the
// computation all show and use the same figure.
int ReorderListView::daysOfCover() const {
    const auto& rows = settings_->results();
    return rows.empty() ? 14 : int(rows.front()->reorderDaysOfCover());
}

// A text that differs whenever the rows may have to be computed again; only equality matters,
// nobody parses it. Anything new that the computation depends on has to be added here, or
// followStore() would go on showing old figures after it changed.
QString ReorderListView::signature() const {
    Store& store = context_.store;
    // The movements' generation stands for their number: it moves on every movement added or deleted
    // (and on a change of one), and reading it costs nothing, where counting a million movements in
    // SQLite costs ten milliseconds on every change of the store.
    QString key = QString::number(daysOfCover()) + u'|' + QString::number(store.count<ProductVariant>()) + u'|' +
                  QString::number(store.generation(Entity::StockMovement)) + u'|';
    // The orders' and their lines' generations stand for each order's status and number of lines: they
    // move on every change of those (and on other edits of an order or a line, which recompute too),
    // where reading every order's lines would bring a shop's 75,000 order lines into memory.
    key += QString::number(store.generation(Entity::PurchaseOrder)) + u',' +
           QString::number(store.generation(Entity::PurchaseOrderLine)) + u'|';
    // 17 significant digits are enough to tell any two doubles apart. With the usual six, the
    // times 123456789 and 123456849 would both read "1.23457e+08", and approving the same quantity
    // again a minute later would go unnoticed.
    QStringList approvals;
    for (const ReorderApproval* a : store.fetch<ReorderApproval>())
        approvals << QString::number(a->quantity(), 'g', 17) + QString::number(a->approvedAtInstant().secs, 'g', 17);
    key += approvals.join(u',');
    // A product save that swaps one variant for another keeps every count; the generation moves.
    key += u'|' + QString::number(store.generation(Entity::ProductVariant));
    return key;
}

void ReorderListView::followStore() {
    // Off screen nothing is drawn: showing the screen again computes the lines afresh.
    if (!isVisible()) return;
    // With an equal key the quantities stand, but a line also reads things straight from the
    // models, such as the item's name, so it is drawn again all the same.
    if (signature() != lastSignature_) recompute();
    else render();
}

void ReorderListView::recompute() {
    allRows_ = context_.environment.reorder().rows(daysOfCover(), QDateTime::currentDateTime());
    // Kept together with the rows it belongs to. If it were left out, the next change of the store
    // would be compared with an older key and cause a second computation for nothing.
    lastSignature_ = signature();
    render();
}

void ReorderListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only queues the reading of the status for the next turn of the event loop, so it does not
    // hold up the computation that follows.
    refreshAIStatus();
    // From a store just opened the lines read a month of sales first.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    recompute();
    QApplication::restoreOverrideCursor();
}

// The rows the search lets through, as copies, in the order the service gave them. The search
// ignores case and outer spaces and looks for the text anywhere in the name, the SKU or the
// supplier, so " MILK " finds "Oat milk 1 l".
std::vector<ReorderService::Row> ReorderListView::rows() const {
    const QString key = search_->text().trimmed().toLower();
    if (key.isEmpty()) return allRows_;
    std::vector<ReorderService::Row> out;
    for (const ReorderService::Row& r : allRows_) {
        // Rows are kept between computations and point at variants, so one may have been deleted
        // since. Its name and SKU must not be read, and it simply does not match.
        if (!r.variant || !r.variant->isLive()) continue;
        if (r.variant->displayName().toLower().contains(key) || r.variant->sku().toLower().contains(key) ||
            r.supplierName.toLower().contains(key))
            out.push_back(r);
    }
    return out;
}

// Groups by the supplier's name without sorting: groups appear in the order of their first row,
// and rows keep their order within a group. Rows for A, B, A become A with the first and third,
// then B with the second.
std::vector<std::pair<QString, std::vector<ReorderService::Row>>> ReorderListView::groups(const std::vector<ReorderService::Row>& rows) {
    std::vector<std::pair<QString, std::vector<ReorderService::Row>>> out;
    for (const ReorderService::Row& r : rows) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == r.supplierName; });
        if (it == out.end()) out.push_back({r.supplierName, {r}});
        else it->second.push_back(r);
    }
    return out;
}

// Stricter than what rowView() calls approved: a live approval for 0 gives the line its green
// badge and a Reset button, but it is not counted here, and so does not count towards the footer
// or the Create button.
bool ReorderListView::isApproved(const ReorderService::Row& row) {
    return row.approval && row.approval->isLive() && row.approval->quantity() > 0;
}

// Uses the approved quantity if there is a live approval, else the suggestion: 12 at 2.35 is
// 28.20. Text typed into the field but not approved yet has no influence.
double ReorderListView::value(const ReorderService::Row& row) {
    const bool has = row.approval && row.approval->isLive();
    return round2((has ? row.approval->quantity() : row.result.quantity) * row.unitCost);
}

QString ReorderListView::footerText() const { return footerText(rows()); }

// Sums approved lines only, and only among those passed in, so the footer narrows with the search.
// Three rows with two approved at 28.20 and 10.00 read as 3 lines, 2 approved and 38.20.
QString ReorderListView::footerText(const std::vector<ReorderService::Row>& shown) {
    int approved = 0;
    double sum = 0;
    for (const auto& r : shown)
        if (isApproved(r)) {
            ++approved;
            sum += value(r);
        }
    return QString::number(shown.size()) + QStringLiteral(" line(s) \u00B7 ") + QString::number(approved) +
           QStringLiteral(" approved \u00B7 ") + Currency::format(sum) + QStringLiteral(" approved to order");
}

// Null for a line that is filtered out or not built yet: the maps know only the widgets that exist
// at the moment. The same goes for the two methods below.
QLineEdit* ReorderListView::orderField(const QUuid& id) const { return fields_.value(id); }
QPushButton* ReorderListView::approveButton(const QUuid& id) const { return approveButtons_.value(id); }
QPushButton* ReorderListView::resetButton(const QUuid& id) const { return resetButtons_.value(id); }

// Makes the parts that stay for the life of the screen: toolbar, banner, the stack with the empty
// state and the list, and the footer. The lines are not made here; listHost_ starts empty and
// render() fills it.
void ReorderListView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 12, 12, 12);
    headerColumn->setSpacing(8);
    auto* bar = new QHBoxLayout;
    search_ = new QLineEdit(header);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Search item, SKU or supplier"));
    search_->setAccessibleName(QStringLiteral("Search item, SKU or supplier"));
    search_->setClearButtonEnabled(true);
    bar->addWidget(search_, 1);
    days_ = new QSpinBox(header);
    days_->setObjectName(QStringLiteral("daysOfCover"));
    days_->setRange(0, 180);
    days_->setPrefix(QStringLiteral("Days of Cover: "));
    days_->setAccessibleName(QStringLiteral("Days of Cover"));
    days_->setToolTip(QStringLiteral("Days of sales to cover after the delivery arrives, on top of the supplier's lead time"));
    // Set before valueChanged is connected further down, so the starting value is not taken for a
    // change by the user.
    days_->setValue(daysOfCover());
    bar->addWidget(days_);
    askAI_ = new QPushButton(header);
    askAI_->setObjectName(QStringLiteral("askAIButton"));
    askAI_->setAccessibleName(QStringLiteral("Ask AI for Advice"));
    askAI_->setAutoDefault(false);
    {
        // As wide as its wider label, so the toolbar does not move while the question is out.
        const QFontMetrics fm(askAI_->font());
        askAI_->setMinimumWidth(std::max(fm.horizontalAdvance(QStringLiteral("Ask AI for Advice")),
                                         fm.horizontalAdvance(QStringLiteral("Asking the AI\u2026"))) + 56);
    }
    bar->addWidget(askAI_);
    // Eight steps of 90 ms make one turn in 720 ms. The timer is only set up here;
    // showAIButtonState() starts and stops it.
    spin_ = new QTimer(this);
    spin_->setInterval(90);
    connect(spin_, &QTimer::timeout, this, [this] {
        spinStep_ = (spinStep_ + 1) % 8;
        askAI_->setIcon(spinnerFrame(spinStep_, askAI_->palette().color(QPalette::ButtonText)));
    });
    approveAll_ = new QPushButton(Style::icon(QStringLiteral("checkmark.circle")), QStringLiteral("Approve All"), header);
    approveAll_->setObjectName(QStringLiteral("approveAllButton"));
    approveAll_->setToolTip(QStringLiteral("Approve every Automatic line at its suggested quantity"));
    bar->addWidget(approveAll_);
    create_ = new QPushButton(header);
    create_->setObjectName(QStringLiteral("createOrdersButton"));
    Style::makeProminent(create_, QStringLiteral("doc.badge.plus"));
    create_->setToolTip(QStringLiteral("One draft order per supplier from the approved lines"));
    bar->addWidget(create_);
    for (QWidget* w : {static_cast<QWidget*>(search_), static_cast<QWidget*>(days_), static_cast<QWidget*>(askAI_),
                       static_cast<QWidget*>(approveAll_), static_cast<QWidget*>(create_)})
        w->setMinimumHeight(28);
    headerColumn->addLayout(bar);
    explanation_ = wrappedCaption(QString(), header);
    explanation_->setObjectName(QStringLiteral("explanation"));
    headerColumn->addWidget(explanation_);
    column->addWidget(header);
    column->addWidget(Style::divider(this));
    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    content_ = new QStackedWidget(this);
    empty_ = new EmptyStateView(QStringLiteral("checkmark.seal"), QString(), QString(), content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    auto* scroll = new QScrollArea(content_);
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("reorderLines"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both signals are needed. Scrolling moves the value, but when the lines built so far do not
    // fill the view there is nothing to scroll, and only a change of the range tells that more may
    // be wanted.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReorderListView::buildMoreIfNear);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ReorderListView::buildMoreIfNear);
    // The signal belongs to the application and reports every focus change in it, so followFocus()
    // has to sort out those inside the list. Passing this as context ends the connection with the
    // screen.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { followFocus(now); });
    listHost_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(listHost_);
    listLayout_->setContentsMargins(12, 8, 12, 8);
    listLayout_->setSpacing(6);
    scroll->setWidget(listHost_);
    // The order counts: the empty state is page 0 and the list page 1, and render() selects the
    // list by that index.
    content_->addWidget(empty_);
    content_->addWidget(scroll);
    column->addWidget(content_, 1);
    column->addWidget(Style::divider(this));
    footer_ = caption(QString(), this);
    footer_->setObjectName(QStringLiteral("footerLine"));
    footer_->setContentsMargins(12, 6, 12, 6);
    column->addWidget(footer_);

    // A new search starts the list again at its top.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        render(false);
        scroll_->verticalScrollBar()->setValue(0);
    });
    connect(days_, &QSpinBox::valueChanged, this, [this](int d) {
        // Reacts only to a value that differs from the stored one, so a value that is merely shown
        // again is not written back.
        if (d != daysOfCover()) setDaysOfCover(d);
    });
    // The rows are taken at the click, after the search, so a narrowed list asks the AI about the
    // visible suppliers and items only.
    connect(askAI_, &QPushButton::clicked, this, [this] { askAI(rows()); });
    connect(approveAll_, &QPushButton::clicked, this, &ReorderListView::approveAll);
    connect(create_, &QPushButton::clicked, this, &ReorderListView::confirmCreate);
}

// Builds one line and enters its field, buttons and panel in the maps under the variant's id,
// which is how the other methods find them. The row must have a variant. Handlers that need the
// row capture a copy, because allRows_ may have been replaced by the time of the click.
QWidget* ReorderListView::rowView(const ReorderService::Row& row, QWidget* parent) {
    ProductVariant* v = row.variant;
    // Any live approval counts here, even one for 0, since the user has decided and must be able
    // to reset it.
    const bool approved = row.approval && row.approval->isLive();
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("reorderLine"));
    // The mark by which render() recognises the line again after a rebuild, to put the keyboard
    // focus back where it was.
    line->setProperty("variantID", v->id());
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(12);
    auto* item = new QVBoxLayout;
    item->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* name = new WrappedLabel(v->displayName(), line);
    name->setFont(Style::font(Style::TextStyle::body, QFont::Medium));
    nameRow->addWidget(name, 1);
    if (v->product() && v->product()->isSample()) nameRow->addWidget(new SampleBadge(line));
    nameRow->addWidget(new StockBadge(v->stockStatus(), line));
    item->addLayout(nameRow);
    // Joined only from the parts that exist, so no separator is left hanging: "AB-1 · packs of 6",
    // or just one of the two. A pack size of 1 is not worth a mention.
    QStringList skuParts;
    if (!v->sku().isEmpty()) skuParts << v->sku();
    if (v->product() && v->product()->packSize() > 1) skuParts << QStringLiteral("packs of ") + Quantity::format(v->product()->packSize());
    item->addWidget(caption(skuParts.join(QStringLiteral(" \u00B7 ")), line));
    auto* working = wrappedCaption(row.result.working, line);
    working->setObjectName(QStringLiteral("working"));
    item->addWidget(working);
    if (approved && !row.approval->aiReason().isEmpty()) {
        auto* ai = new WrappedLabel(QStringLiteral("Approved from an AI suggestion: ") + row.approval->aiReason(), line);
        ai->setFont(Style::font(Style::TextStyle::caption));
        Style::setTextColor(ai, Style::color(Style::Color::purple));
        item->addWidget(ai);
    }
    if (const auto found = advice_.constFind(v->id()); found != advice_.constEnd()) {
        // A copy, because acceptAdvice() takes the entry out of advice_ and still needs the
        // quantity for its message afterwards.
        const ReorderAdvice advice = *found;
        item->addSpacing(2);
        auto* panel = new ReorderAdvicePanel(advice, v->displayName(), line);
        connect(panel, &ReorderAdvicePanel::acceptRequested, this, [this, advice, row] { acceptAdvice(advice, row); });
        connect(panel, &ReorderAdvicePanel::dismissRequested, this, [this, id = v->id()] { dismissAdvice(id); });
        connect(panel, &ReorderAdvicePanel::figuresRequested, this, [this, id = v->id()] { showFigures(id); });
        item->addWidget(panel);
        panels_.insert(v->id(), panel);
    }
    h->addLayout(item, 1);
    h->addSpacing(8);
    h->addWidget(new MetricStrip({{QStringLiteral("On Hand"), Quantity::format(row.onHand)},
                                  {QStringLiteral("On Order"), Quantity::format(row.onOrder)},
                                  {QStringLiteral("A Day"), Quantity::format(round2(row.result.dailyRate))},
                                  {QStringLiteral("Suggested"), Quantity::format(row.result.quantity)}},
                                 line),
                 0, Qt::AlignTop);

    auto* order = new QVBoxLayout;
    order->setSpacing(4);
    auto* orderLabel = caption(QStringLiteral("Order"), line);
    orderLabel->setAlignment(Qt::AlignRight);
    order->addWidget(orderLabel);
    auto* field = new QLineEdit(line);
    field->setObjectName(QStringLiteral("orderField"));
    field->setAccessibleName(QStringLiteral("Order, ") + v->displayName());
    field->setFixedWidth(64);
    field->setAlignment(Qt::AlignRight);
    const QUuid id = v->id();
    // Typed text comes first, then the approved quantity, then the suggestion. If 15 was typed
    // over a suggestion of 12 and a sale elsewhere causes a rebuild, the new field still shows 15.
    field->setText(quantities_.contains(id) ? quantities_.value(id)
                                            : Quantity::format(approved ? row.approval->quantity() : row.result.quantity));
    // textEdited fires for the user's own changes and not for setText(), so a figure the program
    // put in is never remembered as typed.
    connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) { quantities_.insert(id, text); });
    connect(field, &QLineEdit::returnPressed, this, [this, row] { approve(row); });
    order->addWidget(field);
    order->addStretch(1);
    h->addLayout(order);
    fields_.insert(id, field);

    auto* status = new QWidget(line);
    status->setMinimumWidth(170);   // wider only when Reset and Update need it at a large font
    auto* sc = new QVBoxLayout(status);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->setSpacing(6);
    auto* badge = new TagBadge(row.status(), Style::color(approved ? Style::Color::green : Style::Color::gray), status);
    badge->setObjectName(QStringLiteral("statusBadge"));
    if (approved) {
        QString tip = PurchasingText::dateTimeText(row.approval->approvedAt());
        // An approval at another quantity than suggested keeps the suggestion beside it, so the
        // tip shows what was departed from.
        if (row.approval->wasEdited()) tip += QStringLiteral(" \u00B7 suggested ") + Quantity::format(row.approval->suggestedQuantity());
        badge->setToolTip(tip);
    } else {
        badge->setToolTip(QStringLiteral("Worked out from sales; changes as stock and sales change"));
    }
    sc->addWidget(badge, 0, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    if (approved) {
        auto* reset = new QPushButton(QStringLiteral("Reset"), status);
        reset->setObjectName(QStringLiteral("resetButton"));
        reset->setToolTip(QStringLiteral("Back to the automatic suggestion"));
        reset->setAccessibleName(QStringLiteral("Reset ") + v->displayName());
        reset->setMinimumWidth(reset->sizeHint().width());
        // The local button hides the method of the same name, hence the explicit this->; approve
        // below is the same case.
        connect(reset, &QPushButton::clicked, this, [this, row] { this->reset(row); });
        buttons->addWidget(reset);
        resetButtons_.insert(id, reset);
    }
    auto* approve = new QPushButton(approved ? QStringLiteral("Update") : QStringLiteral("Approve"), status);
    // The same object name whether the button says Approve or Update, so the focus finds its way
    // back to it after an approval changes the text.
    approve->setObjectName(QStringLiteral("approveButton"));
    // Every line has one: the name says which line it approves.
    approve->setAccessibleName(approve->text() + QLatin1Char(' ') + v->displayName());
    Style::makeProminent(approve, QStringLiteral("checkmark"));
    approve->setMinimumWidth(approve->sizeHint().width());
    connect(approve, &QPushButton::clicked, this, [this, row] { this->approve(row); });
    buttons->addWidget(approve);
    approveButtons_.insert(id, approve);
    sc->addLayout(buttons);
    h->addWidget(status, 0, Qt::AlignTop);
    return line;
}

// Continues the plan where the last call stopped and builds up to count lines, across groups if
// need be. With groups of 3 and 5 lines and a count of 4 it finishes the first group and makes one
// line of the second; the next call goes on at the second group's second line. plannedGroup_,
// plannedLine_ and section_ carry the position.
void ReorderListView::buildLines(int count) {
    while (count > 0 && plannedGroup_ < planned_.size()) {
        const auto& [name, lines] = planned_[plannedGroup_];
        // The first line of a group brings its section and heading with it. Later lines of the
        // group, perhaps from another call, are added to the section kept in section_.
        if (plannedLine_ == 0) {
            auto* section = new QWidget(listHost_);
            section->setObjectName(QStringLiteral("supplierSection"));
            section_ = new QVBoxLayout(section);
            section_->setContentsMargins(0, 6, 0, 0);
            auto* head = new QHBoxLayout;
            auto* title = new QLabel(name.isEmpty() ? QStringLiteral("No supplier") : name, section);
            title->setObjectName(QStringLiteral("supplierTitle"));
            title->setFont(Style::font(Style::TextStyle::headline));
            head->addWidget(title);
            head->addStretch(1);
            // Taken over the whole group, not just the lines built so far, so the heading is right
            // from the start.
            double sum = 0;
            for (const auto& r : lines) sum += value(r);
            auto* summary = caption(QString::number(lines.size()) + QStringLiteral(" line(s) \u00B7 ") + Currency::format(sum), section);
            summary->setObjectName(QStringLiteral("supplierSummary"));
            head->addWidget(summary);
            section_->addLayout(head);
            listLayout_->insertWidget(listLayout_->count() - 1, section);   // before the closing stretch
            section->show();   // now, not in the next turn as a layout would: the next look at the height counts it
        }
        QWidget* line = rowView(lines[plannedLine_], section_->parentWidget());
        section_->addWidget(line);
        // A widget added to a parent already on screen starts hidden; shown now, it counts at once
        // when the list's height is asked for.
        line->show();
        lineWidgets_.push_back(line);
        ++builtLines_;
        --count;
        // With the group finished, plannedLine_ returns to 0, which makes the next line open a new
        // section. Past the last group the plan is used up and buildLines() does nothing.
        if (++plannedLine_ == lines.size()) {
            ++plannedGroup_;
            plannedLine_ = 0;
        }
    }
}

int ReorderListView::builtLines() const { return builtLines_; }

void ReorderListView::buildMoreIfNear() {
    // Looked at once the layout has settled: while the list is rebuilt its range passes through 0.
    if (nearCheckPending_ || plannedGroup_ >= planned_.size()) return;
    // A scroll can send many signals in one turn; the flag turns them into a single look.
    nearCheckPending_ = true;
    QTimer::singleShot(0, this, [this] {
        nearCheckPending_ = false;
        // Asked again because a render() or a Tab key may have moved or used up the plan while
        // this call was waiting.
        if (plannedGroup_ >= planned_.size()) return;
        // The height the lines need, from the layout itself: the scroll bar's range follows it only
        // once the scroll area has had its turn.
        const int width = scroll_->viewport()->width();
        // Wrapped texts grow taller as the column gets narrower, so the height is asked for at the
        // present width of the view where the layout can tell it.
        const int needed = listHost_->hasHeightForWidth() ? listHost_->heightForWidth(width) : listHost_->sizeHint().height();
        // The lower edge of what the user sees. In a view 600 high scrolled to 1000 that is 1600:
        // lines needing 1800 leave 200, under the 300 required, and another batch is built; lines
        // needing 2000 are enough.
        const int seen = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height();
        // Half a screen ahead of the user, so scrolling never meets the end of what is built.
        if (needed - seen < scroll_->viewport()->height() / 2) {
            buildLines(kLinesPerBatch);
            // Not a deep recursion: it only queues another look, so the layout settles between
            // batches. It ends when enough lies ahead or the plan is used up.
            buildMoreIfNear();
        }
    });
}

// The keyboard's counterpart to buildMoreIfNear(). Focus changes during a rebuild are ignored,
// because render() moves the focus itself and its lines are only partly there.
void ReorderListView::followFocus(QWidget* now) {
    if (rebuilding_ || !now || plannedGroup_ >= planned_.size() || !listHost_->isAncestorOf(now)) return;
    // Tab within the last few lines built: the next ones are built, so the keyboard reaches every line.
    const size_t from = lineWidgets_.size() > 3 ? lineWidgets_.size() - 3 : 0;
    // With 40 lines built this looks at indexes 37 to 39; with three or fewer, at all of them.
    for (size_t i = from; i < lineWidgets_.size(); ++i)
        if (lineWidgets_[i] == now || lineWidgets_[i]->isAncestorOf(now)) {
            // Returns straight after building: the call appends to lineWidgets_, and the loop
            // would otherwise walk on into the new lines.
            buildLines(kLinesPerBatch);
            return;
        }
}

// Redraws everything from allRows_ without computing quantities: first the toolbar texts and
// counts, then the list. For the list it notes the focused control, takes the old lines away,
// plans the groups, builds the first lines and puts focus and popover back. Old widgets are gone
// from the maps after this, so a pointer from orderField() or its neighbours must not be kept
// across it.
void ReorderListView::render(bool keepBuilt) {
    const int days = daysOfCover();
    {
        // Showing the stored value must not look like a change by the user, which would write to
        // the settings from inside a redraw.
        const QSignalBlocker b(days_);
        days_->setValue(days);
    }
    explanation_->setText(QStringLiteral("Suggested from the last 28 days of sales (the last 7 days count twice), each supplier's lead time, ") +
                          QString::number(days) +
                          QStringLiteral(" days of cover and each item's target stock, less what's on hand and on order, rounded up to whole "
                                         "packs. Lines are Automatic until you approve or change them; only approved lines become orders."));
    const auto shown = rows();
    int approved = 0;
    bool anyAutomatic = false;
    for (const auto& r : shown) {
        if (isApproved(r)) ++approved;
        // Approve All has something to do only while a shown line has no live approval. A line
        // approved at 0 is decided and does not count as automatic.
        if (!r.approval || !r.approval->isLive()) anyAutomatic = true;
    }
    approveAll_->setEnabled(anyAutomatic);
    askAI_->setEnabled(!askingAI_ && !shown.empty());
    showAIButtonState();
    create_->setText(QStringLiteral("Create Purchase Orders (") + QString::number(approved) + QStringLiteral(")"));
    create_->setEnabled(approved > 0);
    footer_->setText(footerText(shown));

    // The lines come in as they are needed: the first batch now, more as the list scrolls or the
    // keyboard moves towards its end. A long list (a big shop has well over a thousand lines) would
    // otherwise cost its whole drawing on every keystroke. A change of the store keeps as many lines
    // as were built, so the list stays where the user was.
    const int keep = keepBuilt ? std::max(kLinesPerBatch, builtLines_) : kLinesPerBatch;
    // The keyboard stays on the same control of the same line (a pressed Approve, a typed field); the
    // focus rests on the list while its lines are replaced, so it never wanders to another one.
    std::optional<QUuid> focusLine;
    QString focusName;
    if (QWidget* focused = QApplication::focusWidget(); focused && listHost_->isAncestorOf(focused)) {
        // Climbs from the focused widget to the line that carries the id, since the focus sits on
        // a field or button somewhere inside it.
        for (QWidget* w = focused; w && w != listHost_; w = w->parentWidget())
            if (w->property("variantID").isValid()) focusLine = w->property("variantID").toUuid();
        // Names such as "orderField" repeat in every line, so the name alone would not do: it is
        // looked up later within the line found by the id.
        focusName = focused->objectName();
        scroll_->setFocus();
    }
    rebuilding_ = true;
    // The maps hold bare pointers into the lines about to be removed, so they are emptied first;
    // buildLines() fills them again.
    fields_.clear();
    approveButtons_.clear();
    resetButtons_.clear();
    panels_.clear();
    lineWidgets_.clear();
    while (QLayoutItem* it = listLayout_->takeAt(0)) {
        if (QWidget* w = it->widget()) {
            w->hide();   // gone from the screen now, deleted once the event loop is back
            // Not deleted on the spot: a redraw is often started by a click on a button inside one
            // of these lines, and that button's handler, with the row it captured, is still
            // running.
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it leaves the widget itself
        // alone.
        delete it;
    }
    planned_ = shown.empty() ? decltype(planned_){} : groups(shown);
    plannedGroup_ = 0;
    plannedLine_ = 0;
    builtLines_ = 0;
    section_ = nullptr;
    if (shown.empty()) {
        const bool searching = !search_->text().isEmpty();
        empty_->setContent(QStringLiteral("checkmark.seal"), searching ? QStringLiteral("No matching lines") : QStringLiteral("Nothing to reorder"),
                           searching ? QStringLiteral("Clear the search to see every line.")
                                     : QStringLiteral("Every item has enough stock, or enough on order, to last until a new delivery plus the days of cover."));
        content_->setCurrentWidget(empty_);
        // This branch leaves early, so it has to lift the flag itself; left set, followFocus()
        // would stay silent.
        rebuilding_ = false;
        if (popover_) popover_->close();
        return;
    }
    // The stretch goes in before any section, because buildLines() inserts each one just ahead of
    // the last item.
    listLayout_->addStretch(1);
    buildLines(keep);
    content_->setCurrentIndex(1);
    if (focusLine) {
        for (QWidget* line : lineWidgets_)
            if (line->property("variantID").toUuid() == *focusLine) {
                // The control may no longer exist, as the Reset button after a reset. The focus
                // then stays on the list, where it was parked above.
                if (QWidget* again = line->findChild<QWidget*>(focusName)) again->setFocus();
                break;
            }
    }
    rebuilding_ = false;
    // An open popover follows its line to the line's new button, and closes with its panel.
    if (popover_) {
        ReorderAdvicePanel* panel = figuresFor_ ? panels_.value(*figuresFor_) : nullptr;
        if (!panel) {
            popover_->close();
        } else {
            // The new button has no final position until the layout has run, and anchorTo() reads
            // that position at once.
            listHost_->layout()->activate();
            popover_->anchorTo(panel->figuresButton());
        }
    }
}

// As with the other actions, the permission is asked at the moment of the change, a refusal is
// thrown like any failure of the service, and one handler shows either in the banner.
void ReorderListView::setDaysOfCover(int days) {
    AppSettings* settings = settings_->results().empty() ? nullptr : settings_->results().front();
    try {
        if (!context_.session.can(Permission::managePurchasing)) throw ReorderError::notAllowed();
        context_.environment.reorder().setDaysOfCover(settings, days, context_.session.currentUser());
    } catch (const AppError& e) {
        banner_->showError(e.message());
    }
    // The stepper shows what is stored: 14 without a settings record, the old value after a failure.
    recompute();
}

// Approves at the typed quantity if there is one, else at the quantity already approved, else at
// the suggestion. A field the user has emptied counts as not typed, so it falls back in the same
// way. "abc" is refused with a message and stays in the field.
void ReorderListView::approve(const ReorderService::Row& row) {
    const QUuid id = row.id();
    std::optional<double> quantity;
    if (quantities_.contains(id)) {
        const QString typed = quantities_.value(id);
        // Read from the remembered text, not from the widget, so it works for a line whose field
        // is not built.
        const std::optional<double> read = PurchasingText::quantity(typed);
        if (!typed.trimmed().isEmpty() && !read) {
            banner_->showError(QStringLiteral("\"") + typed + QStringLiteral("\" isn't a number."));
            return;
        }
        quantity = read;
    }
    const double q = quantity ? *quantity : (row.approval && row.approval->isLive() ? row.approval->quantity() : row.result.quantity);
    try {
        if (!context_.session.can(Permission::managePurchasing)) throw ReorderError::notAllowed();
        // No reason is passed, which tells this apart from acceptAdvice(), where the AI's reason
        // goes with the approval.
        context_.environment.reorder().approve(row, q, std::nullopt, context_.session.currentUser(), QDateTime::currentDateTime());
    } catch (const AppError& e) {
        banner_->showError(e.message());
        return;
    }
    // Dropped only after success, so a refused figure is still there to correct, and before
    // recompute(), because rowView() would prefer it to the quantity just approved.
    quantities_.remove(id);
    banner_->clear();
    recompute();
}

void ReorderListView::approveAll() {
    int n = 0;
    try {
        if (!context_.session.can(Permission::managePurchasing)) throw ReorderError::notAllowed();
        n = context_.environment.reorder().approveAll(rows(), context_.session.currentUser(), QDateTime::currentDateTime());
    } catch (const AppError& e) {
        banner_->showError(e.message());
        return;
    }
    // Lines are approved as suggested, so typed figures are dropped; kept, they would cover the
    // approved quantities in the fields.
    quantities_.clear();
    recompute();
    banner_->showSuccess(QStringLiteral("Approved ") + QString::number(n) + QStringLiteral(" line(s) as suggested."));
}

void ReorderListView::reset(const ReorderService::Row& row) {
    try {
        if (!context_.session.can(Permission::managePurchasing)) throw ReorderError::notAllowed();
        context_.environment.reorder().reset(row, context_.session.currentUser());
    } catch (const AppError& e) {
        banner_->showError(e.message());
        return;
    }
    // Without this the field would go on showing the typed figure instead of the suggestion the
    // line has returned to.
    quantities_.remove(row.id());
    recompute();
}

void ReorderListView::confirmCreate() {
    const auto shown = rows();
    int approved = 0;
    // Counted by supplier id, so two suppliers of the same name are two. Lines without a supplier
    // share the empty key: five lines for A, A, B and twice nobody are announced as 3 orders.
    QSet<QString> suppliers;
    for (const auto& r : shown)
        if (isApproved(r)) {
            ++approved;
            suppliers.insert(r.supplierID ? r.supplierID->toString() : QString());
        }
    AlertRequest request;
    request.message = QStringLiteral("Create purchase orders?");
    request.informativeText = QString::number(approved) + QStringLiteral(" approved line(s) become ") + QString::number(suppliers.size()) +
                              QStringLiteral(" draft order(s), one per supplier. Check them on Purchase Orders, then mark each as ordered when you send it.");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Create Orders")};
    // Positions in the list of buttons above: Return creates the orders, Escape cancels.
    // Reordering the buttons means changing both.
    request.defaultButton = 1;
    request.escapeButton = 0;
    // The answer is compared by the button's text, so this text and the one in the list must stay
    // the same; any other answer leaves everything as it is.
    if (Alerts::ask(request) != QStringLiteral("Create Orders")) return;
    std::vector<PurchaseOrder*> made;
    try {
        if (!context_.session.can(Permission::managePurchasing)) throw ReorderError::notAllowed();
        made = context_.environment.reorder().createPurchaseOrders(daysOfCover(), context_.session.currentUser(), QDateTime::currentDateTime());
    } catch (const AppError& e) {
        banner_->showError(e.message());
        return;
    }
    recompute();
    QStringList numbers;
    for (const PurchaseOrder* o : made) numbers << o->number();
    banner_->showSuccess(QStringLiteral("Created ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" as draft orders."));
    // Goes to the first of the new orders; with none made there is nothing to open and the screen
    // stays.
    if (!made.empty()) context_.actions.showPurchaseOrder(made.front()->id());
}

// ---- the section ---------------------------------------------------------------------------------

PurchasingView::PurchasingView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("purchasingView"));
    setWindowTitle(QStringLiteral("Reorder & Purchase Orders"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    picker_ = new QWidget(this);
    picker_->setObjectName(QStringLiteral("tabPicker"));
    auto* row = new QHBoxLayout(picker_);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    reorderTab_ = new QPushButton(title(PurchasingTab::reorder), picker_);
    reorderTab_->setObjectName(QStringLiteral("reorderTab"));
    ordersTab_ = new QPushButton(title(PurchasingTab::orders), picker_);
    ordersTab_->setObjectName(QStringLiteral("ordersTab"));
    markAsSegments({reorderTab_, ordersTab_});
    for (QPushButton* b : {reorderTab_, ordersTab_}) {
        b->setFixedWidth(160);
        row->addWidget(b);
    }
    row->addStretch(1);
    column_->addWidget(picker_);
    // A click does not switch the content itself. It sets the tab on the shared actions, whose
    // signal brings follow() in, so a tab chosen from elsewhere takes the same path.
    connect(reorderTab_, &QPushButton::clicked, this, [this] { context_.actions.setPurchasingTab(PurchasingTab::reorder); });
    connect(ordersTab_, &QPushButton::clicked, this, [this] { context_.actions.setPurchasingTab(PurchasingTab::orders); });
    connect(&context_.actions, &ActionBus::purchasingTabChanged, this, &PurchasingView::follow);
    connect(&context_.session, &SessionStore::permissionsChanged, this, &PurchasingView::follow);
    // Makes the first content; until now there has been only the picker.
    follow();
}

// Without the purchasing permission the orders are shown whatever tab is chosen. The choice itself
// is not altered, so it applies again once the permission is back.
PurchasingTab PurchasingView::shownTab() const {
    if (!context_.session.can(Permission::managePurchasing)) return PurchasingTab::orders;
    return context_.actions.purchasingTab();
}

void PurchasingView::follow() {
    const bool both = context_.session.can(Permission::managePurchasing);
    picker_->setVisible(both);
    const PurchasingTab tab = shownTab();
    // Set from the tab really shown, not from the click, so the segments are right when the
    // permission has overruled the choice.
    reorderTab_->setChecked(tab == PurchasingTab::reorder);
    ordersTab_->setChecked(tab == PurchasingTab::orders);
    // The same tab keeps its content: rebuilding it on every change of permissions would throw
    // away a search, typed quantities and AI advice. The first call passes because there is no
    // content yet.
    if (contentTab_ == tab && content_) return;
    // Left to the event loop, so that a switch set off by a handler inside the old content does
    // not destroy the object that handler is running in.
    if (content_) content_->deleteLater();
    content_ = tab == PurchasingTab::reorder ? static_cast<QWidget*>(new ReorderListView(context_, this))
                                             : static_cast<QWidget*>(new PurchaseOrdersView(context_, this));
    contentTab_ = tab;
    column_->addWidget(content_, 1);
}

} // namespace vl

namespace vl {

// ---- the AI's second opinion -------------------------------------------------------------------

QPushButton* ReorderListView::askAIButton() const {
    return context_.session.can(Permission::useAIAssistant) ? askAI_ : nullptr;
}

QString ReorderListView::aiToolTip() const {
    // Until the status has been read for the first time the tip is the one for a ready assistant.
    switch (aiStatus_.value_or(AIAssistant::Status::ready)) {
    case AIAssistant::Status::ready:
        return QStringLiteral("Ask the AI assistant to check the suggested quantities against 13 months of sales (seasons, "
                              "recent trend). Nothing changes until you accept a suggestion.");
    case AIAssistant::Status::noKey: return AIError(AIError::Kind::noKey).message();
    case AIAssistant::Status::switchedOff: return AIError(AIError::Kind::switchedOff).message();
    }
    return {};
}

void ReorderListView::refreshAIStatus() {
    // Read on the next turn of the loop, once however many reasons came together, and never inside a
    // showing, a change of the store or an answer: the keyring's wait runs an event loop of its own.
    if (statusReadPending_) return;
    statusReadPending_ = true;
    QTimer::singleShot(0, this, [this] {
        statusReadPending_ = false;
        // Checked when the reading runs, not when it was asked for, so the keyring is left alone
        // for a user who may not use the assistant.
        if (!context_.session.can(Permission::useAIAssistant)) return;
        const QPointer<ReorderListView> self(this);
        const AIAssistant::Status status = context_.environment.ai().status(firstSettings());
        if (!self) return;   // that loop may have deleted this screen
        aiStatus_ = status;
        askAI_->setToolTip(aiToolTip());
    });
}

void ReorderListView::showAIButtonState() {
    askAI_->setVisible(context_.session.can(Permission::useAIAssistant));
    if (askingAI_) {
        askAI_->setText(QStringLiteral("Asking the AI\u2026"));
        askAI_->setIcon(spinnerFrame(spinStep_, askAI_->palette().color(QPalette::ButtonText)));
        // Starting a running timer would begin its interval anew, and redraws coming faster than
        // 90 ms would hold the spinner still.
        if (!spin_->isActive()) spin_->start();
    } else {
        spin_->stop();
        askAI_->setText(QStringLiteral("Ask AI for Advice"));
        askAI_->setIcon(Style::icon(QStringLiteral("sparkles")));
        // If no icon can be made for the symbol, its glyph goes into the text instead, so the
        // button keeps its mark.
        if (askAI_->icon().isNull()) askAI_->setText(Style::glyph(QStringLiteral("sparkles")) + QStringLiteral(" Ask AI for Advice"));
    }
}

// One question at a time: askingAI_ is set before the request goes out and turns away further
// calls, while render() keeps the button disabled if the list is redrawn meanwhile.
void ReorderListView::askAI(const std::vector<ReorderService::Row>& rows) {
    if (askingAI_) return;
    askingAI_ = true;
    banner_->clear();
    askAI_->setEnabled(false);
    showAIButtonState();
    // The lines are the ones shown at the click; the answer meets the list as it is when it comes. The
    // assistant hands nothing back once this screen is gone (it still logs the question).
    context_.environment.ai().reorderAdvice(
        rows, daysOfCover(), firstSettings(), context_.session.currentUser(), QDateTime::currentDateTime(), this,
        [this](const AIOutcome<AIAssistant::ReorderAnswer>& outcome) {
            // Cleared first, because the render() at the end reads it to enable the button and
            // stop the spinner.
            askingAI_ = false;
            // An outcome without a value carries an error. In that case advice from an earlier
            // question stays on the lines.
            if (outcome.value) answered(*outcome.value);
            else banner_->showError(outcome.error->message());
            refreshAIStatus();
            render();
        });
}

// Takes the place of all earlier advice, including that on lines this question left out. The
// panels appear with the render() that follows in askAI().
void ReorderListView::answered(const AIAssistant::ReorderAnswer& answer) {
    advice_ = answer.advice;
    const auto differing = std::count_if(advice_.cbegin(), advice_.cend(), &ReorderAdvicePanel::differs);
    QString text = QStringLiteral("The AI looked at ") + QString::number(advice_.size()) + QStringLiteral(" line(s): ");
    text += differing > 0 ? QString::number(differing) + QStringLiteral(" proposal(s) differ from the app's suggestion")
                          : QStringLiteral("it agrees with every suggestion");
    text += QStringLiteral(". Nothing changes until you accept one.");
    if (answer.linesNotAsked > 0)
        text += QStringLiteral(" It was asked about the first ") + QString::number(AIAssistant::kMostReorderLines) +
                QStringLiteral(" lines only; search or approve some lines, then ask again for the rest.");
    banner_->showSuccess(text, SoundEffect::notice);
}

// The same path as approve(), but with the AI's quantity and reason. Text typed into the line's
// field is not used and is dropped on success.
void ReorderListView::acceptAdvice(const ReorderAdvice& advice, const ReorderService::Row& row) {
    try {
        if (!context_.session.can(Permission::managePurchasing)) throw ReorderError::notAllowed();
        context_.environment.reorder().approve(row, advice.quantity, advice.reason, context_.session.currentUser(),
                                               QDateTime::currentDateTime());
    } catch (const AppError& e) {
        banner_->showError(e.message());
        return;
    }
    const QUuid id = row.id();
    // The advice is spent: taken out before recompute(), so the rebuilt line has no panel, and a
    // popover open on it closes.
    advice_.remove(id);
    quantities_.remove(id);
    const QString name = row.variant ? row.variant->displayName() : QString();
    recompute();
    banner_->showSuccess(QStringLiteral("Approved ") + Quantity::format(advice.quantity) + QLatin1Char(' ') + name +
                         QStringLiteral(" from the AI suggestion."));
}

// Advice lives only in this screen, so nothing is written and no quantity changes: a redraw is
// enough. A second dismissal finds nothing to remove and stops here.
void ReorderListView::dismissAdvice(const QUuid& variantID) {
    if (!advice_.remove(variantID)) return;
    render();
}

void ReorderListView::showFigures(const QUuid& variantID) {
    ReorderAdvicePanel* panel = panels_.value(variantID);
    if (!panel || !advice_.contains(variantID)) return;
    // Closed before figuresFor_ is set, since closing reports back and clears that variable; the
    // other way round the new popover would lose its line.
    if (popover_) popover_->close();
    figuresFor_ = variantID;
    // A window of its own, owned by this screen (which deletes it when it goes), not one of its children:
    // it floats over the list rather than being laid out in it.
    auto* popover = new FiguresPopover(advice_.value(variantID), nullptr);
    popover_ = popover;
    connect(popover, &FiguresPopover::closed, this, [this, popover] {
        // A late report from an older popover must not clear the line of the one that has replaced
        // it, so only the current popover, or none at all, counts.
        if (popover_ == popover || !popover_) figuresFor_.reset();
    });
    // Placed before it is shown, so it does not appear somewhere else first and then jump to the
    // button.
    popover->anchorTo(panel->figuresButton());
    popover->show();
}

} // namespace vl
