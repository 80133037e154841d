#include "views/activity/ActivityView.h"

#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "platform/FilePanels.h"
#include "services/ProductCSVService.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <unordered_map>

namespace vl {

namespace {

const QString kEmptyIcon = QStringLiteral("clock.arrow.circlepath");
const QString kEmptyTitle = QStringLiteral("No activity");
const QString kEmptyMessage =
    QStringLiteral("Changes to products, stock, suppliers, users and settings are listed here with who made them.");

// The user's short time without seconds ("14:05", "2:05 PM").
QString shortTimeFormat() {
    QString time = QLocale().timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss"));
    return time;
}

// The user's abbreviated date ("Mar 12, 2025", "12 Mar 2025").
QString abbreviatedDateFormat() {
    QString format = QLocale().dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

// A date and time as dates are shown on screen or written to the file: the times of day are made once,
// and each day once as the entries come, newest first, so a file of half a million entries formats
// a few thousand dates rather than every stamp.
class StampTexts {
public:
    explicit StampTexts(QString dateFormat) : dateFormat_(std::move(dateFormat)) {
        const QLocale locale;
        const QString time = shortTimeFormat();
        for (int m = 0; m < 24 * 60; ++m) times_[size_t(m)] = locale.toString(QTime(m / 60, m % 60), time);
    }
    QString text(const QDateTime& at) {
        const QDate day = at.date();
        if (day != day_) {
            day_ = day;
            dayText_ = QLocale().toString(day, dateFormat_) + QStringLiteral(", ");
        }
        const QTime t = at.time();
        return dayText_ + times_[size_t(t.hour() * 60 + t.minute())];
    }

private:
    QString dateFormat_;
    std::array<QString, 24 * 60> times_;
    QDate day_;
    QString dayText_;
};

QString whenText(const QDateTime& at) { return QLocale().toString(at.date(), abbreviatedDateFormat()) + QStringLiteral(", ") +
                                                QLocale().toString(at.time(), shortTimeFormat()); }

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// ---- the lower-cased texts ----------------------------------------------------------------------------

// Each entry's summary, details and user name lower-cased, made the first time a search looks at the
// entry and kept with the store's generation of activity entries. While the generation stands the kept
// texts are used as they are; once it moves, an entry's texts are made again only when one of its texts
// is no longer the very string they were made from (a kept copy holds the string, so its buffer cannot
// be reused for other text).
class ActivityView::SearchTexts {
public:
    explicit SearchTexts(const Store& store) : store_(store) {}

    bool matches(const ActivityEntry& e, const QString& text) {
        const Lowered& l = lowered(e);
        return l.summary.contains(text) || l.details.contains(text) || l.user.contains(text);
    }

private:
    struct Lowered {
        quint64 generation = 0;
        QString summarySource, detailsSource, userSource;
        QString summary, details, user;
    };
    static bool same(const QString& kept, const QString& now) {
        return kept.size() == now.size() && kept.constData() == now.constData();
    }
    const Lowered& lowered(const ActivityEntry& e) {
        const quint64 generation = store_.generation(Entity::ActivityEntry);
        auto [it, fresh] = texts_.try_emplace(&e);
        Lowered& l = it->second;
        if (!fresh && l.generation == generation) return l;
        if (fresh || !same(l.summarySource, e.summary()) || !same(l.detailsSource, e.details()) ||
            !same(l.userSource, e.userName())) {
            l.summarySource = e.summary();
            l.detailsSource = e.details();
            l.userSource = e.userName();
            l.summary = l.summarySource.toLower();
            l.details = l.detailsSource.toLower();
            l.user = l.userSource.toLower();
        }
        l.generation = generation;
        return l;
    }

    const Store& store_;
    std::unordered_map<const ActivityEntry*, Lowered> texts_;
};

// ---- the table ------------------------------------------------------------------------------------------

ActivityModel::ActivityModel(QObject* parent)
    : LiveTableModel<ActivityEntry>(
          [] {
              using A = ActivityEntry;
              std::vector<TableColumn<A>> c(columnCount_);
              c[when] = {QStringLiteral("When"), [](const A& a) { return whenText(a.timestamp()); }};
              c[who] = {QStringLiteral("Who"), [](const A& a) { return a.userName(); }};
              c[who].toolTip = [](const A& a) { return a.userName(); };
              c[area] = {QStringLiteral("Area"), [](const A& a) { return displayName(a.kind()); }};
              // The narrow column cuts the longer area names; the whole name is a hover away.
              c[area].toolTip = [](const A& a) { return displayName(a.kind()); };
              c[what] = {QStringLiteral("What"), [](const A& a) { return a.summary(); }};
              c[what].toolTip = [](const A& a) { return a.summary(); };
              c[details] = {QStringLiteral("Details"), [](const A& a) { return a.details(); }};
              c[details].toolTip = [](const A& a) { return a.details(); };
              c[details].foreground = [](const A&) { return Style::secondaryText(nullptr); };
              return c;
          }(),
          parent) {}

QByteArray ActivityView::csvData(const std::vector<ActivityEntry*>& entries) {
    static const QStringList headers = {"When", "Who", "Area", "What", "Details"};
    ProductCSVService::CSVWriter out(headers, qsizetype(entries.size()) * 120);
    StampTexts stamps(QLocale().dateFormat(QLocale::ShortFormat));
    std::array<QString, EnumInfo<ActivityKind>::count> areas;
    for (ActivityKind k : allCases<ActivityKind>()) areas[size_t(k)] = displayName(k);
    for (const ActivityEntry* e : entries) {
        out.add(stamps.text(e->timestamp()));
        out.add(e->userName());
        out.add(areas[size_t(e->kind())]);
        out.add(e->summary());
        out.add(e->details());
        out.endRow();
    }
    return out.take();
}

// ---- the screen ---------------------------------------------------------------------------------------

ActivityView::ActivityView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), texts_(std::make_unique<SearchTexts>(context.store)) {
    setObjectName(QStringLiteral("activityView"));
    setWindowTitle(QStringLiteral("Activity"));
    query_ = new LiveQuery<ActivityEntry>(context_.store, {}, {descending<ActivityEntry>(ActivityEntry::F::timestamp)},
                                          EntitySet{}, this);
    build();
    // The screen hands the model its rows: a narrowing search filters what it showed last, not the whole log.
    connect(query_, &LiveQueryBase::changed, this, &ActivityView::refresh);
    connect(model_, &LiveTableModelBase::refreshed, this, &ActivityView::showRows);
    refresh();
}

ActivityView::~ActivityView() = default;

void ActivityView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(divider(this));
    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);
    column->addWidget(buildTable(), 1);
}

