#include "views/activity/ActivityView.h"

#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/FilterBar.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "platform/FilePanels.h"
#include "services/DateWindow.h"
#include "services/ProductCSVService.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vl {

namespace {

// The first stretch of the log read, in days, and the entries it should hold at least (else older
// stretches are read at once); the rows a search fills the table with before it stops reading; and
// the bounds of each later stretch.
constexpr int kFirstDays = 7;
constexpr int kFirstRows = 300;
constexpr int kFillRows = 100;
constexpr size_t kMinStretch = 2000;
constexpr size_t kMaxStretch = 20000;
constexpr qint64 kDaySecs = 86400;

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
    QString text(Instant at) {
        // The time zone is asked once an hour of the log: a zone's offset changes on the hour, so within
        // one hour of universal time the local day and minute are plain arithmetic.
        const qint64 ms = qint64(std::llround(at.secs * 1000.0));
        const qint64 hour = floorDiv(ms, kHourMs);
        if (hour != hour_) {
            hour_ = hour;
            offsetMs_ = qint64(QDateTime::fromMSecsSinceEpoch(hour * kHourMs).offsetFromUtc()) * 1000;
        }
        const qint64 local = ms + offsetMs_;
        const qint64 day = floorDiv(local, kDayMs);
        if (day != day_) {
            day_ = day;
            dayText_ = QLocale().toString(QDate::fromJulianDay(kUnixEpochJulianDay + day), dateFormat_) + QStringLiteral(", ");
        }
        return dayText_ + times_[size_t((local - day * kDayMs) / 60000)];
    }

private:
    static constexpr qint64 kHourMs = 3600 * 1000;
    static constexpr qint64 kDayMs = 24 * kHourMs;
    static constexpr qint64 kUnixEpochJulianDay = 2440588;
    static qint64 floorDiv(qint64 a, qint64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

    QString dateFormat_;
    std::array<QString, 24 * 60> times_;
    qint64 hour_ = std::numeric_limits<qint64>::min();
    qint64 offsetMs_ = 0;
    qint64 day_ = std::numeric_limits<qint64>::min();
    QString dayText_;
};

QString whenText(const QDateTime& at) { return QLocale().toString(at.date(), abbreviatedDateFormat()) + QStringLiteral(", ") +
                                                QLocale().toString(at.time(), shortTimeFormat()); }

} // namespace

// ---- the lower-cased texts ----------------------------------------------------------------------------

// Each entry's summary, details and user name lower-cased, made as the entry is read (or the first
// time a search looks at it) and kept with the store's generation of activity entries, so the first
// letter typed over a log read whole only compares. While the generation stands the kept texts are
// used as they are; once it moves, an entry's texts are made again only when one of its texts
// is no longer the very string they were made from (a kept copy holds the string, so its buffer cannot
// be reused for other text). The three are kept as one text with a separator no search text holds, so
// a keystroke makes one search per entry rather than three, and every entry's text lies in one buffer in
// the order the log was searched: a keystroke over half a million entries reads memory in sequence.
class ActivityView::SearchTexts {
public:
    static constexpr QChar kSeparator = QChar(0x1F);

    explicit SearchTexts(const Store& store) : store_(store) {}

    // Where the entry's kept text lies in the buffer.
    TextSpan of(const ActivityEntry& e) {
        return keep(kept_[&e], e, store_.generation(Entity::ActivityEntry));
    }
    // The texts of the screen's older entries, kept beside them in their order (no look-up per entry):
    // those not seen yet are lower-cased, and all are looked at again once the generation has moved.
    // `anew`: the list is not the one kept (read again in another order).
    void keepOlder(const std::vector<ActivityEntry*>& older, bool anew) {
        const quint64 generation = store_.generation(Entity::ActivityEntry);
        if (anew) older_.clear();
        const size_t from = generation == olderGeneration_ ? older_.size() : 0;
        olderGeneration_ = generation;
        older_.resize(older.size());
        for (size_t i = from; i < older.size(); ++i) keep(older_[i], *older[i], generation);
    }
    const TextSpan* older(size_t i) const { return &older_[i].span; }
    // `text` is lower-cased already.
    bool matches(const ActivityEntry& e, TextSpan span, const QString& text) const {
        if (!text.contains(kSeparator)) return QStringView(buffer_).mid(span.at, span.size).contains(text);
        // A pasted separator must not join the end of one text to the start of the next.
        return e.summary().toLower().contains(text) || e.details().toLower().contains(text) ||
               e.userName().toLower().contains(text);
    }

private:
    struct Kept {
        quint64 generation = 0;
        bool made = false;
        QString summary, details, user;
        TextSpan span;
    };
    TextSpan keep(Kept& k, const ActivityEntry& e, quint64 generation) {
        if (k.made && k.generation == generation) return k.span;
        if (!k.made || !same(k.summary, e.summary()) || !same(k.details, e.details()) || !same(k.user, e.userName())) {
            k.summary = e.summary();
            k.details = e.details();
            k.user = e.userName();
            k.span = append(k.summary, k.details, k.user);
            k.made = true;
        }
        k.generation = generation;
        return k.span;
    }

