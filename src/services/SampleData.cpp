/*
 * Fills a store with a demonstration shop and takes it out again. Seeding turns a table of items
 * into products whose opening stock, deliveries, write-offs and sales add up to the stock in the
 * table, then builds sales, one return and purchase orders from the quantities and movements
 * gathered on the way. Records are dated backwards from a given moment through one shared date
 * function, and they carry a sample flag. Removal works from that flag: it first gathers the
 * sample products and their variants, then clears whatever refers to them, and deletes the
 * products and their lookups last.
 */
#include "services/SampleData.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "models/TaxComponent.h"
#include "services/ActivityLog.h"
#include "services/CustomerService.h"
#include "services/Permission.h"
#include "services/PurchaseOrderService.h"
#include "services/SaleCalculator.h"
#include "services/SalesService.h"
#include "services/Saving.h"
#include "services/StockPosting.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <map>

namespace vl {

// Thrown by remove before it reads or changes anything, when the acting user lacks the
// changeSettings permission.
SampleDataError SampleDataError::notAllowed() {
    return SampleDataError(QStringLiteral("Only an admin can remove the sample data."));
}

namespace SampleData {

namespace {

// Rounds money to two decimals, halves away from zero, but on the binary value: 2.346 gives 2.35,
// while 1.005 gives 1.00 because 1.005 * 100 is stored as slightly less than 100.5.
double round2(double x) { return std::round(x * 100) / 100; }

// The item table and the supplier details share these constants. Suppliers::get matches the two by
// name, so a differently spelled name would produce a supplier without contact details.
const char* const kAccra = "Accra Beverage Distributors";
const char* const kKumasi = "Kumasi Wholesale Foods";
const char* const kTema = "Tema Household Supplies";
const char* const kKantamanto = "Kantamanto Textiles";

struct SupplierDetails {
    const char* name;
    const char* contact;
    const char* phone;
    const char* email;
    // Used for more than display: seedPurchaseOrders counts this many days back from a delivery to
    // date the order that brought it.
    qint64 leadTimeDays;
};
const SupplierDetails kSuppliers[] = {
    {kAccra, "Nana Tetteh", "030 221 4410", "orders@accrabeverage.example", 3},
    {kKumasi, "Esi Darko", "032 202 7731", "sales@kumasiwholesale.example", 5},
    {kTema, "Fiifi Frimpong", "030 330 5182", "fiifi@temahousehold.example", 4},
    {kKantamanto, "Mansa Ofori", "024 418 2295", "mansa@kantamanto.example", 10},
};

// Keyed by SKU as written in items(). A SKU that is missing here gets a pack size of 1 in seed.
const QHash<QString, double>& packSizes() {
    static const QHash<QString, double> sizes = {
        {"BEV-001", 24}, {"BEV-002", 12}, {"BEV-003", 24}, {"BEV-004", 12}, {"BEV-005", 6}, {"BEV-006", 20},
        {"GRO-002", 12}, {"GRO-003", 50}, {"HOU-002", 24}, {"HOU-003", 12}, {"PER-001", 12},
    };
    return sizes;
}

struct SampleCustomer {
    const char* name;
    const char* phone;
    const char* email;
    const char* address;
    const char* notes;
};
// The position of a row matters to seedSales: rows 0 and 1 take turns on phone orders, and row 2
// is the wholesale buyer. Row 2 must also stay last, since its notes are written to the last
// customer made.
const SampleCustomer kCustomers[] = {
    {"Mrs Larbi", "024 555 0141", "", "Labone, Accra", ""},
    {"Kojo Danso", "020 555 0187", "kojo.danso@example.com", "", ""},
    {"Golden Tulip Canteen", "030 555 0123", "accounts@goldentulipcanteen.example", "Airport Residential Area, Accra",
     "Wholesale: pays by bank transfer at the end of the week."},
};

// Indexed by the sale's running number modulo 4. Cash stands twice, so it covers two of every four
// sales before wholesale sales switch to a bank transfer.
const PaymentMethod kPayments[] = {PaymentMethod::cash, PaymentMethod::mobileMoney, PaymentMethod::cash, PaymentMethod::card};

// Sample records made in one seeding, one per name.
template <class T>
class NameMap {
public:
    // Returns the record made earlier for this name, or creates, inserts and remembers a new one.
    // It looks only in its own map, not in the store, so size() is the number of records this
    // seeding added.
    T* get(Store& store, const QString& name) {
        if (T* found = map_.value(name)) return found;
        T* made = store.create<T>(name, true);
        store.insert(made);
        map_.insert(name, made);
        return made;
    }
    qsizetype size() const { return map_.size(); }

private:
    // Plain pointers for lookup; the map does not delete them.
    QHash<QString, T*> map_;
};

// Does the same job as NameMap, with the extra step of filling in contact details and lead time
// from kSuppliers on first use.
class Suppliers {
public:
    // The details are set before the supplier is inserted and remembered, so a caller gets a
    // complete record. A name without a row in kSuppliers still yields a supplier, just without
    // details.
    Supplier* get(Store& store, const QString& name) {
        if (Supplier* found = map_.value(name)) return found;
        Supplier* made = store.create<Supplier>(name, true);
        for (const SupplierDetails& d : kSuppliers) {
            if (name == QLatin1String(d.name)) {
                made->setContactName(QString::fromUtf8(d.contact));
                made->setPhone(QString::fromUtf8(d.phone));
                made->setEmail(QString::fromUtf8(d.email));
                made->setLeadTimeDays(d.leadTimeDays);
            }
        }
        store.insert(made);
        map_.insert(name, made);
        return made;
    }
    qsizetype size() const { return map_.size(); }

private:
    QHash<QString, Supplier*> map_;
};

// The one route by which seeding changes stock. A positive change adds stock and a negative one
// takes it away; the date passed in back-dates the movement.
StockMovement* post(Store& store, ProductVariant* variant, MovementType type, double change, const QString& userName,
                    const QDateTime& at, std::optional<AdjustmentReason> reason = {}, std::optional<double> unitCost = {},
                    const QString& note = {}, const QString& reference = {}) {
    StockPosting posting(variant, type, change, userName, Instant::from(at));
    posting.reason = reason;
    posting.unitCost = unitCost;
    posting.note = note;
    posting.reference = reference;
    StockMovement* m = postStockMovement(store, posting);
    // remove compares its own tally of flagged movements with the store's count, so a sample
    // movement posted without this flag would escape its fallback search.
    m->setIsSample(true);
    return m;
}

// The day part of sale and return numbers. Local time makes it agree with the shop's calendar day,
// and the C locale keeps plain digits whatever the user's language.
QString dateText(const QDateTime& at) { return QLocale::c().toString(at.toLocalTime(), QStringLiteral("yyyyMMdd")); }

// A missing product and a product without a tax group both count as untaxed, which also covers
// exempt items in a store that has no group named Exempt.
double taxRateOf(const Product* product) {
    return product && product->taxGroup() ? product->taxGroup()->effectiveRate() : 0.0;
}

// Copies the name and phone onto the sale besides linking the customer, so the sale carries its
// own text. The phone may be blank if seedSales left it off.
void link(Sale* sale, Customer* customer) {
    sale->setCustomer(customer);
    sale->setCustomerName(customer->name());
    sale->setCustomerPhone(customer->phone());
}

} // namespace

// The numbers are cost, retail price, stock to end with, reorder point and target stock. Row order
// matters, because seed picks deliveries and write-offs by row index, so moving a row changes its
// history. BEV-005 and GRO-004 are also looked up by SKU for the open purchase order.
const std::vector<Item>& items() {
    static const std::vector<Item> rows = {
        {"Coca-Cola 500ml", "BEV-001", "5449000000996", "Beverages", kAccra, "Shelf A1", 5.5, 8, 96, 24, 120, false},
        {"Voltic Mineral Water 1.5L", "BEV-002", "6034000124515", "Beverages", kAccra, "Shelf A1", 3.2, 5, 60, 24, 96, false},
        {"Malta Guinness 330ml", "BEV-003", "5000213003972", "Beverages", kAccra, "Shelf A2", 6.8, 10, 20, 24, 72, false},
        {"Milo 400g Tin", "BEV-004", "6034000020121", "Beverages", kKumasi, "Shelf A2", 38, 52, 14, 6, 24, false},
        {"Lipton Yellow Label Tea (100 bags)", "BEV-005", "8722700055525", "Beverages", kKumasi, "Shelf A2", 32, 45, 0, 5, 20, false},
        {"FanYogo Strawberry 120ml", "BEV-006", "6034000301107", "Beverages", kAccra, "Cold Room", 3, 5, 48, 20, 80, false},
        {"Royal Aroma Jasmine Rice 5kg", "GRO-001", "6034000400107", "Groceries", kKumasi, "Shelf B1", 115, 150, 22, 8, 30, true},
        {"Frytol Vegetable Oil 1L", "GRO-002", "6034000402002", "Groceries", kKumasi, "Shelf B1", 28, 38, 30, 10, 40, false},
        {"Gino Tomato Paste 70g", "GRO-003", "6034000403207", "Groceries", kKumasi, "Shelf B2", 2.1, 3.5, 140, 48, 200, false},
        {"Indomie Instant Noodles (40 pack)", "GRO-004", "6034000405003", "Groceries", kKumasi, "Back Room", 95, 125, 4, 5, 15, false},
        {"Gari 1kg", "GRO-005", "", "Groceries", kKumasi, "Shelf B2", 9, 14, 40, 15, 60, true},
        {"Nido Milk Powder 400g", "GRO-006", "7613035443103", "Groceries", kKumasi, "Shelf B1", 45, 62, 12, 6, 24, false},
        {"Omo Detergent 900g", "HOU-001", "6001087359207", "Household", kTema, "Shelf C1", 24, 33, 26, 10, 40, false},
        {"Key Soap Bar", "HOU-002", "6034000600101", "Household", kTema, "Shelf C1", 5.5, 8, 80, 30, 120, false},
        {"Mosquito Coil (box of 10)", "HOU-003", "6034000601306", "Household", kTema, "Shelf C1", 12, 18, 3, 10, 40, false},
        {"Toilet Roll (10 pack)", "HOU-004", "6034000602006", "Household", kTema, "Back Room", 28, 39, 0, 6, 24, false},
        {"Pepsodent Toothpaste 140g", "PER-001", "8999999003397", "Personal Care", kTema, "Shelf C2", 11, 16, 35, 12, 48, false},
        {"Vaseline Petroleum Jelly 250ml", "PER-002", "6001087007610", "Personal Care", kTema, "Shelf C2", 18, 26, 20, 8, 30, false},
    };
    return rows;
}

// Builds the function that dates the sample records: a local calendar day a number of days before
// now, at a quarter past the given hour. It captures now by value, so it stays usable after the
// caller's variable is gone.
DaysAgo dateRule(const QDateTime& now) {
    return [now](int days, int hour) {
        const QDateTime local = now.toLocalTime();
        const QDate day = local.date().addDays(-days);
        if (!day.isValid()) return now;
        // A time that a clock change skips is taken as the next time that exists.
        for (int minutes = 0; minutes <= 180; minutes += 15) {
            // Tries the quarter past first and then moves on in steps of 15 minutes for up to
            // three hours. A time on another day is rejected, and if nothing fits the result is
            // now.
            const QDateTime at(day, QTime(hour, 15).addSecs(minutes * 60), Qt::LocalTime);
            if (at.isValid() && at.date() == day) return at;
        }
        return now;
    };
}

// Splits the sold quantities into pieces, spreads them over days 1 to 13 before now, writes them
// as sales and adds one return. Returns the number of sales made. The stock for these sales must
// already be posted.
int seedSales(const std::vector<Sold>& sold, Store& store, const QString& userName, const QDateTime&,
              const DaysAgo& daysAgo) {
    // Pieces of at most a quarter of each item's quantity, placed on days and into sales.
    struct Piece {
        ProductVariant* variant;
        double quantity;
    };
    // Days before now, then the sales of that day, then the pieces of a sale. The map is ordered
    // by day, which lets the writing loop below run from the oldest day to the newest.
    std::map<int, std::vector<std::vector<Piece>>> days;
    // Counts pieces across all items and is not reset per item, so the spread over days carries on
    // from one item to the next.
    int j = 0;
    for (const Sold& s : sold) {
        if (!(s.quantity > 0)) continue;
        // A quarter rounded up, and at least 1, so an item needs at most four pieces. A quantity
        // of 34 gives pieces of 9, 9, 9 and 7; a quantity of 2 gives two pieces of 1.
        const double size = std::max(std::ceil(s.quantity * 0.25), 1.0);
        for (double left = s.quantity; left > 0; left -= std::min(left, size), ++j) {
            const Piece piece{s.variant, std::min(left, size)};
            // As 7 and 13 share no factor, 13 pieces in a row land on 13 different days: pieces 0,
            // 1, 2 and 3 go to days 1, 8, 2 and 9. With at most four pieces, an item is not sold
            // twice on one day.
            auto& sales = days[(7 * j % 13) + 1];
            // The piece joins the day's last sale only if that sale holds no more than j % 3
            // pieces. When j % 3 is 0 a new sale starts, and no sale grows past three lines.
            if (!sales.empty() && sales.back().size() <= size_t(j % 3)) {
                sales.back().push_back(piece);
            } else {
                sales.push_back({piece});
            }
        }
    }

    // Normalised phone numbers of the customers already in the store. A sample customer whose
    // number is among them is created without a phone, so two customers do not share one. If the
    // fetch throws, the set stays empty and the sample numbers are used.
    QSet<QString> takenPhones;
    try {
        for (Customer* c : store.fetch<Customer>()) takenPhones.insert(CustomerService::phoneKey(c->phone()));
    } catch (const std::exception&) {
    }
    std::vector<Customer*> customers;
    for (const SampleCustomer& row : kCustomers) {
        Customer* c = store.create<Customer>(QString::fromUtf8(row.name), true);
        const QString phone = QString::fromUtf8(row.phone);
        if (!takenPhones.contains(CustomerService::phoneKey(phone))) c->setPhone(phone);
        c->setEmail(QString::fromUtf8(row.email));
        c->setAddress(QString::fromUtf8(row.address));
        c->setCreatedAt(daysAgo(30, 8));
        store.insert(c);
        customers.push_back(c);
    }
    customers.back()->setNotes(QString::fromUtf8(kCustomers[2].notes));

    // Running number of the sale across all days. It drives the payment method, the channel and
    // the customer, so the mix is the same for the same set of sold items.
    int n = 0;
    Sale* first = nullptr;
    // Oldest day first, so the first sale made is also on the earliest day, which is the one the
    // return below refers to.
    for (auto day = days.rbegin(); day != days.rend(); ++day) {
        for (size_t k = 0; k < day->second.size(); ++k) {
            const std::vector<Piece>& pieces = day->second[k];
            // Spreads a day's sales over the hours 9 to 17: the first five fall at 9, 11, 13, 15
            // and 17, and the sixth at 10.
            const QDateTime date = daysAgo(day->first, 9 + int(2 * k % 9));
            // The counter restarts for each day, so the second sale of a day ends in 0002.
            const QString number = QStringLiteral("S-%1-%2").arg(dateText(date)).arg(k + 1, 4, 10, QLatin1Char('0'));
            Sale* sale = store.create<Sale>(number);
            store.insert(sale);
            sale->setIsSample(true);
            sale->setSaleDate(date);
            sale->setRecordedAt(date);
            sale->setUserName(userName);
            sale->setPaymentMethodRaw(rawValue(kPayments[n % 4]));
            if (n % 5 == 3) {
                sale->setChannelRaw(rawValue(SaleChannel::phone));
                link(sale, customers[size_t(n % 2)]);
            }
            // Tested after the phone case so that wholesale wins when both apply. Sale 33 meets
            // both conditions and ends up as a wholesale sale to the third customer, paid by bank
            // transfer.
            if (n % 7 == 5) {
                sale->setChannelRaw(rawValue(SaleChannel::wholesale));
                link(sale, customers[2]);
                sale->setPaymentMethodRaw(rawValue(PaymentMethod::bankTransfer));
            }
            std::vector<SaleCalculator::LineInput> inputs;
            // One input per piece in the same order, because the loop below reads totals.lines[i]
            // as the result for pieces[i]. The tax rate is the one the product has now.
            for (const Piece& p : pieces) inputs.push_back({p.quantity, p.variant->retailPrice(), 0, taxRateOf(p.variant->product())});
            const SaleCalculator::Totals totals = SaleCalculator::calculate(inputs, 0);
            for (size_t i = 0; i < pieces.size(); ++i) {
                ProductVariant* v = pieces[i].variant;
                const Product* product = v->product();
                SaleLine* line = store.create<SaleLine>(qint64(i));
                store.insert(line);
                line->setSale(sale);
                line->setVariant(v);
                // The line keeps copies of the product's name, SKU, category, price, tax and cost
                // beside the link to the variant. remove depends on this when it clears the link
                // on lines of the shop's own sales.
                line->setProductID(product ? std::optional(product->id()) : std::nullopt);
                line->setVariantID(v->id());
                line->setProductName(product ? product->name() : QString());
                line->setVariantLabel(v->optionValues().join(QStringLiteral(" / ")));
                line->setSku(v->sku());
                line->setCategoryName(product && product->category() ? product->category()->name() : QString());
                line->setQuantity(pieces[i].quantity);
                line->setUnitPrice(v->retailPrice());
                line->setNetAmount(totals.lines[i].net);
                line->setTaxAmount(totals.lines[i].tax);
                line->setLineTotal(totals.lines[i].total);
                line->setTaxComponentsRaw(TaxComponent::encode(SalesService::components(product)));
                line->setUnitCost(product ? product->costPrice() : 0.0);
                // Takes the sold quantity out of stock, dated like the sale and carrying the sale
                // number as its reference.
                post(store, v, MovementType::sale, -pieces[i].quantity, userName, date, {}, {}, {}, number);
            }
            sale->setSubtotal(totals.subtotal);
            sale->setTaxTotal(totals.tax);
            sale->setTotal(totals.total);
            if (!first) first = sale;
            ++n;
        }
    }

    // One unit of the first line of the earliest sale comes back. With nothing sold there is no
    // first sale and no return is made.
    if (first) {
        const std::vector<SaleLine*> lines = first->sortedLines();
        SaleLine* line = lines.empty() ? nullptr : lines.front();
        if (line && line->variant()) {
            // 93600 seconds is 26 hours, so a sale at 9:15 is normally returned at 11:15 on the
            // next day.
            const QDateTime date = first->saleDate().addSecs(93600);
            const QString number = QStringLiteral("R-%1-0001").arg(dateText(date));
            const QString reason = QStringLiteral("Customer bought the wrong item");
            SaleReturn* ret = store.create<SaleReturn>(number);
            store.insert(ret);
            ret->setIsSample(true);
            ret->setSale(first);
            ret->setSaleNumber(first->number());
            ret->setRecordedAt(date);
            ret->setReason(reason);
            ret->setUserName(userName);
            // The refund for one unit is its share of what the line charged: the whole amount for
            // a quantity up to 1, otherwise one part in q. For a line of 13 units, net and tax are
            // each divided by 13 and rounded.
            const double q = line->quantity();
            double net = 0, tax = 0;
            if (q > 0 && q <= 1) {
                net = round2(line->netAmount());
                tax = round2(line->taxAmount());
            } else if (q > 1) {
                net = round2(line->netAmount() * (1.0 / q));
                tax = round2(line->taxAmount() * (1.0 / q));
            }
            SaleReturnLine* back = store.create<SaleReturnLine>(qint64(0));
            store.insert(back);
            back->setSaleReturn(ret);
            back->setSaleLine(line);
            back->setProductID(line->productID());
            back->setProductName(line->productName());
            back->setVariantLabel(line->variantLabel());
            back->setSku(line->sku());
            back->setCategoryName(line->categoryName());
            back->setQuantity(1);
            back->setNetAmount(net);
            back->setTaxAmount(tax);
            // Adds the rounded parts, not the unrounded ones, so the total agrees with the net and
            // tax shown beside it.
            back->setTotal(round2(net + tax));
            back->setTaxComponentsRaw(line->taxComponentsRaw());
            back->setUnitCost(line->unitCost());
            ret->setNetTotal(net);
            ret->setTaxTotal(tax);
            ret->setTotal(back->total());
            // Puts the unit back into stock. The item then stands one above its planned level
            // until the month-end count in seed corrects it.
            post(store, line->variant(), MovementType::saleReturn, 1, userName, date, {}, {},
                 QStringLiteral("Returned from ") + first->number() + QStringLiteral(". ") + reason, number);
        }
    }
    return n;
}

// Makes one closed order per supplier out of the deliveries already posted, plus one open order.
// It posts no stock of its own, only adding the order number to the movements it is given. Returns
// the number of orders made.
int seedPurchaseOrders(const std::vector<Delivery>& deliveries, Store& store, const QString& userName,
                       const DaysAgo& daysAgo) {
    // Read from the service once and then counted up locally, so the orders made here get
    // consecutive numbers. A value of 7 is written as PO-0007.
    qint64 value = PurchaseOrderService(store).nextNumberValue();
    auto nextNumber = [&] { return QStringLiteral("PO-%1").arg(value++, 4, 10, QLatin1Char('0')); };

    struct Group {
        Supplier* supplier;
        std::vector<const Delivery*> deliveries;
    };
    // Groups keep the order in which suppliers first appear. They hold pointers into the caller's
    // deliveries, so that vector must not change while they are in use. Deliveries without a
    // supplier share a group with a null supplier.
    std::vector<Group> groups;
    for (const Delivery& d : deliveries) {
        Supplier* supplier = d.variant->product() ? d.variant->product()->supplier() : nullptr;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.supplier == supplier; });
        if (it == groups.end()) {
            groups.push_back({supplier, {&d}});
        } else {
            it->deliveries.push_back(&d);
        }
    }
    int made = 0;
    for (const Group& g : groups) {
        // The order closes with its latest delivery and was placed one lead time earlier, or 7
        // days earlier without a supplier. With the whole table seeded, the Kumasi order has rice
        // from 5 days ago and Milo from 3 days ago, so it closes 3 days ago and was ordered 8 days
        // ago.
        QDateTime latest = g.deliveries.front()->date;
        for (const Delivery* d : g.deliveries) latest = std::max(latest, d->date);
        const qint64 lead = g.supplier ? g.supplier->leadTimeDays() : 7;
        QDateTime ordered = latest.addDays(-lead);
        if (!ordered.isValid()) ordered = latest;
        PurchaseOrder* order = store.create<PurchaseOrder>(nextNumber());
        store.insert(order);
        order->setIsSample(true);
        order->setSupplier(g.supplier);
        order->setSupplierName(g.supplier ? g.supplier->name() : QString());
        order->setCreatedAt(ordered);
        order->setCreatedBy(userName);
        order->setOrderedAt(ordered);
        order->setOrderedBy(userName);
        order->setExpectedDate(QDateTime(latest.toLocalTime().date(), QTime(0, 0)));
        order->setClosedAt(latest);
        order->setStatusRaw(rawValue(PurchaseOrderStatus::received));
        for (size_t i = 0; i < g.deliveries.size(); ++i) {
            const Delivery& d = *g.deliveries[i];
            PurchaseOrderLine* line = store.create<PurchaseOrderLine>(qint64(i));
            store.insert(line);
            line->setOrder(order);
            line->copyItem(d.variant);
            line->setQuantityOrdered(d.quantity);
            line->setQuantityReceived(d.quantity);
            line->setUnitCost(d.cost);
            line->setReceivedValue(round2(d.quantity * d.cost));
            // Ties the stock movement to the order after the fact, since the movement was posted
            // before any order number existed. The note becomes the order number followed by the
            // delivery note already there.
            d.movement->setReference(order->number());
            d.movement->setNote(QStringLiteral("Received on ") + order->number() + QStringLiteral(". ") + d.movement->note());
        }
        ++made;
    }

