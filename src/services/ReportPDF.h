#pragma once
// A report table as a paged A4 PDF: the shop's heading on the first page, a short continued heading
// on later ones, the column headers on every page with rows, the total in bold, the note under the
// table and "Page k of N" in every footer. Portrait, or landscape when the columns need more than 523
// points. Drawn in the bundled DejaVu Sans, measured at the writer's own resolution, every page laid
// out before the first is painted.
#include "services/ReportsService.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vl {

class AppSettings;

struct ReportHeading {
    QString businessName;   // trimmed; "Velmora Inventory Manager" when the settings have none
    QString contactLine;    // address and phone, trimmed, the non-empty ones joined by " · "
    QString period;
    QDateTime generatedAt;
    bool isTraining = false;

    static ReportHeading current(const AppSettings* settings, const QString& period, bool isTraining);
    // "Training store · " in the training store, then "Generated " and the moment with its time.
    QString generatedLine() const;
    friend bool operator==(const ReportHeading&, const ReportHeading&) = default;
};

namespace ReportPDF {

// The document's bytes; empty when the PDF writer could not start, which callers treat as a failure.
QByteArray data(const ReportTable& table, const ReportHeading& heading);

// The steps of data(), open for tests. Widths are in points.
struct HeadingLine {
    QString text;
    double size = 9;
    bool bold = false;
    bool grey = false;
    double spaceAfter = 0;
    friend bool operator==(const HeadingLine&, const HeadingLine&) = default;
};
std::vector<HeadingLine> headingLines(const QString& title, const ReportHeading& heading);
// Each column's widest text (header font for the headers and the bold line), rounded up, plus 8, at
// most 220. boldRow is the index of the total line in rows, or -1.
std::vector<double> naturalWidths(const QStringList& headers, const QList<QStringList>& rows, int boldRow, int columns);
// Fills the text width exactly when the columns are narrower; otherwise narrows the widest columns
// first, never below 44 points but for a last step of at least 1.
std::vector<double> fit(std::vector<double> widths, double textWidth);

inline constexpr double portraitTextWidth = 523;
inline constexpr double landscapeTextWidth = 770;

} // namespace ReportPDF

} // namespace vl