    static bool same(const QString& kept, const QString& now) {
        return kept.size() == now.size() && kept.constData() == now.constData();
    }
    // The three texts joined and lower-cased at the buffer's end, letter by letter as toLower() lowers
    // them: a letter of ASCII by arithmetic, any other through its own lower case. The letters whose
    // lower case toLower() spells otherwise (the dotted capital I, which becomes two letters, and
    // letters beyond the basic plane) send the whole text through toLower() itself.
    TextSpan append(const QString& summary, const QString& details, const QString& user) {
        const qsizetype at = buffer_.size();
        const qsizetype size = summary.size() + details.size() + user.size() + 2;
        if (buffer_.capacity() < at + size) buffer_.reserve(std::max(at + size, 2 * buffer_.capacity()));
        buffer_.resize(at + size);
        QChar* out = buffer_.data() + at;
        bool plain = true;
        auto put = [&](const QString& t) {
            for (QChar c : t) {
                const char16_t u = c.unicode();
                if (u < 0x80) {
                    *out++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
                } else {
                    plain = plain && !c.isSurrogate() && !spelledOtherwise(u);
                    *out++ = QChar(QChar::toLower(u));
                }
            }
        };
        put(summary);
        *out++ = kSeparator;
        put(details);
        *out++ = kSeparator;
        put(user);
        if (plain) return {at, size};
        buffer_.resize(at);
        buffer_ += (summary + kSeparator + details + kSeparator + user).toLower();
        return {at, buffer_.size() - at};
    }
    // Whether toLower() lowers this letter of the basic plane otherwise than the letter's own lower case.
    static bool spelledOtherwise(char16_t u) { return u == 0x0130; }

