/*
 * Turns a report table and its heading into the bytes of a PDF. data() measures each cell once,
 * picks portrait or landscape from the natural column widths, fits those widths to the page and
 * lays the texts out as blocks. It then decides which lines go on which page, places the blocks
 * and rules, and hands the pages to PdfText::paint. The split into pages comes before the placing
 * because each footer names the page count. Both passes count the same gaps, so a distance changed
 * in one must be changed in the other.
 */
#include "services/ReportPDF.h"

#include "services/PdfText.h"
#include "services/ReceiptDocument.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace vl {

namespace {

const QColor black(0, 0, 0);
const QColor headingGrey(0x59, 0x59, 0x59);   // white level 0.35
const QColor darkGrey(0x55, 0x55, 0x55);      // white level 1/3
const QColor grey(0x80, 0x80, 0x80);          // white level 1/2

constexpr double kMargin = 36;
constexpr double kCellPadding = 8;
constexpr double kMinColumn = 44;
constexpr double kMaxColumn = 220;
constexpr double kCellBoxHeight = 1000;
constexpr double kHeadingBoxHeight = 200;

// The fonts of the documents, made on first use at a writer's resolution and kept for the life of the
// process (every writer draws at the same resolution, so one set serves them all).
struct Fonts {
    explicit Fonts(QPaintDevice* d)
        : body(PdfText::font(9, false, d)), header(PdfText::font(9, true, d)), continued(PdfText::font(11, true, d)),
          empty(PdfText::font(9, false, d)), note(PdfText::font(8, false, d)), footer(PdfText::font(8, false, d)) {}
    QFont body, header, continued, empty, note, footer;

    static const Fonts& on(QPaintDevice* d) {
        // Keyed by the vertical resolution, since a font made for one device can measure
        // differently on another. The reference handed out stays good after later insertions, as
        // std::map does not move its elements.
        static std::map<int, Fonts> byResolution;
        auto at = byResolution.find(d->logicalDpiY());
        if (at == byResolution.end()) at = byResolution.emplace(d->logicalDpiY(), Fonts(d)).first;
        return at->second;
    }
};

// The widths of every cell in points, measured once: the natural widths need them, and so does the
// layout of each cell.
struct Measured {
    std::vector<double> headerWidths;
    std::vector<std::vector<double>> cellWidths;
};

// The bold line is measured in the header font because data() draws it in that font; measured in
// the body font, its column could come out too narrow. A boldRow of -1 matches no line.
Measured measure(const PdfText::Engine& engine, const Fonts& fonts, const QStringList& headers,
                 const QList<QStringList>& rows, int boldRow) {
    Measured m;
    for (const QString& h : headers) m.headerWidths.push_back(engine.width(h, fonts.header));
    m.cellWidths.reserve(size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QFont& font = r == boldRow ? fonts.header : fonts.body;
        std::vector<double> widths;
        widths.reserve(size_t(rows[r].size()));
        for (const QString& cell : rows[r]) widths.push_back(cell.isEmpty() ? 0 : engine.width(cell, font));
        m.cellWidths.push_back(std::move(widths));
    }
    return m;
}

// A missing header or cell counts as 0. A widest text of 50.2 points gives 51 + 8 = 59, one of 215
// gives 223 and is held at 220, and a column without any text still gets 8.
std::vector<double> naturalFrom(const Measured& m, int columns) {
    std::vector<double> widths;
    for (int i = 0; i < columns; ++i) {
        double w = size_t(i) < m.headerWidths.size() ? m.headerWidths[size_t(i)] : 0;
        for (const auto& line : m.cellWidths)
            if (size_t(i) < line.size()) w = std::max(w, line[size_t(i)]);
        widths.push_back(std::min(std::ceil(w) + kCellPadding, kMaxColumn));
    }
    return widths;
}

// A writer that only measures: it is never painted on, so it writes nothing.
struct MeasuringWriter {
    // The order of these members matters: the writer needs the buffer and the buffer needs the
    // bytes, and members are constructed in the order they are declared.
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QPdfWriter writer{&buffer};
};

QString dateTimeText(const QDateTime& moment) { return ReceiptDocument::dateTimeText(moment); }

} // namespace

