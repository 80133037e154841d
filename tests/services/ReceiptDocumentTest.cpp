// The content of sale and return receipts: every info row, table row, total and note, exactly.
#include "models/Models.h"
#include "models/Sales.h"
#include "services/ReceiptService.h"
#include "support/TestSupport.h"
#include "utilities/Formatting.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

using namespace vl;
using Doc = ReceiptDocument;

// Readable failure messages; internal to this file.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
namespace vl {
// These overloads sit in vl because GoogleTest looks for PrintTo in the namespace of the type it
// prints.
static void PrintTo(const ReceiptDocument::InfoRow& r, std::ostream* os) {
    *os << '(' << r.label.toStdString() << ", " << r.value.toStdString() << ')';
}
static void PrintTo(const ReceiptDocument::Row& r, std::ostream* os) {
    *os << '[' << r.cells.join(" | ").toStdString() << "] " << r.subtitle.toStdString();
}
// Bold is printed too, so two totals that differ in nothing else can be told apart in a failure
// message.
static void PrintTo(const ReceiptDocument::Total& t, std::ostream* os) {
    *os << '(' << t.label.toStdString() << ", " << t.value.toStdString() << (t.bold ? ", bold)" : ")");
}
} // namespace vl

namespace {

// Components are separated by semicolons, each a name and a rate as a fraction: 0.15 is shown as
// "15%". The three rates add up to 0.20, so a net of 36.74 carries a tax of 7.35.
const QString kDefaultGroup = QStringLiteral("VAT|0.15;NHIL|0.025;GETFund|0.025");

// Local time keeps the expected clock times the same in whatever time zone the tests run.
QDateTime at(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime); }

