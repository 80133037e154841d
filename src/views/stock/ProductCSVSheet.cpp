/*
 * Takes a product CSV file from the open panel to the store, and writes the products out to one.
 * startImport() asks for a file, openFile() decodes it and builds a preview, and
 * ImportPreviewSheet shows what would happen to each row. Only runImport() saves, handing that
 * same preview to ProductCSVService, and its summary travels with the done signal to become a
 * banner. The table works on pointers into the sheet's own preview, so the preview's rows must not
 * change while the sheet is open.
 */
#include "views/stock/ProductCSVSheet.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "models/Models.h"
#include "platform/FilePanels.h"
#include "utilities/TextDecoding.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

using ProductCSVService::Action;
using ProductCSVService::PreviewRow;
using ProductCSVService::Summary;

namespace {

// The same colours as the tiles above the table, so a count and its rows can be matched by eye.
QColor actionColor(Action a) {
    switch (a) {
    case Action::create: return Style::color(Style::Color::green);
    case Action::update: return Style::color(Style::Color::blue);
    case Action::skip: return Style::color(Style::Color::orange);
    }
    return {};
}

// A number in its colour in the title font, then its label in the secondary colour, on one baseline.
QWidget* tile(int number, const QString& label, Style::Color color, const char* name, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* n = new QLabel(QString::number(number), w);
    n->setObjectName(QStringLiteral("tileNumber"));
    n->setFont(Style::font(Style::TextStyle::title, QFont::Bold));
    Style::setTextColor(n, Style::color(color));
    auto* l = new QLabel(label, w);
    l->setObjectName(QStringLiteral("tileLabel"));
    Style::setTextColor(l, Style::secondaryText(parent));
    row->addWidget(n, 0, Qt::AlignBaseline);
    row->addWidget(l, 0, Qt::AlignBaseline);
    // Joins both labels into one phrase for screen readers, such as "12 new".
    w->setAccessibleName(QString::number(number) + QLatin1Char(' ') + label);
    return w;
}

} // namespace

// ---- rows ----------------------------------------------------------------------------------------

ImportRowModel::ImportRowModel(QObject* parent)
    : LiveTableModel<const PreviewRow>(
          [] {
              using R = PreviewRow;
              // Sized up front and filled by column index, so the order of these assignments
              // doesn't matter, but an index must stay below columnCount_.
              std::vector<TableColumn<const R>> c(columnCount_);
              c[line] = {QStringLiteral("Line"), [](const R& r) { return QString::number(r.line); },
                         Qt::AlignRight | Qt::AlignVCenter};
              c[line].sortKey = [](const R& r) { return QVariant(r.line); };
              c[action] = {QStringLiteral("Action"), [](const R& r) { return ProductCSVService::rawValue(r.action); }};
              c[action].foreground = [](const R& r) { return actionColor(r.action); };
              c[action].font = Style::font(Style::TextStyle::caption, QFont::DemiBold);
              c[sku] = {QStringLiteral("SKU"), [](const R& r) { return r.sku; }};
              c[product] = {QStringLiteral("Product"), [](const R& r) { return r.name; }};
              c[details] = {QStringLiteral("Details"), [](const R& r) { return r.message; }};
              // The table doesn't wrap its text, so a long message may be cut off; the tooltip
              // gives it in full.
              c[details].toolTip = [](const R& r) { return r.message; };
              return c;
          }(),
          parent) {}

// ---- the sheet -----------------------------------------------------------------------------------

QString ImportPreviewSheet::title(Filter filter) {
    // The title is the segment's text and also, after "show", its object name, by which
    // setFilter() finds the button. Two filters with the same title would break that lookup.
    switch (filter) {
    case Filter::all: return QStringLiteral("All");
    case Filter::create: return QStringLiteral("New");
    case Filter::update: return QStringLiteral("Update");
    case Filter::skip: return QStringLiteral("Skip");
    }
    return {};
}