// The moment is taken once here, so the heading and all the footers show the same time.
ReportHeading ReportHeading::current(const AppSettings* settings, const QString& period, bool isTraining) {
    ReportHeading h;
    h.businessName = ReceiptDocument::businessNameFor(settings);
    h.contactLine = ReceiptDocument::businessLinesFor(settings).join(QStringLiteral(" \u00B7 "));
    h.period = period;
    h.generatedAt = QDateTime::currentDateTime();
    h.isTraining = isTraining;
    return h;
}

QString ReportHeading::generatedLine() const {
    return (isTraining ? QStringLiteral("Training store \u00B7 ") : QString()) + QStringLiteral("Generated ") +
           dateTimeText(generatedAt);
}

namespace ReportPDF {

// The 8 points before the title belong to the last line above it: the contact line when there is
// one, otherwise the business name. An empty contact line is left out and takes no height.
std::vector<HeadingLine> headingLines(const QString& title, const ReportHeading& heading) {
    std::vector<HeadingLine> lines;
    lines.push_back({heading.businessName, 12, true, false, heading.contactLine.isEmpty() ? 8.0 : 1.0});
    if (!heading.contactLine.isEmpty()) lines.push_back({heading.contactLine, 9, false, true, 8});
    lines.push_back({title, 17, true, false, 3});
    lines.push_back({heading.period, 10.5, false, false, 2});
    lines.push_back({heading.generatedLine(), 9, false, true, 0});
    return lines;
}

std::vector<double> naturalWidths(const QStringList& headers, const QList<QStringList>& rows, int boldRow, int columns) {
    MeasuringWriter device;
    const PdfText::Engine engine(&device.writer);
    const Fonts& fonts = Fonts::on(&device.writer);
    return naturalFrom(measure(engine, fonts, headers, rows, boldRow), columns);
}

std::vector<double> fit(std::vector<double> widths, double textWidth) {
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    if (widths.empty() || sum <= 0) return widths;
    // Spare width is shared equally, not in proportion: {100, 60} in 200 points has 40 to spare
    // and becomes {120, 80}.
    if (sum <= textWidth) {
        const double extra = (textWidth - sum) / double(widths.size());
        for (double& w : widths) w += extra;
        return widths;
    }
    double overflow = sum - textWidth;
    // Each pass lowers the widest column to the next widest, or by the whole overflow if that is
    // less. {200, 100} in 250 points has an overflow of 50; the widest could go down to 100 but
    // 150 is enough, giving {150, 100}. An overflow of half a point or less is left.
    while (overflow > 0.5) {
        int widest = -1;
        for (size_t i = 0; i < widths.size(); ++i)
            if (widths[i] > kMinColumn && (widest < 0 || widths[i] > widths[size_t(widest)])) widest = int(i);
        // No column is above the minimum any more, so the widths may still add up to more than the
        // text width.
        if (widest < 0) break;
        double next = kMinColumn;
        bool hasNext = false;
        for (size_t i = 0; i < widths.size(); ++i)
            if (int(i) != widest && widths[i] > kMinColumn && (!hasNext || widths[i] > next)) {
                next = widths[i];
                hasNext = true;
            }
        double& b = widths[size_t(widest)];
        const double target = std::max(next, b - overflow);
        double shrink = std::min(overflow, b - target);
        // With two equally wide columns the target is the present width, so nothing would shrink
        // and the loop would not end. Taking at least 1 point breaks the tie: {220, 220} in 400
        // points goes down in turns to {200, 200}. A column just above 44 can land just below it
        // this way.
        if (shrink < 1) shrink = 1;
        b -= shrink;
        overflow -= shrink;
    }
    return widths;
}

QByteArray data(const ReportTable& table, const ReportHeading& heading) {
    const QList<QStringList> lines = table.exportRows();
    const int boldRow = table.total ? int(lines.size()) - 1 : -1;
    // A line may have more cells than there are headers; the extra columns get an empty header.
    int columns = int(table.headers.size());
    for (const QStringList& line : lines) columns = std::max(columns, int(line.size()));
    columns = std::max(columns, 1);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QPdfWriter writer(&buffer);
    writer.setTitle(table.title);
    const PdfText::Engine engine(&writer);
    const Fonts& fonts = Fonts::on(&writer);

    const Measured measured = measure(engine, fonts, table.headers, lines, boldRow);
    std::vector<double> widths = naturalFrom(measured, columns);
    // Decided on the natural widths, before fit() changes them. 523 is 595 less two margins of 36;
    // landscape leaves 842 - 72 = 770.
    const bool landscape = std::accumulate(widths.begin(), widths.end(), 0.0) > portraitTextWidth;
    const double pageWidth = landscape ? 842 : 595;
    const double pageHeight = landscape ? 595 : 842;
    const double textWidth = pageWidth - 2 * kMargin;
    const double lowest = pageHeight - 64;
    widths = fit(std::move(widths), textWidth);
    // The sides are already swapped for landscape, so the orientation stays Portrait; asking for
    // Landscape as well would turn the page back. The layout must be set before painting begins,
    // or the first page would not have it.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    auto alignment = [&](int column) {
        return table.numeric.count(column) ? Qt::AlignRight : Qt::AlignLeft;
    };

