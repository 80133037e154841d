// What a purchase order reads as on paper, in the message to its supplier and in the order list's CSV.
#include "services/PurchaseOrderService.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "utilities/Formatting.h"

#include <QLocale>

namespace vl {

namespace {

// Turns a stored purchase order into text for people to read, without changing the order. One
// method builds the framed document for paper, one the plain message to the supplier, and one a
// row of strings per order for CSV. The first two walk the sorted lines, so both list the items in
// the same sequence. Moments are turned into local time before their day is taken. The export
// writes days as yyyy-MM-dd whatever the user's locale, with an empty string for an absent moment,
// while the message spells its date out in that locale.
QString dayText(const std::optional<QDateTime>& moment) {
    return moment ? QLocale::c().toString(moment->toLocalTime().date(), QStringLiteral("yyyy-MM-dd")) : QString();
}

// The weekday, day, full month and year in the user's locale.
QString completeDateText(const QDateTime& moment) { return QLocale().toString(moment.toLocalTime().date(), QLocale::LongFormat); }

} // namespace

// Whether anything has been received decides the layout: until then the Received heading and its
// cells are empty strings rather than left out, so every row still has five cells under five
// columns.
ReceiptDocument PurchaseOrderService::document(const PurchaseOrder& order, const AppSettings* settings) const {
    ReceiptDocument doc = ReceiptDocument::framed(settings, QStringLiteral("Purchase Order"), order.number());
    const bool received = order.hasReceivedAnything();
    const Supplier* supplier = order.supplier();

    doc.info.append({QStringLiteral("Order No."), order.number()});
    doc.info.append({QStringLiteral("Supplier"),
                     order.supplierName().isEmpty() ? QStringLiteral("\u2014") : order.supplierName()});
    // The supplier's name above comes from the order itself, so it prints even without a linked
    // supplier. Contact and address need the link, and empty parts are skipped so that no stray
    // separators appear.
    if (supplier) {
        QStringList contact;
        for (const QString& part : {supplier->contactName(), supplier->phone(), supplier->email()})
            if (!part.isEmpty()) contact << part;
        if (!contact.isEmpty()) doc.info.append({QStringLiteral("Contact"), contact.join(QStringLiteral(" \u00b7 "))});
        if (!supplier->address().isEmpty()) doc.info.append({QStringLiteral("Address"), supplier->address()});
    }
    // An order without an ordering time is dated by its creation.
    const QDateTime orderDate = order.orderedAt().value_or(order.createdAt());
    doc.info.append({QStringLiteral("Order Date"), ReceiptDocument::dateText(orderDate.toLocalTime().date())});
    if (const auto expected = order.expectedDate())
        doc.info.append({QStringLiteral("Needed By"), ReceiptDocument::dateText(expected->toLocalTime().date())});
    doc.info.append({QStringLiteral("Status"), title(order.status())});
    doc.info.append({QStringLiteral("Ordered By"), order.orderedBy().isEmpty() ? order.createdBy() : order.orderedBy()});

    doc.columns = {QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Unit Cost"),
                   received ? QStringLiteral("Received") : QString(), QStringLiteral("Amount")};
    for (const PurchaseOrderLine* line : order.sortedLines()) {
        doc.rows.append({{line->itemName(), Quantity::format(line->quantityOrdered()), Currency::format(line->unitCost()),
                          received ? Quantity::format(line->quantityReceived()) : QString(),
                          Currency::format(line->orderedValue())},
                         line->sku()});
    }
    // This total appears under the same condition as the Received column, so the two come and go
    // together.
    if (received) doc.totals.append({QStringLiteral("Received So Far"), Currency::format(order.receivedValue()), false});
    doc.totals.append({QStringLiteral("ORDER TOTAL"), Currency::format(order.orderedValue()), true});

    if (!order.notes().isEmpty()) doc.notes << QStringLiteral("Note: ") + order.notes();
    doc.notes << QStringLiteral("Unit costs are before tax. Please quote ") + order.number() +
                     QStringLiteral(" on your delivery note and invoice.");
    // Set last, so the document ends without a footer whatever the frame started with.
    doc.footer = QString();
    return doc;
}

// Collects the message as a list of lines joined by line feeds at the end; each empty string in
// the list becomes a blank line between paragraphs.
QString PurchaseOrderService::messageText(const PurchaseOrder& order, const AppSettings* settings) const {
    const QString business = ReceiptDocument::businessNameFor(settings);
    const Supplier* supplier = order.supplier();
    const QString contact = supplier ? supplier->contactName().trimmed() : QString();

    QStringList lines;
    lines << (contact.isEmpty() ? QStringLiteral("Hello,") : QStringLiteral("Hello ") + contact + u',');
    lines << QString();
    lines << QStringLiteral("Please supply the following for ") + business + QStringLiteral(" (order ") +
                 order.number() + QStringLiteral("):");
    lines << QString();
    for (const PurchaseOrderLine* line : order.sortedLines()) {
        // An item with a SKU reads like "- 12 × Blue Mug [MUG-1] at" and then its unit cost;
        // without a SKU the brackets are left out too.
        QString text = QStringLiteral("- ") + Quantity::format(line->quantityOrdered()) + QStringLiteral(" \u00d7 ") +
                       line->itemName();
        if (!line->sku().isEmpty()) text += QStringLiteral(" [") + line->sku() + u']';
        text += QStringLiteral(" at ") + Currency::format(line->unitCost());
        lines << text;
    }
    lines << QString();
    lines << QStringLiteral("Order total: ") + Currency::format(order.orderedValue()) + QStringLiteral(" (before tax)");
    if (const auto expected = order.expectedDate()) lines << QStringLiteral("Needed by: ") + completeDateText(*expected);
    if (!order.notes().isEmpty()) lines << QStringLiteral("Note: ") + order.notes();
    lines << QString();
    lines << QStringLiteral("Please quote ") + order.number() + QStringLiteral(" on your delivery note and invoice.");
    lines << QString();
    lines << QStringLiteral("Thank you,");
    lines << business;
    // Streaming a string list into another appends its entries one by one, so each business line
    // gets a line of its own below the name.
    lines << ReceiptDocument::businessLinesFor(settings);
    return lines.join(u'\n');
}

// Each order yields eleven cells in a fixed sequence. A missing date or a "no" is an empty cell,
// never a skipped one, since a skipped cell would shift those after it.
QList<QStringList> PurchaseOrderService::exportRows(const std::vector<PurchaseOrder*>& orders,
                                                    const QDateTime& now) const {
    QList<QStringList> rows;
    rows.reserve(qsizetype(orders.size()));
    for (const PurchaseOrder* order : orders) {
        rows.append({order->number(), order->supplierName(), title(order->status()), dayText(order->createdAt()),
                     dayText(order->orderedAt()), dayText(order->expectedDate()),
                     QString::number(order->lines().size()), Fixed::twoDecimals(order->orderedValue()),
                     Fixed::twoDecimals(order->receivedValue()), order->isOverdue(now) ? QStringLiteral("Yes") : QString(),
                     order->fromReorderList() ? QStringLiteral("Yes") : QString()});
    }
    return rows;
}

} // namespace vl