ImportPreviewSheet::ImportPreviewSheet(const AppContext& context, ImportSession session, QWidget* parent)
    : QWidget(parent), context_(context), session_(std::move(session)) {
    setObjectName(QStringLiteral("importPreviewSheet"));
    setFixedSize(960, 580);
    // Taken from the member, because the session parameter has already been moved from.
    const ProductCSVService::Preview& preview = session_.preview;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Import Preview \u2014 ") + session_.fileName, this);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    column->addWidget(heading);

    // An error of the file as a whole takes the place of the tiles, the filter and the table. No
    // model is made on this path, which is why setFilter() tests model_ before using it.
    if (preview.fileError) {
        auto* fileError = new QLabel(Style::glyph(QStringLiteral("exclamationmark.triangle.fill")) + QLatin1Char(' ') +
                                         *preview.fileError,
                                     this);
        fileError->setObjectName(QStringLiteral("fileError"));
        fileError->setTextFormat(Qt::PlainText);
        fileError->setWordWrap(true);
        Style::setTextColor(fileError, Style::color(Style::Color::red));
        column->addWidget(fileError);
        column->addStretch(1);
    } else {
        auto* summary = new QHBoxLayout;
        summary->setSpacing(18);
        summary->addWidget(tile(preview.newCount(), QStringLiteral("new"), Style::Color::green, "newTile", this));
        summary->addWidget(tile(preview.updateCount(), QStringLiteral("to update"), Style::Color::blue, "updateTile", this));
        summary->addWidget(tile(preview.skipCount(), QStringLiteral("skipped"), Style::Color::orange, "skipTile", this));
        summary->addStretch(1);
        auto* picker = new QWidget(this);
        picker->setObjectName(QStringLiteral("showPicker"));
        picker->setAccessibleName(QStringLiteral("Show"));
        picker->setFixedWidth(260);
        auto* segments = new QHBoxLayout(picker);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        auto* group = new QButtonGroup(picker);
        group->setExclusive(true);
        for (Filter f : {Filter::all, Filter::create, Filter::update, Filter::skip}) {
            auto* b = new QToolButton(picker);
            b->setObjectName(QStringLiteral("show") + title(f));
            b->setText(title(f));
            b->setCheckable(true);
            b->setChecked(f == Filter::all);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The filter's number serves as the button's id and is cast back to a Filter when the
            // segment is clicked.
            group->addButton(b, int(f));
            segments->addWidget(b);
        }
        // idClicked is sent for clicks only, so the setChecked() call inside setFilter() doesn't
        // lead back here.
        connect(group, &QButtonGroup::idClicked, this, [this](int id) { setFilter(Filter(id)); });
        summary->addWidget(picker, 0, Qt::AlignVCenter);
        column->addLayout(summary);

        auto* notice = new QLabel(QStringLiteral("Nothing has been saved yet. Skipped rows are left out; fix them in the "
                                                 "file and import it again if you need them."),
                                  this);
        notice->setObjectName(QStringLiteral("notice"));
        notice->setFont(Style::font(Style::TextStyle::callout));
        notice->setWordWrap(true);
        Style::setTextColor(notice, Style::secondaryText(this));
        column->addWidget(notice);

        model_ = new ImportRowModel(this);
        auto* table = new QTableView(this);
        table->setTabKeyNavigation(false);   // Tab moves on to the next control, as in any form
        table->setObjectName(QStringLiteral("rowsTable"));
        table->setAccessibleName(QStringLiteral("Rows"));
        // Must come before the header is set up below: the header has no sections to size until
        // the table has a model.
        model_->attachTo(table);
        table->setMinimumHeight(280);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setShowGrid(false);
        table->setWordWrap(false);
        table->setAlternatingRowColors(true);
        table->verticalHeader()->hide();
        QHeaderView* header = table->horizontalHeader();
        header->setStretchLastSection(true);
        header->setMinimumSectionSize(40);
        // Widths of the first four sections, 350 in all. The last one stretches over the rest,
        // about 566 of the 916 left between the sheet's side margins.
        const int widths[] = {40, 60, 80, 170};
        for (int c = 0; c < 4; ++c) header->resizeSection(c, widths[c]);
        // The line and action columns keep their width; the user can still drag the ones not fixed
        // here.
        header->setSectionResizeMode(ImportRowModel::line, QHeaderView::Fixed);
        header->setSectionResizeMode(ImportRowModel::action, QHeaderView::Fixed);
        column->addWidget(table, 1);
        model_->setRows(rows());
    }

    // Made whether or not the file could be previewed, since errorMessage() reads it in both
    // cases.
    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), this);
    error_->setObjectName(QStringLiteral("errorLine"));
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Counts new and updated rows but not skipped ones: 3 new, 2 to update and 4 skipped give
    // "Import 5 Row(s)".
    import_ = new QPushButton(QStringLiteral("Import ") + QString::number(importableCount()) + QStringLiteral(" Row(s)"), this);
    import_->setObjectName(QStringLiteral("importButton"));
    Style::makeProminent(import_, QStringLiteral("square.and.arrow.down"));
    import_->setEnabled(!preview.fileError && importableCount() >= 1);
    for (QPushButton* b : {cancel, import_}) b->setMinimumHeight(30);
    buttons->addWidget(cancel);
    buttons->addWidget(import_);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &ImportPreviewSheet::cancelled);
    connect(import_, &QPushButton::clicked, this, &ImportPreviewSheet::runImport);
    // A plain widget has no Escape handling of its own as a dialog has. The shortcut works while
    // the focus is inside the sheet and clicks Cancel, so both ways out send the same signal.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancel, &QPushButton::click);
}