// The helpers write the stored amounts directly, with no sale being rung up, so a test controls
// each figure the receipt reads. Nothing here checks that the figures agree: whoever adds a line
// must keep its net and tax in step with the totals of the sale.
class ReceiptDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default locale belongs to the whole process, so it is remembered before it is
        // replaced. The expected dates and numbers are in US English form.
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        store_ = Store::open(dir_.file("inventory.store"));
    }
    // Runs even when a failed ASSERT ends the test body early, so later tests get their locale
    // back.
    void TearDown() override { QLocale::setDefault(previousLocale_); }

    AppSettings* settings(const QString& name, const QString& address, const QString& phone, const QString& footer) {
        auto* s = store_->create<AppSettings>();
        s->setBusinessName(name);
        s->setAddress(address);
        s->setPhone(phone);
        s->setReceiptFooter(footer);
        store_->insert(s);
        return s;
    }

    Sale* sale(const QString& number) {
        auto* s = store_->create<Sale>();
        s->setNumber(number);
        s->setSaleDate(at(2024, 3, 5, 10, 15));
        // Sale and entry are a minute apart on the same day, for which the receipt shows no
        // "Entered" row. fullSale() moves them to different days to get one.
        s->setRecordedAt(at(2024, 3, 5, 10, 16));
        s->setUserName("Kofi Boateng");
        store_->insert(s);
        return s;
    }

    SaleLine* line(Sale* s, qint64 sortOrder, const QString& product, const QString& label, const QString& sku, double qty,
                   double price, double lineDiscount, double net, double tax, const QString& taxes) {
        auto* l = store_->create<SaleLine>();
        l->setSortOrder(sortOrder);
        l->setProductName(product);
        l->setVariantLabel(label);
        l->setSku(sku);
        l->setQuantity(qty);
        l->setUnitPrice(price);
        l->setLineDiscount(lineDiscount);
        l->setNetAmount(net);
        l->setTaxAmount(tax);
        // The total is derived here, while the net is taken as given and not worked out from
        // quantity, price and discount.
        l->setLineTotal(net + tax);
        l->setTaxComponentsRaw(taxes);
        // The line is not inserted by itself; this link is what puts it on the sale.
        l->setSale(s);
        return l;
    }

    // The five figures are independent of the lines already added, so the caller has to do the
    // sums.
    void totals(Sale* s, double subtotal, double lineDiscounts, double saleDiscount, double tax, double total) {
        s->setSubtotal(subtotal);
        s->setLineDiscountTotal(lineDiscounts);
        s->setSaleDiscount(saleDiscount);
        s->setTaxTotal(tax);
        s->setTotal(total);
    }

    SaleReturn* saleReturn(Sale* s, const QString& number, const QDateTime& when, const QString& refund, double net,
                           double tax, double total) {
        auto* r = store_->create<SaleReturn>();
        r->setNumber(number);
        // The number is copied as text next to the link, so a return made without a sale still has
        // one to show.
        r->setSaleNumber(s ? s->number() : QString("S-20240305-0001"));
        r->setRecordedAt(when);
        r->setRefundMethodRaw(refund);
        r->setNetTotal(net);
        r->setTaxTotal(tax);
        r->setTotal(total);
        store_->insert(r);
        if (s) r->setSale(s);
        return r;
    }

    SaleReturnLine* returnLine(SaleReturn* r, qint64 sortOrder, const QString& product, const QString& label,
                               const QString& sku, double qty, double net, double tax, bool restocked,
                               const QString& taxes) {
        auto* l = store_->create<SaleReturnLine>();
        l->setSortOrder(sortOrder);
        l->setProductName(product);
        l->setVariantLabel(label);
        l->setSku(sku);
        l->setQuantity(qty);
        l->setNetAmount(net);
        l->setTaxAmount(tax);
        l->setTotal(net + tax);
        l->setRestocked(restocked);
        l->setTaxComponentsRaw(taxes);
        l->setSaleReturn(r);
        return l;
    }

    // The sale of the full example: back-dated, three lines under two tax groups, both kinds of discount,
    // a customer with a phone, a note and two returns recorded in the wrong order.
    Sale* fullSale() {
        Sale* s = sale("S-20240305-0001");
        s->setSaleDate(at(2024, 3, 4, 16, 40));
        s->setRecordedAt(at(2024, 3, 5, 9, 5));
        s->setPaymentMethodRaw("mobileMoney");
        s->setChannelRaw("wholesale");
        s->setCustomerName("Ama Mensah");
        s->setCustomerPhone("024 412 3456");
        s->setNote("Deliver on Friday");
        // Stored out of order: the receipt lists lines by their sort order.
        line(s, 1, "Kente Shirt", "L / Blue", "KS-L-BL", 2, 45, 5, 83.26, 16.65, kDefaultGroup);
        line(s, 0, "Batik Scarf", "", "BS-1", 3, 12.5, 0, 36.74, 7.35, kDefaultGroup);
        // 1 × 0.125 is a gross of 0.13; less its cent of discount the line comes to 0.12.
        line(s, 2, "Leather Sandals", "42", "LS-42", 1, 0.125, 0.01, 0.12, 0.02, "VAT|0.15");
        // The nets already carry the sale discount: 83.26 + 36.74 + 0.12 = 120.12, which is 127.63
        // - 5.01 - 2.50. Adding the line taxes, 16.65 + 7.35 + 0.02 = 24.02, gives 144.14.
        totals(s, 127.63, 5.01, 2.5, 24.02, 144.14);
        saleReturn(s, "R-20240312-0001", at(2024, 3, 12, 11, 0), "card", 10, 2, 12);
        // The unknown refund method is deliberate input: the receipt note is expected to read
        // "Cash" for it.
        saleReturn(s, "R-20240307-0002", at(2024, 3, 7, 15, 30), "bogus", 20, 4, 24);
        return s;
    }

    vltest::TempFolder dir_;
    std::unique_ptr<Store> store_;
    QLocale previousLocale_;
};

