/*
 * Shows one report at a time: a list picks the kind, a filter bar narrows it, and a grid with a
 * summary line shows the table. Choices go through setKind or setFilter, which store the new
 * state, write it back to the controls with showFilter and call refresh to rebuild table_, which
 * the grid, the summary and the exports all read. The controls are written with their signals
 * blocked, so kind_ and filter_ stay the one source and an edit never loops back. Reorder lines
 * take a slower path: scheduleReorder defers computeReorder, which fills reorderRows_ for refresh
 * to turn into a table. Store changes refill the pickers first, then follow the same steps.
 */
#include "views/reports/ReportsView.h"

#include "app/ActionBus.h"
#include "app/AppEnvironment.h"
#include "components/AccessibleRoles.h"
#include "components/BannerView.h"
#include "components/LabelledDate.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "platform/FilePanels.h"
#include "services/AIFigures.h"
#include "services/ReceiptService.h"
#include "services/ReportCSV.h"
#include "views/ai/AIViews.h"
#include "views/ai/ExplainTrendSheet.h"
#include "views/reports/ReportGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

namespace vl {

namespace {

QFrame* divider(QWidget* parent, QFrame::Shape shape = QFrame::HLine) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame is drawn in the foreground colour, so this role is what keeps the line fainter
    // than text.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The box is still empty here and may be refilled later, so its width has to follow its items
// rather than those of the first showing.
QComboBox* picker(QWidget* parent, const char* name, const QString& label) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(label);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A picker's items are the options' titles, with the id or raw value as data; an item is chosen by its data.
void choose(QComboBox* box, const QVariant& data) {
    // findData gives -1 when no item carries the data, and index -1 leaves the box blank. That is
    // how a chosen record that is gone comes to show as nothing.
    const int at = box->findData(data);
    if (box->currentIndex() != at) box->setCurrentIndex(at);
}

// No id becomes an empty string, the data of the "All" item that fillPickers adds first, so choose
// can find it like any other. The text form must match the one fillPickers stores, as items are
// found by comparing it.
QVariant idData(const std::optional<QUuid>& id) { return id ? QVariant(id->toString()) : QVariant(QString()); }

// The way back from idData. A box with nothing chosen gives an invalid QVariant, whose text is
// empty too, so it also reads as no restriction.
std::optional<QUuid> idOf(const QVariant& data) {
    const QString text = data.toString();
    if (text.isEmpty()) return std::nullopt;
    return QUuid(text);
}

// Indexed by the number of the grouping, so the order here must follow SalesAnalytics::Grouping; a
// moved enumerator would silently take another's label.
const char* groupingLabels[] = {"By Product", "By Category", "By Customer", "By Day"};
// Indexed by the number of the status filter in the same way, while the item's data is the raw
// value.
const char* statusLabels[] = {"All Statuses", "Open", "Overdue", "Received / Closed / Cancelled"};

} // namespace

// ---- what the screen shows of each report ----------------------------------------------------------

QString ReportsView::symbol(ReportKind kind) {
    switch (kind) {
    case ReportKind::inventoryValuation: return QStringLiteral("banknote");
    case ReportKind::stockMovement: return QStringLiteral("arrow.left.arrow.right");
    case ReportKind::sales: return QStringLiteral("cart");
    case ReportKind::reorder: return QStringLiteral("arrow.clockwise.circle");
    case ReportKind::purchaseOrders: return QStringLiteral("doc.text");
    }
    // Reached only for a value outside the enumerators. With no default case, a compiler can warn
    // here when a new kind is added without its symbol.
    return {};
}

QString ReportsView::description(ReportKind kind) {
    switch (kind) {
    case ReportKind::inventoryValuation:
        return QStringLiteral("What your stock is worth now, at cost and at retail, item by item.");
    case ReportKind::stockMovement:
        return QStringLiteral("For each item: stock at the start, what came in, what sold or came back, adjustments, "
                              "and stock at the end.");
    case ReportKind::sales:
        return QStringLiteral("Sales after returns by product, category, customer or day, with tax, cost and profit.");
    case ReportKind::reorder:
        return QStringLiteral("What the reorder list suggests ordering now, with the sums behind each line.");
    case ReportKind::purchaseOrders:
        return QStringLiteral("Orders raised in the period, their status, and what is still to arrive.");
    }
    return {};
}

QString ReportsView::searchPlaceholder(ReportKind kind) {
    switch (kind) {
    case ReportKind::sales: return QStringLiteral("Search");
    case ReportKind::purchaseOrders: return QStringLiteral("Search order or supplier");
    default: return QStringLiteral("Search item or SKU");
    }
}

// The position in this list is the preset number that applyPreset and presetPeriod take: 0 to 3
// count back days, 4 is the month and 5 the year. Reordering the titles means changing both.
QStringList ReportsView::presetTitles() {
    return {QStringLiteral("Today"),        QStringLiteral("Last 7 Days"), QStringLiteral("Last 30 Days"),
            QStringLiteral("Last 90 Days"), QStringLiteral("This Month"),  QStringLiteral("This Year")};
}

// The period runs from the start of its first day to the moment given as now, not to the end of
// today.
std::pair<QDateTime, QDateTime> ReportsView::presetPeriod(int preset, const QDateTime& now) {
    // Days before today, which itself counts: on 10 March preset 1 goes back 6 days to 4 March,
    // seven calendar days in all.
    static constexpr int days[] = {0, 6, 29, 89};
    if (preset >= 0 && preset < 4) return {now.date().addDays(-days[preset]).startOfDay(), now};
    const QDate today = now.date();
    // Every number other than 0 to 4 ends up at 1 January, since only 4 is tested for.
    const QDate first = preset == 4 ? QDate(today.year(), today.month(), 1) : QDate(today.year(), 1, 1);
    const QDateTime start = first.startOfDay();
    // If no valid start can be worked out, the period shrinks to the single moment now instead of
    // carrying an invalid date into the filter.
    return {start.isValid() ? start : now, now};
}

// The count leaves out the total, which the table holds apart from its rows. Only 1 takes the
// singular, so an empty table reads "0 rows".
QString ReportsView::summaryText(const ReportTable& table) {
    const size_t n = table.rows.size();
    const QString dot = QStringLiteral(" \u00B7 ");
    return QString::number(n) + (n == 1 ? QStringLiteral(" row") : QStringLiteral(" rows")) + dot + table.period + dot +
           table.note;
}

// Makes a title usable as a file name by swapping path separators and control characters for a
// dash, one for one: "In/Out" becomes "In-Out". The rest of the title is kept.
QString ReportsView::proposedName(const QString& title) {
    QString name = title;
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) c = QLatin1Char('-');
    return name;
}