    const Store& store_;
    std::unordered_map<const ActivityEntry*, Kept> kept_;
    std::vector<Kept> older_;
    quint64 olderGeneration_ = 0;
    QString buffer_;   // texts made again are added at the end; the screen's life is short enough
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
        out.add(stamps.text(e->timestampInstant()));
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
    : QWidget(parent), context_(context), opened_(QDateTime::currentDateTime()),
      texts_(std::make_unique<SearchTexts>(context.store)) {
    setObjectName(QStringLiteral("activityView"));
    setWindowTitle(QStringLiteral("Activity"));
    // The first stretch is the last week; entries written from now on land in it, whatever their number.
    recentSince_ = QDateTime(opened_.date().addDays(-(kFirstDays - 1)), QTime(0, 0));
    readSince_ = recentSince_;
    query_ = new LiveQuery<ActivityEntry>(context_.store, Filter<ActivityEntry>::ge(ActivityEntry::F::timestamp, recentSince_),
                                          {descending<ActivityEntry>(ActivityEntry::F::timestamp)}, EntitySet{}, this);
    // A quiet shop's week may hold a few entries or none: older stretches until the table has enough.
    while (!complete_ && query_->results().size() + older_.size() < size_t(kFirstRows)) readOlder(kFirstRows);
    build();
    // The screen hands the model its rows: a narrowing search filters what it showed last, not the whole log.
    connect(query_, &LiveQueryBase::changed, this, &ActivityView::refresh);
    connect(&context_.store, &Store::changed, this, &ActivityView::catchUp);
    connect(model_, &LiveTableModelBase::refreshed, this, &ActivityView::showRows);
    model_->setFetchMore([this] { return !complete_; },
                         [this] {
                             readMore();
                             refresh();
                         });
    refresh();
}

ActivityView::~ActivityView() {
    if (busy_) QApplication::restoreOverrideCursor();
}

// ---- reading the log by stretches -----------------------------------------------------------------

int ActivityView::stretchSize() const {
    // Half as many again as the table holds so far, within bounds that keep each read short.
    const size_t have = query_->results().size() + older_.size();
    return int(std::clamp<size_t>(have / 2, kMinStretch, kMaxStretch));
}

size_t ActivityView::readOlder(int wanted) {
    if (complete_) return 0;
    using F = ActivityEntry::F;
    Store& store = context_.store;
    // How many entries lie before the first stretch, counted once (in SQL): the stretches are read
    // until they hold as many.
    if (!olderInFile_) olderInFile_ = size_t(store.count(Filter<ActivityEntry>::lt(F::timestamp, recentSince_)));
    if (older_.size() >= *olderInFile_) {
        complete_ = true;
        return 0;
    }
    // As far back as the log's pace so far says holds about `wanted` entries (twice as far when it
    // says nothing), never less than a day.
    const QDateTime until = readSince_;
    const qint64 span = std::max<qint64>(opened_.toSecsSinceEpoch() - until.toSecsSinceEpoch(), kDaySecs);
    const size_t have = query_->results().size() + older_.size();
    const double step = have > 0 ? double(span) * double(wanted) / double(have) : double(span);
    const QDateTime from = until.addSecs(-qint64(std::clamp(step, double(kDaySecs), 1e11)));
    const std::vector<ActivityEntry*> stretch =
        store.fetch<ActivityEntry>(during<ActivityEntry>(F::timestamp, from, until), {descending<ActivityEntry>(F::timestamp)});
    older_.insert(older_.end(), stretch.begin(), stretch.end());
    keepTexts();
    readSince_ = from;
    ++readCount_;
    // An entry deleted before its stretch was read keeps the count out of reach: past the oldest
    // entry a stretch comes back empty, and the file says whether anything is left.
    if (older_.size() >= *olderInFile_ || (stretch.empty() && !store.exists(Filter<ActivityEntry>::lt(F::timestamp, from))))
        complete_ = true;
    return stretch.size();
}

void ActivityView::readMore() {
    // A stretch of a quiet spell may hold nothing: the next one reaches twice as far back.
    const int wanted = stretchSize();
    for (int tries = 0; tries < 64 && !complete_ && readOlder(wanted) == 0; ++tries) {
    }
}

void ActivityView::readEverything() {
    if (complete_) return;
    using F = ActivityEntry::F;
    const std::vector<ActivityEntry*> rest = context_.store.fetch<ActivityEntry>(
        Filter<ActivityEntry>::lt(F::timestamp, readSince_), {descending<ActivityEntry>(F::timestamp)});
    older_.insert(older_.end(), rest.begin(), rest.end());
    keepTexts();
    complete_ = true;
    ++readCount_;
}

void ActivityView::keepTexts() { texts_->keepOlder(older_, false); }

Filter<ActivityEntry> ActivityView::olderFilter() const {
    using F = ActivityEntry::F;
    auto older = Filter<ActivityEntry>::lt(F::timestamp, recentSince_);
    return complete_ ? older : older && Filter<ActivityEntry>::ge(F::timestamp, readSince_);
}

void ActivityView::catchUp(const ChangeSet& changes) {
    // Entries are written as they happen, so they join the first stretch. One stamped earlier (a log
    // written by hand, a test) that falls among the stretches read is fetched with them again.
    if (!changes.inserted.contains(Entity::ActivityEntry) && !changes.updated.contains(Entity::ActivityEntry)) return;
    bool missing = false;
    for (const RecordBase* r : changes.records) {
        if (r->entity() != Entity::ActivityEntry || !r->isLive()) continue;
        const auto* e = static_cast<const ActivityEntry*>(r);
        const QDateTime at = e->timestamp();
        if (at >= recentSince_ || (!complete_ && at < readSince_)) continue;
        if (std::find(older_.begin(), older_.end(), e) == older_.end()) missing = true;
    }
    if (!missing) return;
    older_ = context_.store.fetch(olderFilter(), {descending<ActivityEntry>(ActivityEntry::F::timestamp)});
    texts_->keepOlder(older_, true);
    olderInFile_.reset();   // counted again before the next stretch
    ++readCount_;
    shown_.reset();   // the stretches are read anew, not added to
    refresh();
}

std::vector<ActivityEntry*> ActivityView::entries() const {
    const std::vector<ActivityEntry*>& recent = query_->results();
    std::vector<ActivityEntry*> all;
    all.reserve(recent.size() + older_.size());
    all.insert(all.end(), recent.begin(), recent.end());
    for (ActivityEntry* e : older_)
        if (e->isLive()) all.push_back(e);
    return all;
}

std::vector<ActivityEntry*> ActivityView::filtered() {
    if (!complete_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        readEverything();
        refresh();
        QApplication::restoreOverrideCursor();
    }
    return model_->records();
}

void ActivityView::fillLater() {
    const bool wanting = !complete_ && model_->rowCount() < kFillRows;
    if (!wanting) {
        if (busy_) QApplication::restoreOverrideCursor();
        busy_ = false;
        return;
    }
    // A search that finds little in what is read goes on through older stretches, one per turn of the
    // event loop so typing stays free; the pointer says it is still looking.
    if (!busy_) QApplication::setOverrideCursor(Qt::BusyCursor);
    busy_ = true;
    if (filling_) return;
    filling_ = true;
    QTimer::singleShot(0, this, &ActivityView::fill);
}

void ActivityView::fill() {
    filling_ = false;
    if (complete_ || model_->rowCount() >= kFillRows) {
        fillLater();
        return;
    }
    readMore();
    refresh();
}



void ActivityView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(Style::divider(this));
    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);
    column->addWidget(buildTable(), 1);
}