TEST_F(ReceiptDocumentTest, SaleReceiptHoldsEveryRowAndTotal) {
    // The padding checks trimming: the name, address and phone lose their outer whitespace, the
    // line break inside the address stays, and the footer is kept exactly as stored.
    AppSettings* s = settings("  Adwoa's Fabrics \n", "12 Ring Road\nAccra ", "  030 222 1111 ", "Thank you!\nCome again. ");
    const Doc doc = ReceiptService::document(*fullSale(), s);

    EXPECT_EQ(doc.businessName, "Adwoa's Fabrics");
    EXPECT_EQ(doc.businessLines, QStringList({"12 Ring Road\nAccra", "030 222 1111"}));
    EXPECT_EQ(doc.title, "Sales Receipt");
    EXPECT_EQ(doc.number, "S-20240305-0001");
    // "Entered" is present because the sale was recorded on a later day than its sale date. Phone
    // and name share the customer row.
    const QList<Doc::InfoRow> info = {
        {"Receipt No.", "S-20240305-0001"},
        {"Date", "Mar 4, 2024, 4:40 PM"},
        {"Entered", "Mar 5, 2024, 9:05 AM"},
        {"Payment", "Mobile Money"},
        {"Sale Type", "Wholesale"},
        {"Customer", "Ama Mensah · 024 412 3456"},
        {"Served By", "Kofi Boateng"},
    };
    EXPECT_EQ(doc.info, info);
    EXPECT_EQ(doc.columns, QStringList({"Item", "Qty", "Unit Price", "Discount", "Amount"}));
    // Amounts are gross less the line discount, before the sale discount and tax: 2 × 45 - 5 =
    // 85.00 for the shirt, although its net is 83.26. The sandals' price of 0.125 is shown as
    // 0.12, while their gross counts as 0.13.
    const QList<Doc::Row> rows = {
        {{"Batik Scarf", "3", "₵12.50", "", "₵37.50"}, "BS-1"},
        {{"Kente Shirt (L / Blue)", "2", "₵45.00", "-₵5.00", "₵85.00"}, "KS-L-BL"},
        {{"Leather Sandals (42)", "1", "₵0.12", "-₵0.01", "₵0.12"}, "LS-42"},
    };
    EXPECT_EQ(doc.rows, rows);
    // The two lines with three taxes net 120.00 together, which gives 18.00, 3.00 and 3.00. The
    // sandals add their 0.02 to VAT alone, making it 18.02, and the rows then sum to the stored
    // 24.02.
    const QList<Doc::Total> totals = {
        {"Subtotal", "₵127.63", false},
        {"Line Discounts", "-₵5.01", false},
        {"Sale Discount", "-₵2.50", false},
        {"Amount Before Tax", "₵120.12", false},
        {"VAT (15%)", "₵18.02", false},
        {"NHIL (2.5%)", "₵3.00", false},
        {"GETFund (2.5%)", "₵3.00", false},
        {"Total Tax", "₵24.02", false},
        {"TOTAL", "₵144.14", true},
    };
    EXPECT_EQ(doc.totals, totals);
    // Returns come first, oldest first although they were stored the other way round, then the
    // note of the sale, then the fixed sentence about tax.
    EXPECT_EQ(doc.notes, QStringList({
                             "Returned Mar 7, 2024 (R-20240307-0002): -₵24.00 refunded by Cash.",
                             "Returned Mar 12, 2024 (R-20240312-0001): -₵12.00 refunded by Card.",
                             "Note: Deliver on Friday",
                             "Prices are before tax. Taxes are charged on the tax-exclusive value.",
                         }));
    EXPECT_EQ(doc.footer, "Thank you!\nCome again. ");
}

TEST_F(ReceiptDocumentTest, LineAmountsAddUpToTheSubtotalLessLineDiscounts) {
    const Doc doc = ReceiptService::document(*fullSale(), nullptr);
    double sum = 0;
    // Cell 4 is the amount column. Reading the printed text back tests what a customer would add
    // up: 37.50 + 85.00 + 0.12 = 122.62.
    for (const auto& row : doc.rows) sum += *Money::parse(row.cells[4]);
    // Both sides are rounded and formatted, so tiny floating-point differences cannot fail the
    // comparison.
    EXPECT_EQ(Currency::format(roundToCents(sum)), Currency::format(roundToCents(127.63 - 5.01)));
}