// Gives both ends of a day for the sales list. The first is handed back as it came, so the caller
// should pass the start of the day: 10 March 00:00:00 gives an end of 10 March 23:59:59.
std::pair<QDateTime, QDateTime> ReportsView::dayRange(const QDateTime& day) {
    // The next day's start less a second: on a day that loses or gains an hour a fixed 86,399 seconds
    // would end in the wrong day.
    const QDate after = day.date().addDays(1);
    // The next day must start in the same zone as the day given. A time with a named zone needs
    // its QTimeZone; the other overload serves local time, UTC and fixed offsets, and the offset
    // matters only to the last.
    const QDateTime next = day.timeSpec() == Qt::TimeZone ? after.startOfDay(day.timeZone())
                                                          : after.startOfDay(day.timeSpec(), day.offsetFromUtc());
    // When the next day has no valid start, the range is just the one moment.
    return {day, next.isValid() ? next.addSecs(-1) : day};
}

// ---- the screen ------------------------------------------------------------------------------------

ReportsView::ReportsView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), filter_(QDateTime::currentDateTime()) {
    setObjectName(QStringLiteral("reportsView"));
    setWindowTitle(QStringLiteral("Reports"));
    // The order matters. The widgets are filled before connectControls, so that filling them
    // triggers no handler, and the pickers get their items before showFilter looks for the chosen
    // ones among them.
    build();
    connectControls();
    connect(&context_.store, &Store::changed, this, &ReportsView::storeChanged);
    // A request that comes while the screen is hidden is left on the bus, and showEvent takes it
    // up.
    connect(&context_.actions, &ActionBus::reportRequestChanged, this, [this] {
        if (isVisible()) takeRequest();
    });
    fillPickers();
    // With a request for another kind this already shows and refreshes through setKind; the two
    // calls after it cover having no request, or one for the kind already set.
    takeRequest();
    showFilter();
    refresh();
}

