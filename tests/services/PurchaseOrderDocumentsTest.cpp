/*
 * Checks the three texts a purchase order turns into: the printable document, the plain-text
 * message to the supplier and the CSV rows. The fixture stores shop settings, two products and an
 * ordered order with two lines; the tests pass the order to the orders service and compare
 * wording, rounding and left-out rows literally. A change of wording therefore breaks a test here.
 * The first test also renders its document to PDF and reads the text out again.
 */
#include "services/PurchaseOrderService.h"

#include "PurchasingFixture.h"
#include "services/ReceiptService.h"

#include <QBuffer>
#include <QLocale>
#include <QPdfDocument>

using namespace vl;

namespace {

class PurchaseOrderDocumentsTest : public vltest::PurchasingFixture {
protected:
    PurchaseOrderDocumentsTest() {
        // The name and address carry outer blanks that the expected texts lack, so they must be
        // trimmed on the way into the document.
        settings = store->create<AppSettings>(QStringLiteral("  Adwoa's Corner Shop "));
        settings->setAddress(" 4 Oxford Street, Osu ");
        settings->setPhone("030 222 1234");
        store->insert(settings);
        shirt = makeProduct("T-shirt", 4, akuma);
        shirt->setOptionNames({"Size"});
        shirtM = makeVariant(shirt, "TSH-M", {"M"}, 0);
        loose = makeProduct("Loose rice", 1, akuma);
        // No SKU and no option values: the item's text then loses both brackets, "Loose rice"
        // against "T-shirt (M) [TSH-M]".
        looseKg = makeVariant(loose, "", {}, 0);
        store->save();

        order = makeOrder("PO-0012", "ordered", akuma);
        order->setOrderedAt(QDateTime(QDate(2026, 3, 4), QTime(11, 0)));
        order->setOrderedBy("Ama Mensah");
        order->setExpectedDate(QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
        order->setNotes("Deliver to the back door");
        makeLine(order, shirtM, 12, 3.5);
        makeLine(order, looseKg, 2.5, 1.125);
    }

    // Uses the document's own date formatter, so the expectations fix which day is shown but not
    // how it is written.
    static QString day(int d) { return ReceiptDocument::dateText(QDate(2026, 3, d)); }

    AppSettings* settings = nullptr;
    Product* shirt = nullptr;
    ProductVariant* shirtM = nullptr;
    Product* loose = nullptr;
    ProductVariant* looseKg = nullptr;
    PurchaseOrder* order = nullptr;
};

QString u8(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST_F(PurchaseOrderDocumentsTest, TheOrderDocument) {
    ReceiptDocument doc = orders.document(*order, settings);
    EXPECT_EQ(doc.businessName, "Adwoa's Corner Shop");
    EXPECT_EQ(doc.businessLines, (QStringList{"4 Oxford Street, Osu", "030 222 1234"}));
    EXPECT_EQ(doc.title, "Purchase Order");
    EXPECT_EQ(doc.number, "PO-0012");
    // The contact joins name, phone and e-mail with a middle dot and keeps the blanks of the
    // stored name, while the greeting in the supplier message goes without them.
    const QList<ReceiptDocument::InfoRow> info = {
        {"Order No.", "PO-0012"},
        {"Supplier", "Akuma Traders"},
        {"Contact", u8("  Yaw Akuma  \u00b7 024 555 0101 \u00b7 orders@akuma.example")},   // as stored
        {"Address", "12 Ring Road, Accra"},
        {"Order Date", day(4)},
        {"Needed By", day(11)},
        {"Status", "Ordered"},
        {"Ordered By", "Ama Mensah"},
    };
    EXPECT_EQ(doc.info, info);
    // The fourth heading is blank while nothing has been received, but the column keeps its place,
    // so cell indexes hold in both cases.
    EXPECT_EQ(doc.columns, (QStringList{"Item", "Qty", "Unit Cost", "", "Amount"}));
    // 1.125 lies exactly halfway between two cents and prints as 1.12, yet the amount uses the
    // full cost: 2.5 × 1.125 = 2.8125 prints as 2.81, where 2.5 × 1.12 would give 2.80.
    const QList<ReceiptDocument::Row> rows = {
        {{"T-shirt (M)", "12", u8("\u20b53.50"), "", u8("\u20b542.00")}, "TSH-M"},
        {{"Loose rice", "2.5", u8("\u20b51.12"), "", u8("\u20b52.81")}, ""},
    };
    EXPECT_EQ(doc.rows, rows);
    EXPECT_EQ(doc.totals, (QList<ReceiptDocument::Total>{{"ORDER TOTAL", u8("\u20b544.81"), true}}));
    EXPECT_EQ(doc.notes, (QStringList{"Note: Deliver to the back door",
                                      "Unit costs are before tax. Please quote PO-0012 on your delivery note and invoice."}));
    EXPECT_EQ(doc.footer, "");

    // Something received on one line: every row shows its received quantity, 0 where nothing came.
    order->sortedLines()[1]->setQuantityReceived(1);
    // The received total comes from this stored value, not from quantity times cost: 1 × 1.125
    // would print as 1.12, but 1.13 is expected.
    order->sortedLines()[1]->setReceivedValue(1.13);
    doc = orders.document(*order, settings);
    EXPECT_EQ(doc.columns[3], "Received");
    EXPECT_EQ(doc.rows[0].cells[3], "0");
    EXPECT_EQ(doc.rows[1].cells[3], "1");
    EXPECT_EQ(doc.totals, (QList<ReceiptDocument::Total>{{"Received So Far", u8("\u20b51.13"), false},
                                                        {"ORDER TOTAL", u8("\u20b544.81"), true}}));

    // Drawn through the one document renderer.
    QByteArray pdf = ReceiptService::pdfData(doc);
    // The buffer points at the byte array and the reader reads from the buffer, so both must
    // outlive the reader; the order of declaration sees to that.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument reader;
    reader.load(&buffer);
    ASSERT_EQ(reader.pageCount(), 1);
    const QString text = reader.getAllText(0).text();
    // The document's title is "Purchase Order", but the renderer draws it in capitals.
    for (const char* expected : {"PURCHASE ORDER", "PO-0012", "Received So Far", "ORDER TOTAL", "Loose rice"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(PurchaseOrderDocumentsTest, ADraftWithoutSupplierOrLines) {
    // A name of nothing but blanks counts as missing, and the application's name takes its place.
    settings->setBusinessName("   ");
    PurchaseOrder* draft = makeOrder("PO-0013", "draft");
    ReceiptDocument doc = orders.document(*draft, settings);
    EXPECT_EQ(doc.businessName, "Velmora Inventory Manager");
    // A missing supplier shows as a dash, while the Contact, Address and Needed By rows are
    // dropped.
    const QList<ReceiptDocument::InfoRow> info = {
        {"Order No.", "PO-0013"}, {"Supplier", u8("\u2014")},  {"Order Date", day(2)},
        {"Status", "Draft"},      {"Ordered By", "Esi Owusu"},
    };
    EXPECT_EQ(doc.info, info);
    EXPECT_TRUE(doc.rows.isEmpty());
    EXPECT_EQ(doc.totals, (QList<ReceiptDocument::Total>{{"ORDER TOTAL", u8("\u20b50.00"), true}}));
    EXPECT_EQ(doc.notes.size(), 1);
    // Null settings give the same fallback name and no address lines under it. Without order lines
    // the list is empty, so two blank lines meet.
    EXPECT_EQ(orders.messageText(*draft, nullptr).toStdString(),
              ("Hello,\n"
              "\n"
              "Please supply the following for Velmora Inventory Manager (order PO-0013):\n"
              "\n"
              "\n"
              + u8("Order total: \u20b50.00 (before tax)\n") +
              "\n"
              "Please quote PO-0013 on your delivery note and invoice.\n"
              "\n"
              "Thank you,\n"
              "Velmora Inventory Manager")
                 .toStdString());

    // A supplier with only an e-mail address; then deleted, its name kept on the order.
    auto* mail = makeSupplier("Mail Order Ltd", 7);
    mail->setEmail("sales@mail.example");
    store->save();
    // Also copies the supplier's name onto the order, which is what still names it once the
    // supplier is removed below.
    orders.saveDetails(draft, mail, std::nullopt, "", manager);
    doc = orders.document(*draft, nullptr);
    EXPECT_EQ(doc.info[2].label, "Contact");
    EXPECT_EQ(doc.info[2].value, "sales@mail.example");
    EXPECT_TRUE(doc.businessLines.isEmpty());
    store->remove(mail);
    store->save();
    doc = orders.document(*draft, nullptr);
    EXPECT_EQ(doc.info[1].value, "Mail Order Ltd");
    // The Contact row comes from the supplier's record and goes with it, so the order date moves
    // up to index 2.
    EXPECT_EQ(doc.info[2].label, "Order Date");
    EXPECT_TRUE(orders.messageText(*draft, nullptr).startsWith("Hello,\n"));
}

TEST_F(PurchaseOrderDocumentsTest, TheSupplierMessage) {
    // The long date depends on the locale of the machine, so the expected text is built with the
    // same format; the check for the year at the end guards against an empty or two-digit date.
    const QString neededBy = QLocale().toString(QDate(2026, 3, 11), QLocale::LongFormat);
    EXPECT_EQ(orders.messageText(*order, settings).toStdString(),
              ("Hello Yaw Akuma,\n"
              "\n"
              "Please supply the following for Adwoa's Corner Shop (order PO-0012):\n"
              "\n"
              + u8("- 12 \u00d7 T-shirt (M) [TSH-M] at \u20b53.50\n") +
              u8("- 2.5 \u00d7 Loose rice at \u20b51.12\n") +
              "\n"
              + u8("Order total: \u20b544.81 (before tax)\n") +
              "Needed by: " + neededBy + "\n"
              "Note: Deliver to the back door\n"
              "\n"
              "Please quote PO-0012 on your delivery note and invoice.\n"
              "\n"
              "Thank you,\n"
              "Adwoa's Corner Shop\n"
              "4 Oxford Street, Osu\n"
              "030 222 1234")
                 .toStdString());
    EXPECT_TRUE(neededBy.contains("2026"));
}

TEST_F(PurchaseOrderDocumentsTest, CSVRows) {
    PurchaseOrder* draft = makeOrder("PO-0013", "draft");
    draft->setExpectedDate(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    draft->setFromReorderList(true);
    // An unknown stored status is exported as Draft.
    PurchaseOrder* odd = makeOrder("PO-0014", "bogus");
    store->save();
    // The morning after the first order's expected date, so its overdue column reads Yes. The
    // draft's 1 March is past too, yet its column stays blank: a draft isn't overdue.
    const QDateTime now(QDate(2026, 3, 12), QTime(8, 0));
    const QList<QStringList> rows = orders.exportRows({order, draft, odd}, now);
    const QList<QStringList> expected = {
        {"PO-0012", "Akuma Traders", "Ordered", "2026-03-02", "2026-03-04", "2026-03-11", "2", "44.81", "0.00", "Yes", ""},
        {"PO-0013", "", "Draft", "2026-03-02", "", "2026-03-01", "0", "0.00", "0.00", "", "Yes"},
        {"PO-0014", "", "Draft", "2026-03-02", "", "", "0", "0.00", "0.00", "", ""},
    };
    EXPECT_EQ(rows, expected);
    // Expected on the day itself is not overdue yet.
    EXPECT_EQ(orders.exportRows({order}, QDateTime(QDate(2026, 3, 11), QTime(23, 59)))[0][9], "");
}