    // Column headers, laid out once and placed on every page that holds rows.
    std::vector<PdfText::Block> headerBlocks;
    // The tiny amount taken off keeps a height such as 11.0000000001, whole but for floating-point
    // noise, from being rounded up to 12.
    double band = std::ceil(engine.lineHeight(fonts.header) - 1e-9);
    for (int i = 0; i < columns; ++i) {
        const QString text = i < table.headers.size() ? table.headers[i] : QString();
        auto [block, h] = engine.layout(text, fonts.header, black, alignment(i), widths[size_t(i)] - kCellPadding, true,
                                        kCellBoxHeight,
                                        size_t(i) < measured.headerWidths.size() ? std::optional<double>(measured.headerWidths[size_t(i)])
                                                                                 : std::nullopt);
        band = std::max(band, h);
        headerBlocks.push_back(std::move(block));
    }
    band += 6;

    // Every line's cells and height.
    struct Line {
        std::vector<PdfText::Block> cells;
        double height = 0;
    };
    std::vector<Line> laidOut;
    laidOut.reserve(size_t(lines.size()));
    const double bodyMin = std::ceil(engine.lineHeight(fonts.body) - 1e-9);
    const double boldMin = std::ceil(engine.lineHeight(fonts.header) - 1e-9);
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const bool bold = r == boldRow;
        Line line;
        double h = bold ? boldMin : bodyMin;
        const QStringList& cells = lines[r];
        for (qsizetype c = 0; c < cells.size() && c < columns; ++c) {
            auto [block, ch] = engine.layout(cells[c], bold ? fonts.header : fonts.body, black, alignment(int(c)),
                                             widths[size_t(c)] - kCellPadding, true, kCellBoxHeight,
                                             measured.cellWidths[size_t(r)][size_t(c)]);
            h = std::max(h, ch);
            line.cells.push_back(std::move(block));
        }
        line.height = h + 6;
        laidOut.push_back(std::move(line));
    }

    // The heading of the first page.
    std::vector<std::pair<PdfText::Block, double>> headingBlocks;   // block, its height plus the space after
    // Starts at the 10 points between the heading and the column headers, the same 10 that are
    // added to hy when the first page is placed.
    double headingBlock = 10;
    for (const HeadingLine& hl : headingLines(table.title, heading)) {
        const QFont font = PdfText::font(hl.size, hl.bold, &writer);
        auto [block, h] = engine.layout(hl.text, font, hl.grey ? headingGrey : black, Qt::AlignLeft, textWidth, true,
                                        kHeadingBoxHeight);
        headingBlock += h + hl.spaceAfter;
        headingBlocks.emplace_back(std::move(block), h + hl.spaceAfter);
    }

    // Pages: which lines each holds.
    std::vector<std::vector<size_t>> pageLines(1);
    // Rows are drawn 2 points lower than counted here; the 34 points between lowest and the footer
    // take that up.
    double y = kMargin + headingBlock + band;
    for (size_t i = 0; i < laidOut.size(); ++i) {
        // A line too tall for the space left is moved on, but not from an empty page: that would
        // leave a blank page behind and gain nothing.
        if (y + laidOut[i].height > lowest && !pageLines.back().empty()) {
            pageLines.emplace_back();
            y = 60 + band;
        }
        pageLines.back().push_back(i);
        y += laidOut[i].height;
    }
    const PdfText::Block noteBlock =
        engine.layout(table.note, fonts.note, darkGrey, Qt::AlignLeft, textWidth, true, kHeadingBoxHeight).first;
    if (!table.note.isEmpty()) {
        const double needed = engine.layout(table.note, fonts.note, darkGrey, Qt::AlignLeft, textWidth, true, kCellBoxHeight)
                                  .second + 12;
        // A note that does not fit under the rows gets a page of its own, which has no lines and
        // therefore no column headers.
        if (y + needed > lowest) pageLines.emplace_back();
    }

    // Place everything, page by page.
    std::vector<PdfText::Page> pages(pageLines.size());
    const QString pageCount = QString::number(pages.size());
    const QString footerText = heading.businessName + QStringLiteral(" \u00B7 ") + table.title +
                               QStringLiteral(" \u00B7 Generated ") + dateTimeText(heading.generatedAt);
    // The block is taken by value because the header blocks are placed on several pages, each
    // needing a copy with its own position.
    auto place = [](PdfText::Page& page, PdfText::Block block, double x, double y) {
        if (block.isEmpty()) return;
        block.x = x;
        block.y = y;
        page.texts.push_back(std::move(block));
    };
    for (size_t k = 0; k < pages.size(); ++k) {
        PdfText::Page& page = pages[k];
        double top = 60;
        if (k == 0) {
            double hy = kMargin;
            for (const auto& [block, advance] : headingBlocks) {
                place(page, block, kMargin, hy);
                hy += advance;
            }
            top = hy + 10;
        } else {
            place(page,
                  engine.layout(table.title + QStringLiteral(" (continued) \u2014 ") + heading.businessName, fonts.continued,
                                black, Qt::AlignLeft, textWidth, false)
                      .first,
                  kMargin, kMargin);
        }

        double rowY = top;
        if (k == 0 || !pageLines[k].empty()) {
            double x = kMargin;
            for (int c = 0; c < columns; ++c) {
                place(page, headerBlocks[size_t(c)], x, top);
                x += widths[size_t(c)];
            }
            page.rules.push_back({kMargin, pageWidth - kMargin, top + band - 3, 0.8, grey});
            rowY = top + band + 2;
            for (size_t i : pageLines[k]) {
                if (int(i) == boldRow) page.rules.push_back({kMargin, pageWidth - kMargin, rowY - 1, 0.5, grey});
                double cx = kMargin;
                for (size_t c = 0; c < laidOut[i].cells.size(); ++c) {
                    place(page, laidOut[i].cells[c], cx, rowY);
                    cx += widths[c];
                }
                rowY += laidOut[i].height;
            }
        }

        if (k + 1 == pages.size()) {
            // The total counts as a line here, so this text appears for a table with neither rows
            // nor total.
            if (lines.isEmpty()) {
                place(page,
                      engine.layout(QStringLiteral("Nothing to show for these filters."), fonts.empty, darkGrey,
                                    Qt::AlignLeft, textWidth, false)
                          .first,
                      kMargin, rowY + 4);
                rowY += 20;
            }
            if (!table.note.isEmpty()) place(page, noteBlock, kMargin, rowY + 10);
        }

        const double footerY = pageHeight - 30;
        place(page, engine.layout(footerText, fonts.footer, grey, Qt::AlignLeft, textWidth, false).first, kMargin, footerY);
        place(page,
              engine.layout(QStringLiteral("Page ") + QString::number(k + 1) + QStringLiteral(" of ") + pageCount,
                            fonts.footer, grey, Qt::AlignRight, textWidth, false)
                  .first,
              kMargin, footerY);
    }

    if (!PdfText::paint(writer, pages, engine.unit())) return {};
    buffer.close();
    return bytes;
}

} // namespace ReportPDF

} // namespace vl