void ReportsView::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildList());
    row->addWidget(divider(this, QFrame::VLine));

    auto* pane = new QWidget(this);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildFilterBar());
    column->addWidget(divider(pane));
    banner_ = new BannerView(pane);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);
    grid_ = new ReportGrid([this](const ReportTarget& target) { open(target); }, pane);
    column->addWidget(grid_, 1);
    column->addWidget(divider(pane));
    summary_ = new QLabel(pane);
    summary_->setObjectName(QStringLiteral("summaryLine"));
    // A label guesses by default whether its text is rich text. The period and note must appear
    // letter for letter, even when they hold angle brackets.
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    summary_->setFont(Style::font(Style::TextStyle::caption));
    summary_->setContentsMargins(12, 6, 12, 6);
    // Ignoring the width hint lets a long note wrap within the pane instead of forcing the window
    // wider.
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Style::setTextColor(summary_, Style::secondaryText(this));
    column->addWidget(summary_);
    row->addWidget(pane, 1);
}

QWidget* ReportsView::buildList() {
    auto* side = new QWidget(this);
    side->setFixedWidth(190);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("Reports"), side);
    heading->setObjectName(QStringLiteral("reportListHeading"));
    heading->setFont(Style::font(Style::TextStyle::caption, QFont::DemiBold));
    heading->setContentsMargins(12, 0, 12, 0);
    Style::setTextColor(heading, Style::secondaryText(this));
    column->addWidget(heading);
    list_ = new QListWidget(side);
    list_->setObjectName(QStringLiteral("reportList"));
    list_->setAccessibleName(QStringLiteral("Reports"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSpacing(2);
    list_->setIconSize(QSize(20, 20));
    // A row's number is used as the kind's number, both when a row is chosen and when one is set,
    // so allCases must give the kinds in numeric order from 0.
    for (ReportKind kind : allCases<ReportKind>()) {
        QIcon icon = Style::icon(symbol(kind));
        if (icon.isNull()) {
            // Every title starts at the same place, with or without a symbol.
            QPixmap blank(list_->iconSize());
            blank.fill(Qt::transparent);
            icon = QIcon(blank);
        }
        // Naming the list as parent also appends the item to it.
        auto* item = new QListWidgetItem(icon, title(kind), list_);
        item->setToolTip(description(kind));
        item->setData(Qt::UserRole, int(kind));
    }
    list_->setCurrentRow(int(kind_));
    markAsTabs(list_);
    column->addWidget(list_, 1);
    return side;
}

QWidget* ReportsView::buildFilterBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("filterBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("reportTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Style::font(Style::TextStyle::title3, QFont::DemiBold));
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    description_ = new QLabel(bar);
    description_->setObjectName(QStringLiteral("reportDescription"));
    description_->setTextFormat(Qt::PlainText);
    description_->setWordWrap(true);
    description_->setFont(Style::font(Style::TextStyle::caption));
    description_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Style::setTextColor(description_, Style::secondaryText(this));
    names->addWidget(title_);
    names->addWidget(description_);
    header->addLayout(names, 1);

    // showControls hides this holder rather than the button, which leaves the button's own
    // visibility alone.
    aiHolder_ = new QWidget(bar);
    auto* aiRow = new QHBoxLayout(aiHolder_);
    aiRow->setContentsMargins(0, 0, 0, 0);
    aiRow->addWidget(new ExplainTrendButton(
        context_, false,
        [this] {
            // The figures of the filter as it stands at the click.
            return AIFigures::trend(context_.store, filter_.from, filter_.to,
                                    ReportsService::categoryName(context_.store, filter_));
        },
        aiHolder_));
    header->addWidget(aiHolder_);

    exportCSV_ = new QPushButton(QStringLiteral("Export CSV"), bar);
    exportCSV_->setObjectName(QStringLiteral("exportCSVButton"));
    exportCSV_->setIcon(Style::icon(QStringLiteral("tablecells")));
    exportCSV_->setToolTip(QStringLiteral("Save this report as a CSV file for Excel, with the report heading"));
    exportPDF_ = new QPushButton(QStringLiteral("Export PDF"), bar);
    exportPDF_->setObjectName(QStringLiteral("exportPDFButton"));
    exportPDF_->setIcon(Style::icon(QStringLiteral("doc.richtext")));
    exportPDF_->setToolTip(QStringLiteral("Save this report as a PDF"));
    print_ = new QPushButton(QStringLiteral("Print"), bar);
    print_->setObjectName(QStringLiteral("printButton"));
    Style::makeProminent(print_, QStringLiteral("printer"));
    print_->setToolTip(QStringLiteral("Print this report"));
    for (QPushButton* b : {exportCSV_, exportPDF_, print_}) {
        b->setMinimumHeight(28);
        header->addWidget(b);
    }
    column->addLayout(header);

    // The filters: on one row when they fit, else the primary ones above the secondary ones.
    primary_ = new QWidget(bar);
    auto* p = new QHBoxLayout(primary_);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(8);
    search_ = new QLineEdit(primary_);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(160);
    search_->setMaximumWidth(240);
    p->addWidget(search_);
    // Hands the label out through labelOut as well as returning the edit, because showControls has
    // to hide both together.
    auto addDate = [&](const QString& label, const char* name, QLabel*& labelOut) {
        const LabelledDate date = makeLabelledDate(label, name, primary_);
        labelOut = date.label;
        p->addWidget(date.label);
        p->addWidget(date.edit);
        return date.edit;
    };
    fromEdit_ = addDate(QStringLiteral("From"), "fromDate", fromLabel_);
    toEdit_ = addDate(QStringLiteral("To"), "toDate", toLabel_);
    period_ = new QPushButton(QStringLiteral("Period"), primary_);
    period_->setObjectName(QStringLiteral("periodMenu"));
    period_->setAccessibleName(QStringLiteral("Period"));
    period_->setAutoDefault(false);
    auto* menu = new QMenu(period_);
    menu->setObjectName(QStringLiteral("periodPresets"));
    const QStringList presets = presetTitles();
    // The number is captured by value for each action, so every one keeps its own preset after the
    // loop moves on.
    for (int i = 0; i < presets.size(); ++i)
        connect(menu->addAction(presets[i]), &QAction::triggered, this, [this, i] { applyPreset(i); });
    period_->setMenu(menu);
    p->addWidget(period_);
    group_ = picker(primary_, "groupPicker", QStringLiteral("Group"));
    for (SalesAnalytics::Grouping g : SalesAnalytics::allGroupings)
        group_->addItem(QString::fromLatin1(groupingLabels[size_t(g)]), int(g));
    p->addWidget(group_);

    secondary_ = new QWidget(bar);
    auto* s = new QHBoxLayout(secondary_);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(8);
    category_ = picker(secondary_, "categoryPicker", QStringLiteral("Category"));
    supplier_ = picker(secondary_, "supplierPicker", QStringLiteral("Supplier"));
    status_ = picker(secondary_, "statusPicker", QStringLiteral("Status"));
    // The data is the raw value, which connectControls turns back into a status with fromRaw.
    for (ReportFilter::OrderStatusFilter st : allCases<ReportFilter::OrderStatusFilter>())
        status_->addItem(QString::fromLatin1(statusLabels[size_t(st)]), rawValue(st));
    zeroStock_ = new QCheckBox(QStringLiteral("Include items with no stock"), secondary_);
    zeroStock_->setObjectName(QStringLiteral("includeZeroStock"));
    unmoved_ = new QCheckBox(QStringLiteral("Include items that didn't move"), secondary_);
    unmoved_->setObjectName(QStringLiteral("includeUnmoved"));
    for (QWidget* w : std::initializer_list<QWidget*>{category_, supplier_, status_, zeroStock_, unmoved_}) s->addWidget(w);
    for (QWidget* w : std::initializer_list<QWidget*>{search_, fromEdit_, toEdit_, period_, group_, category_, supplier_, status_})
        w->setMinimumHeight(28);

    filterRows_ = new QWidget(bar);
    // The rows' own width never widens the window: they are arranged to fit the width they are given.
    filterRows_->setMinimumWidth(1);
    // The rows are watched, not this view, because what matters to arrangeFilters is the width
    // left to them after the list and margins.
    filterRows_->installEventFilter(this);
    auto* rows = new QVBoxLayout(filterRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Both rows start empty; arrangeFilters puts primary_ and secondary_ into them once it knows
    // what is visible and how much room there is.
    row1_ = new QHBoxLayout;
    row1_->setSpacing(8);
    row2_ = new QHBoxLayout;
    row2_->setSpacing(8);
    rows->addLayout(row1_);
    rows->addLayout(row2_);
    column->addWidget(filterRows_);
    return bar;
}

void ReportsView::connectControls() {
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Choosing nothing is ignored: one report is always chosen.
        if (row < 0) {
            // This emits the signal again with a valid row, which reaches setKind with the kind
            // already set and stops there.
            list_->setCurrentRow(int(kind_));
            return;
        }
        setKind(ReportKind(row));
    });
    // Wraps a small change to the filter as a slot: it copies filter_, applies the change with the
    // signal's values and passes the copy to setFilter. Typing "ab" thus sets only search, and
    // setFilter can compare old with new before doing any work.
    auto edit = [this](auto change) {
        return [this, change](auto&&... value) {
            ReportFilter f = filter_;
            change(f, value...);
            setFilter(f);
        };
    };
    connect(search_, &QLineEdit::textChanged, this, edit([](ReportFilter& f, const QString& t) { f.search = t; }));
    // The edit offers only a day, so the time of day already in the filter is carried over: a
    // start of 00:00 stays at 00:00 on the new date.
    connect(fromEdit_, &QDateEdit::dateChanged, this,
            edit([](ReportFilter& f, QDate d) { f.from = QDateTime(d, f.from.time()); }));
    connect(toEdit_, &QDateEdit::dateChanged, this, edit([](ReportFilter& f, QDate d) { f.to = QDateTime(d, f.to.time()); }));
    // activated is sent for the user's choices only, not when showFilter sets the index. The index
    // it passes is ignored in favour of the item's data.
    connect(group_, &QComboBox::activated, this, edit([this](ReportFilter& f, int) {
                f.salesGrouping = SalesAnalytics::Grouping(group_->currentData().toInt());
            }));
    connect(category_, &QComboBox::activated, this,
            edit([this](ReportFilter& f, int) { f.categoryID = idOf(category_->currentData()); }));
    connect(supplier_, &QComboBox::activated, this,
            edit([this](ReportFilter& f, int) { f.supplierID = idOf(supplier_->currentData()); }));
    connect(status_, &QComboBox::activated, this, edit([this](ReportFilter& f, int) {
                // Data that names no known status falls back to showing all orders.
                f.orderStatus = fromRaw<ReportFilter::OrderStatusFilter>(status_->currentData().toString()).value_or(ReportFilter::OrderStatusFilter::all);
            }));
    connect(zeroStock_, &QCheckBox::toggled, this, edit([](ReportFilter& f, bool on) { f.includeZeroStock = on; }));
    connect(unmoved_, &QCheckBox::toggled, this, edit([](ReportFilter& f, bool on) { f.includeUnmoved = on; }));
    connect(exportCSV_, &QPushButton::clicked, this, &ReportsView::exportCSV);
    connect(exportPDF_, &QPushButton::clicked, this, &ReportsView::exportPDF);
    connect(print_, &QPushButton::clicked, this, &ReportsView::print);
}

