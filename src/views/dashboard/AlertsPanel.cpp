/*
 * Shows the stock alerts handed to setAlerts(), grouped by kind, and turns clicks into requests on
 * the action bus. The panel keeps its own copy of the alerts and the rule, the set of opened kinds
 * and two rights of the user; when one of these changes, rebuild() drops the groups and makes them
 * again through group() and row(). The panel's one write is marking an unusual change as reviewed.
 * That does not touch its own list: the row goes when setAlerts() next brings a list without it.
 */
#include "views/dashboard/AlertsPanel.h"

#include "app/ActionBus.h"
#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/ElidedLabel.h"
#include "components/Style.h"
#include "components/WrappedLabel.h"
#include "components/Symbols.h"
#include "models/Models.h"
#include "models/Store.h"
#include "services/Permission.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// The texts are string literals, so the bare pointers stay valid for the whole run and the struct
// can be copied freely.
struct KindLook {
    const char* icon;
    QColor color;
    const char* title;
    const char* button;   // none for unusual changes
};

KindLook look(AlertKind kind) {
    switch (kind) {
    case AlertKind::outOfStock:
        return {"xmark.octagon.fill", Style::color(Style::Color::red), "Out of Stock", "Show"};
    case AlertKind::lowStock:
        return {"exclamationmark.triangle.fill", Style::color(Style::Color::orange), "Low Stock", "Show"};
    case AlertKind::overdueOrder:
        return {"clock.badge.exclamationmark.fill", QColor(255, 45, 85), "Overdue Purchase Orders", "Orders"};
    case AlertKind::unusualChange:
        return {"waveform.path.ecg", Style::color(Style::Color::purple), "Unusual Stock Changes", nullptr};
    }
    // The switch has no default, so a compiler that warns about unhandled enum values points here
    // when a kind is added. This return serves a value outside the enum's list.
    return {"", QColor(), "", nullptr};
}

// The label is a fixed square, so the text beside it starts at the same place whether a picture or
// a glyph is shown.
QLabel* symbolLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    const QPixmap picture = Symbols::pixmap(name, color, size);
    // The picture is made in the wanted color. Without one a text glyph takes its place, and that
    // needs the color set on the label.
    if (!picture.isNull()) {
        label->setPixmap(picture);
    } else {
        label->setText(Style::glyph(name));
        Style::setTextColor(label, color);
    }
    return label;
}

QPushButton* linkButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(button, Style::accent());
    // Keeps the button as wide as its text, so that the clickable area does not stretch across the
    // row.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

void paintRounded(QWidget* widget, double radius, double opacity) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel is taken off each side to keep the smoothed edge inside the widget: a width of
    // 100 is filled from 0.5 to 99.5.
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The tint is the palette's text color, mostly transparent, so it darkens a light theme and
    // lightens a dark one without colors of its own.
    p.fillPath(path, Style::withAlpha(widget->palette().color(QPalette::Text), opacity));
}

// A row's rounded background, under its button and its Reviewed button.
class RowBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Lies over the panel's own tint of the same strength, so a row stands out from the panel: two
    // layers of 0.06 cover about 0.116 (1 - 0.94 x 0.94).
    void paintEvent(QPaintEvent*) override { paintRounded(this, 6, 0.06); }
};

// Everything shown of an alert, so a list whose rows would look the same is not built again.
bool sameRows(const std::vector<StockAlert>& a, const std::vector<StockAlert>& b) {
    // With both ends given, std::equal also compares the lengths, so a longer list is unequal and
    // is not read past its end. The order counts too. The target is compared though it is not
    // seen, because the row's click goes there.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StockAlert& x, const StockAlert& y) {
        return x.id == y.id && x.kind == y.kind && x.title == y.title && x.detail == y.detail && x.target == y.target;
    });
}

} // namespace

// ---- a row's button ----------------------------------------------------------------------------------

