/*
 * Turns a sale or a return into a ReceiptDocument, and turns a finished document into PDF bytes
 * that can be saved or printed. The builders decide wording, amounts and row order; the layout
 * half reads only the document's fields and never the sale. Layout places text blocks and rules on
 * a list of pages in memory while a shared vertical position moves down the current page. Painting
 * starts only after the last page exists, because the stamp at the foot of each page names the
 * page count. A failure to produce the PDF travels as an empty byte array, which saving and
 * printing turn into a warning.
 */
#include "services/ReceiptService.h"

#include "models/Enums.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "platform/Alerts.h"
#include "platform/FilePanels.h"
#include "platform/Printer.h"
#include "services/PdfText.h"
#include "utilities/Formatting.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace vl {

namespace ReceiptService {

namespace {

// ---------------------------------------------------------------------------------------------------
// Taxes

// "-₵2.50": an amount taken off.
QString minus(double amount) { return QStringLiteral("-") + Currency::format(amount); }

// Each line's tax split over the taxes stored on it.
template <class Line> std::vector<std::vector<TaxPiece>> linePieces(const std::vector<Line*>& lines) {
    // The result keeps the order of the lines, one inner list per line. Nothing is merged here;
    // taxRows does that over the whole document.
    std::vector<std::vector<TaxPiece>> pieces;
    pieces.reserve(lines.size());
    for (const Line* line : lines) pieces.push_back(SaleCalculator::split(line->taxAmount(), line->taxComponents()));
    return pieces;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Documents

QList<ReceiptDocument::Total> taxRows(const std::vector<std::vector<TaxPiece>>& pieces, double total) {
    // Pieces from all lines are merged before any row is made, so a tax charged on several lines
    // is listed from the merged result. With no pieces a single "Tax" row of zero is shown, so the
    // block never lacks a tax row. "Total Tax" appears only from two merged taxes on: 2.50 and
    // 1.00 with a total of 3.50 give three rows, while a lone tax gives one.
    const std::vector<TaxPiece> merged = SaleCalculator::breakdown(pieces, total);
    if (merged.empty()) return {{QStringLiteral("Tax"), Currency::format(0), false}};
    QList<ReceiptDocument::Total> rows;
    for (const auto& piece : merged) rows.push_back({piece.label, Currency::format(piece.amount), false});
    if (merged.size() >= 2) rows.push_back({QStringLiteral("Total Tax"), Currency::format(total), false});
    return rows;
}

// Builds the sales receipt from the figures stored on the sale; only the line amounts and the
// amount before tax are worked out here. The settings may be null, in which case the framing
// helpers supply the fallback name and leave the address lines and footer empty.
ReceiptDocument document(const Sale& sale, const AppSettings* settings) {
    ReceiptDocument doc = ReceiptDocument::framed(settings, QStringLiteral("Sales Receipt"), sale.number());
    // The shared frame leaves the footer empty, so each builder that wants one has to set it
    // itself.
    doc.footer = ReceiptDocument::footerFor(settings);

    const QDateTime saleDate = sale.saleDate();
    doc.info.push_back({QStringLiteral("Receipt No."), sale.number()});
    doc.info.push_back({QStringLiteral("Date"), ReceiptDocument::dateTimeText(saleDate)});
    // A backdated sale shows both moments: the date it counts for above, and the time it was
    // recorded here.
    if (sale.isBackdated()) doc.info.push_back({QStringLiteral("Entered"), ReceiptDocument::dateTimeText(sale.recordedAt())});
    doc.info.push_back({QStringLiteral("Payment"), title(sale.paymentMethod())});
    doc.info.push_back({QStringLiteral("Sale Type"), title(sale.channel())});
    // The phone number is printed only beside a name; a sale with a phone but no customer name
    // gets no customer row.
    if (!sale.customerName().isEmpty()) {
        QString customer = sale.customerName();
        if (!sale.customerPhone().isEmpty()) customer += QStringLiteral(" · ") + sale.customerPhone();
        doc.info.push_back({QStringLiteral("Customer"), customer});
    }
    doc.info.push_back({QStringLiteral("Served By"), sale.userName()});

    doc.columns = {QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Unit Price"), QStringLiteral("Discount"),
                   QStringLiteral("Amount")};
    const std::vector<SaleLine*> lines = sale.sortedLines();
    for (const SaleLine* line : lines) {
        // The line's rounded gross less its own discount: the figure the sale's subtotal and discounts
        // are made of, so the printed lines add up to the printed subtotal less the line discounts.
        const double amount = roundToCents(roundToCents(line->quantity() * line->unitPrice()) - line->lineDiscount());
        // The cells must follow the order of the columns above, since the layout matches them by
        // position. Three units at 9.99 with a line discount of 1.50 give 29.97 less 1.50, so the
        // last cell shows 28.47. A line without a discount keeps an empty fourth cell, which holds
        // the amount in the fifth column.
        doc.rows.push_back({{line->itemName(), Quantity::format(line->quantity()), Currency::format(line->unitPrice()),
                             line->lineDiscount() > 0 ? minus(line->lineDiscount()) : QString(), Currency::format(amount)},
                            line->sku()});
    }

    doc.totals.push_back({QStringLiteral("Subtotal"), Currency::format(sale.subtotal()), false});
    if (sale.lineDiscountTotal() > 0)
        doc.totals.push_back({QStringLiteral("Line Discounts"), minus(sale.lineDiscountTotal()), false});
    if (sale.saleDiscount() > 0) doc.totals.push_back({QStringLiteral("Sale Discount"), minus(sale.saleDiscount()), false});
    // Shown when either kind of discount applies, and derived backwards from the total: 121.90
    // with 15.90 tax gives 106.00.
    if (sale.lineDiscountTotal() > 0 || sale.saleDiscount() > 0)
        doc.totals.push_back({QStringLiteral("Amount Before Tax"), Currency::format(roundToCents(sale.total() - sale.taxTotal())), false});
    doc.totals.append(taxRows(linePieces(lines), sale.taxTotal()));
    doc.totals.push_back({QStringLiteral("TOTAL"), Currency::format(sale.total()), true});

    // Returns are listed as notes only; the totals above stay those of the original sale.
    for (const SaleReturn* saleReturn : sale.sortedReturns())
        doc.notes << QStringLiteral("Returned ") + ReceiptDocument::dateText(saleReturn->recordedAt().toLocalTime().date()) +
                         QStringLiteral(" (") + saleReturn->number() + QStringLiteral("): ") + minus(saleReturn->total()) +
                         QStringLiteral(" refunded by ") + title(saleReturn->refundMethod()) + u'.';
    if (!sale.note().isEmpty()) doc.notes << QStringLiteral("Note: ") + sale.note();
    doc.notes << QStringLiteral("Prices are before tax. Taxes are charged on the tax-exclusive value.");
    return doc;
}

// Builds the return receipt. The figures come from the return and its lines, and the original sale
// is consulted only for the customer's name.
ReceiptDocument document(const SaleReturn& saleReturn, const AppSettings* settings) {
    ReceiptDocument doc = ReceiptDocument::framed(settings, QStringLiteral("Return Receipt"), saleReturn.number());
    doc.footer = ReceiptDocument::footerFor(settings);

    doc.info.push_back({QStringLiteral("Return No."), saleReturn.number()});
    doc.info.push_back({QStringLiteral("Original Sale"), saleReturn.saleNumber()});
    doc.info.push_back({QStringLiteral("Date"), ReceiptDocument::dateTimeText(saleReturn.recordedAt())});
    doc.info.push_back({QStringLiteral("Refunded By"), title(saleReturn.refundMethod())});
    // The link to the sale can be null, and then the customer row is dropped. The "Original Sale"
    // row does not depend on it, because the return carries the sale's number itself.
    if (const Sale* sale = saleReturn.sale(); sale && !sale->customerName().isEmpty())
        doc.info.push_back({QStringLiteral("Customer"), sale->customerName()});
    doc.info.push_back({QStringLiteral("Processed By"), saleReturn.userName()});
    doc.info.push_back({QStringLiteral("Reason"), saleReturn.reason()});

    // The two empty headings keep the refund in the fifth column, where a sale prints its amount.
    // The fourth column has no title but still carries "Damaged" for lines that were not put back
    // into stock.
    doc.columns = {QStringLiteral("Item"), QStringLiteral("Qty"), QString(), QString(), QStringLiteral("Refund")};
    const std::vector<SaleReturnLine*> lines = saleReturn.sortedLines();
    for (const SaleReturnLine* line : lines)
        doc.rows.push_back({{line->itemName(), Quantity::format(line->quantity()), QString(),
                             line->restocked() ? QString() : QStringLiteral("Damaged"), Currency::format(line->netAmount())},
                            line->sku()});

    doc.totals.push_back({QStringLiteral("Amount Before Tax"), Currency::format(saleReturn.netTotal()), false});
    doc.totals.append(taxRows(linePieces(lines), saleReturn.taxTotal()));
    doc.totals.push_back({QStringLiteral("TOTAL REFUNDED"), Currency::format(saleReturn.total()), true});

    doc.notes << QStringLiteral("Amounts are the share of the original sale's price, discounts and tax.");
    return doc;
}

// ---------------------------------------------------------------------------------------------------
// PDF

namespace {

// The values index the typesetter's font array, whose size is taken from stamp. stamp must stay
// last, and a new style goes before it with its own case in spec.
enum class Style {
    businessName, businessLine, title, number, infoLabel, infoValue, columnTitleLeft, columnTitleRight, firstCell,
    subtitle, cell, totalLabel, totalLabelBold, totalValue, totalValueBold, note, footer, stamp
};

const QColor black(0, 0, 0);
const QColor darkGray(0x55, 0x55, 0x55);  // white level 1/3
const QColor gray(0x80, 0x80, 0x80);      // white level 1/2
const QColor ruleGray(0x99, 0x99, 0x99);  // white level 0.6

// The size is in points. The colour is a pointer to one of the constants above, which live as long
// as the program, so a spec can be copied freely.
struct StyleSpec {
    double size;
    bool bold;
    const QColor* color;
    Qt::Alignment align;
};

StyleSpec spec(Style s) {
    switch (s) {
    case Style::businessName: return {18, true, &black, Qt::AlignLeft};
    case Style::businessLine: return {10, false, &darkGray, Qt::AlignLeft};
    case Style::title: return {16, true, &black, Qt::AlignRight};
    case Style::number: return {11, false, &darkGray, Qt::AlignRight};
    case Style::infoLabel: return {10, false, &darkGray, Qt::AlignLeft};
    case Style::infoValue: return {10, false, &black, Qt::AlignLeft};
    case Style::columnTitleLeft: return {9.5, true, &darkGray, Qt::AlignLeft};
    case Style::columnTitleRight: return {9.5, true, &darkGray, Qt::AlignRight};
    case Style::firstCell: return {10.5, false, &black, Qt::AlignLeft};
    case Style::subtitle: return {8.5, false, &gray, Qt::AlignLeft};
    case Style::cell: return {10.5, false, &black, Qt::AlignRight};
    case Style::totalLabel: return {10.5, false, &darkGray, Qt::AlignLeft};
    case Style::totalLabelBold: return {12.5, true, &black, Qt::AlignLeft};
    case Style::totalValue: return {10.5, false, &black, Qt::AlignRight};
    case Style::totalValueBold: return {12.5, true, &black, Qt::AlignRight};
    case Style::note: return {9, false, &darkGray, Qt::AlignLeft};
    case Style::footer: return {11, false, &black, Qt::AlignHCenter};
    case Style::stamp: return {8, false, &gray, Qt::AlignLeft};
    }
    return {10, false, &black, Qt::AlignLeft};
}

using PdfText::Block;
using PdfText::Page;

// Lays a document out into pages; nothing is drawn until every page exists.
class Typesetter {
public:
    // Builds each style's font once, for the device that will be painted on, so that later layout
    // calls only look it up.
    explicit Typesetter(QPaintDevice* device) : engine_(device) {
        for (int i = 0; i <= int(Style::stamp); ++i) {
            const StyleSpec s = spec(Style(i));
            fonts_[size_t(i)] = PdfText::font(s.size, s.bold, device);
        }
    }

    double unit() const { return engine_.unit(); }

    // Lays the text out in the style at width points; returns the block and its height in whole points.
    std::pair<Block, double> layout(const QString& text, Style style, double width, bool wrap = true) const {
        const StyleSpec s = spec(style);
        return engine_.layout(text, fonts_[size_t(style)], *s.color, s.align, width, wrap);
    }

    // Measures by doing a full layout and dropping the block, so the result equals what draw would
    // return for the same text, style and width.
    double height(const QString& text, Style style, double width) const { return layout(text, style, width).second; }

    // Lays the text out, places it on the current page at (x, y) and returns its height.
    double draw(const QString& text, Style style, double x, double y, double width) {
        // Drawing does not move y; callers add the returned height themselves, which lets cells of
        // one row share a starting height. A page must have been started first, since the block
        // goes onto the last page in the list.
        auto [block, h] = layout(text, style, width);
        block.x = x;
        block.y = y;
        if (!block.isEmpty()) pages_.back().texts.push_back(std::move(block));
        return h;
    }

    // The rule spans the full content width on the current page, so it also needs a started page.
    void rule(double y, double width) {
        pages_.back().rules.push_back({Layout::margin, Layout::margin + Layout::contentWidth, y, width, ruleGray});
    }

    void startPage() {
        pages_.emplace_back();
        y = Layout::margin;
    }

    std::vector<Page>& pages() { return pages_; }

    // The next free height on the current page, in points from the top edge. The layout functions
    // below advance it, and startPage resets it to the margin.
    double y = Layout::margin;

private:
    PdfText::Engine engine_;
    std::array<QFont, size_t(Style::stamp) + 1> fonts_;
    std::vector<Page> pages_;
};

constexpr double left = Layout::margin;

// Draws the column titles at the current height and moves below them. It is called again after
// each page break inside the table.
void tableHeader(Typesetter& t, const QStringList& columns) {
    double x = left;
    for (qsizetype i = 0; i < columns.size() && i < 5; ++i) {
        const double w = Layout::columnWidths[i];
        // Every column gives up 4 points as a gap: the first on its right side, the others on
        // their left. A 60-point column starting at 300 holds its text from 304 to 360, and the
        // rows use the same offsets so that titles and cells line up.
        t.draw(columns[i], i == 0 ? Style::columnTitleLeft : Style::columnTitleRight, i > 0 ? x + 4 : x, t.y, w - 4);
        x += w;
    }
    t.y += 16;
    t.rule(t.y, 0.5);
    t.y += 6;
}

// Places the whole document from top to bottom: heading, info block, table, totals, notes, footer.
// Each part starts where the previous one left y, so their order matters.
void layOut(Typesetter& t, const ReceiptDocument& doc) {
    t.startPage();

    // Heading: the business on the left, the document's title and number on the right.
    double leftY = left + t.draw(doc.businessName, Style::businessName, left, Layout::margin, Layout::contentWidth * 0.6);
    for (const QString& line : doc.businessLines) leftY += t.draw(line, Style::businessLine, left, leftY, Layout::contentWidth * 0.6);
    const double headingRightX = left + Layout::contentWidth * 0.5;
    double rightY = Layout::margin + t.draw(doc.title.toUpper(), Style::title, headingRightX, Layout::margin, Layout::contentWidth * 0.5);
    rightY += t.draw(doc.number, Style::number, headingRightX, rightY, Layout::contentWidth * 0.5);
    // The rule goes below the taller side of the heading. If the left side ends at 90 and the
    // right at 70, the rule is at 104 and the info block starts at 114.
    const double headingRule = std::max(leftY, rightY) + 14;
    t.rule(headingRule, 1);
    t.y = headingRule + 10;

    for (const auto& row : doc.info) {
        t.draw(row.label, Style::infoLabel, left, t.y, 100);
        const double valueHeight = t.draw(row.value, Style::infoValue, 152, t.y, 395);
        // A row takes its value's height plus 2, but at least 14 points: a value 11 high advances
        // 14, one 26 high advances 28.
        t.y += std::max(valueHeight + 2, 14.0);
    }

    t.y += 12;
    tableHeader(t, doc.columns);

    const double firstWidth = Layout::columnWidths[0] - 4;
    for (const auto& row : doc.rows) {
        const QString first = row.cells.isEmpty() ? QString() : row.cells.first();
        // The first cell is laid out before it has a position, because its height decides whether
        // the row still fits on this page.
        auto [firstBlock, firstHeight] = t.layout(first, Style::firstCell, firstWidth);
        const double h = firstHeight + (row.subtitle.isEmpty() ? 0 : 12);
        // A row is never split over two pages. The 8 points cover the 6-point gap after the row
        // and leave 2 more, so the closing rule also stays above the limit.
        if (t.y + h + 8 > Layout::bottomLimit) {
            t.startPage();
            tableHeader(t, doc.columns);
        }
        firstBlock.x = left;
        firstBlock.y = t.y;
        if (!firstBlock.isEmpty()) t.pages().back().texts.push_back(std::move(firstBlock));
        if (!row.subtitle.isEmpty()) t.draw(row.subtitle, Style::subtitle, left, t.y + firstHeight, firstWidth);
        double x = left + Layout::columnWidths[0];
        for (qsizetype i = 1; i < row.cells.size() && i < 5; ++i) {
            t.draw(row.cells[i], Style::cell, x + 4, t.y, Layout::columnWidths[i] - 4);
            x += Layout::columnWidths[i];
        }
        t.y += h + 6;
    }
    t.rule(t.y, 0.5);
    t.y += 8;

    // The totals, notes and footer start together on a new page when they do not fit under the table.
    double notesHeight = 14;
    // Measured with the same style, width and spacing as the drawing loop below; the three have to
    // change together. The 14 is the gap between totals and notes.
    for (const QString& note : doc.notes) notesHeight += t.height(note, Style::note, Layout::contentWidth) + 3;
    // An estimate of 17 points per total plus 10 spare, so four totals reserve 78.
    const double totalsHeight = 17.0 * double(doc.totals.size()) + 10;
    const bool hasFooter = !doc.footer.trimmed().isEmpty();
    // The 34 points are the 14-point gap and the 20 points of room that the footer step below asks
    // for.
    const double footerHeight = hasFooter ? 34 : 0;
    if (t.y + notesHeight + totalsHeight + footerHeight > Layout::bottomLimit) t.startPage();

    const double labelX = left + Layout::contentWidth * 0.45, labelWidth = Layout::contentWidth * 0.3;
    const double valueX = left + Layout::contentWidth * 0.75, valueWidth = Layout::contentWidth * 0.25;
    for (const auto& total : doc.totals) {
        if (total.bold) {
            // The rule sits just above the bold total, and the extra 5 points keep the text clear
            // of it.
            t.rule(t.y + 1, 0.5);
            t.y += 5;
        }
        t.draw(total.label, total.bold ? Style::totalLabelBold : Style::totalLabel, labelX, t.y, labelWidth);
        t.y += t.draw(total.value, total.bold ? Style::totalValueBold : Style::totalValue, valueX, t.y, valueWidth) + 3;
    }

    t.y += 14;
    for (const QString& note : doc.notes) {
        auto [block, h] = t.layout(note, Style::note, Layout::contentWidth);
        // Checked again for each note, since the notes alone can run past the end of a page even
        // after the joint check above.
        if (t.y + h > Layout::bottomLimit) t.startPage();
        block.x = left;
        block.y = t.y;
        if (!block.isEmpty()) t.pages().back().texts.push_back(std::move(block));
        t.y += h + 3;
    }

    if (hasFooter) {
        t.y += 14;
        if (t.y + 20 > Layout::bottomLimit) t.startPage();
        t.draw(doc.footer, Style::footer, left, t.y, Layout::contentWidth);
    }
}

} // namespace

// Returns the finished PDF, or an empty array when the buffer cannot be opened or painting fails.
QByteArray pdfData(const ReceiptDocument& doc) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return {};

    QPdfWriter writer(&buffer);
    // The page has no margins of its own, because the layout already counts its positions from the
    // paper's edge. The exact match keeps the given size from being swapped for a similar standard
    // one.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(Layout::pageWidth, Layout::pageHeight), QPageSize::Point, QString(),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setTitle(doc.title + u' ' + doc.number);

    Typesetter t(&writer);
    layOut(t, doc);
    std::vector<Page>& pages = t.pages();

    // Stamps are added after the layout because the page count is known only then. The last of
    // three pages ends in "Page 3 of 3".
    const QString stampText = doc.businessName + QStringLiteral(" · ") + doc.title + u' ' + doc.number + QStringLiteral(" · Page ");
    const QString pageCount = QString::number(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        auto [stamp, stampHeight] =
            t.layout(stampText + QString::number(i + 1) + QStringLiteral(" of ") + pageCount, Style::stamp, Layout::contentWidth, false);
        // The stamp's line sits 26 points above the bottom edge.
        stamp.x = left;
        // The height is subtracted because a block is placed by its top edge.
        stamp.y = Layout::pageHeight - 26 - stampHeight;
        pages[i].texts.push_back(std::move(stamp));
    }

    if (!PdfText::paint(writer, pages, t.unit())) return {};
    buffer.close();
    return bytes;
}

// ---------------------------------------------------------------------------------------------------
// Saving and printing

std::optional<QString> savePDF(const QByteArray& data, const QString& name) {
    const QString failure = QStringLiteral("Couldn't save the receipt");
    // An empty file announced as saved would be worse than no file at all.
    if (data.isEmpty()) {
        Alerts::inform(AlertStyle::warning, failure, QStringLiteral("There is no PDF to save."));
        return std::nullopt;
    }
    // The name passes through pdfFileName before it is proposed as the file name, so callers can
    // hand over a plain document name.
    return FilePanels::save({QStringLiteral("Save Receipt as PDF"), FilePanels::pdfFileName(name), {FileType::pdf}, true, {}},
                            data, failure);
}

// Empty data ends here with a warning, so no job reaches the printer for a PDF that could not be
// produced.
void printPDF(const QByteArray& data, const QString& jobTitle) {
    if (data.isEmpty()) {
        Alerts::inform(AlertStyle::warning, QStringLiteral("Couldn't print the document"),
                       QStringLiteral("There is no PDF to print."));
        return;
    }
    Printer::printPDF(data, jobTitle);
}

} // namespace ReceiptService

} // namespace vl