// The category and supplier pickers list the records by name; a chosen one that has gone shows blank
// and stays in the filter, as the reports treat it.
void ReportsView::fillPickers() {
    auto fill = [](QComboBox* box, const QString& all, const auto& records) {
        QStringList names;
        QStringList ids;
        for (const auto* r : records) {
            names << r->name();
            ids << r->id().toString();
        }
        QStringList shown;
        QStringList shownIds;
        // Starts at 1 to skip the "All" item, which is no record.
        for (int i = 1; i < box->count(); ++i) {
            shown << box->itemText(i);
            shownIds << box->itemData(i).toString();
        }
        // An unchanged list is left alone, so a store change elsewhere doesn't disturb the box.
        // Ids are compared as well as names, as two records may share a name. Without the count
        // test, a new box with no records would match at once and never get its "All" item.
        if (box->count() > 0 && shown == names && shownIds == ids) return;
        // Refilling leaves the first item chosen whatever the filter says, so callers must run
        // showFilter afterwards to put the choice back.
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(all, QString());
        for (int i = 0; i < names.size(); ++i) box->addItem(names[i], ids[i]);
    };
    fill(category_, QStringLiteral("All Categories"),
         context_.store.fetch<Category>({}, {ascending<Category>(Category::F::name)}));
    fill(supplier_, QStringLiteral("All Suppliers"),
         context_.store.fetch<Supplier>({}, {ascending<Supplier>(Supplier::F::name)}));
}