AlertRowButton::AlertRowButton(const StockAlert& alert, QWidget* parent) : QAbstractButton(parent), id_(alert.id) {
    setObjectName(QStringLiteral("alertRow"));
    setToolTip(QStringLiteral("Open"));
    setAccessibleName(alert.title);
    setAccessibleDescription(alert.detail);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("alertTitle"));
    title_->setFont(Style::font(Style::TextStyle::callout));
    // Ignored makes the layout disregard the text's width, so a long title is cut with an ellipsis
    // and cannot push the row wider than the panel.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Clicks and hovering go through to the button, so the whole row acts as one target. The
    // detail label is set the same way.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setFullText(alert.title);
    detail_ = new ClampedLabel(2, this);
    detail_->setObjectName(QStringLiteral("alertDetail"));
    detail_->setFont(Style::font(Style::TextStyle::caption));
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail_->setAttribute(Qt::WA_TransparentForMouseEvents);
    Style::setTextColor(detail_, Style::secondaryText(this));
    detail_->setFullText(alert.detail);
    column->addWidget(title_);
    column->addWidget(detail_);
}

void AlertRowButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // Whether the texts fit depends on the width, so the tooltip is chosen again at every resize.
    updateToolTip();
}

void AlertRowButton::updateToolTip() {
    const QStringList lines = detail_->shownLines();
    // The detail counts as cut when its last shown line ends in an ellipsis that the full text
    // does not end in. A text that was written with one at its end is therefore not taken for a
    // cut one. The empty test protects back(), which needs at least one line.
    const bool detailCut = !lines.isEmpty() && lines.back().endsWith(QChar(0x2026)) && !detail_->fullText().endsWith(QChar(0x2026));
    if (title_->isElided() || detailCut)
        setToolTip(QStringLiteral("Open\n") + title_->fullText() + u'\n' + detail_->fullText());
    else
        setToolTip(QStringLiteral("Open"));
}

QString AlertRowButton::titleText() const { return title_->fullText(); }
QString AlertRowButton::detailText() const { return detail_->fullText(); }
// The widths are fixed numbers, so the length of the texts has no say in them; the height comes
// from the layout, which the constructor has to have set.
QSize AlertRowButton::sizeHint() const { return {200, layout()->sizeHint().height()}; }
QSize AlertRowButton::minimumSizeHint() const { return {60, layout()->minimumSize().height()}; }

void AlertRowButton::paintEvent(QPaintEvent*) {
    // At rest nothing is drawn here: the labels paint the texts and the box around the button
    // paints the background. Only a press and the keyboard focus add something.
    if (!hasFocus() && !isDown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) p.fillRect(r, Style::withAlpha(Style::accent(), 0.1));
    if (hasFocus()) {
        p.setPen(QPen(Style::accent(), 1));
        p.drawRect(r);
    }
}

// ---- the panel ---------------------------------------------------------------------------------------

QString AlertsPanel::ruleSentence(const UnusualChangeRule& rule) {
    return QStringLiteral("Unusual change: one adjustment of ") + rule.summary() +
           QStringLiteral(". Looked for over the last ") + QString::number(kLookBackDays) + QStringLiteral(" days.");
}