QWidget* ActivityView::buildTopBar() {
    auto* bar = new FilterBar(1, this);
    search_ = bar->addSearch(QStringLiteral("Search activity"));
    area_ = new QComboBox(bar);
    area_->setObjectName(QStringLiteral("areaPicker"));
    area_->setAccessibleName(QStringLiteral("Area"));
    area_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    area_->addItem(QStringLiteral("Everything"));
    for (ActivityKind k : allCases<ActivityKind>()) area_->addItem(displayName(k), int(k));
    bar->add(area_);
    export_ = bar->addExport(QStringLiteral("Export the entries shown to a CSV file"));
    connect(bar, &FilterBar::searchEdited, this, &ActivityView::refresh);
    connect(area_, &QComboBox::currentIndexChanged, this, &ActivityView::refresh);
    connect(bar, &FilterBar::exportRequested, this, &ActivityView::exportEntries);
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
    const bool sameLog = shown_ && shown_->generation == generation && shown_->kind == kind;
    Shown next{text, kind, generation, readCount_, older_.size(), {}, {}};
    if (!text.isEmpty()) keepTexts();
    // The kept texts of the older entries, beside them in read order.
    auto olderText = [&](size_t i) { return text.isEmpty() ? nullptr : texts_->older(i); };
    // Keeps an entry when it passes, with its kept texts beside it for the next keystroke.
    auto take = [&](ActivityEntry* e, const TextSpan* kept) {
        if (kind && e->kind() != *kind) return;
        if (!text.isEmpty()) {
            const TextSpan span = kept ? *kept : texts_->of(*e);
            if (!texts_->matches(*e, span, text)) return;
            next.texts.push_back(span);
        }
        next.rows.push_back(e);
    };
    if (sameLog && shown_->readCount != readCount_ && shown_->text == text && shown_->olderSeen <= older_.size()) {
        // Older stretches read since: what they add goes after what was shown.
        next.rows = std::move(shown_->rows);
        next.texts = std::move(shown_->texts);
        for (size_t i = shown_->olderSeen; i < older_.size(); ++i)
            if (older_[i]->isLive()) take(older_[i], olderText(i));
    } else if (text.isEmpty() && !kind) {
        next.rows = entries();
    } else if (sameLog && shown_->readCount == readCount_ && !shown_->text.isEmpty() && text.contains(shown_->text)) {
        // Every entry that passes a longer search passed the shorter one, as long as no entry has changed.
        // (The first letter looks at every entry as the whole walk below does, with the texts kept
        // beside the entries read rather than found one by one.)
        const Shown& last = *shown_;
        const bool withTexts = last.texts.size() == last.rows.size();
        next.rows.reserve(last.rows.size());
        for (size_t i = 0; i < last.rows.size(); ++i) take(last.rows[i], withTexts ? &last.texts[i] : nullptr);
    } else {
        // In the order of entries(): the recent ones, then the older ones still live.
        for (ActivityEntry* e : query_->results()) take(e, nullptr);
        for (size_t i = 0; i < older_.size(); ++i)
            if (older_[i]->isLive()) take(older_[i], olderText(i));
    }
    shown_ = std::move(next);
    model_->setRows(shown_->rows);
    fillLater();
}

void ActivityView::showRows() {
    // Nothing found in what is read yet is not "No activity" until the whole log has been looked at.
    content_->setCurrentWidget(model_->rowCount() == 0 && complete_ ? static_cast<QWidget*>(empty_) : table_);
}

void ActivityView::exportEntries() {
    const std::vector<ActivityEntry*> shown = filtered();
    const auto path = FilePanels::saveCSV(QStringLiteral("Activity"), csvData(shown));
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(shown.size()) + QStringLiteral(" entries to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

} // namespace vl