void ReportsView::setKind(ReportKind kind) {
    // The list is put right before the early return, because the kind may come from a request
    // rather than a click. Blocking its signals keeps the new row from calling back into setKind.
    if (list_->currentRow() != int(kind)) {
        const QSignalBlocker block(list_);
        list_->setCurrentRow(int(kind));
    }
    if (kind == kind_) return;
    kind_ = kind;
    showFilter();
    refresh();
}

// The one way in for filter changes. An equal filter stops here, which spares a rebuild of the
// table when a control reports a value already held.
void ReportsView::setFilter(const ReportFilter& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    showFilter();
    refresh();
}

// The controls show the filter as it stands, and exactly those the chosen report reads.
void ReportsView::showFilter() {
    // Text, date and check box signals are also sent when code sets the value. Unblocked, setting
    // the first control would call setFilter again while the others still show old values.
    const QSignalBlocker b1(search_), b2(fromEdit_), b3(toEdit_), b4(group_), b5(category_), b6(supplier_), b7(status_),
        b8(zeroStock_), b9(unmoved_);
    // Setting the text moves the cursor to its end, so it is done only when the text differs;
    // otherwise typing in the middle of a word would lose its place at every letter.
    if (search_->text() != filter_.search) search_->setText(filter_.search);
    search_->setPlaceholderText(searchPlaceholder(kind_));
    search_->setAccessibleName(searchPlaceholder(kind_));
    fromEdit_->setDate(filter_.from.date());
    toEdit_->setDate(filter_.to.date());
    choose(group_, int(filter_.salesGrouping));
    choose(category_, idData(filter_.categoryID));
    choose(supplier_, idData(filter_.supplierID));
    choose(status_, rawValue(filter_.orderStatus));
    zeroStock_->setChecked(filter_.includeZeroStock);
    unmoved_->setChecked(filter_.includeUnmoved);
    showControls();
}