TEST_F(ReceiptDocumentTest, ReturnReceiptHoldsEveryRowAndTotal) {
    Sale* s = fullSale();
    // The totals match the two lines added below: 41.63 + 12.25 = 53.88 net and 8.33 + 2.45 =
    // 10.78 tax, together 64.66.
    SaleReturn* r = saleReturn(s, "R-20240306-0001", at(2024, 3, 6, 14, 30), "mobileMoney", 53.88, 10.78, 64.66);
    r->setUserName("Efua Owusu");
    r->setReason("Wrong size");
    // Not restocked, so the row is expected to say "Damaged". It is also added before the line
    // that sorts ahead of it.
    returnLine(r, 1, "Kente Shirt", "L / Blue", "KS-L-BL", 1, 41.63, 8.33, false, kDefaultGroup);
    returnLine(r, 0, "Batik Scarf", "", "BS-1", 1, 12.25, 2.45, true, kDefaultGroup);

    const Doc doc = ReceiptService::document(*r, settings("Adwoa's Fabrics", "", "", "Thanks"));
    EXPECT_EQ(doc.title, "Return Receipt");
    EXPECT_EQ(doc.number, "R-20240306-0001");
    EXPECT_TRUE(doc.businessLines.isEmpty());
    // The customer comes from the original sale, here by name without the phone that the sale
    // receipt shows.
    const QList<Doc::InfoRow> info = {
        {"Return No.", "R-20240306-0001"},  {"Original Sale", "S-20240305-0001"}, {"Date", "Mar 6, 2024, 2:30 PM"},
        {"Refunded By", "Mobile Money"},    {"Customer", "Ama Mensah"},           {"Processed By", "Efua Owusu"},
        {"Reason", "Wrong size"},
    };
    EXPECT_EQ(doc.info, info);
    EXPECT_EQ(doc.columns, QStringList({"Item", "Qty", "", "", "Refund"}));
    // A return row keeps the five cells of a sale row. The unit price stays empty and the discount
    // cell carries the "Damaged" mark.
    const QList<Doc::Row> rows = {
        {{"Batik Scarf", "1", "", "", "₵12.25"}, "BS-1"},
        {{"Kente Shirt (L / Blue)", "1", "", "Damaged", "₵41.63"}, "KS-L-BL"},
    };
    EXPECT_EQ(doc.rows, rows);
    // VAT 8.085, NHIL and GETFund 1.3475 each floor to 10.76; the two missing cents go to the larger fractions.
    const QList<Doc::Total> totals = {
        {"Amount Before Tax", "₵53.88", false}, {"VAT (15%)", "₵8.08", false},   {"NHIL (2.5%)", "₵1.35", false},
        {"GETFund (2.5%)", "₵1.35", false},    {"Total Tax", "₵10.78", false}, {"TOTAL REFUNDED", "₵64.66", true},
    };
    // The 8.085 comes from sharing out the stored tax of each line by rate. VAT is 0.15 of 0.20,
    // or three quarters: 8.33 × 0.75 + 2.45 × 0.75 = 8.085.
    EXPECT_EQ(doc.totals, totals);
    EXPECT_EQ(doc.notes, QStringList({"Amounts are the share of the original sale's price, discounts and tax."}));
    EXPECT_EQ(doc.footer, "Thanks");
}

TEST_F(ReceiptDocumentTest, ReturnWithoutItsSaleKeepsTheStoredNumber) {
    SaleReturn* r = saleReturn(nullptr, "R-20240306-0001", at(2024, 3, 6, 14, 30), "cheque", 0, 0, 0);
    const Doc doc = ReceiptService::document(*r, nullptr);
    // Without a sale there is no customer row, but "Processed By" and "Reason" stay even when
    // their values are empty.
    const QList<Doc::InfoRow> info = {
        {"Return No.", "R-20240306-0001"}, {"Original Sale", "S-20240305-0001"}, {"Date", "Mar 6, 2024, 2:30 PM"},
        {"Refunded By", "Cheque"},         {"Processed By", ""},                 {"Reason", ""},
    };
    EXPECT_EQ(doc.info, info);
    // With no lines there are no tax components to name, so a single plain "Tax" row stands in for
    // them.
    EXPECT_EQ(doc.totals, (QList<Doc::Total>{{"Amount Before Tax", "₵0.00", false},
                                             {"Tax", "₵0.00", false},
                                             {"TOTAL REFUNDED", "₵0.00", true}}));
}