// Checking the button matters when the filter is set from code; after a click it is already
// checked. The group is exclusive, so the former segment is unchecked by itself.
void ImportPreviewSheet::setFilter(Filter filter) {
    filter_ = filter;
    if (auto* b = findChild<QToolButton*>(QStringLiteral("show") + title(filter))) b->setChecked(true);
    if (model_) model_->setRows(rows());
}

// Returns the rows that pass the filter, in preview order, as pointers into session_ and not
// copies. With rows new, skip, update and the Skip filter, only a pointer to the second comes
// back.
std::vector<const PreviewRow*> ImportPreviewSheet::rows() const {
    std::vector<const PreviewRow*> out;
    for (const PreviewRow& r : session_.preview.rows) {
        const bool pass = filter_ == Filter::all || (filter_ == Filter::create && r.action == Action::create) ||
                          (filter_ == Filter::update && r.action == Action::update) ||
                          (filter_ == Filter::skip && r.action == Action::skip);
        if (pass) out.push_back(&r);
    }
    return out;
}

// Counts over the whole preview whatever the filter shows: the filter changes only the table, and
// runImport() passes on the full preview too.
int ImportPreviewSheet::importableCount() const { return session_.preview.newCount() + session_.preview.updateCount(); }

QString ImportPreviewSheet::errorMessage() const { return error_->error(); }

void ImportPreviewSheet::runImport() {
    // The same condition that enables the button, so a call made in another way does nothing
    // either when there is nothing to import.
    if (session_.preview.fileError || importableCount() < 1) return;
    Summary summary;
    try {
        // startImport() checked this before the sheet opened; it is asked again at the moment of
        // saving, as the answer may have changed meanwhile.
        if (!context_.session.can(Permission::importExportProducts)) throw ProductCSVError::notAllowed();
        summary = ProductCSVService::importRows(session_.preview, context_.store, context_.environment.settings(),
                                                context_.session.currentUser());
    } catch (const AppError& e) {
        // Without the done signal the sheet stays as it is, with the reason shown, and the user
        // can try again or cancel.
        error_->setError(QStringLiteral("Nothing was imported: ") + e.message());
        return;
    }
    emit done(summary);
}