AlertsPanel::AlertsPanel(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("alertsPanel"));
    setFixedWidth(kWidth);
    // Maximum makes the size hint the upper limit, so the panel ends below its content and does
    // not stretch down the screen.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    title_ = new QLabel(QStringLiteral("Alerts"), this);
    title_->setObjectName(QStringLiteral("alertsTitle"));
    title_->setFont(Style::font(Style::TextStyle::headline));
    badge_ = new Badge(QString(), Qt::white, Style::color(Style::Color::red), this);
    badge_->setObjectName(QStringLiteral("alertsBadge"));
    badge_->setFont(Style::font(Style::TextStyle::caption, QFont::Bold));
    titleRow->addWidget(title_);
    titleRow->addWidget(badge_);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // This notice and groups_ both stay in the column for good; rebuild() shows one and hides the
    // other.
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("alertsEmpty"));
    auto* emptyRow = new QHBoxLayout(empty_);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(6);
    const QColor secondary = Style::secondaryText(this);
    emptyRow->addWidget(symbolLabel(QStringLiteral("checkmark.seal"), secondary, 16, empty_), 0, Qt::AlignTop);
    auto* emptyText = new WrappedLabel(QStringLiteral("Nothing needs attention. Stock is above every reorder point, no "
                                                      "deliveries are late and no unusual changes are waiting."),
                                       empty_);
    emptyText->setObjectName(QStringLiteral("alertsEmptyText"));
    emptyText->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(emptyText, secondary);
    emptyRow->addWidget(emptyText, 1);
    column->addWidget(empty_);

    groups_ = new QWidget(this);
    groupsLayout_ = new QVBoxLayout(groups_);
    groupsLayout_->setContentsMargins(0, 0, 0, 0);
    groupsLayout_->setSpacing(10);
    column->addWidget(groups_);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    // Wrapped labels that lay their text out once per width: the panel's layout asks their heights
    // at every width it tries.
    ruleText_ = new WrappedLabel(QString(), this);
    ruleText_->setObjectName(QStringLiteral("ruleText"));
    ruleText_->setTextFormat(Qt::PlainText);
    ruleText_->setFont(Style::font(Style::TextStyle::caption2));
    Style::setTextColor(ruleText_, secondary);
    column->addWidget(ruleText_);
    limits_ = linkButton(QStringLiteral("Change the Alert Limits\u2026"), "alertLimitsButton", this);
    column->addWidget(limits_, 0, Qt::AlignLeft);
    connect(limits_, &QPushButton::clicked, this, [this] {
        ActionBus& bus = context_.actions;
        // The section is changed first, and only if it is another one, so that Settings is the
        // current section when the scroll request is set.
        if (bus.section() != AppSection::settings) bus.setSection(AppSection::settings);
        bus.setSettingsScrollRequest(QStringLiteral("alerts"));
    });

    // Who may review or change the limits follows the signed-in user.
    auto permissions = [this] {
        const bool review = context_.session.can(Permission::reviewUnusualChanges);
        const bool settings = context_.session.can(Permission::changeSettings);
        // Both signals lead here, and one sign-in may send the two. The rows are built again only
        // if one of the two rights has really changed.
        if (review == canReview_ && settings == canChangeSettings_ && built_) return;
        canReview_ = review;
        canChangeSettings_ = settings;
        rebuild();
    };
    connect(&context_.session, &SessionStore::currentUserChanged, this, permissions);
    connect(&context_.session, &SessionStore::permissionsChanged, this, permissions);
    // Read before the first rebuild(), which uses them to decide on the Reviewed buttons and the
    // link to the limits.
    canReview_ = context_.session.can(Permission::reviewUnusualChanges);
    canChangeSettings_ = context_.session.can(Permission::changeSettings);
    rebuild();
}

void AlertsPanel::paintEvent(QPaintEvent*) { paintRounded(this, 10, 0.06); }

void AlertsPanel::setAlerts(const std::vector<StockAlert>& alerts, const UnusualChangeRule& rule) {
    // Returning here keeps the present row widgets, and with them the keyboard focus, when new
    // data brings the same alerts. The rule is compared as well because its sentence stands at the
    // foot of the panel.
    if (built_ && rule == rule_ && sameRows(alerts, alerts_)) return;
    alerts_ = alerts;
    rule_ = rule;
    rebuild();
}

void AlertsPanel::toggle(AlertKind kind) {
    // erase() returns how many it removed: 1 for an open kind, which is then closed, and 0 for a
    // closed one, which is then inserted and so opened.
    if (!expanded_.erase(kind)) expanded_.insert(kind);
    rebuild();
}

std::vector<AlertKind> AlertsPanel::shownKinds() const {
    std::vector<AlertKind> kinds;
    // Goes by allAlertKinds, as rebuild() does, so the kinds come in the order of the groups on
    // screen and not in that of the alerts.
    for (AlertKind k : allAlertKinds)
        if (std::any_of(alerts_.begin(), alerts_.end(), [k](const StockAlert& a) { return a.kind == k; }))
            kinds.push_back(k);
    return kinds;
}