TEST_F(ReceiptDocumentTest, PlainSaleHasNoDiscountRowsAndFallsBackOnUnknownValues) {
    Sale* s = sale("S-20240305-0002");
    // Neither this payment method nor the channel below is known to the receipt, which is expected
    // to fall back to "Cash" and "Counter".
    s->setPaymentMethodRaw("barter");
    s->setChannelRaw("online");
    s->setCustomerPhone("0244123456");  // a phone without a name shows no customer
    line(s, 0, "Batik Scarf", "", "", 2, 10, 0, 20, 3, "VAT|0.15");
    line(s, 1, "Batik Scarf", "", "", 1, 10, 0, 10, 1.5, "VAT|0.15");
    totals(s, 30, 0, 0, 4.5, 34.5);

    const Doc doc = ReceiptService::document(*s, nullptr);
    EXPECT_EQ(doc.businessName, "Velmora Inventory Manager");
    EXPECT_TRUE(doc.businessLines.isEmpty());
    EXPECT_EQ(doc.footer, "");
    const QList<Doc::InfoRow> info = {
        {"Receipt No.", "S-20240305-0002"}, {"Date", "Mar 5, 2024, 10:15 AM"}, {"Payment", "Cash"},
        {"Sale Type", "Counter"},           {"Served By", "Kofi Boateng"},
    };
    EXPECT_EQ(doc.info, info);
    EXPECT_EQ(doc.rows[0].cells[3], "");
    // The VAT of both lines merges into one row, 3 + 1.5 = 4.50. With a single tax there is no
    // "Total Tax", and without a discount no "Amount Before Tax", which would repeat the subtotal.
    EXPECT_EQ(doc.totals, (QList<Doc::Total>{{"Subtotal", "₵30.00", false},
                                             {"VAT (15%)", "₵4.50", false},
                                             {"TOTAL", "₵34.50", true}}));
    EXPECT_EQ(doc.notes, QStringList({"Prices are before tax. Taxes are charged on the tax-exclusive value."}));
}

TEST_F(ReceiptDocumentTest, TotalsFollowTheDiscountsAndTaxesOfTheSale) {
    struct Case {
        const char* name;
        double lineDiscount, saleDiscount;
        QString taxes;
        QStringList labels;
    };
    // Either discount alone is enough to bring in "Amount Before Tax". Components with a zero
    // rate, no rate, a rate that is not a number or too many parts yield no named row, and the
    // plain "Tax" row takes their place.
    const QList<Case> cases = {
        {"sale discount alone", 0, 1, "VAT|0.15", {"Subtotal", "Sale Discount", "Amount Before Tax", "VAT (15%)", "TOTAL"}},
        {"line discount alone", 1, 0, "VAT|0.15", {"Subtotal", "Line Discounts", "Amount Before Tax", "VAT (15%)", "TOTAL"}},
        {"no components", 0, 0, "", {"Subtotal", "Tax", "TOTAL"}},
        {"components of rate 0", 0, 0, "Exempt|0;Zero|0", {"Subtotal", "Tax", "TOTAL"}},
        {"unreadable components", 0, 0, "VAT;NHIL|x;a|b|c;|", {"Subtotal", "Tax", "TOTAL"}},
    };
    for (const Case& c : cases) {
        Sale* s = sale(QString("S-%1").arg(c.name));
        // Net and tax are the same in each case, because the test compares labels and, for a plain
        // "Tax" row, its value, but no other amounts.
        line(s, 0, "Scarf", "", "", 1, 10, c.lineDiscount, 9, 1.35, c.taxes);
        totals(s, 10, c.lineDiscount, c.saleDiscount, 1.35, 10.35);
        const Doc doc = ReceiptService::document(*s, nullptr);
        QStringList labels;
        for (const auto& t : doc.totals) labels << t.label;
        EXPECT_EQ(labels, c.labels) << c.name;
        // The list is searched for a whole label, so "Amount Before Tax" does not match. In these
        // cases there are no discount rows, which puts "Tax" at index 1. It shows zero although
        // the sale stores a tax of 1.35.
        if (c.labels.contains("Tax")) {
            EXPECT_EQ(doc.totals[1].value, "₵0.00") << c.name;
        }
    }
}

TEST_F(ReceiptDocumentTest, CustomerRowShowsTheNameAsStored) {
    struct Case {
        QString name, phone, shown;
    };
    // A name of two spaces still gets its row and is shown untrimmed, since it is not empty. The
    // separator appears only when there is a phone to follow it.
    for (const Case& c : QList<Case>{{"Ama", "", "Ama"}, {"  ", "", "  "}, {"Ama", "024", "Ama · 024"}}) {
        Sale* s = sale("S-1");
        s->setCustomerName(c.name);
        s->setCustomerPhone(c.phone);
        const Doc doc = ReceiptService::document(*s, nullptr);
        // ASSERT stops the test here if the customer row is absent, before the index below could
        // point at the wrong row. The six rows are number, date, payment, sale type, customer and
        // server.
        ASSERT_EQ(doc.info.size(), 6);
        EXPECT_EQ(doc.info[4], (Doc::InfoRow{"Customer", c.shown}));
    }
}