    // The open order, already overdue: the two items that ran out or low.
    std::vector<ProductVariant*> variants;
    // A failed fetch leaves the list empty, which only means that no open order is made.
    try {
        variants = store.fetch<ProductVariant>();
    } catch (const std::exception&) {
    }
    struct Row {
        const char* sku;
        double quantity;
    };
    const Row rows[] = {{"BEV-005", 24}, {"GRO-004", 12}};
    std::vector<std::pair<ProductVariant*, double>> kept;
    for (const Row& row : rows) {
        for (ProductVariant* v : variants) {
            // The sample flag is needed besides the SKU: seed skips SKUs the shop already uses, so
            // a matching variant may belong to one of its own products.
            if (v->sku() == QLatin1String(row.sku) && v->product() && v->product()->isSample()) {
                kept.emplace_back(v, row.quantity);
                break;
            }
        }
    }
    // Without either item, or without a supplier on the first one, only the closed orders are
    // counted. This check also guards the kept.front() call below.
    if (kept.empty() || !kept.front().first->product()->supplier()) return made;
    Supplier* supplier = kept.front().first->product()->supplier();
    const QDateTime date = daysAgo(6, 11);
    PurchaseOrder* order = store.create<PurchaseOrder>(nextNumber());
    store.insert(order);
    order->setIsSample(true);
    order->setSupplier(supplier);
    order->setSupplierName(supplier->name());
    order->setCreatedAt(date);
    order->setOrderedAt(date);
    order->setCreatedBy(userName);
    order->setOrderedBy(userName);
    order->setStatusRaw(rawValue(PurchaseOrderStatus::ordered));
    // Midnight at the start of yesterday, which makes the order overdue. Ordered 6 days ago and
    // due 1 day ago, it matches the 5 day lead time in kSuppliers.
    order->setExpectedDate(QDateTime(daysAgo(1, 9).toLocalTime().date(), QTime(0, 0)));
    order->setNotes(QStringLiteral("Deliver to the back door before noon."));
    for (size_t i = 0; i < kept.size(); ++i) {
        PurchaseOrderLine* line = store.create<PurchaseOrderLine>(qint64(i));
        store.insert(line);
        line->setOrder(order);
        line->copyItem(kept[i].first);
        line->setQuantityOrdered(kept[i].second);
        const Product* product = kept[i].first->product();
        line->setUnitCost(product ? product->costPrice() : 0.0);
    }
    return made + 1;
}