QStringList AlertsPanel::shownRowIDs() const {
    QStringList ids;
    // Old rows stay children of groups_ until the event loop deletes them; the "leaving" mark set
    // in rebuild() keeps them out. Alerts beyond the limit of a collapsed group have no button and
    // are not in the result either.
    for (const AlertRowButton* b : groups_->findChildren<AlertRowButton*>())
        if (!b->property("leaving").toBool()) ids << b->alertID();
    return ids;
}

void AlertsPanel::rebuild() {
    built_ = true;
    // Counts all alerts, including those that collapsed groups hold back.
    badge_->setText(QString::number(alerts_.size()));
    badge_->setVisible(!alerts_.empty());
    empty_->setVisible(alerts_.empty());
    ruleText_->setText(ruleSentence(rule_));
    limits_->setVisible(canChangeSettings_);

    // The old rows may be where the click that brought this came from: they go once it has returned.
    while (QLayoutItem* item = groupsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, so the old group is hidden now or it could
            // be seen together with the new ones.
            w->hide();
            for (QWidget* b : w->findChildren<AlertRowButton*>()) b->setProperty("leaving", true);
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not the widget in it, so the two are disposed of
        // separately.
        delete item;
    }
    // Shown before the groups go in: showing a widget lays out what it holds, and the real layout
    // comes when the screen is shown.
    groups_->setVisible(!alerts_.empty());
    for (AlertKind kind : allAlertKinds) {
        // The pointers lead into alerts_ and are used only while the groups are being made.
        // Handlers that run later must copy what they need, as row() does.
        std::vector<const StockAlert*> ofKind;
        for (const StockAlert& a : alerts_)
            if (a.kind == kind) ofKind.push_back(&a);
        if (!ofKind.empty()) groupsLayout_->addWidget(group(kind, ofKind));
    }
}

QWidget* AlertsPanel::group(AlertKind kind, const std::vector<const StockAlert*>& alerts) {
    // The list is never empty here: rebuild() leaves out kinds without alerts.
    const KindLook k = look(kind);
    auto* box = new QWidget(groups_);
    box->setObjectName(QStringLiteral("group:") + rawValue(kind));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(symbolLabel(QString::fromLatin1(k.icon), k.color, 14, box));
    auto* title = new QLabel(QString::fromLatin1(k.title), box);
    title->setObjectName(QStringLiteral("groupTitle"));
    title->setFont(Style::font(Style::TextStyle::callout, QFont::DemiBold));
    header->addWidget(title);
    // The full number of the kind, even when fewer rows are shown below.
    auto* count = new QLabel(QString::number(alerts.size()), box);
    count->setObjectName(QStringLiteral("groupCount"));
    count->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(count, Style::secondaryText(this));
    header->addWidget(count);
    header->addStretch(1);
    if (k.button) {
        QPushButton* button = linkButton(QString::fromLatin1(k.button), "groupButton", box);
        // Each group has one: a screen reader hears which list it shows.
        button->setAccessibleName(QString::fromLatin1(k.button) + QLatin1Char(' ') + QString::fromLatin1(k.title));
        header->addWidget(button);
        ActionBus& bus = context_.actions;
        // Capturing the local reference binds to the bus itself, so the handler still works after
        // this method has returned. The last branch serves overdue orders, as unusual changes have
        // no button.
        connect(button, &QPushButton::clicked, this, [&bus, kind] {
            if (kind == AlertKind::outOfStock) bus.showProducts(ProductFilter::out);
            else if (kind == AlertKind::lowStock) bus.showProducts(ProductFilter::low);
            else bus.showPurchaseOrders();
        });
    }
    column->addLayout(header);

    const bool open = isExpanded(kind);
    // A group of exactly kCollapsedRows alerts shows them all and gets no link. One alert more
    // brings the link, and that alert stays hidden until the group is opened.
    const size_t shown = open || alerts.size() <= size_t(kCollapsedRows) ? alerts.size() : size_t(kCollapsedRows);
    for (size_t i = 0; i < shown; ++i) column->addWidget(row(*alerts[i]));
    if (alerts.size() > size_t(kCollapsedRows)) {
        QPushButton* more = linkButton(open ? QStringLiteral("Show fewer") : QStringLiteral("Show all ") + QString::number(alerts.size()),
                                       "showAllButton", box);
        // The group's title is added for screen readers, since several groups may have such a
        // link: "Show all 9 Low Stock".
        more->setAccessibleName(more->text() + QLatin1Char(' ') + QString::fromLatin1(k.title));
        column->addWidget(more, 0, Qt::AlignLeft);
        // toggle() rebuilds the panel and so disposes of this very button. Queued, it runs after
        // the click has been fully handled.
        connect(more, &QPushButton::clicked, this, [this, kind] { toggle(kind); }, Qt::QueuedConnection);
    }
    return box;
}