TEST_F(ReceiptDocumentTest, BlankBusinessNameFallsBackAndFooterStaysAsStored) {
    // A name or address of nothing but whitespace counts as blank: the name falls back to the
    // default and the address gives no line. The footer keeps its spaces.
    const Doc doc = ReceiptService::document(*sale("S-1"), settings(" \n ", " ", "024", "   "));
    EXPECT_EQ(doc.businessName, "Velmora Inventory Manager");
    EXPECT_EQ(doc.businessLines, QStringList({"024"}));
    EXPECT_EQ(doc.footer, "   ");
}

// The outer list has one entry per receipt line, the inner one the taxes of that line. Pieces are
// summed by label and floored to cents, then the cents missing from the stored total are handed
// out by largest fraction.
TEST_F(ReceiptDocumentTest, TaxRowsAddUpToTheStoredTotal) {
    using Piece = ReceiptService::TaxPiece;
    // Two labels of 1.005 each against a total of 2.01: the first takes the missing cent.
    EXPECT_EQ(ReceiptService::taxRows({{Piece{"A (1%)", 1.005}}, {Piece{"B (1%)", 1.005}}}, 2.01),
              (QList<Doc::Total>{{"A (1%)", "₵1.01", false}, {"B (1%)", "₵1.00", false}, {"Total Tax", "₵2.01", false}}));
    // The same label over several lines merges into one row without a "Total Tax".
    EXPECT_EQ(ReceiptService::taxRows({{Piece{"VAT (15%)", 1.5}}, {Piece{"VAT (15%)", 0.75}}}, 2.25),
              (QList<Doc::Total>{{"VAT (15%)", "₵2.25", false}}));
    // A stored total below the floored pieces takes nothing away.
    EXPECT_EQ(ReceiptService::taxRows({{Piece{"VAT (15%)", 1.5}}}, 1),
              (QList<Doc::Total>{{"VAT (15%)", "₵1.50", false}}));
    // With no pieces the stored total of 3 is not shown; the row reads zero.
    EXPECT_EQ(ReceiptService::taxRows({}, 3), (QList<Doc::Total>{{"Tax", "₵0.00", false}}));
}

// Business name, columns, notes and footer do not count towards equality. The receipt tests
// therefore check the fields of a document one by one, as comparing whole documents would miss a
// change in those.
TEST(ReceiptDocumentEquality, ComparesContentNotPresentation) {
    Doc a;
    a.title = "Sales Receipt";
    a.number = "S-1";
    a.info = {{"Date", "x"}};
    a.rows = {{{"Scarf"}, ""}};
    a.totals = {{"TOTAL", "₵1.00", true}};
    Doc b = a;
    b.businessName = "Other";
    b.columns = {"Item"};
    b.notes = {"Note"};
    b.footer = "Bye";
    // The label and value are split differently but join to the same text, "Datex", and the
    // documents must still be equal.
    b.info = {{"Dat", "ex"}};
    EXPECT_EQ(a, b);
    // Bold does count: changing it on one total is enough to make the documents differ.
    b.totals[0].bold = false;
    EXPECT_NE(a, b);
}

} // namespace

namespace {

TEST(ReceiptDocumentDates, AbbreviatedStyleFollowsTheLocaleWithoutTheWeekday) {
    // A default-constructed QLocale copies the current default, so it has to be taken before the
    // loop replaces it. This test does not use the fixture and restores the locale itself.
    const QLocale previous;
    struct Case {
        QLocale locale;
        const char* date;
        const char* dateTime;
    };
    const QDateTime moment(QDate(2024, 3, 5), QTime(16, 40), Qt::LocalTime);
    // The same moment is written month first with a 12-hour clock for the US, and day first with a
    // 24-hour clock for the UK.
    for (const Case& c : QList<Case>{{QLocale(QLocale::English, QLocale::UnitedStates), "Mar 5, 2024", "Mar 5, 2024, 4:40 PM"},
                                     {QLocale(QLocale::English, QLocale::UnitedKingdom), "5 Mar 2024", "5 Mar 2024, 16:40"}}) {
        QLocale::setDefault(c.locale);
        // EXPECT lets the loop go on after a mismatch, so both locales are tried and the restore
        // below is still reached.
        EXPECT_EQ(ReceiptDocument::dateText(moment.date()), c.date) << c.locale.name().toStdString();
        EXPECT_EQ(ReceiptDocument::dateTimeText(moment), c.dateTime) << c.locale.name().toStdString();
    }
    QLocale::setDefault(previous);
}

} // namespace