// Only visibility changes here. A filter that this kind doesn't show keeps its value in filter_
// and is back in place when a kind that shows it is chosen.
void ReportsView::showControls() {
    const ReportKind k = kind_;
    const bool period = usesPeriod(k);
    for (QWidget* w : std::initializer_list<QWidget*>{fromLabel_, fromEdit_, toLabel_, toEdit_, period_}) w->setVisible(period);
    group_->setVisible(k == ReportKind::sales);
    category_->setVisible(k != ReportKind::purchaseOrders);
    supplier_->setVisible(k != ReportKind::sales);
    status_->setVisible(k == ReportKind::purchaseOrders);
    zeroStock_->setVisible(k == ReportKind::inventoryValuation);
    unmoved_->setVisible(k == ReportKind::stockMovement);
    aiHolder_->setVisible(k == ReportKind::sales);
    description_->setText(description(k));
    // Hiding or showing controls changes how much room both groups need, so the choice between one
    // row and two is made again.
    arrangeFilters();
}

// Deleting a layout item frees only the item or stretch; the widget it held belongs to its parent
// and lives on to be added again.
void ReportsView::arrangeFilters() {
    // Take both boxes out and put them back in the first arrangement that fits.
    for (QHBoxLayout* row : {row1_, row2_})
        while (QLayoutItem* item = row->takeAt(0)) delete item;
    // Brings both boxes up to date with the controls now visible before their widths are read.
    primary_->adjustSize();
    secondary_->adjustSize();
    const int room = filterRows_->width();
    // The 8 is the spacing of the row between them. Widths of 600 and 300 need 908, so a room of
    // 900 gives two rows.
    const bool oneRow = primary_->sizeHint().width() + 8 + secondary_->sizeHint().width() <= room;
    row1_->addWidget(primary_);
    if (oneRow) {
        row1_->addWidget(secondary_);
        row1_->addStretch(1);
    } else {
        row1_->addStretch(1);
        row2_->addWidget(secondary_);
        row2_->addStretch(1);
    }
}