QWidget* AlertsPanel::row(const StockAlert& alert) {
    auto* box = new RowBox(groups_);
    box->setObjectName(QStringLiteral("alertRowBox"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(6, 3, 6, 3);
    line->setSpacing(6);
    auto* button = new AlertRowButton(alert, box);
    line->addWidget(button, 1, Qt::AlignTop);
    // A copy, because the alert lies in alerts_, which setAlerts() replaces while an old row may
    // still be waiting for its deletion.
    const StockAlert::Target target = alert.target;
    connect(button, &QAbstractButton::clicked, this, [this, target] { open(target); });
    // The right is checked as the row is built; when it changes, the panel is built again, so the
    // button comes and goes with it.
    if (alert.kind == AlertKind::unusualChange && canReview_) {
        auto* reviewed = new QPushButton(QStringLiteral("Reviewed"), box);
        reviewed->setObjectName(QStringLiteral("reviewedButton"));
        reviewed->setFont(Style::font(Style::TextStyle::caption));
        reviewed->setToolTip(QStringLiteral("Mark this change as checked; it leaves the alerts (logged in Activity)"));
        reviewed->setAccessibleName(QStringLiteral("Reviewed: ") + alert.title);
        reviewed->setAccessibleDescription(reviewed->toolTip());
        line->addWidget(reviewed, 0, Qt::AlignTop);
        const StockAlert copy = alert;
        connect(reviewed, &QPushButton::clicked, this, [this, copy] { review(copy); });
    }
    return box;
}

void AlertsPanel::open(const StockAlert::Target& target) {
    ActionBus& bus = context_.actions;
    // Products and orders are opened by id, a movement by its SKU, which leads to a list of
    // movements and not to the single one.
    switch (target.kind) {
    case StockAlert::Target::Kind::product: bus.showProduct(target.id); break;
    case StockAlert::Target::Kind::purchaseOrder: bus.showPurchaseOrder(target.id); break;
    case StockAlert::Target::Kind::movement: bus.showMovements(target.sku); break;
    }
}

void AlertsPanel::review(const StockAlert& alert) {
    // Only a movement's target id can be looked up among the stock movements below.
    if (alert.target.kind != StockAlert::Target::Kind::movement) return;
    Store& store = context_.store;
    StockMovement* movement = nullptr;
    try {
        // The alert is a copy from an earlier moment, so the movement is read again. If the read
        // fails, or the movement is gone or no longer live, the method ends without a message.
        movement = store.first<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::id, alert.target.id));
    } catch (const std::exception&) {
        return;
    }
    if (!movement || !movement->isLive()) return;
    // Taken before the write, so the success message does not depend on the record afterwards.
    const QString name = movement->itemName();
    try {
        // The user and the time of the click are handed over with the movement. If this throws,
        // the failure goes out through message() and the success below is not sent.
        AlertService::markReviewed(*movement, context_.session.currentUser(), store, QDateTime::currentDateTime());
    } catch (const AppError& e) {
        emit message(Banner::failure(QStringLiteral("Couldn't save: ") + e.message()));
        return;
    } catch (const std::exception& e) {
        emit message(Banner::failure(QStringLiteral("Couldn't save: ") + QString::fromUtf8(e.what())));
        return;
    }
    emit message(Banner::success(QStringLiteral("Marked the change to ") + name + QStringLiteral(" as reviewed.")));
}

} // namespace vl