QWidget* ActivityView::buildTopBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    search_ = new QLineEdit(bar);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Search activity"));
    search_->setAccessibleName(QStringLiteral("Search activity"));
    search_->setClearButtonEnabled(true);
    row->addWidget(search_, 1);
    area_ = new QComboBox(bar);
    area_->setObjectName(QStringLiteral("areaPicker"));
    area_->setAccessibleName(QStringLiteral("Area"));
    area_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    area_->addItem(QStringLiteral("Everything"));
    for (ActivityKind k : allCases<ActivityKind>()) area_->addItem(displayName(k), int(k));
    row->addWidget(area_);
    export_ = new QPushButton(QStringLiteral("Export"), bar);
    export_->setObjectName(QStringLiteral("exportButton"));
    export_->setIcon(Style::icon(QStringLiteral("square.and.arrow.up")));
    export_->setToolTip(QStringLiteral("Export the entries shown to a CSV file"));
    row->addWidget(export_);
    for (QWidget* w : std::initializer_list<QWidget*>{search_, area_, export_}) w->setMinimumHeight(28);
    connect(search_, &QLineEdit::textChanged, this, &ActivityView::refresh);
    connect(area_, &QComboBox::currentIndexChanged, this, &ActivityView::refresh);
    connect(export_, &QPushButton::clicked, this, &ActivityView::exportEntries);
    return bar;
}

QWidget* ActivityView::buildTable() {
    content_ = new QStackedWidget(this);
    empty_ = new EmptyStateView(kEmptyIcon, kEmptyTitle, kEmptyMessage, content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    model_ = new ActivityModel(this);
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("activityTable"));
    table_->setAccessibleName(QStringLiteral("Activity"));
    table_->setTabKeyNavigation(false);   // Tab moves on to the next control
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(false);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(70);
    // The date and time are never cut: the When column is at least as wide as a long one in this locale.
    const int whenWidth = table_->fontMetrics().horizontalAdvance(whenText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)))) + 16;
    const int ideal[] = {std::max(140, whenWidth), 110, 90, 280, 300};
    for (int c = 0; c < ActivityModel::columnCount_; ++c) {
        header->resizeSection(c, ideal[c]);
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    content_->addWidget(empty_);
    content_->addWidget(table_);
    return content_;
}

void ActivityView::refresh() {
    const QString text = search_->text().trimmed().toLower();
    const std::optional<ActivityKind> kind =
        area_->currentIndex() > 0 ? std::optional(ActivityKind(area_->currentData().toInt())) : std::nullopt;
    const quint64 generation = context_.store.generation(Entity::ActivityEntry);
    const std::vector<ActivityEntry*>& all = query_->results();
    // Every entry that passes a longer search passed the shorter one, as long as no entry has changed.
    const bool narrows = shown_ && shown_->generation == generation && shown_->kind == kind && text.contains(shown_->text);
    const std::vector<ActivityEntry*>& source = narrows ? shown_->rows : all;
    Shown next{text, kind, generation, {}};
    if (text.isEmpty() && !kind) {
        next.rows = all;
    } else {
        // The first search over a large log lower-cases every entry once.
        const bool slow = !text.isEmpty() && source.size() > 100000;
        if (slow) QApplication::setOverrideCursor(Qt::WaitCursor);
        next.rows.reserve(source.size());
        for (ActivityEntry* e : source)
            if ((!kind || e->kind() == *kind) && (text.isEmpty() || texts_->matches(*e, text))) next.rows.push_back(e);
        if (slow) QApplication::restoreOverrideCursor();
    }
    shown_ = std::move(next);
    model_->setRows(shown_->rows);
}

void ActivityView::showRows() {
    content_->setCurrentWidget(model_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : table_);
}

void ActivityView::exportEntries() {
    const std::vector<ActivityEntry*> shown = filtered();
    const auto path = FilePanels::saveCSV(QStringLiteral("Activity"), csvData(shown));
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(shown.size()) + QStringLiteral(" entries to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

} // namespace vl