// Gathers tax groups and existing SKUs first, then creates everything inside one saveOrRollBack
// call. The order within is fixed: products and their stock, sales, the correcting count, products
// with options, and purchase orders, which need the deliveries and variants made before them.
void seed(Store& store, const AppSettings* settings, const User* by, const QDateTime& now) {
    const QString userName = actingName(by);
    const DaysAgo daysAgo = dateRule(now);

    const std::vector<TaxGroup*> groups = store.fetch<TaxGroup>();
    TaxGroup* standard = nullptr;
    TaxGroup* exempt = nullptr;
    for (TaxGroup* g : groups) {
        // The default tax group from the settings wins; otherwise the first group in the store is
        // used. Both pointers may stay null, and the products are then created without a tax
        // group.
        if (!standard && settings && settings->defaultTaxGroupID() && g->id() == *settings->defaultTaxGroupID()) standard = g;
        if (!exempt && g->name() == QLatin1String("Exempt")) exempt = g;
    }
    if (!standard && !groups.empty()) standard = groups.front();
    // Lower case, so the comparison ignores case. It is filled before anything is created and
    // therefore holds only the SKUs the shop had beforehand.
    QSet<QString> existing;
    for (ProductVariant* v : store.fetch<ProductVariant>()) existing.insert(v->sku().toLower());

    saveOrRollBack(store, [&] {
        NameMap<Category> categories;
        NameMap<StorageLocation> locations;
        Suppliers suppliers;
        std::vector<Sold> sold;
        std::vector<Delivery> deliveries;

        const std::vector<Item>& rows = items();
        for (size_t i = 0; i < rows.size(); ++i) {
            const Item& row = rows[i];
            const QString sku = QString::fromUtf8(row.sku);
            // Leaves the shop's own item untouched. Its category, supplier and location are not
            // created either, unless another row asks for them.
            if (existing.contains(sku.toLower())) continue;
            Product* product = store.create<Product>(QString::fromUtf8(row.name));
            store.insert(product);
            product->setIsSample(true);
            product->setCategory(categories.get(store, QString::fromUtf8(row.category)));
            product->setSupplier(suppliers.get(store, QString::fromUtf8(row.supplier)));
            product->setLocation(locations.get(store, QString::fromUtf8(row.location)));
            product->setTaxGroup(row.exempt ? exempt : standard);
            product->setCostPrice(row.cost);
            product->setRetailPrice(row.retail);
            product->setPackSize(packSizes().value(sku, 1));
            product->setCreatedAt(daysAgo(30, 9));

            ProductVariant* variant = store.create<ProductVariant>(sku, QStringList{}, qint64(0));
            store.insert(variant);
            variant->setProduct(product);
            variant->setBarcode(QString::fromUtf8(row.barcode));
            variant->setReorderPoint(row.reorder);
            variant->setTargetStock(row.target);

            const int index = int(i);
            // Every third row gets a delivery of half its target, if that does not exceed the
            // final stock. The first row gets 60, as 60 is within 96; row 9 gets none, as 8
            // exceeds 4. The limit keeps the opening stock from going negative even when nothing
            // is sold.
            const double half = std::round(row.target * 0.5);
            const double delivery = (index % 3 == 0 && half <= row.stock) ? half : 0;
            const double adjustment = index % 5 == 1 ? 2 : 0;
            // Works back from the stock in the table, so that opening + delivery - sold -
            // write-off equals it. For the first row, sell is 60 + (120 - 96) = 84 and opening is
            // 96 + 84 - 60 = 120; then 120 + 60 - 84 is 96 again.
            const double sell = std::max(0.0, delivery + (row.target - row.stock) - adjustment);
            const double openingRaw = adjustment + (row.stock + sell - delivery);
            const double opening = openingRaw > 0 ? openingRaw : 0;

            post(store, variant, MovementType::openingStock, opening, userName, daysAgo(30, 8));
            if (sell > 0) sold.push_back({variant, sell});
            if (delivery > 0) {
                // Between 2 and 6 days ago, depending on the row.
                const QDateTime at = daysAgo(6 - index % 5, 10);
                StockMovement* m = post(store, variant, MovementType::received, delivery, userName, at, {}, row.cost,
                                        QStringLiteral("Delivery note %1").arg(index + 4100));
                // The movement is kept with the delivery so that seedPurchaseOrders can write the
                // order number into it later.
                deliveries.push_back({variant, delivery, row.cost, at, m});
            }
            if (adjustment > 0) {
                post(store, variant, MovementType::adjustment, -2, userName, daysAgo(2, 16),
                     index % 2 == 1 ? AdjustmentReason::damaged : AdjustmentReason::expired, {},
                     QStringLiteral("Found at the back of the shelf"));
            }
        }

        // Must follow the loop above, which posts the opening stock and fills the list of sold
        // items.
        const int sales = seedSales(sold, store, userName, now, daysAgo);

        // The month-end count brings every sold item to its stock in the table, whatever the sales and
        // the return did.
        for (const Sold& s : sold) {
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const Item& it) { return s.variant->sku() == QLatin1String(it.sku); });
            if (row == rows.end() || s.variant->quantityOnHand() == row->stock) continue;
            post(store, s.variant, MovementType::adjustment, row->stock - s.variant->quantityOnHand(), userName,
                 daysAgo(1, 17), AdjustmentReason::countCorrection, {}, QStringLiteral("Month-end count"));
        }

        // One existing SKU with either prefix is enough to leave out both products with options.
        // The prefixes are lower case because the set is.
        const bool optionsTaken = std::any_of(existing.begin(), existing.end(), [](const QString& s) {
            return s.startsWith(QLatin1String("tsh-")) || s.startsWith(QLatin1String("slp-"));
        });
        if (!optionsTaken) {
            auto optionProduct = [&](const QString& name, double cost, double retail, const QStringList& options) {
                Product* p = store.create<Product>(name);
                store.insert(p);
                p->setIsSample(true);
                p->setCategory(categories.get(store, QStringLiteral("Clothing")));
                p->setSupplier(suppliers.get(store, QString::fromUtf8(kKantamanto)));
                p->setLocation(locations.get(store, QStringLiteral("Back Room")));
                p->setTaxGroup(standard);
                p->setCostPrice(cost);
                p->setRetailPrice(retail);
                p->setOptionNames(options);
                p->setCreatedAt(daysAgo(20, 9));
                return p;
            };
            Product* shirt = optionProduct(QStringLiteral("Plain Cotton T-Shirt"), 25, 45, {QStringLiteral("Size"), QStringLiteral("Colour")});
            // The stock each shirt should end with. It opens with 4 more, and a later count takes
            // 4 off: M-White opens at 14 and ends at 10, XL-Black opens at 4 and ends at 0.
            const QHash<QString, double> counted = {{"S-White", 6}, {"S-Black", 4},  {"M-White", 10}, {"M-Black", 8},
                                                    {"L-White", 7}, {"L-Black", 2},  {"XL-White", 3}, {"XL-Black", 0}};
            qint64 order = 0;
            for (const QString& size : {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("XL")}) {
                for (const QString& colour : {QStringLiteral("White"), QStringLiteral("Black")}) {
                    // The colour is cut to three letters for the SKU, as in TSH-S-WHI, while the
                    // option values keep the full word. The running number covers both loops,
                    // giving positions 0 to 7.
                    ProductVariant* v = store.create<ProductVariant>(
                        QStringLiteral("TSH-") + size + QLatin1Char('-') + colour.left(3).toUpper(), QStringList{size, colour}, order++);
                    store.insert(v);
                    v->setProduct(shirt);
                    v->setReorderPoint(3);
                    v->setTargetStock(12);
                    if (size == QLatin1String("XL")) v->setPriceOverride(50.0);
                    post(store, v, MovementType::openingStock, 4 + counted.value(size + QLatin1Char('-') + colour, 0), userName,
                         daysAgo(20, 11));
                    post(store, v, MovementType::adjustment, -4, userName, daysAgo(3, 17), AdjustmentReason::countCorrection,
                         {}, QStringLiteral("Stock count"));
                }
            }
            Product* slippers = optionProduct(QStringLiteral("Ladies Slippers"), 18, 30, {QStringLiteral("Size")});
            // Stock for sizes 38 to 41 in that order. Size 41 has 1 left, below its reorder point
            // of 2.
            const double openings[] = {5, 7, 6, 1};
            for (int k = 0; k < 4; ++k) {
                const QString size = QString::number(38 + k);
                ProductVariant* v = store.create<ProductVariant>(QStringLiteral("SLP-") + size, QStringList{size}, qint64(k));
                store.insert(v);
                v->setProduct(slippers);
                v->setReorderPoint(2);
                v->setTargetStock(8);
                post(store, v, MovementType::openingStock, openings[k], userName, daysAgo(20, 11));
            }
        }

        const int orders = seedPurchaseOrders(deliveries, store, userName, daysAgo);
        logActivity(store, ActivityKind::sampleData, QStringLiteral("Added sample data"),
                    QStringLiteral("%1 products, %2 sales, %3 purchase orders, %4 categories, %5 suppliers, %6 locations")
                        .arg(rows.size() + 2)
                        .arg(sales)
                        .arg(orders)
                        .arg(categories.size())
                        .arg(suppliers.size())
                        .arg(locations.size()),
                    by);
    });
}