// ---- starting and exporting ---------------------------------------------------------------------

namespace ProductCSVScreens {

// Returns either a session or a failure banner, never both. A file that was read but whose preview
// carries a fileError still counts as a session, so that error appears in the sheet and not in a
// banner.
Opened openFile(const AppContext& context, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, Banner::failure(QStringLiteral("Couldn't read ") + name + QStringLiteral(": ") + file.errorString())};
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so only error() tells a broken read from
    // a short or empty file.
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt, Banner::failure(QStringLiteral("Couldn't read ") + name + QStringLiteral(": ") + file.errorString())};
    }
    // Mac Roman reads any bytes, so decoding itself never fails.
    const QString text = TextDecoding::decode(bytes).text;
    ImportSession session;
    session.fileName = name;
    session.preview = ProductCSVService::preview(text, context.store);
    return {std::move(session), std::nullopt};
}

// Uses the counts the import itself returned: 3 created, 2 updated and 4 skipped read "Imported: 3
// new SKU(s), 2 updated, 4 skipped."
Banner importedBanner(const Summary& s) {
    return Banner::success(QStringLiteral("Imported: ") + QString::number(s.created) + QStringLiteral(" new SKU(s), ") +
                               QString::number(s.updated) + QStringLiteral(" updated, ") + QString::number(s.skipped) +
                               QStringLiteral(" skipped."),
                           SoundEffect::done);
}

// Ends without a report when the permission is missing or the panel is cancelled. An empty report
// function is allowed: it is tested before each call.
void startImport(const AppContext& context, QWidget* presenter, std::function<void(const Banner&)> report) {
    if (!context.session.can(Permission::importExportProducts)) return;
    const std::optional<QString> path = FilePanels::openCSV();
    if (!path) return;
    Opened opened = openFile(context, *path);
    if (!opened.session) {
        if (opened.banner && report) report(*opened.banner);
        return;
    }
    auto* sheet = new ImportPreviewSheet(context, std::move(*opened.session));
    // The lambda keeps its own copy of report, so it doesn't depend on this function's parameter
    // still existing when done arrives. With presenter as the context object, the connection goes
    // away if the presenter is destroyed first.
    QObject::connect(sheet, &ImportPreviewSheet::done, presenter, [report](const Summary& summary) {
        if (report) report(importedBanner(summary));
    });
    SheetHost::of(presenter)->present(sheet, &ImportPreviewSheet::done, &ImportPreviewSheet::cancelled);
}

// No banner means there is nothing to tell: the permission is missing or the save panel was
// cancelled. Otherwise the banner reports success or the error's message.
std::optional<Banner> exportProducts(const AppContext& context) {
    if (!context.session.can(Permission::importExportProducts)) return std::nullopt;
    const User* user = context.session.currentUser();
    const std::vector<Product*> products = context.store.fetch<Product>();
    QByteArray data;
    try {
        // The whole content is built before the save panel opens, so an error here is reported
        // before the user is asked for a file name.
        data = ProductCSVService::csvData(ProductCSVService::headers(), ProductCSVService::exportRows(products, user));
    } catch (const AppError& e) {
        return Banner::failure(e.message());
    }
    const std::optional<QString> path = FilePanels::saveCSV(QStringLiteral("Products"), data);
    if (!path) return std::nullopt;
    try {
        // Logged only once a path has come back, so a cancelled export leaves no entry.
        ProductCSVService::logExport(context.store, *path, user);
    } catch (const AppError& e) {
        // The file is written; only its log entry failed, and that is taken back rather than left pending.
        return Banner::failure(e.message());
    }
    return Banner::success(QStringLiteral("Exported ") + QString::number(products.size()) + QStringLiteral(" products to ") +
                           QFileInfo(*path).fileName() + QStringLiteral("."));
}

} // namespace ProductCSVScreens

} // namespace vl