// Only a new width counts. Going from one row to two changes the height, which sends another
// resize, and reacting to that would arrange the filters over again. The event is always passed
// on.
bool ReportsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filterRows_ && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->oldSize().width() != filterRows_->width())
        arrangeFilters();
    return QWidget::eventFilter(watched, event);
}

void ReportsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    takeRequest();
    // The reports that depend on the current time may have aged while the screen was hidden.
    refresh();
    // The reorder lines are worked out afresh whenever the screen comes into view.
    reorderRan_.clear();
    // A fresh signature has dashes between its parts and so can't equal the cleared one, which
    // keeps computeReorder from returning early.
    scheduleReorder();
    arrangeFilters();
}

// Without a settings record the reorder list covers 14 days.
int ReportsView::daysOfCover() const {
    const AppSettings* settings = context_.store.first<AppSettings>();
    return settings ? int(settings->reorderDaysOfCover()) : 14;
}

QString ReportsView::reorderSignature() const {
    Store& s = context_.store;
    const QList<qint64> parts = {s.count<Sale>(),           s.count<SaleReturn>(),       s.count<StockMovement>(),
                                 s.count<PurchaseOrder>(),  s.count<ReorderApproval>(),  daysOfCover(),
                                 s.count<ProductVariant>(), qint64(s.generation(Entity::ProductVariant))};
    QStringList texts;
    for (qint64 p : parts) texts << QString::number(p);
    // The dash keeps neighbouring numbers apart: 1 and 23 give "1-23", 12 and 3 give "12-3".
    return texts.join(QLatin1Char('-'));
}

// However many changes arrive before the event loop turns, one run is queued; computeReorder
// lowers the flag again.
void ReportsView::scheduleReorder() {
    if (reorderPending_) return;
    reorderPending_ = true;
    // After the screen is drawn, so the first paint never waits for the reorder list.
    QTimer::singleShot(0, this, &ReportsView::computeReorder);
}

void ReportsView::computeReorder() {
    // Lowered before the early return below, as a flag left up would stop every later run from
    // being scheduled.
    reorderPending_ = false;
    const QString signature = reorderSignature();
    if (reorderRanOnce_ && signature == reorderRan_) return;
    reorderRan_ = signature;
    reorderRanOnce_ = true;
    reorderRows_ = ReorderService(context_.store).rows(daysOfCover(), QDateTime::currentDateTime());
    ++reorderRuns_;
    // For another kind the new rows simply wait in reorderRows_ until setKind comes to the reorder
    // report.
    if (kind_ == ReportKind::reorder) refresh();
}

void ReportsView::storeChanged() {
    fillPickers();
    // Must follow fillPickers, which may have reset a picker to its first item.
    showFilter();
    refresh();
    // While hidden nothing is scheduled, since showEvent forces a run anyway.
    if (isVisible() && reorderSignature() != reorderRan_) scheduleReorder();
}

// The reorder table is built from the rows kept by computeReorder, so it can lag the store until
// that has run; the other kinds go to cache_ with the store and filter. The result stays in
// table_, so an export holds what the grid was last given.
void ReportsView::refresh() {
    Store& store = context_.store;
    const QDateTime now = QDateTime::currentDateTime();
    switch (kind_) {
    case ReportKind::inventoryValuation: table_ = cache_.inventoryValuation(store, filter_, now); break;
    case ReportKind::stockMovement: table_ = cache_.stockMovement(store, filter_); break;
    case ReportKind::sales: table_ = cache_.sales(store, filter_); break;
    case ReportKind::reorder: table_ = ReportsService::reorder(reorderRows_, daysOfCover(), filter_, now); break;
    case ReportKind::purchaseOrders: table_ = cache_.purchaseOrders(store, filter_, now); break;
    }
    title_->setText(table_.title);
    title_->setToolTip(table_.title);
    grid_->setTable(table_);
    summary_->setText(summaryText(table_));
}