// Deletes the sample records but keeps what the shop's own records still use. Links are cleared
// and dependants deleted before the products go, and the returned summary is filled in along the
// way and also used for the activity log entry.
RemovalSummary remove(Store& store, const User* by) {
    if (!userCan(by, Permission::changeSettings)) throw SampleDataError::notAllowed();
    RemovalSummary summary;
    saveOrRollBack(store, [&] {
        const std::vector<Product*> products = store.fetch<Product>(Filter<Product>::eq(Product::F::isSample, true));
        // The product ids and variants are collected up front, as the searches below run on them
        // and the products themselves are deleted near the end.
        QSet<QUuid> ids;
        std::vector<ProductVariant*> variants;
        for (Product* p : products) {
            ids.insert(p->id());
            for (ProductVariant* v : p->variants()) variants.push_back(v);
        }
        auto ofSample = [&](const std::optional<QUuid>& id) { return id && ids.contains(*id); };

        // Movements, sales and order lines are found through their indexed links to the sample
        // products and variants, not by reading every row of a large history. Every sample movement
        // and sale is made for a sample variant (and a product with history cannot be deleted), so
        // these finds are complete; SQL's count of the flagged rows confirms it, and a store where
        // it does not falls back to the flag itself.
        QSet<StockMovement*> movements;
        // Counts each flagged movement once, for comparison with the store's own count. Movements
        // without the flag are collected too, so whatever the shop itself posted on a sample
        // product is deleted with it.
        int flagged = 0;
        for (const QUuid& id : ids) {
            for (StockMovement* m : store.fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::productID, id))) {
                if (!movements.contains(m) && m->isSample()) ++flagged;
                movements.insert(m);
            }
        }
        if (store.count<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::isSample, true)) != flagged) {
            for (StockMovement* m : store.fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::isSample, true)))
                movements.insert(m);
        }
        for (StockMovement* m : movements) store.remove(m);
        summary.stockMovements = int(movements.size());

        // A sale line's productID is its variant's product's, copied when the line was made, so the
        // own lines of sample products are the lines of sample variants in own sales.
        std::vector<Sale*> sales;
        QSet<Sale*> seen;
        std::vector<SaleLine*> ownLines;
        // Several lines can lead to the same sale, and the fallback below finds sales already
        // listed, so the set keeps a sale from being deleted or counted twice.
        auto take = [&](Sale* sale) {
            if (seen.contains(sale)) return;
            seen.insert(sale);
            sales.push_back(sale);
        };
        for (ProductVariant* v : variants) {
            for (SaleLine* line : store.fetch<SaleLine>(Filter<SaleLine>::eq(SaleLine::F::variant, v))) {
                Sale* sale = line->sale();
                if (!sale) continue;
                if (sale->isSample()) take(sale);
                else ownLines.push_back(line);
            }
        }
        if (store.count<Sale>(Filter<Sale>::eq(Sale::F::isSample, true)) != int(sales.size())) {
            for (Sale* sale : store.fetch<Sale>(Filter<Sale>::eq(Sale::F::isSample, true))) take(sale);
        }
        for (Sale* sale : sales) store.remove(sale);
        summary.sales = int(sales.size());
        // The shop's own sales stay, including their lines for sample products. Only the link to
        // the variant is cleared, because that variant is about to go; the copied name, price and
        // cost remain on the line.
        for (SaleLine* line : ownLines) {
            if (ofSample(line->productID())) line->setVariant(nullptr);
        }
        // A sample customer with at least one of the shop's own sales becomes an ordinary
        // customer: the flag is cleared, so a later removal passes it by. It is counted under
        // lookupsKept.
        for (Customer* c : store.fetch<Customer>(Filter<Customer>::eq(Customer::F::isSample, true))) {
            const std::vector<Sale*> sales = c->sales();
            if (std::any_of(sales.begin(), sales.end(), [](const Sale* s) { return !s->isSample(); })) {
                c->setIsSample(false);
                ++summary.lookupsKept;
            } else {
                store.remove(c);
                ++summary.customers;
            }
        }
        for (PurchaseOrder* order : store.fetch<PurchaseOrder>(Filter<PurchaseOrder>::eq(PurchaseOrder::F::isSample, true))) {
            store.remove(order);
            ++summary.purchaseOrders;
        }
        // The sample orders' lines went with them: what a variant still lists are own orders' lines.
        for (ProductVariant* v : variants) {
            for (PurchaseOrderLine* line : v->purchaseOrderLines()) {
                if (ofSample(line->productID())) line->setVariant(nullptr);
            }
        }
        // Has to run while the products still exist, because it asks the variant's product for its
        // flag. Approvals that no longer have a variant are deleted as well.
        for (ReorderApproval* a : store.fetch<ReorderApproval>()) {
            const ProductVariant* v = a->variant();
            if (!v || (v->product() && v->product()->isSample())) store.remove(a);
        }
        for (Product* p : products) store.remove(p);
        summary.products = int(products.size());

        // Handles categories, suppliers and locations alike. A record used by one of the shop's
        // own products loses its flag and stays; the others are deleted. The tag only carries the
        // type into the lambda, so no record has to be built for the call.
        auto lookups = [&](auto tag) {
            using T = typename decltype(tag)::type;
            for (T* r : store.fetch<T>(Filter<T>::eq(T::F::isSample, true))) {
                const std::vector<Product*> used = r->products();
                if (std::any_of(used.begin(), used.end(), [](const Product* p) { return !p->isSample(); })) {
                    r->setIsSample(false);
                    ++summary.lookupsKept;
                } else {
                    store.remove(r);
                    ++summary.lookupsRemoved;
                }
            }
        };
        lookups(std::type_identity<Category>{});
        lookups(std::type_identity<Supplier>{});
        lookups(std::type_identity<StorageLocation>{});

        QString details = QStringLiteral("%1 products, %2 sales, %3 purchase orders, %4 customers, %5 stock movements, "
                                         "%6 categories/suppliers/locations")
                              .arg(summary.products)
                              .arg(summary.sales)
                              .arg(summary.purchaseOrders)
                              .arg(summary.customers)
                              .arg(summary.stockMovements)
                              .arg(summary.lookupsRemoved);
        if (summary.lookupsKept >= 1) details += QStringLiteral("; %1 kept because your products use them").arg(summary.lookupsKept);
        // Logged inside the same saveOrRollBack call as the deletions, after the last counter has
        // its final value.
        logActivity(store, ActivityKind::sampleData, QStringLiteral("Removed sample data"), details, by);
    });
    return summary;
}

} // namespace SampleData

} // namespace vl
