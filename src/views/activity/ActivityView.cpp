#include "views/activity/ActivityView.h"

#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "models/Store.h"
#include "platform/FilePanels.h"
#include "utilities/CSV.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vl {

namespace {

QString shortTime() {
    QString time = QLocale().timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss"));
    return time;
}

// The abbreviated date ("26 Dec 2026") with the short time.
QString whenText(const QDateTime& t) {
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(t.date(), format) + QStringLiteral(", ") + locale.toString(t.time(), shortTime());
}

// The numeric date with the short time, for the file.
QString numericWhen(const QDateTime& t) {
    const QLocale locale;
    return locale.toString(t.date(), QLocale::ShortFormat) + QStringLiteral(", ") + locale.toString(t.time(), shortTime());
}

} // namespace

ActivityModel::ActivityModel(QObject* parent)
    : LiveTableModel<ActivityEntry>(
          [] {
              using E = ActivityEntry;
              std::vector<TableColumn<E>> c(columnCount_);
              c[when] = {QStringLiteral("When"), [](const E& e) { return whenText(e.timestamp()); }};
              c[who] = {QStringLiteral("Who"), [](const E& e) { return e.userName(); }};
              c[area] = {QStringLiteral("Area"), [](const E& e) { return displayName(e.kind()); }};
              c[what] = {QStringLiteral("What"), [](const E& e) { return e.summary(); }};
              c[what].toolTip = [](const E& e) { return e.summary(); };
              c[details] = {QStringLiteral("Details"), [](const E& e) { return e.details(); }};
              c[details].toolTip = [](const E& e) { return e.details(); };
              c[details].foreground = [](const E&) { return Style::color(Style::Color::gray); };
              return c;
          }(),
          parent) {}

QByteArray ActivityView::csvData(const std::vector<ActivityEntry*>& entries) {
    ProductCSVService::CSVWriter out({QStringLiteral("When"), QStringLiteral("Who"), QStringLiteral("Area"),
                                      QStringLiteral("What"), QStringLiteral("Details")},
                                     qsizetype(entries.size()) * 120);
    for (const ActivityEntry* e : entries) {
        out.add(numericWhen(e->timestamp()));
        out.add(e->userName());
        out.add(displayName(e->kind()));
        out.add(e->summary());
        out.add(e->details());
        out.endRow();
    }
    return out.take();
}

ActivityView::ActivityView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("activityView"));
    setWindowTitle(QStringLiteral("Activity"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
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
    for (ActivityKind k : allCases<ActivityKind>()) area_->addItem(displayName(k), rawValue(k));
    row->addWidget(area_);
    auto* exportButton = new QPushButton(QStringLiteral("Export"), bar);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setIcon(Style::icon(QStringLiteral("square.and.arrow.up")));
    exportButton->setToolTip(QStringLiteral("Export the entries shown to a CSV file"));
    row->addWidget(exportButton);
    for (QWidget* w : std::initializer_list<QWidget*>{search_, area_, exportButton}) w->setMinimumHeight(28);
    column->addWidget(bar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    content_ = new QStackedWidget(this);
    empty_ = new EmptyStateView(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("No activity"),
                                QStringLiteral("Changes to products, stock, suppliers, users and settings are listed "
                                               "here with who made them."),
                                content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    model_ = new ActivityModel(this);
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("activityTable"));
    table_->setAccessibleName(QStringLiteral("Activity"));
    table_->setTabKeyNavigation(false);
    model_->attachTo(table_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(false);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(70);
    const int ideal[] = {140, 110, 90, 280, 300};
    const int whenWidth = table_->fontMetrics().horizontalAdvance(whenText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)))) + 16;
    // The area's longest name is never cut.
    int areaWidth = ideal[ActivityModel::area];
    for (ActivityKind k : allCases<ActivityKind>())
        areaWidth = std::max(areaWidth, table_->fontMetrics().horizontalAdvance(displayName(k)) + 16);
    for (int c = 0; c < 5; ++c) {
        const int width = c == 0 ? std::max(ideal[c], whenWidth) : c == ActivityModel::area ? areaWidth : ideal[c];
        header->resizeSection(c, width);
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    content_->addWidget(empty_);
    content_->addWidget(table_);
    column->addWidget(content_, 1);

    query_ = new LiveQuery<ActivityEntry>(context_.store, {}, {descending<ActivityEntry>(ActivityEntry::F::timestamp)},
                                          EntitySet{}, this);
    connect(search_, &QLineEdit::textChanged, this, &ActivityView::refresh);
    connect(area_, &QComboBox::currentIndexChanged, this, &ActivityView::refresh);
    connect(exportButton, &QPushButton::clicked, this, &ActivityView::exportEntries);
    refresh();
    model_->setQuery(query_);
    connect(model_, &LiveTableModelBase::refreshed, this, &ActivityView::showRows);
    showRows();
}

const ActivityView::Lowered& ActivityView::lowered(const ActivityEntry& entry) {
    const quint64 generation = context_.store.generation(Entity::ActivityEntry);
    if (generation != loweredGeneration_) {
        lowered_.clear();
        loweredGeneration_ = generation;
    }
    auto it = lowered_.find(&entry);
    if (it == lowered_.end())
        it = lowered_.emplace(&entry, Lowered{entry.summary().toLower(), entry.details().toLower(), entry.userName().toLower()})
                 .first;
    return it->second;
}

void ActivityView::refresh() {
    const QString text = search_->text().trimmed().toLower();
    std::optional<ActivityKind> kind;
    if (area_->currentIndex() > 0) kind = fromRaw<ActivityKind>(area_->currentData().toString());
    model_->setFilter([this, text, kind](const ActivityEntry& e) {
        if (kind && e.kind() != *kind) return false;
        if (text.isEmpty()) return true;
        const Lowered& l = lowered(e);
        return l.summary.contains(text) || l.details.contains(text) || l.user.contains(text);
    });
}

void ActivityView::showRows() {
    content_->setCurrentWidget(model_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : table_);
}

void ActivityView::exportEntries() {
    const std::vector<ActivityEntry*> shown = filtered();
    const std::optional<QString> path = FilePanels::saveCSV(QStringLiteral("Activity"), csvData(shown));
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(shown.size()) + QStringLiteral(" entries to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

} // namespace vl