void ReportsView::takeRequest() {
    const std::optional<ReportKind> request = context_.actions.reportRequest();
    if (!request) return;
    // Cleared before acting, so that a request is served once. If clearing signals a change, the
    // nested call finds nothing and returns.
    context_.actions.setReportRequest(std::nullopt);
    setKind(*request);
}

void ReportsView::open(const ReportTarget& target) {
    switch (target.kind) {
    case ReportTarget::Kind::product: context_.actions.showProduct(target.id); break;
    case ReportTarget::Kind::purchaseOrder: context_.actions.showPurchaseOrder(target.id); break;
    // A day target is opened by its date, not its id, as a span of time in the sales list.
    case ReportTarget::Kind::day: {
        const auto [from, to] = dayRange(target.day);
        context_.actions.showSales(from, to);
        break;
    }
    }
}

// n is the number of days before today, so 6 gives seven calendar days with today as the last.
void ReportsView::setDays(int n) {
    ReportFilter f = filter_;
    f.to = QDateTime::currentDateTime();
    f.from = QDateTime::currentDateTime().date().addDays(-n).startOfDay();
    setFilter(f);
}

void ReportsView::applyPreset(int preset) {
    // The first four presets count back days, and this table must stay in step with the one in
    // presetPeriod, which works out the month and year here.
    if (preset < 4) {
        static constexpr int days[] = {0, 6, 29, 89};
        setDays(days[preset]);
        return;
    }
    const auto [from, to] = presetPeriod(preset, QDateTime::currentDateTime());
    ReportFilter f = filter_;
    f.from = from;
    f.to = to;
    setFilter(f);
}

// Made anew for each PDF, so it carries the settings and training state of that moment.
ReportHeading ReportsView::heading(const ReportTable& table) const {
    return ReportHeading::current(context_.store.first<AppSettings>(), table.period, context_.environment.isTraining());
}

// Export and print share this step. On failure it shows the error itself, so callers need only
// stop when they get nothing.
std::optional<QByteArray> ReportsView::pdfBytes() {
    QByteArray data;
    {
        // Override cursors stack up, so each one set needs its restore; a return added between the
        // two would leave the wait cursor on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // pdfWriter_, when set, takes the place of ReportPDF and gets the same table and heading.
        data = pdfWriter_ ? pdfWriter_(table_, heading(table_)) : ReportPDF::data(table_, heading(table_));
        QApplication::restoreOverrideCursor();
    }
    if (data.isEmpty()) {
        // Never an empty file announced as saved, nor an empty print job.
        banner_->showError(QStringLiteral("Couldn't make the PDF of this report."));
        return std::nullopt;
    }
    return data;
}

void ReportsView::exportCSV() {
    const QByteArray data = ReportCSV::data(table_.title, table_.period, context_.store.first<AppSettings>(),
                                            table_.headers, table_.exportRows());
    const std::optional<QString> path = FilePanels::saveCSV(proposedName(table_.title), data);
    if (!path) return;   // cancelled, or the panel has told of a failed write
    // Counts the table's rows alone, without the total, so the number agrees with the summary
    // line.
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(table_.rows.size()) + QStringLiteral(" rows to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

void ReportsView::exportPDF() {
    // The PDF is made before the panel opens, so a failure is told before anyone has picked a
    // place to save it.
    const auto data = pdfBytes();
    if (!data) return;
    const std::optional<QString> path = FilePanels::savePDF(proposedName(table_.title), *data);
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Saved ") + QFileInfo(*path).fileName() + QStringLiteral("."));
}

// Prints the PDF that Export PDF would save, so paper and file come from the same drawing code.
void ReportsView::print() {
    const auto data = pdfBytes();
    if (!data) return;
    ReceiptService::printPDF(*data, table_.title);
}

} // namespace vl
