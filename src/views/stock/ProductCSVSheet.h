#pragma once
// Products in from a CSV file and out to one, as the products screen offers them.
//
// Importing: startImport() asks for a file, reads and decodes it, has the product CSV service check
// every row, and presents the ImportPreviewSheet over the presenting screen; the sheet lists what each
// row would do and runs the import. The outcome (or a file that could not be read) comes back to the
// presenting screen as a banner. Exporting: exportProducts() writes every product of the store to a
// file chosen in a save panel, logs it and returns the banner to show.
#include "app/AppContext.h"
#include "components/BannerView.h"
#include "components/LiveTableModel.h"
#include "services/ProductCSVService.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QTableView;

namespace vl {

class ErrorLine;

// One opened import file.
struct ImportSession {
    QUuid id = QUuid::createUuid();
    QString fileName;   // the file's name with its extension
    ProductCSVService::Preview preview;
};

// The preview's rows: the file's line, what the import would do with it, and why.
class ImportRowModel final : public LiveTableModel<const ProductCSVService::PreviewRow> {
public:
    enum Column { line, action, sku, product, details, columnCount_ };
    explicit ImportRowModel(QObject* parent = nullptr);
};

class ImportPreviewSheet final : public QWidget {
    Q_OBJECT
public:
    // Which rows the table lists; the titles are the segments' texts.
    enum class Filter { all, create, update, skip };
    static QString title(Filter filter);

    ImportPreviewSheet(const AppContext& context, ImportSession session, QWidget* parent = nullptr);

    const ImportSession& session() const { return session_; }
    Filter filter() const { return filter_; }
    void setFilter(Filter filter);
    // The preview's rows that the filter lets through, in file order.
    std::vector<const ProductCSVService::PreviewRow*> rows() const;
    // newCount + updateCount.
    int importableCount() const;
    QString errorMessage() const;

    void runImport();

signals:
    // The import ran and saved; the sheet is finished.
    void done(const vl::ProductCSVService::Summary& summary);
    // Cancel or Escape: nothing was imported.
    void cancelled();

private:
    AppContext context_;
    ImportSession session_;
    Filter filter_ = Filter::all;
    ImportRowModel* model_ = nullptr;
    ErrorLine* error_ = nullptr;
    QPushButton* import_ = nullptr;
};

namespace ProductCSVScreens {

// What opening a file gave: a session to preview, or the error banner of a file that couldn't be read.
struct Opened {
    std::optional<ImportSession> session;
    std::optional<Banner> banner;
};
// Reads the file at `path`, decodes it (UTF-8, else Windows-1252, else Mac Roman) and previews it.
Opened openFile(const AppContext& context, const QString& path);

// The products screen's import: checks the right to import, asks for a file with the open panel,
// previews it and presents the sheet over `presenter`'s window. `report` gets the banner to show: the
// import's outcome, or the file that couldn't be read; it is not called on a cancel.
void startImport(const AppContext& context, QWidget* presenter, std::function<void(const Banner&)> report);

// "Imported: 1 new SKU(s), 0 updated, 0 skipped.", with the done sound.
Banner importedBanner(const ProductCSVService::Summary& summary);

// The products screen's export of every product of the store. Returns the banner to show, or nothing
// when the user may not export, cancelled the panel, or the file couldn't be written (the panel then
// showed its own alert).
std::optional<Banner> exportProducts(const AppContext& context);

} // namespace ProductCSVScreens

} // namespace vl
