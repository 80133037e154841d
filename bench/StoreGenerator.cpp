// Reads the schema's table and column names, so it looks inside the store.
#define VL_STORE_INTERIOR
#include "StoreGenerator.h"

#include "BenchRandom.h"
#include "ShopVocabulary.h"

#include "models/Enums.h"
#include "models/Models.h"
#include "models/StoreInterior.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "utilities/Formatting.h"
#include "utilities/PasswordHasher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace vlbench {

namespace {

using vl::Instant;

// Times here are doubles in seconds, so a time of day is written as a multiple of these: 7.5 *
// kHour is 27000 seconds after midnight, or 07:30.
constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;

double cents(double x) { return vl::roundToCents(x); }
QString qty(double v) { return vl::Quantity::format(v); }
QString money(double v) { return vl::Currency::format(v); }
// Pads with zeros but doesn't cut: padded(7, 4) gives 0007, while 12345 with a width of 4 keeps
// its five digits.
QString padded(qint64 n, int width) { return QString::number(n).rightJustified(width, u'0'); }
// The C locale keeps month names the same on any machine, so the generated text doesn't depend on
// the user's language settings.
QString shortDate(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("d MMM yyyy")); }
QString joinLabel(const QStringList& values) { return values.join(QStringLiteral(" / ")); }

// Independent random sequences of one seed, one per part of the shop.
enum Stream : uint64_t { kCatalogue = 1, kPeople, kCalendar, kSales, kStock, kPurchasing, kReturns, kActivity, kIds, kSalts };

// The days of the history and their local midnights. Times are kept as seconds since 1970, the
// store's own form; a moment on a day of a clock change may land an hour off, which no benchmark minds.
class Calendar {
public:
    // The history ends on `last` and starts the day after the same date `years` earlier. With a
    // last day of 31 December 2024 and one year, first_ is 1 January 2024 and days_ is 365 + 1 =
    // 366.
    Calendar(const QDate& last, int years)
        : first_(last.addYears(-years).addDays(1)), days_(int(first_.daysTo(last)) + 1) {
        midnight_.reserve(size_t(days_) + 1);
        // Runs to days_ inclusive, one midnight more than there are days. The extra one is the
        // midnight after the last day, which end() returns as the limit of the history.
        for (int d = 0; d <= days_; ++d)
            midnight_.push_back(double(QDateTime(first_.addDays(d), QTime(0, 0)).toMSecsSinceEpoch()) / 1000.0);
    }
    int days() const { return days_; }
    QDate date(int d) const { return first_.addDays(d); }
    // The seconds are added to local midnight without a check, so d must lie between 0 and days_.
    double at(int d, double secondsOfDay) const { return midnight_[size_t(d)] + secondsOfDay; }
    double end() const { return midnight_.back(); }
    // Finds the first midnight later than t and steps back one: a moment exactly at the midnight
    // of day 3 finds index 4 and yields 3. The clamp puts times before the history on day 0 and
    // times at or after its end on the last day, so the result can always index a per-day vector.
    int dayOf(double t) const {
        const auto it = std::upper_bound(midnight_.begin(), midnight_.end(), t);
        return std::clamp(int(it - midnight_.begin()) - 1, 0, days_ - 1);
    }
    // The shop closes on Christmas Day and New Year's Day.
    bool closed(int d) const {
        const QDate x = date(d);
        return (x.month() == 12 && x.day() == 25) || (x.month() == 1 && x.day() == 1);
    }
    bool sunday(int d) const { return date(d).dayOfWeek() == 7; }
    // Opening and closing are seconds after midnight, 10:00 to 18:00 on Sundays and 08:00 to 20:00
    // otherwise. The hourly weights in saleTime() cover exactly these hours, so a change here
    // needs one there as well.
    double opens(int d) const { return (sunday(d) ? 10 : 8) * kHour; }
    double closes(int d) const { return (sunday(d) ? 18 : 20) * kHour; }
    // The business grows: the last year sells about two and a half times what the first did.
    double growth(int d) const { return 0.55 + 0.9 * double(d) / double(std::max(1, days_ - 1)); }

    // How busy a day is: weekends, the weeks before Christmas and school reopening sell more.
    double busyness(int d) const {
        // A weight of zero keeps sales off a closed day when planSales() shares them out.
        if (closed(d)) return 0;
        // Qt numbers weekdays from 1 for Monday, hence the minus one in the index below; the sixth
        // entry, 1.65, is Saturday.
        static const double weekday[] = {0.85, 0.8, 0.85, 0.9, 1.1, 1.65, 1.25};
        const QDate x = date(d);
        double season = 1.0;
        // The 25th has already returned zero above, so the lower December factor covers the 26th
        // to the 31st.
        if (x.month() == 12) season = x.day() < 25 ? 1.45 : 1.15;
        else if (x.month() == 1) season = 0.85;
        else if (x.month() == 9) season = 1.1;
        // The three factors multiply: a Saturday in early December, at a time when growth is 1.0,
        // weighs 1.0 * 1.65 * 1.45 = 2.39. Only the ratio between days matters, as the total
        // number of sales is fixed elsewhere.
        return growth(d) * weekday[x.dayOfWeek() - 1] * season;
    }

private:
    // Must stay declared before days_, because the constructor computes days_ from first_ and
    // members are initialised in the order of declaration.
    QDate first_;
    int days_;
    std::vector<double> midnight_;
};

// A sale's arithmetic, as the sales service does it: cent rounding after every step, the sale
// discount spread over the lines by their value with the remainder on the largest line.
struct LineAmounts {
    // The four inputs of a line, filled in by the caller. lineDiscount is what was asked for; what
    // is really granted ends up in `applied`.
    double quantity = 0, unitPrice = 0, lineDiscount = 0, rate = 0;
    // Results written by calculate(): `after` is the value once the line's own discount is off,
    // `share` the line's part of the sale discount, and `net` what remains to be taxed.
    double gross = 0, applied = 0, after = 0, share = 0, net = 0, tax = 0, total = 0;
};
struct SaleAmounts {
    double subtotal = 0, lineDiscountTotal = 0, saleDiscount = 0, net = 0, tax = 0, total = 0;
};

// Fills in the computed fields of each line in place and returns the totals. Three lines worth
// 10.00 each with a sale discount of 10.00 get shares of 3.33, which add up to 9.99; the missing
// 0.01 goes to the first line. The nets are then 6.66, 6.67 and 6.67, exactly 20.00.
SaleAmounts calculate(std::vector<LineAmounts>& lines, double saleDiscount) {
    SaleAmounts s;
    // Without this guard, an empty sale would reach lines[largest] with nothing there.
    if (lines.empty()) return s;
    double sumAfter = 0;
    for (LineAmounts& l : lines) {
        l.gross = cents(l.quantity * l.unitPrice);
        // A negative discount counts as none and one above the line's gross is cut to the gross,
        // so `after` can't go below zero.
        l.applied = cents(std::min(l.gross, std::max(l.lineDiscount, 0.0)));
        l.after = l.gross - l.applied;
        sumAfter += l.after;
    }
    // The sale discount is limited in the same way, to between zero and what the lines are still
    // worth. This limited amount, not the requested one, is what the sale records.
    const double b = cents(std::min(std::max(saleDiscount, 0.0), sumAfter));
    double shares = 0;
    size_t largest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // When line discounts have already taken the whole value, sumAfter is zero and the shares
        // are zero too, instead of a division by zero.
        lines[i].share = sumAfter > 0 ? cents((b * lines[i].after) / sumAfter) : 0;
        shares += lines[i].share;
        // The strict comparison keeps the first of several equally large lines, so the choice of
        // the line that takes the remainder doesn't vary.
        if (lines[i].after > lines[largest].after) largest = i;
    }
    // The remainder can go either way. A discount of 20.00 over three equal lines rounds to 6.67
    // each, 20.01 in all, so r is -0.01 and the largest line's share falls to 6.66.
    const double r = cents(b - shares);
    if (r != 0) lines[largest].share = cents(lines[largest].share + r);
    double gross = 0, applied = 0, net = 0, tax = 0;
    for (LineAmounts& l : lines) {
        l.net = cents(std::max(l.after - l.share, 0.0));
        // Tax is rounded per line and the sale's tax is the sum of those amounts. With a rate of
        // 0.2 and nets of 6.66, 6.67 and 6.67 each line is taxed 1.33, so the sale shows 3.99 and
        // not the 4.00 that 0.2 * 20.00 would give.
        l.tax = cents(l.rate * l.net);
        l.total = cents(l.net + l.tax);
        gross += l.gross;
        applied += l.applied;
        net += l.net;
        tax += l.tax;
    }
    s.subtotal = cents(gross);
    s.lineDiscountTotal = cents(applied);
    s.saleDiscount = b;
    s.net = cents(net);
    s.tax = cents(tax);
    s.total = cents(s.net + s.tax);
    return s;
}

// A price a shop would put on the shelf: half cedis below 50, whole cedis below 500, fives above.
double shelfPrice(double p) {
    // Prices go up to the next step: 12.30 becomes 12.50, 51.20 becomes 52 and 612 becomes 615.
    // The step is also the lowest result, so a price of zero still yields 0.50.
    const double step = p < 50 ? 0.5 : (p < 500 ? 1.0 : 5.0);
    return std::max(step, std::ceil(p / step) * step);
}

// A user's position in kUsers is the number by which the whole generator refers to them: it
// indexes users_, travels in events and is what worker() and manager() return.
struct UserPlan {
    const char* name;
    const char* username;
    vl::UserRole role;
    double from, until;   // share of the history in which the account is in use (until > 1: still active)
};

// The first entry must stay an administrator in use for the whole history. It signs the setup
// entry and the account changes, is the fallback manager of a day, and is skipped by the loops
// that start at 1 to count and announce the other accounts.
const UserPlan kUsers[] = {
    {"Akosua Mensah", "akosua", vl::UserRole::admin, 0.0, 2.0},
    {"Kwame Boateng", "kwame", vl::UserRole::manager, 0.0, 2.0},
    {"Abena Darko", "abena", vl::UserRole::clerk, 0.0, 2.0},
    {"Yaw Asante", "yaw", vl::UserRole::clerk, 0.0, 0.5},
    {"Kofi Adjei", "kofi", vl::UserRole::clerk, 0.16, 2.0},
    {"Efua Owusu", "efua", vl::UserRole::manager, 0.22, 2.0},
    {"Ama Serwaa", "ama", vl::UserRole::clerk, 0.52, 2.0},
    {"Kojo Appiah", "kojo", vl::UserRole::clerk, 0.77, 2.0},
};
constexpr int kUserCount = int(std::size(kUsers));

constexpr const char* kBusinessName = "Adom Mart";
constexpr const char* kBackupFolder = "/home/adom/Documents/Velmora Backups";

struct ProductPlan {
    int category = 0;
    // Points into the vocabulary's own table and is no copy, so that table has to stay in place as
    // long as the plans are used.
    const vocab::Item* item = nullptr;
    QString name;
    QString notes;
    int supplier = 0;
    // The product's variants are the variantCount entries of variants_ that start here. They lie
    // side by side, so firstVariant + k reaches each of them.
    int firstVariant = 0;
    int variantCount = 1;
    int createdDay = 0;
    // INT_MAX stands for a product that isn't archived; comparing with days() is then enough to
    // tell.
    int archivedDay = INT_MAX;
    std::vector<int> priceEdits;   // days
    double cost = 0, retail = 0, packSize = 1;
    double weight = 1;             // how often it sells
    int optionNamesKey = 0;        // see optionNames()
};

// A variant's position in variants_ is its number everywhere else: in vstate_, in the picker, in
// supplierVariants_ and in the orders.
struct VariantPlan {
    int product = 0;
    QStringList values;
    QString label;
    QString sku;
    // Left empty for a variant without a barcode.
    QString barcode;
    double overrideFactor = 0;     // 0: the product's price applies
    double weight = 1;             // how often it sells, the product's popularity included
};

// Only the day and the kind of customer are planned; the name and contact details are drawn when
// the customer is added. Plans are stored in order of createdDay, which the binary searches in
// regular() rely on.
struct CustomerPlan {
    int createdDay = 0;
    bool business = false;
};

// The whole life of an order is settled before the simulation, so the number of movements and
// activity entries it will cause is known in advance. Which items it buys is decided only in
// createOrder(), from the stock of that moment.
struct OrderPlan {
    // Open means that the order was placed but that neither its delivery nor its cancellation
    // falls within the history.
    enum class Outcome { Draft, Open, Full, TwoDeliveries, ClosedShort, Cancelled };
    int day = 0;
    double createdAt = 0;
    double orderedAt = -1;         // -1: still a draft at the end of the history
    double firstDelivery = -1;     // -1: nothing arrived within the history
    double secondDelivery = -1;
    double closedAt = -1;          // closed short or cancelled
    int lines = 0;
    int firstLines = 0;            // lines that came with the first delivery
    bool fromReorderList = false;
    Outcome outcome = Outcome::Full;
};

struct ReturnPlan {
    double at = 0;
    std::vector<bool> damaged;     // one per returned line
};

// The order of the enumerators matters, because it decides between two events at the same second.
// Users and products come before sales, so whatever a sale needs exists first.
enum class Ev : uint8_t {
    UserAdded, ProductAdded, PriceEdit, Archive, CustomerAdded, SignIn, OrderCreated, OrderPlaced,
    FirstDelivery, SecondDelivery, OrderClosed, Sale, Adjustment, Return, UserDeactivated, Backup
};

// The index names the user, product, customer, order or return concerned. Sales, sign-ins,
// adjustments and backups carry 0, as nothing about them is looked up by it.
struct Event {
    double at;
    Ev kind;
    uint32_t index;
    // Compares time, then kind, then index. Two events equal in all three are interchangeable, so
    // the unstable std::sort still yields one fixed sequence.
    bool operator<(const Event& o) const {
        if (at != o.at) return at < o.at;
        if (kind != o.kind) return kind < o.kind;
        return index < o.index;
    }
};

// Counter sales usually take one unit; wholesale buys by the carton.
double counterQuantity(Rng& rng) {
    // weighted() supplies an index into this table. The mean is 0.72 + 0.34 + 0.18 + 0.12 + 0.12 =
    // 1.48 units, before recordSale() limits the quantity to the stock.
    static const double q[] = {1, 2, 3, 4, 6};
    return q[rng.weighted({0.72, 0.17, 0.06, 0.03, 0.02})];
}
constexpr double kMeanQuantity = 1.5;   // over every channel, for the shop's own forecast

// Plans the shop's history first and then plays it day by day into the store. Planning fixes how
// many records of each kind there will be and when; the simulation decides which items, people and
// prices they concern, because that depends on the stock at the time. Variants, products and
// orders are referred to by their index throughout, and the vstate_, pstate_ and orderState_
// vectors hold the running state at the same index.
class ShopGenerator {
public:
    // Each part of the shop draws from a sequence of its own, so one more draw for customers, say,
    // doesn't shift the numbers used for the catalogue. Even the record ids and salts come from
    // the seed.
    ShopGenerator(vl::Store& store, const GeneratorOptions& options)
        : store_(store), opt_(options), size_(options.size), cal_(options.lastDay, options.years),
          catalogueRng_(options.seed, kCatalogue), peopleRng_(options.seed, kPeople),
          calendarRng_(options.seed, kCalendar), salesRng_(options.seed, kSales), stockRng_(options.seed, kStock),
          purchasingRng_(options.seed, kPurchasing), returnsRng_(options.seed, kReturns),
          activityRng_(options.seed, kActivity), ids_(options.seed, kIds), salts_(options.seed, kSalts) {}

    // The order is fixed by what each step needs. Purchasing uses the sales forecast and the
    // variants' weights, returns use the sales per day, and the fillers need the counts of
    // everything before them. Setup must precede the simulation, since products refer to its
    // categories, suppliers and tax groups. The random sequences also carry over from planning to
    // writing, so swapping steps can change the data.
    void run() {
        planCatalogue();
        planCustomers();
        planSales();
        planPurchasing();
        planReturns();
        planFillers();
        writeSetup();
        scheduleEvents();
        simulate();
        finish();
    }

private:
    // ---- planning: every count is fixed before the simulation starts ---------------------------

    int days() const { return cal_.days(); }
    // About one supplier for 66 products, with at least 2 and at most 60: 660 products give 10.
    // Planning and writeSetup() both call this, so the supplier numbers in the plans match the
    // records.
    int supplierCount() const { return std::clamp(int(std::lround(size_.products / 66.0)), 2, 60); }

    // Draws the products category by category, shuffles them, ranks them by popularity and derives
    // the variants, and only then spreads them over time. The shuffle has to come first, because
    // from then on a product's index is permanent and its variants, SKU and arrival day build on
    // it.
    void planCatalogue() {
        Rng& rng = catalogueRng_;
        const auto& cats = vocab::categories();
        std::vector<double> shares;
        for (const auto& c : cats) shares.push_back(c.share);
        const std::vector<int> perCategory = apportion(size_.products, shares);

        // Suppliers serve two categories each; every category has at least one.
        const int nSuppliers = supplierCount();
        categorySuppliers_.assign(cats.size(), {});
        for (int s = 0; s < nSuppliers; ++s) {
            // Supplier s goes to category s and to category 7s + 3, both wrapped to the number of
            // categories. Supplier 1 thus serves category 1 and the one at 10 after wrapping.
            categorySuppliers_[size_t(s) % cats.size()].push_back(s);
            categorySuppliers_[size_t(s * 7 + 3) % cats.size()].push_back(s);
        }
        for (size_t c = 0; c < cats.size(); ++c)
            if (categorySuppliers_[c].empty()) categorySuppliers_[c].push_back(int(c) % nSuppliers);

        QSet<QString> names;
        for (size_t c = 0; c < cats.size(); ++c) {
            const vocab::Category& cat = cats[c];
            for (int k = 0; k < perCategory[c]; ++k) {
                ProductPlan p;
                p.category = int(c);
                // Draws again until the name is new. After 31 clashes a number is appended,
                // starting with "No. 2" on attempt 31 and rising with each further attempt, so the
                // search ends even when the vocabulary has run out of combinations.
                for (int attempt = 0;; ++attempt) {
                    p.item = &rng.pick(cat.items);
                    const QString brand = QString::fromUtf8(rng.pick(vocab::brands));
                    const QString qualifier = QString::fromUtf8(rng.pick(cat.qualifiers));
                    const QString item = QString::fromUtf8(p.item->name);
                    p.name = p.item->options == vocab::Options::None ? brand + u' ' + item + u' ' + qualifier
                                                                     : brand + u' ' + qualifier + u' ' + item;
                    if (attempt > 30) p.name += QStringLiteral(" No. %1").arg(attempt - 29);
                    if (!names.contains(p.name)) break;
                }
                names.insert(p.name);
                const double u = rng.real();
                // Squaring the draw favours cheap goods. With a range from 10 to 100, a middling
                // draw of 0.5 gives 10 + 90 * 0.25 = 32.50 and not 55.
                p.cost = cents(cat.costLo + (cat.costHi - cat.costLo) * u * u);
                // The second bound protects the margin of very cheap items: at a cost of 0.80 a
                // factor of 1.3 gives only 1.04, so 1.30 is used and the shelf price becomes 1.50.
                p.retail = shelfPrice(std::max(p.cost * rng.range(1.25, 1.6), p.cost + 0.5));
                static const double cartons[] = {6, 12, 24};
                // A pack size of 1 means that the item is bought singly; packed() then leaves
                // quantities alone.
                p.packSize = cat.packs ? rng.pick(cartons) : 1.0;
                p.supplier = rng.pick(categorySuppliers_[c]);
                if (rng.chance(0.05)) p.notes = QString::fromUtf8(rng.pick(vocab::productNotes));
                products_.push_back(std::move(p));
            }
        }
        // The catalogue arrives in no particular order of category.
        for (size_t i = products_.size(); i > 1; --i) std::swap(products_[i - 1], products_[size_t(rng.below(i))]);

        // Popularity: a few products sell far more than the rest.
        std::vector<int> rank(products_.size());
        // rank becomes a random permutation, so popularity has nothing to do with a product's
        // index or its arrival day.
        for (size_t i = 0; i < rank.size(); ++i) rank[i] = int(i);
        for (size_t i = rank.size(); i > 1; --i) std::swap(rank[i - 1], rank[size_t(rng.below(i))]);
        // The weight falls off with the rank. For equal demand, rank 0 weighs 1/8 = 0.125 and rank
        // 92 weighs 1/100 = 0.01, twelve and a half times less; the 8 keeps the very first
        // products from taking nearly everything.
        for (size_t i = 0; i < products_.size(); ++i)
            products_[i].weight = cats[size_t(products_[i].category)].demand / (double(rank[i]) + 8.0);

        // Has to follow the shuffle and the weights: a variant's SKU contains the product's index,
        // and its weight is a part of the product's.
        planVariants();

        // Most of the catalogue is there on the first day; the rest arrives over the years.
        const int initial = int(std::lround(double(products_.size()) * 0.6));
        std::vector<double> later(size_t(days()), 1.0);
        // Day 0 gets none of the later products because the first 60 percent already have a
        // createdDay of 0 by default.
        later[0] = 0;
        const std::vector<int> perDay = apportion(qint64(products_.size()) - initial, later);
        // Days are handed out in index order, so createdDay doesn't decrease from one product to
        // the next. The variants that exist on a given day are therefore a prefix of variants_,
        // which variantsAvailable_ and the picker depend on.
        size_t next = size_t(initial);
        for (int d = 1; d < days(); ++d)
            for (int k = 0; k < perDay[size_t(d)]; ++k) products_[next++].createdDay = d;

        for (ProductPlan& p : products_) {
            // The first price change comes 120 to 240 days after the product's arrival, and later
            // ones follow at similar intervals until the history ends.
            for (int d = p.createdDay + rng.between(120, 240); d < days(); d += rng.between(120, 240))
                p.priceEdits.push_back(d);
            // The condition keeps the range valid: a product that arrived more than 400 days
            // before the end has its earliest archive day well before days() - 30.
            if (p.createdDay < days() - 400 && rng.chance(0.03)) p.archivedDay = rng.between(p.createdDay + 200, days() - 30);
            // Each price change and each archiving writes one activity entry, and planFillers()
            // needs their number.
            priceEditCount_ += qint64(p.priceEdits.size()) + (p.archivedDay < days() ? 1 : 0);
        }

        variantsAvailable_.assign(size_t(days()), 0);
        size_t v = 0;
        for (int d = 0; d < days(); ++d) {
            while (v < variants_.size() && products_[size_t(variants_[v].product)].createdDay <= d) ++v;
            // v only moves forward, since both the days and the products' arrival days ascend; one
            // pass over the variants serves the whole history.
            variantsAvailable_[size_t(d)] = int(v);
        }
        // Weights are added in the order of variants_, so the picker's first n entries are the
        // first n variants and a day's choice can be limited to those already created.
        for (const VariantPlan& vp : variants_) variantPicker_.add(vp.weight);
        supplierVariants_.assign(size_t(supplierCount()), {});
        for (size_t i = 0; i < variants_.size(); ++i)
            supplierVariants_[size_t(products_[size_t(variants_[i].product)].supplier)].push_back(int(i));
    }

    // The number of different option values or combinations that the vocabulary offers for a kind
    // of product, and so the upper limit for its variants.
    static int maxVariants(vocab::Options o) {
        using O = vocab::Options;
        switch (o) {
        case O::None: return 1;
        case O::Size: return int(vocab::sizes.size());
        case O::Colour: return int(vocab::colours.size());
        case O::SizeColour: return int(vocab::sizes.size() * vocab::colours.size());
        case O::KidsSizeColour: return int(vocab::kidsSizes.size() * vocab::colours.size());
        case O::ShoeSizeColour: return int(vocab::shoeSizes.size() * vocab::shoeColours.size());
        case O::DiaperSize: return int(vocab::diaperSizes.size());
        case O::Pattern: return int(vocab::patterns.size());
        }
        return 1;
    }

    // First draws a plausible number of variants per product, then adjusts the numbers towards the
    // catalogue's target, and last builds the variants with their option values, SKUs, barcodes
    // and weights.
    void planVariants() {
        using O = vocab::Options;
        Rng& rng = catalogueRng_;
        std::vector<int> counts(products_.size(), 1);
        std::vector<size_t> withOptions;
        for (size_t i = 0; i < products_.size(); ++i) {
            const O o = products_[i].item->options;
            if (o == O::None) continue;
            withOptions.push_back(i);
            int n = 1;
            switch (o) {
            case O::SizeColour: case O::KidsSizeColour: { const int s = rng.between(3, 5); n = s * rng.between(1, 4); break; }
            case O::ShoeSizeColour: { const int s = rng.between(5, 9); n = s * rng.between(1, 3); break; }
            case O::Size: case O::DiaperSize: n = rng.between(3, 5); break;
            case O::Colour: case O::Pattern: n = rng.between(2, 6); break;
            case O::None: break;
            }
            counts[i] = std::clamp(n, 2, maxVariants(o));
        }
        // Nudge the products with options until the catalogue holds exactly the wanted variants.
        qint64 total = 0;
        for (int c : counts) total += c;
        // A product without options holds one variant and the others hold up to maxVariants(): ten
        // plain products and two with six sizes each can hold 10 + 12 = 22.
        qint64 capacity = qint64(products_.size()) - qint64(withOptions.size());
        for (size_t i : withOptions) capacity += maxVariants(products_[i].item->options);
        const qint64 wanted = std::clamp<qint64>(size_.variants, qint64(products_.size()), capacity);
        while (total != wanted && !withOptions.empty()) {
            const size_t i = withOptions[size_t(rng.below(withOptions.size()))];
            if (total < wanted && counts[i] < maxVariants(products_[i].item->options)) { ++counts[i]; ++total; }
            else if (total > wanted && counts[i] > 2) { --counts[i]; --total; }
        }

        for (size_t i = 0; i < products_.size(); ++i) {
            ProductPlan& p = products_[i];
            const vocab::Category& cat = vocab::categories()[size_t(p.category)];
            // Taken before this product's variants are appended, so it is the index of the first
            // of them.
            p.firstVariant = int(variants_.size());
            p.variantCount = counts[i];
            const O o = p.item->options;
            // Option values: a run of sizes and a handful of colours, combined colour by colour.
            std::vector<const char*> first, second;
            // Picks neighbouring entries, so that a product comes in, say, three sizes in a row.
            // From seven sizes with n = 3, the start lies between 0 and 4.
            auto run = [&](const std::vector<const char*>& all, int n) {
                n = std::clamp(n, 1, int(all.size()));
                const int start = rng.between(0, int(all.size()) - n);
                return std::vector<const char*>(all.begin() + start, all.begin() + start + n);
            };
            // Shuffles a copy and keeps the first n, which gives distinct values in random order
            // and leaves the vocabulary untouched.
            auto some = [&](const std::vector<const char*>& all, int n) {
                std::vector<const char*> v = all;
                for (size_t k = v.size(); k > 1; --k) std::swap(v[k - 1], v[size_t(rng.below(k))]);
                v.resize(size_t(std::clamp(n, 1, int(all.size()))));
                return v;
            };
            // Chooses how many sizes to offer and then as many colours as the variants need,
            // rounded up. Twelve variants over five sizes need (12 + 4) / 5 = 3 colours, which
            // makes 15 combinations of which the first 12 are used.
            auto grid = [&](const std::vector<const char*>& sizes, const std::vector<const char*>& cols) {
                const int s = std::min(int(sizes.size()), std::max(2, std::min(counts[i], rng.between(3, int(sizes.size())))));
                first = run(sizes, s);
                const int c = (counts[i] + int(first.size()) - 1) / int(first.size());
                // If the chosen sizes would need more colours than exist, all sizes are used. The
                // variant count is at most sizes times colours, so the colours then suffice.
                if (c > int(cols.size())) first = sizes;
                second = some(cols, (counts[i] + int(first.size()) - 1) / int(first.size()));
            };
            switch (o) {
            case O::None: break;
            case O::Size: first = run(vocab::sizes, counts[i]); p.optionNamesKey = 1; break;
            case O::DiaperSize: first = run(vocab::diaperSizes, counts[i]); p.optionNamesKey = 1; break;
            case O::Colour: first = some(vocab::colours, counts[i]); p.optionNamesKey = 2; break;
            case O::Pattern: first = some(vocab::patterns, counts[i]); p.optionNamesKey = 3; break;
            case O::SizeColour: grid(vocab::sizes, vocab::colours); p.optionNamesKey = 4; break;
            case O::KidsSizeColour: grid(vocab::kidsSizes, vocab::colours); p.optionNamesKey = 4; break;
            case O::ShoeSizeColour: grid(vocab::shoeSizes, vocab::shoeColours); p.optionNamesKey = 4; break;
            }
            std::vector<QStringList> combos;
            if (second.empty()) {
                for (const char* a : first) combos.push_back({QString::fromUtf8(a)});
            } else {
                // The first option varies fastest: two sizes and two colours come out as both
                // sizes in the first colour, then both in the second. Any combinations left over
                // are therefore missing from the last colour.
                for (const char* b : second)
                    for (const char* a : first) combos.push_back({QString::fromUtf8(a), QString::fromUtf8(b)});
            }
            // A product without options still gets one empty combination, matching its single
            // variant.
            if (combos.empty()) combos.push_back({});
            const double productWeight = p.weight;
            // Random parts that are divided by their sum further down, so the variants of a
            // product together weigh as much as the product itself, however many there are.
            std::vector<double> within(size_t(counts[i]));
            double sum = 0;
            for (double& w : within) { w = rng.range(0.3, 1.0); sum += w; }
            for (int k = 0; k < counts[i]; ++k) {
                VariantPlan v;
                v.product = int(i);
                if (o != O::None) v.values = combos[size_t(k) % combos.size()];
                v.label = joinLabel(v.values);
                // The SKU is built from positions and not drawn: the third variant of the product
                // at index 41 ends in -00042-03. It stays unique because the product index is part
                // of it.
                v.sku = QString::fromLatin1(cat.code) + u'-' + padded(qint64(i) + 1, 5);
                if (counts[i] > 1 || o != O::None) v.sku += u'-' + padded(k + 1, 2);
                // Products without options get a barcode in any case, and the chance is drawn only
                // for the others. The serial is the variant's position plus one.
                if (!(o != O::None && rng.chance(0.15))) v.barcode = ean13(int(variants_.size()) + 1);
                if (!v.values.isEmpty()) {
                    // For a product with sizes the first value is the size; the largest sizes get
                    // a price of their own, ten percent above the product's before shelf rounding.
                    const QString& big = v.values.first();
                    if (big == u"XL" || big == u"XXL" || big == u"45" || big == u"46" || big == u"Extra Large") v.overrideFactor = 1.1;
                }
                v.weight = productWeight * within[size_t(k)] / sum;
                variants_.push_back(std::move(v));
            }
        }
    }

    static QString ean13(int serial) {
        // 603 is Ghana's GS1 prefix; then an invented company number and the serial.
        QString digits = QStringLiteral("6034521") + padded(serial % 100000, 5);
        // The check digit weighs the twelve digits 1 and 3 in turn and fills the sum up to a
        // multiple of ten. Serial 1 gives 603452100001 with a sum of 36, so the digit is 4. The
        // last modulo turns a 10 into 0 when the sum is already a multiple.
        int sum = 0;
        for (int k = 0; k < 12; ++k) sum += (digits[k].unicode() - u'0') * (k % 2 == 0 ? 1 : 3);
        return digits + QChar(u'0' + (10 - sum % 10) % 10);
    }

    void planCustomers() {
        Rng& rng = peopleRng_;
        std::vector<double> w(static_cast<size_t>(days()));
        // Day 0 weighs forty times as much as its growth alone would give, because a shop that
        // starts using the system enters the customers it already has. Closed days get none.
        for (int d = 0; d < days(); ++d) w[size_t(d)] = cal_.closed(d) ? 0 : cal_.growth(d) * (d == 0 ? 40 : 1);
        const std::vector<int> perDay = apportion(size_.customers, w);
        for (int d = 0; d < days(); ++d)
            for (int k = 0; k < perDay[size_t(d)]; ++k) {
                CustomerPlan c;
                c.createdDay = d;
                c.business = rng.chance(0.06);
                // Indices are appended in ascending order and so in order of createdDay, which
                // lets regular() search this list by date.
                if (c.business) businessCustomers_.push_back(int(customers_.size()));
                customers_.push_back(c);
            }
    }

    // Fixes the number of sales per day, the number of lines per sale and the sales with something
    // special about them. The per-sale vectors are indexed by the running number of the sale,
    // which recordSale() counts up in order of time.
    void planSales() {
        Rng& rng = calendarRng_;
        std::vector<double> w(static_cast<size_t>(days()));
        for (int d = 0; d < days(); ++d) w[size_t(d)] = cal_.busyness(d) * rng.range(0.85, 1.15);
        salesPerDay_ = apportion(size_.sales, w);

        lineCounts_.resize(size_t(size_.sales));
        qint64 total = 0;
        for (uint8_t& n : lineCounts_) {
            // One to eight lines, 3.02 on average by these weights; the loop below then brings the
            // sum to the wanted number.
            n = uint8_t(1 + rng.weighted({0.22, 0.24, 0.2, 0.14, 0.1, 0.06, 0.02, 0.02}));
            total += n;
        }
        // A sale has between 1 and 12 lines, so the target is held within what that many sales can
        // carry. Otherwise the loop below would not come to an end.
        const qint64 wanted = std::clamp<qint64>(size_.saleLines, size_.sales, qint64(size_.sales) * 12);
        while (total != wanted && !lineCounts_.empty()) {
            // Adds or removes a line at a random sale, one at a time, which spreads the correction
            // and keeps the shape of the distribution.
            uint8_t& n = lineCounts_[size_t(rng.below(lineCounts_.size()))];
            if (total < wanted && n < 12) { ++n; ++total; }
            else if (total > wanted && n > 1) { --n; --total; }
        }

        // A few sales a week sell beyond the stock on hand with a manager's approval, and a few are
        // recorded a day or three after the goods left.
        beyond_.assign(size_t(size_.sales), 0);
        backdated_.assign(size_t(size_.sales), 0);
        const int nBeyond = int(std::lround(size_.sales * 0.004));
        // k advances only when a sale is newly marked, so exactly nBeyond different sales are
        // chosen: 200 out of 50,000. The number must be exact because each of them writes a second
        // activity entry.
        for (int k = 0; k < nBeyond;) {
            const size_t i = size_t(rng.below(uint64_t(size_.sales)));
            if (!beyond_[i]) { beyond_[i] = 1; ++k; }
        }
        beyondCount_ = nBeyond;
        // A plain chance per sale is enough here, as a backdated sale writes no extra record and
        // its number enters no count.
        for (uint8_t& b : backdated_) b = rng.chance(0.005) ? 1 : 0;

        // The shop's own forecast of lines per day: a trailing four-week average.
        const double linesPerSale = double(wanted) / std::max(1, size_.sales);
        linesPerDay_.assign(size_t(days()), 0);
        double window = 0;
        for (int d = 0; d < days(); ++d) {
            window += salesPerDay_[size_t(d)];
            if (d >= 28) window -= salesPerDay_[size_t(d - 28)];
            // During the first four weeks the sum is divided by the days so far, on day 2 by 3, so
            // the forecast doesn't start out too low. The floor of one line a day keeps it usable
            // in a very small shop.
            linesPerDay_[size_t(d)] = std::max(1.0, window / std::min(d + 1, 28) * linesPerSale);
        }
    }

    // Units a day that the shop expects a variant to sell on day d.
    double rate(int v, int d) const {
        // The variant's part of the popularity of everything available that day, times the lines
        // and the units per line. With 100 lines a day, a weight of 0.02 out of 4 and 1.5 units a
        // line, the expectation is 100 * 0.005 * 1.5 = 0.75 units a day.
        const double total = variantPicker_.total(size_t(variantsAvailable_[size_t(d)]));
        if (total <= 0) return 0;
        return linesPerDay_[size_t(d)] * variantPicker_.weight(size_t(v)) / total * kMeanQuantity;
    }

    // Lays out the orders with their dates and outcomes, counts the movements and log entries that
    // they will cause, and then tunes how many days of sales one order line should cover. It needs
    // linesPerDay_ and variantPicker_ to be ready, as rate() reads both.
    void planPurchasing() {
        Rng& rng = purchasingRng_;
        const int n = size_.purchaseOrders;
        std::vector<double> w(static_cast<size_t>(days()));
        for (int d = 0; d < days(); ++d)
            w[size_t(d)] = (d < 3 || cal_.closed(d) || cal_.sunday(d)) ? 0 : cal_.growth(d);
        const std::vector<int> perDay = apportion(n, w);
        const std::vector<int> lines = apportion(size_.purchaseOrderLines, std::vector<double>(size_t(n), 1.0));
        const double end = cal_.end();
        for (int d = 0; d < days(); ++d) {
            std::vector<double> times;
            for (int k = 0; k < perDay[size_t(d)]; ++k) times.push_back(cal_.at(d, 8 * kHour + rng.real() * 8 * kHour));
            // Sorted so that orders_ is in order of creation; the order numbers, taken from the
            // index, then ascend with time.
            std::sort(times.begin(), times.end());
            for (double t : times) {
                OrderPlan o;
                o.day = d;
                o.createdAt = t;
                // Uses the number of orders planned so far as this order's index, so it must be
                // read before the push at the end of the loop.
                o.lines = std::max(1, lines[orders_.size()]);
                o.fromReorderList = rng.chance(0.6);
                using O = OrderPlan::Outcome;
                // Gives a moment between 09:00 and 16:00, lo to hi days after `from`, or -1 when
                // that day lies beyond the history. The callers treat -1 as "has not happened".
                auto deliveryOn = [&](double from, int lo, int hi) {
                    const int day = cal_.dayOf(from) + rng.between(lo, hi);
                    return day >= days() ? -1.0 : cal_.at(day, 9 * kHour + rng.real() * 7 * kHour);
                };
                // Orders of the last two days stay drafts, so the finished store has some that are
                // still to be placed.
                if (d >= days() - 2) {
                    o.outcome = O::Draft;
                } else {
                    // The latest creation is shortly before 16:00, so with three hours at most the
                    // order is placed on the same day.
                    o.orderedAt = t + rng.range(0.5, 3.0) * kHour;
                    const size_t kind = rng.weighted({0.80, 0.08, 0.03, 0.02});
                    o.outcome = kind == 0 ? O::Full : kind == 1 ? O::TwoDeliveries : kind == 2 ? O::ClosedShort : O::Cancelled;
                    if (o.outcome == O::Cancelled) {
                        const double c = o.orderedAt + rng.between(1, 5) * kDay;
                        o.closedAt = c < end ? c : -1;
                        // A cancellation that would come after the end of the history hasn't
                        // happened yet, so the order is still open.
                        if (o.closedAt < 0) o.outcome = O::Open;
                    } else {
                        o.firstDelivery = deliveryOn(o.orderedAt, 3, 14);
                        // When a delivery falls short, it brings at least half of the lines,
                        // rounded up, and leaves at least one out: of 7 lines, 4 to 6 arrive.
                        o.firstLines = o.outcome == O::Full ? o.lines : rng.between((o.lines + 1) / 2, std::max(1, o.lines - 1));
                        if (o.firstLines >= o.lines) o.outcome = O::Full;   // a one-line order arrives whole
                        if (o.firstDelivery < 0) {
                            o.outcome = O::Open;
                        } else if (o.outcome == O::TwoDeliveries) {
                            o.secondDelivery = deliveryOn(o.firstDelivery, 3, 10);
                        } else if (o.outcome == O::ClosedShort) {
                            const double c = o.firstDelivery + rng.between(5, 15) * kDay;
                            // If the closing date falls past the end, closedAt stays -1 and the
                            // order remains partially received in the store.
                            o.closedAt = c < end ? c : -1;
                        }
                    }
                }
                // One received movement is written per delivered line, and only for deliveries
                // within the history.
                receiptCount_ += (o.firstDelivery >= 0 ? o.firstLines : 0) + (o.secondDelivery >= 0 ? o.lines - o.firstLines : 0);
                // Each comparison adds 0 or 1, one for each log entry that the order will write.
                // An order that is created, placed and delivered in full counts 3.
                orderActivityCount_ += 1 + (o.orderedAt >= 0) + (o.firstDelivery >= 0) + (o.secondDelivery >= 0) + (o.closedAt >= 0);
                orders_.push_back(o);
            }
        }

        // How many days of sales an order covers: slow sellers are bought for longer, and the whole is
        // tuned so that the orders' lines keep the shop stocked.
        double reorders = 0;
        const int last = days() - 1;
        for (size_t v = 0; v < variants_.size(); ++v) {
            const double r = rate(int(v), last);
            const int existed = days() - products_[size_t(variants_[v].product)].createdDay;
            // With coverShape() days between orders of a variant, this is how many order lines it
            // would need over the days it exists.
            reorders += double(existed) / coverShape(r);
        }
        // Longer cover means fewer lines, so dividing expected by available lines gives the
        // stretch factor. If the unscaled cover called for 12,000 lines and 10,000 are planned,
        // the factor is 12,000 / 8,500 = 1.41. Only 85 percent of the planned lines are counted
        // on, which leaves some slack.
        coverScale_ = std::max(0.2, reorders / std::max(1.0, 0.85 * double(size_.purchaseOrderLines)));
    }
    // Runs from 330 days for an item that doesn't sell towards 30 for a very fast one: a rate of
    // 0.1 gives 180 days and a rate of 2 about 44.
    static double coverShape(double rate) { return 30.0 + 300.0 / (1.0 + 10.0 * rate); }
    // An order lasts at least until the supplier's next order is likely, or the shop runs dry in between.
    double coverDays(int v, int d) const {
        // The average number of days between two orders to the same supplier. With 1,825 days, 10
        // suppliers and 1,000 orders it is 18.25, so an order covers at least 27 days of sales.
        const double gap = double(days()) * supplierCount() / std::max(1, size_.purchaseOrders);
        return std::clamp(std::max(coverScale_ * coverShape(rate(v, d)), 1.5 * gap), 10.0, 720.0);
    }
    // What the variant really sold lately, in units a day: customers who find an item sold out buy
    // another, so the shelves that are stocked sell more than the shop's forecast says.
    double recentRate(int v) const {
        // The stored sum is decayed only when it is read or added to, by the days since its last
        // change. With steady sales of 3 units a day it approaches 3 * 30 = 90, and the factor 1 -
        // kDecay, one thirtieth, turns that back into 3 a day.
        const VariantState& vs = vstate_[size_t(v)];
        return vs.recent * decay_[size_t(std::min(day_ - vs.recentDay, days()))] * (1.0 - kDecay);
    }
    void noteSold(int v, double units) {
        VariantState& vs = vstate_[size_t(v)];
        // The old sum is first brought forward to today and only then added to. recentDay has to
        // move along with it, or the same days would be taken off again at the next call.
        vs.recent = vs.recent * decay_[size_t(std::min(day_ - vs.recentDay, days()))] + units;
        vs.recentDay = day_;
    }
    // A sale loses one thirtieth of its weight per day, so recentRate() looks back over roughly a
    // month.
    static constexpr double kDecay = 1.0 - 1.0 / 30.0;

    void planReturns() {
        Rng& rng = returnsRng_;
        std::vector<double> w(static_cast<size_t>(days()));
        // Returns follow the number of sales on a day and start after two weeks, when there are
        // sales to return.
        for (int d = 0; d < days(); ++d) w[size_t(d)] = (d < 14 || cal_.closed(d)) ? 0 : double(salesPerDay_[size_t(d)]);
        const std::vector<int> perDay = apportion(size_.returns, w);
        for (int d = 0; d < days(); ++d) {
            std::vector<double> times;
            for (int k = 0; k < perDay[size_t(d)]; ++k) times.push_back(cal_.at(d, 9 * kHour + rng.real() * 10 * kHour));
            std::sort(times.begin(), times.end());
            for (double t : times) {
                ReturnPlan r;
                r.at = t;
                const int lines = 1 + int(rng.weighted({0.7, 0.22, 0.08}));
                for (int k = 0; k < lines; ++k) {
                    // Damage is drawn in advance, not at the return itself, because an undamaged
                    // line goes back into stock with a movement of its own, and planFillers() must
                    // know how many of those there will be.
                    r.damaged.push_back(rng.chance(0.2));
                    restockCount_ += r.damaged.back() ? 0 : 1;
                }
                returns_.push_back(std::move(r));
            }
        }
    }

    // Adjustments fill the movements and sign-ins fill the activity log up to their exact sizes.
    void planFillers() {
        // One movement per sale line, one opening stock per variant, one per delivered line and
        // one per restocked return line. Adjustments make up the difference to the wanted total.
        const qint64 fixedMovements = size_.saleLines + qint64(variants_.size()) + receiptCount_ + restockCount_;
        // If the other movements already reach the wanted size, there are no adjustments and the
        // store ends up larger than asked.
        adjustmentCount_ = std::max<qint64>(0, size_.movements - fixedMovements);
        std::vector<double> w(static_cast<size_t>(days()));
        for (int d = 0; d < days(); ++d) w[size_t(d)] = cal_.closed(d) ? 0 : cal_.growth(d);
        adjustmentsPerDay_ = apportion(adjustmentCount_, w);

        approvalCount_ = std::min(30, int(variants_.size()) / 10);
        qint64 users = 0, deactivations = 0;
        for (const UserPlan& u : kUsers) {
            if (u.from > 0 && userDay(u.from) < days()) ++users;
            if (u.until <= 1 && userDay(u.until) < days()) ++deactivations;
        }
        qint64 backups = 0;
        for (int d = 0; d < days(); ++d) backups += cal_.closed(d) ? 0 : 1;
        // Each term stands for calls of log() during the simulation. Whoever adds or removes a log
        // entry has to change this sum too, or the activity log misses its planned size.
        const qint64 fixedActivity = 1 /* setup */ + users + countDayZeroUsers() + deactivations
            + qint64(products_.size()) + priceEditCount_ + qint64(customers_.size()) + size_.sales + beyondCount_
            + adjustmentCount_ + qint64(returns_.size()) + orderActivityCount_ + backups + approvalCount_;
        signInCount_ = std::max<qint64>(0, size_.activities - fixedActivity);
        std::vector<double> s(static_cast<size_t>(days()));
        // Sign-ins are spread by the number of people in use of an account that day, so they rise
        // as staff join.
        for (int d = 0; d < days(); ++d) s[size_t(d)] = cal_.closed(d) ? 0 : double(activeUsers(d).size());
        signInsPerDay_ = apportion(signInCount_, s);
    }

    // Turns a share of the history into a day: 0.5 of 1,825 days is day 912. Shares above 1 lie
    // beyond the history and mean no end; callers check for that first.
    int userDay(double share) const { return int(std::lround(share * double(days() - 1))); }
    qint64 countDayZeroUsers() const {
        qint64 n = 0;
        // Starts at 1 because the first account is covered by the setup entry and gets no entry of
        // its own.
        for (int u = 1; u < kUserCount; ++u) n += kUsers[u].from == 0 ? 1 : 0;
        return n;
    }
    std::vector<int> activeUsers(int d) const {
        std::vector<int> out;
        // The first day counts as active and the last doesn't: on the day an account is
        // deactivated its user no longer works.
        for (int u = 0; u < kUserCount; ++u)
            if (userDay(kUsers[u].from) <= d && (kUsers[u].until > 1 || d < userDay(kUsers[u].until))) out.push_back(u);
        return out;
    }

    // ---- writing ---------------------------------------------------------------------------------

    template <class T>
    T* make() {
        T* r = store_.create<T>();
        r->setId(ids_.uuid());
        return r;
    }

    // One call writes one row of the activity log, and planFillers() has counted these calls in
    // advance.
    void log(double at, vl::ActivityKind kind, const QString& summary, const QString& details, const QString& user) {
        auto* a = make<vl::ActivityEntry>();
        a->setTimestamp(Instant{at});
        a->setKindRaw(kindRaw_[size_t(kind)]);
        a->setSummary(summary);
        a->setDetails(details);
        a->setUserName(user);
        store_.insert(a);
    }

    QString userName(int u) const { return users_[size_t(u)]->name(); }

    // Must run before the day's events. It restarts the numbering of sales and returns, which is
    // unique only together with the date in the number, and determines who is at work for worker()
    // and manager().
    void beginDay(int d) {
        day_ = d;
        dayNumbers_ = 0;
        dayReturns_ = 0;
        activeToday_ = activeUsers(d);
        managersToday_.clear();
        for (int u : activeToday_)
            if (kUsers[u].role != vl::UserRole::clerk) managersToday_.push_back(u);
        // manager() picks from this list without checking, so it must not be empty.
        if (managersToday_.empty()) managersToday_.push_back(0);
    }
    // A user at work today: clerks serve most, managers some, the owner a little.
    int worker(Rng& rng) const {
        double sum = 0;
        for (int u : activeToday_) sum += workShare(u);
        // Walks along the shares until the random point is used up. With shares of 0.3, 1 and 3
        // the sum is 4.3; a point at 1.1 passes the first, leaves 0.8 and lands on the second.
        double x = rng.real() * sum;
        for (int u : activeToday_) {
            if (x < workShare(u)) return u;
            x -= workShare(u);
        }
        // Rounding in the subtractions can carry the point just past the last share; the last user
        // is then the answer.
        return activeToday_.back();
    }
    static double workShare(int u) {
        return kUsers[u].role == vl::UserRole::clerk ? 3.0 : kUsers[u].role == vl::UserRole::manager ? 1.0 : 0.3;
    }
    // The owner or a manager at work today.
    int manager(Rng& rng) const { return rng.pick(managersToday_); }

    // Writes what exists before the first product: settings, taxes, categories, locations,
    // suppliers and accounts. The vectors it fills keep the order of their source tables, so the
    // category, location, supplier and user numbers in the plans serve as indices into them.
    void writeSetup() {
        // The stored text of each enumerator is looked up once, as log() and movement() need it
        // for each row. Indexing by the enumerator's value requires allCases() to list them in
        // order of declaration.
        for (vl::ActivityKind k : vl::allCases<vl::ActivityKind>()) kindRaw_.push_back(vl::rawValue(k));
        for (vl::MovementType m : vl::allCases<vl::MovementType>()) typeRaw_.push_back(vl::rawValue(m));
        const double t0 = cal_.at(0, 7 * kHour);
        Rng& rng = peopleRng_;

        auto* settings = store_.create<vl::AppSettings>();
        settings->setBusinessName(QString::fromUtf8(kBusinessName));
        settings->setAddress(QStringLiteral("14 Oxford Street, Osu, Accra"));
        settings->setPhone(QStringLiteral("030 277 1234"));
        settings->setBackupFolderPath(QString::fromUtf8(kBackupFolder));
        settings->setCreatedAt(Instant{t0});
        store_.insert(settings);
        settings_ = settings;

        const struct { const char* name; double rate; } taxes[] = {{"NHIL", 0.025}, {"GETFund", 0.025}, {"VAT", 0.15}};
        std::vector<vl::RecordBase*> taxRecords;
        QStringList components;
        for (int k = 0; k < 3; ++k) {
            auto* tax = make<vl::Tax>();
            tax->setName(QString::fromUtf8(taxes[k].name));
            tax->setRate(taxes[k].rate);
            tax->setSortOrder(k);
            store_.insert(tax);
            taxRecords.push_back(tax);
            // The three rates add up to 0.2, the rate that recordSale() applies to a taxed line.
            standardRate_ += taxes[k].rate;
            // Builds the text that taxed sale lines carry, name and rate separated by a bar and
            // the taxes by semicolons: NHIL|0.025;GETFund|0.025;VAT|0.15. The shortest exact form
            // avoids trailing digits.
            components << QString::fromUtf8(taxes[k].name) + u'|' + QString::number(taxes[k].rate, 'g', QLocale::FloatingPointShortest);
        }
        standardComponents_ = components.join(u';');
        // Kept as a pointer because recordSale() recognises a taxed product by comparing its group
        // with this record.
        standard_ = make<vl::TaxGroup>();
        standard_->setName(QStringLiteral("Standard (VAT + levies)"));
        standard_->setSortOrder(0);
        store_.insert(standard_);
        store_.setToMany(standard_, int(vl::TaxGroup::F::taxes), taxRecords);
        exempt_ = make<vl::TaxGroup>();
        exempt_->setName(QStringLiteral("Exempt"));
        exempt_->setSortOrder(1);
        store_.insert(exempt_);
        settings->setDefaultTaxGroupID(standard_->id());

        for (const vocab::Category& c : vocab::categories()) {
            auto* r = make<vl::Category>();
            r->setName(QString::fromUtf8(c.name));
            store_.insert(r);
            categories_.push_back(r);
        }
        for (const char* name : vocab::locations) {
            auto* r = make<vl::StorageLocation>();
            r->setName(QString::fromUtf8(name));
            store_.insert(r);
            locations_.push_back(r);
        }
        QSet<QString> supplierNames;
        for (int s = 0; s < supplierCount(); ++s) {
            auto* r = make<vl::Supplier>();
            QString name;
            do {
                // Draws again while the name is taken, so the suppliers can be told apart by name.
                name = QString::fromUtf8(rng.pick(vocab::supplierForms)).arg(QString::fromUtf8(rng.pick(vocab::supplierPlaces)));
            } while (supplierNames.contains(name) && supplierNames.size() < 100);
            supplierNames.insert(name);
            r->setName(name);
            r->setContactName(person(rng));
            const QString exchange = padded(rng.between(0, 99), 2);
            r->setPhone(QStringLiteral("030 2%1 %2").arg(exchange, padded(rng.between(0, 9999), 4)));
            r->setEmail(QStringLiteral("orders@%1.com.gh").arg(name.split(u' ').first().toLower()));
            r->setAddress(address(rng, "%1 %2, %3"));
            if (rng.chance(0.2)) r->setNotes(QStringLiteral("Delivers on Tuesdays and Fridays"));
            // Used to work out how much to order and which date to expect. When a delivery really
            // comes was drawn separately in planPurchasing(), so it can be early or late.
            r->setLeadTimeDays(rng.between(3, 14));
            r->setCreatedAt(Instant{t0 + 60});
            store_.insert(r);
            suppliers_.push_back(r);
        }

        // Accounts: one password for all (the benchmark's), each with its own salt.
        for (int u = 0; u < kUserCount; ++u) {
            // Records are made for all accounts now, so users_ has the same indices as kUsers, but
            // only those in use from day 0 are inserted. The others enter the store with their
            // UserAdded event.
            auto* r = make<vl::User>();
            r->setName(QString::fromUtf8(kUsers[u].name));
            r->setUsername(QString::fromUtf8(kUsers[u].username));
            const QString salt = saltText();
            r->setPasswordSalt(salt);
            r->setPasswordIterations(vl::PasswordHasher::passwordIterations);
            r->setPasswordHash(vl::PasswordHasher::hash(QString::fromUtf8(kBenchPassword), salt, vl::PasswordHasher::passwordIterations));
            r->setRoleRaw(vl::rawValue(kUsers[u].role));
            // Only managers and the administrator get a PIN; clerks have none, and recordSale()
            // has a manager approve their sales beyond stock.
            if (kUsers[u].role != vl::UserRole::clerk) {
                const QString pinSalt = saltText();
                r->setPinSalt(pinSalt);
                r->setPinHash(vl::PasswordHasher::hash(QString::fromUtf8(kBenchPin), pinSalt, vl::PasswordHasher::pinIterations));
            }
            // For a later account this is the same moment, 07:05 of the first day, at which
            // scheduleEvents() places its UserAdded event; the two must agree.
            r->setCreatedAt(Instant{kUsers[u].from == 0 ? t0 + 120 + u : cal_.at(userDay(kUsers[u].from), 7 * kHour + 300)});
            users_.push_back(r);
            if (kUsers[u].from == 0) store_.insert(r);
        }
        log(t0 + 120, vl::ActivityKind::settings, QStringLiteral("Set up ") + QString::fromUtf8(kBusinessName),
            QStringLiteral("Admin login %1 created").arg(QString::fromUtf8(kUsers[0].username)), userName(0));
        for (int u = 1; u < kUserCount; ++u)
            if (kUsers[u].from == 0) logUserAdded(u, t0 + 121 + u);
        store_.save();
    }

    void logUserAdded(int u, double at) {
        log(at, vl::ActivityKind::user,
            QStringLiteral("Added user %1 (%2)").arg(userName(u), vl::title(kUsers[u].role)), QString(), userName(0));
    }

    QString saltText() {
        // Sixteen bytes from the seeded sequence, 24 characters in Base64, so the same seed gives
        // the same salts and the same hashes.
        QByteArray bytes(16, '\0');
        for (char& c : bytes) c = char(salts_.below(256));
        return QString::fromLatin1(bytes.toBase64());
    }

    // Draws are kept in separate statements: the order in which C++ evaluates the operands of one
    // expression is not fixed, and the store must come out the same from every compiler.
    QString person(Rng& rng) const {
        const QString first = QString::fromUtf8(rng.pick(vocab::firstNames));
        return first + u' ' + QString::fromUtf8(rng.pick(vocab::surnames));
    }
    QString address(Rng& rng, const char* form) const {
        const int number = rng.between(1, 250);
        const QString street = QString::fromUtf8(rng.pick(vocab::streets));
        // The number fills %1 first, and street and neighbourhood then go in together as %2 and
        // %3, so the form must use the markers in that order.
        return QString::fromUtf8(form).arg(number).arg(street, QString::fromUtf8(rng.pick(vocab::neighbourhoods)));
    }

    // ---- the five years, event by event -------------------------------------------------------

    void scheduleEvents() {
        byDay_.assign(size_t(days()), {});
        auto add = [&](double at, Ev kind, size_t index) {
            byDay_[size_t(cal_.dayOf(at))].push_back(Event{at, kind, uint32_t(index)});
        };
        Rng& rng = calendarRng_;
        for (int u = 1; u < kUserCount; ++u) {
            if (kUsers[u].from > 0 && userDay(kUsers[u].from) < days())
                add(cal_.at(userDay(kUsers[u].from), 7 * kHour + 300), Ev::UserAdded, size_t(u));
            if (kUsers[u].until <= 1 && userDay(kUsers[u].until) < days())
                add(cal_.at(userDay(kUsers[u].until), 18 * kHour), Ev::UserDeactivated, size_t(u));
        }
        for (size_t p = 0; p < products_.size(); ++p) {
            const ProductPlan& pp = products_[p];
            // Products arrive from 07:10 on, at most 2,999 seconds later, so the last is in place
            // at 07:59:59, before the shop opens at eight. Sales of the same day can then already
            // pick them.
            add(cal_.at(pp.createdDay, 7 * kHour + 600 + double(p % 3000)), Ev::ProductAdded, p);
            // Price changes fall between 07:30 and 07:50, before opening, so a price doesn't
            // change in the middle of a day's sales.
            for (int d : pp.priceEdits) add(cal_.at(d, 7.5 * kHour + rng.real() * 1200), Ev::PriceEdit, p);
            if (pp.archivedDay < days()) add(cal_.at(pp.archivedDay, 7.8 * kHour), Ev::Archive, p);
        }
        for (size_t c = 0; c < customers_.size(); ++c)
            add(cal_.at(customers_[c].createdDay, 9 * kHour + rng.real() * 10 * kHour), Ev::CustomerAdded, c);
        for (int d = 0; d < days(); ++d) {
            // Sales carry no index. Their times are drawn in any order, and after sorting
            // recordSale() hands out the planned line counts one after the other.
            for (int k = 0; k < salesPerDay_[size_t(d)]; ++k) add(cal_.at(d, saleTime(rng, d)), Ev::Sale, 0);
            for (int k = 0; k < adjustmentsPerDay_[size_t(d)]; ++k)
                add(cal_.at(d, cal_.opens(d) + rng.real() * (cal_.closes(d) - cal_.opens(d))), Ev::Adjustment, 0);
            for (int k = 0; k < signInsPerDay_[size_t(d)]; ++k) add(cal_.at(d, 7 * kHour + rng.real() * 12 * kHour), Ev::SignIn, 0);
            // Backups come 10 to 40 minutes after closing and are left out on closed days, as
            // planFillers() counts them.
            if (!cal_.closed(d)) add(cal_.at(d, cal_.closes(d) + 600 + rng.real() * 1800), Ev::Backup, 0);
        }
        for (size_t o = 0; o < orders_.size(); ++o) {
            const OrderPlan& op = orders_[o];
            add(op.createdAt, Ev::OrderCreated, o);
            if (op.orderedAt >= 0) add(op.orderedAt, Ev::OrderPlaced, o);
            if (op.firstDelivery >= 0) add(op.firstDelivery, Ev::FirstDelivery, o);
            if (op.secondDelivery >= 0) add(op.secondDelivery, Ev::SecondDelivery, o);
            if (op.closedAt >= 0) add(op.closedAt, Ev::OrderClosed, o);
        }
        for (size_t r = 0; r < returns_.size(); ++r) add(returns_[r].at, Ev::Return, r);
        // The simulation relies on events within a day being in order of time, for running stock
        // as much as for the sorted list of sales.
        for (auto& day : byDay_) std::sort(day.begin(), day.end());
    }

    // Sales peak at lunch time and after work.
    double saleTime(Rng& rng, int d) const {
        int hour;
        // Eight weights for the hours from 10 on Sundays, twelve from 8 on other days. The result
        // stays within opening hours, because less than one hour is added to the start of the last
        // one.
        if (cal_.sunday(d)) hour = 10 + int(rng.weighted({0.7, 1.0, 1.3, 1.4, 1.2, 1.1, 1.0, 0.7}));
        else hour = 8 + int(rng.weighted({0.5, 0.8, 1.0, 1.1, 1.5, 1.4, 1.0, 1.0, 1.2, 1.5, 1.3, 0.7}));
        return hour * kHour + rng.real() * kHour;
    }

    void simulate() {
        vstate_.assign(variants_.size(), VariantState{});
        pstate_.assign(products_.size(), ProductState{});
        customerRecords_.assign(customers_.size(), nullptr);
        orderState_.assign(orders_.size(), OrderState{});
        // One entry more than there are days, since recentRate() and noteSold() cap the exponent
        // at days() and use it as an index.
        decay_.assign(size_t(days()) + 1, 1.0);
        for (size_t k = 1; k < decay_.size(); ++k) decay_[k] = decay_[k - 1] * kDecay;
        QElapsedTimer clock;
        clock.start();
        for (int d = 0; d < days(); ++d) {
            beginDay(d);
            // Days and the events within them run strictly forward; stock, costs and recent sales
            // are always those of the moment being played.
            for (const Event& e : byDay_[size_t(d)]) handle(e);
            // Frees the day's events once they are done, so the memory for the plan shrinks as the
            // store grows.
            byDay_[size_t(d)] = {};
            // Let the store deliver its change notification, as the event loop would between days.
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
            // Saves once per 365 days and at the very end, which bounds the unsaved work without
            // paying for a transaction per record.
            if ((d + 1) % 365 == 0 || d + 1 == days()) {
                store_.save();
                if (opt_.progress)
                    std::fprintf(stderr, "generated %s (%d of %d days, %.1f s; %lld scarce picks, %lld with nothing in stock)\n",
                                 qPrintable(cal_.date(d).toString(Qt::ISODate)), d + 1, days(), double(clock.elapsed()) / 1000.0,
                                 scarce_, soldOut_);
            }
        }
    }

    // Passes each event to its method. People who act are drawn inside these methods, from the
    // sequence that belongs to that part of the shop.
    void handle(const Event& e) {
        switch (e.kind) {
        case Ev::UserAdded: store_.insert(users_[e.index]); logUserAdded(int(e.index), e.at); break;
        case Ev::UserDeactivated:
            users_[e.index]->setIsActive(false);
            log(e.at, vl::ActivityKind::user, QStringLiteral("Updated user ") + userName(int(e.index)), QStringLiteral("active"), userName(0));
            break;
        case Ev::ProductAdded: addProduct(int(e.index), e.at); break;
        case Ev::PriceEdit: editPrice(int(e.index), e.at); break;
        case Ev::Archive: archive(int(e.index), e.at); break;
        case Ev::CustomerAdded: addCustomer(int(e.index), e.at); break;
        case Ev::SignIn: {
            const int u = worker(activityRng_);
            log(e.at, vl::ActivityKind::signIn, userName(u) + QStringLiteral(" signed in"), QString(), userName(u));
            break;
        }
        case Ev::OrderCreated: createOrder(int(e.index), e.at); break;
        case Ev::OrderPlaced: placeOrder(int(e.index), e.at); break;
        case Ev::FirstDelivery: deliver(int(e.index), e.at, true); break;
        case Ev::SecondDelivery: deliver(int(e.index), e.at, false); break;
        case Ev::OrderClosed: closeOrder(int(e.index), e.at); break;
        case Ev::Sale: recordSale(e.at); break;
        case Ev::Adjustment: adjust(e.at); break;
        case Ev::Return: recordReturn(int(e.index), e.at); break;
        case Ev::Backup: backup(e.at); break;
        }
    }

    // ---- catalogue ----

    struct VariantState {
        // Null until the product is added. Code that goes through variants on a given day stays
        // below variantsAvailable_ for that reason.
        vl::ProductVariant* rec = nullptr;
        double onHand = 0;
        // Units ordered but not delivered. createOrder() raises it; deliver() and closeOrder()
        // take it down again.
        double onOrder = 0;
        double recent = 0;     // units sold, decayed by the day (see recentRate)
        int recentDay = 0;
    };
    struct ProductState {
        vl::Product* rec = nullptr;
        double supplierCost = 0;   // what the supplier charges now; the product's cost is the weighted average
        bool archived = false;
    };

    // The variant's own price wins over the product's. Both are read from the records, so earlier
    // price changes are included.
    double variantPrice(int v) const {
        const vl::ProductVariant* r = vstate_[size_t(v)].rec;
        if (r->priceOverride()) return *r->priceOverride();
        return pstate_[size_t(variants_[size_t(v)].product)].rec->retailPrice();
    }

    QString displayName(int v) const {
        const VariantPlan& vp = variants_[size_t(v)];
        const QString& name = products_[size_t(vp.product)].name;
        return vp.label.isEmpty() ? name : name + QStringLiteral(" (") + vp.label + u')';
    }

    // Creates the product and its variants and books their opening stock. The records are entered
    // in pstate_, vstate_ and variantIndex_ on the way, and from then on sales, orders and returns
    // can find them.
    void addProduct(int p, double at) {
        ProductPlan& pp = products_[size_t(p)];
        const vocab::Category& cat = vocab::categories()[size_t(pp.category)];
        ProductState& ps = pstate_[size_t(p)];
        const int d = day_;
        auto* r = make<vl::Product>();
        r->setName(pp.name);
        r->setCostPrice(pp.cost);
        r->setRetailPrice(pp.retail);
        r->setNotes(pp.notes);
        r->setPackSize(pp.packSize);
        r->setOptionNames(optionNames(pp.optionNamesKey));
        r->setCreatedAt(Instant{at});
        r->setUpdatedAt(Instant{at});
        r->setCategory(categories_[size_t(pp.category)]);   // inserts it
        r->setSupplier(suppliers_[size_t(pp.supplier)]);
        r->setLocation(locations_[size_t(cat.location)]);
        // One product in a hundred has no tax group. recordSale() then taxes it at zero, as it
        // does an exempt one.
        if (stockRng_.chance(0.01)) r->setTaxGroup(nullptr);
        else r->setTaxGroup(cat.taxed ? standard_ : exempt_);
        // Must be set before the loop below, because movement() looks up the product through
        // pstate_.
        ps.rec = r;
        ps.supplierCost = pp.cost;
        const int creator = manager(stockRng_);
        double opening = 0;
        for (int k = 0; k < pp.variantCount; ++k) {
            const int v = pp.firstVariant + k;
            const VariantPlan& vp = variants_[size_t(v)];
            auto* vr = make<vl::ProductVariant>();
            vr->setOptionValues(vp.values);
            vr->setSku(vp.sku);
            vr->setBarcode(vp.barcode);
            if (vp.overrideFactor > 0) vr->setPriceOverride(shelfPrice(pp.retail * vp.overrideFactor));
            const double rt = rate(v, d);
            // The reorder point is a week of expected sales and the target a month. At 0.75 units
            // a day that gives 6 and 23; slow sellers get at least 1 and 3.
            const double reorderPoint = std::max(1.0, std::ceil(rt * 7));
            vr->setReorderPoint(reorderPoint);
            vr->setTargetStock(std::max(reorderPoint + 2, std::ceil(rt * 30)));
            vr->setSortOrder(k);
            vr->setCreatedAt(Instant{at});
            vr->setProduct(r);
            vstate_[size_t(v)].rec = vr;
            // The way back from a record to its number, which recordReturn() needs because it
            // starts from the sale line's variant.
            variantIndex_.insert(vr, v);
            // Opening stock lasts as long as an order would and is rounded up to whole cartons:
            // 0.75 a day for 60 days is 45, and with cartons of 12 the shelf starts with 48.
            const double stock = packed(std::max(2.0, std::ceil(rt * coverDays(v, d))), pp.packSize);
            movement(at, v, vl::MovementType::openingStock, stock, userName(creator), QString(), QString(), std::nullopt, pp.cost);
            opening += stock;
        }
        QString details = QString::number(pp.variantCount) + QStringLiteral(" SKU(s)");
        if (opening > 0) details += QStringLiteral(", opening stock ") + qty(opening);
        log(at, vl::ActivityKind::product, QStringLiteral("Added product ") + pp.name, details, userName(creator));
    }

    static double packed(double units, double pack) { return pack > 1 ? std::ceil(units / pack) * pack : units; }

    static QStringList optionNames(int key) {
        switch (key) {
        case 1: return {QStringLiteral("Size")};
        case 2: return {QStringLiteral("Colour")};
        case 3: return {QStringLiteral("Pattern")};
        case 4: return {QStringLiteral("Size"), QStringLiteral("Colour")};
        default: return {};
        }
    }

    // Raises retail price, supplier's cost and any variant prices by one factor, so the margins
    // stay roughly the same. A retail price of 20.00 with a factor of 1.06 becomes 21.20 and is
    // put on the shelf at 21.50.
    void editPrice(int p, double at) {
        ProductPlan& pp = products_[size_t(p)];
        ProductState& ps = pstate_[size_t(p)];
        const double factor = stockRng_.range(1.04, 1.12);
        const double before = ps.rec->retailPrice();
        const double after = shelfPrice(before * factor);
        // Only the supplier's price moves here. The product's own cost price follows when goods
        // bought at the new price are delivered.
        ps.supplierCost = cents(ps.supplierCost * factor);
        ps.rec->setRetailPrice(after);
        ps.rec->setUpdatedAt(Instant{at});
        QString details = QStringLiteral("retail price ") + money(before) + QStringLiteral(" → ") + money(after);
        bool overrides = false;
        for (int k = 0; k < pp.variantCount; ++k) {
            vl::ProductVariant* vr = vstate_[size_t(pp.firstVariant + k)].rec;
            // Variants without a price of their own need nothing, as variantPrice() reads the
            // product's new one.
            if (!vr->priceOverride()) continue;
            vr->setPriceOverride(shelfPrice(*vr->priceOverride() * factor));
            overrides = true;
        }
        if (overrides) details += QStringLiteral("; variants");
        const int u = manager(stockRng_);
        log(at, vl::ActivityKind::product, QStringLiteral("Edited product ") + pp.name, details, userName(u));
    }

    void archive(int p, double at) {
        ProductState& ps = pstate_[size_t(p)];
        // Keeps a copy of the flag for sellable(). Archived products are then passed over for
        // sales, adjustments, orders and reorder approvals; their records and stock remain.
        ps.archived = true;
        ps.rec->setIsArchived(true);
        ps.rec->setUpdatedAt(Instant{at});
        const int u = manager(stockRng_);
        log(at, vl::ActivityKind::product, QStringLiteral("Edited product ") + products_[size_t(p)].name, QStringLiteral("archived"), userName(u));
    }

    // Writes a movement of a variant and moves its stock.
    vl::StockMovement* movement(double at, int v, vl::MovementType type, double change, const QString& user,
                                const QString& reference, const QString& note,
                                std::optional<vl::AdjustmentReason> reason, std::optional<double> unitCost) {
        // The one place where stock changes. Since the quantity before is read from the running
        // state and that state is updated right after, each movement of a variant starts where its
        // previous one ended.
        VariantState& vs = vstate_[size_t(v)];
        const VariantPlan& vp = variants_[size_t(v)];
        vl::Product* product = pstate_[size_t(vp.product)].rec;
        auto* m = make<vl::StockMovement>();
        m->setTimestamp(Instant{at});
        m->setProductID(product->id());
        m->setProductName(product->name());
        m->setVariantLabel(vp.label);
        m->setSku(vp.sku);
        m->setTypeRaw(typeRaw_[size_t(type)]);
        if (reason) m->setAdjustmentReasonRaw(vl::rawValue(*reason));
        m->setQuantityChange(change);
        m->setQuantityBefore(vs.onHand);
        m->setQuantityAfter(vs.onHand + change);
        m->setUnitCost(unitCost);
        m->setNote(note);
        m->setReference(reference);
        m->setUserName(user);
        m->setVariant(vs.rec);   // inserts it
        // The running state and the variant's record must change together: the generator decides
        // by the first, and the second is what the store shows. Both follow the fields above,
        // which still need the old quantity.
        vs.onHand += change;
        vs.rec->setQuantityOnHand(vs.onHand);
        product->setUpdatedAt(Instant{at});
        return m;
    }

    bool sellable(int v) const {
        return !pstate_[size_t(variants_[size_t(v)].product)].archived;
    }

    // ---- people ----

    void addCustomer(int c, double at) {
        Rng& rng = peopleRng_;
        const CustomerPlan& cp = customers_[size_t(c)];
        auto* r = make<vl::Customer>();
        const QString first = QString::fromUtf8(rng.pick(vocab::firstNames));
        const QString last = QString::fromUtf8(rng.pick(vocab::surnames));
        QString name = first + u' ' + last;
        if (cp.business)
            name = QString::fromUtf8(rng.pick(vocab::businessForms)).replace(QStringLiteral("{S}"), last).replace(QStringLiteral("{F}"), first);
        r->setName(name);
        // 7919 shares no factor with ten million, so ten million customers in a row get different
        // numbers. Customer 0 gets 1234567 and customer 1 gets 1242486.
        const qint64 digits = (qint64(c) * 7919 + 1234567) % 10000000;
        const QString number = padded(digits, 7);
        r->setPhone(QString::fromUtf8(rng.pick(vocab::mobilePrefixes)) + u' ' + number.left(3) + u' ' + number.mid(3));
        if (rng.chance(0.4))
            r->setEmail(QStringLiteral("%1.%2%3@gmail.com").arg(first.toLower(), last.toLower().remove(u'-')).arg(c % 97));
        if (cp.business || rng.chance(0.3))
            r->setAddress(address(rng, "House %1, %2, %3"));
        if (rng.chance(cp.business ? 0.3 : 0.03)) r->setNotes(QString::fromUtf8(rng.pick(vocab::customerNotes)));
        r->setCreatedAt(Instant{at});
        store_.insert(r);
        // regular() reads this entry only on days after createdDay, by which time it is filled in.
        customerRecords_[size_t(c)] = r;
        const int u = worker(rng);
        log(at, vl::ActivityKind::customer, QStringLiteral("Added customer ") + name, r->phone(), userName(u));
    }

    // A customer who had an account before day d; long-standing customers come back most.
    vl::Customer* regular(Rng& rng, int d, bool business) {
        // Only customers from earlier days count. One added today might come later in the day than
        // the sale, and the record would still be missing.
        const auto before = [&](int c) { return customers_[size_t(c)].createdDay < d; };
        if (business) {
            const auto it = std::partition_point(businessCustomers_.begin(), businessCustomers_.end(), before);
            const size_t n = size_t(it - businessCustomers_.begin());
            if (n == 0) return nullptr;
            const double u = rng.real();
            // Squaring the draw favours low indices, that is, the oldest customers: half of all
            // draws have u below 0.5 and so land in the first quarter of the list. The minimum
            // guards the upper edge.
            return customerRecords_[size_t(businessCustomers_[std::min(n - 1, size_t(double(n) * u * u))])];
        }
        size_t lo = 0, hi = customers_.size();
        // Counts the customers created before day d by binary search, which works because
        // customers_ is in order of createdDay.
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (before(int(mid))) lo = mid + 1; else hi = mid;
        }
        if (lo == 0) return nullptr;
        const double u = rng.real();
        return customerRecords_[std::min(lo - 1, size_t(double(lo) * u * u))];
    }

    // ---- sales ----

    struct SaleRef {
        // The time of recording, not the date on the sale. Entries are appended as events run, so
        // sales_ is sorted by it and recordReturn() can search it by date.
        double at;
        vl::Sale* sale;
        int lines;
        bool returned;
    };

    // A variant that sells on day d, picked by popularity, with stock when `inStock`.
    int pickVariant(Rng& rng, const std::vector<int>& taken, bool inStock) {
        // Tries in three stages. First 60 draws by popularity; if none fits, a search through the
        // available variants from a random start; and last, if stock is the obstacle, the first
        // variant that is still for sale, with or without stock. The counters show how often the
        // later stages were needed.
        const size_t n = size_t(variantsAvailable_[size_t(day_)]);
        auto fits = [&](int v) {
            return sellable(v) && std::find(taken.begin(), taken.end(), v) == taken.end() && (!inStock || vstate_[size_t(v)].onHand >= 1);
        };
        for (int attempt = 0; attempt < 60; ++attempt) {
            const int v = int(variantPicker_.pick(rng, n));
            if (fits(v)) return v;
        }
        ++scarce_;
        // A random start spreads these sales; a search from 0 would keep falling on the same few
        // variants.
        const size_t start = size_t(rng.below(n));
        for (size_t k = 0; k < n; ++k)
            if (fits(int((start + k) % n))) return int((start + k) % n);
        ++soldOut_;
        for (size_t k = 0; k < n; ++k)   // nothing in stock at all: sell what there is
            if (sellable(int(k)) && std::find(taken.begin(), taken.end(), int(k)) == taken.end()) return int(k);
        return 0;
    }

    // Picks the lines and prices them, lets calculate() work out the amounts, and then writes the
    // sale, its lines, one movement per line and the log entry. Choosing is finished before
    // anything is written, so the total is known when the sale is created.
    void recordSale(double at) {
        Rng& rng = salesRng_;
        const size_t index = saleIndex_++;
        const int d = day_;
        const int user = worker(rng);
        // The weights follow the enumerators of SaleChannel by position, and those further down
        // the enumerators of PaymentMethod; reordering either enum would change the meaning of
        // these lists.
        const vl::SaleChannel channel = vl::SaleChannel(rng.weighted({0.8, 0.12, 0.08}));
        vl::PaymentMethod payment;
        switch (channel) {
        case vl::SaleChannel::counter: payment = vl::PaymentMethod(rng.weighted({0.45, 0.38, 0.12, 0.02, 0.005, 0.025})); break;
        case vl::SaleChannel::phone: payment = vl::PaymentMethod(rng.weighted({0.2, 0.7, 0, 0.1, 0, 0})); break;
        default: payment = vl::PaymentMethod(rng.weighted({0.15, 0.25, 0, 0.45, 0.15, 0})); break;
        }
        vl::Customer* customer = nullptr;
        // Wholesale goes to business customers only. The result is null as long as none has been
        // entered, and the sale is then recorded without an account.
        if (channel == vl::SaleChannel::wholesale) customer = regular(rng, d, true);
        else if (rng.chance(channel == vl::SaleChannel::phone ? 0.9 : 0.25)) customer = regular(rng, d, false);

        // The lines: distinct items, as the sheet merges repeats.
        const int nLines = lineCounts_[index];
        const bool beyond = beyond_[index] != 0;
        std::vector<int> picked;
        std::vector<LineAmounts> amounts;
        for (int i = 0; i < nLines; ++i) {
            int v;
            double q;
            if (beyond && i == 0) {
                // Selling beyond stock: the last few on the shelf, and the customer takes more.
                v = -1;
                double lowest = std::numeric_limits<double>::max();
                // Looks for an item with three or fewer left and gives up after 200 tries with the
                // lowest found. The first try already sets v, since any stock is below the
                // starting value.
                for (int attempt = 0; attempt < 200; ++attempt) {
                    const int c = pickVariant(rng, picked, true);
                    if (vstate_[size_t(c)].onHand < lowest) { lowest = vstate_[size_t(c)].onHand; v = c; }
                    if (lowest <= 3) break;
                }
                // One or two more than there are: with 2 on hand the customer takes 3 or 4, and
                // the stock goes below zero.
                q = std::max(0.0, vstate_[size_t(v)].onHand) + rng.between(1, 2);
            } else {
                v = pickVariant(rng, picked, true);
                const double pack = products_[size_t(variants_[size_t(v)].product)].packSize;
                q = channel == vl::SaleChannel::wholesale ? (pack > 1 ? pack * rng.between(1, 3) : rng.between(4, 24)) : counterQuantity(rng);
                // Limits the quantity to whole units on hand but sells at least one. Only when
                // pickVariant() found nothing in stock does this line take stock below zero.
                q = std::max(1.0, std::min(q, std::floor(vstate_[size_t(v)].onHand)));
            }
            picked.push_back(v);
            LineAmounts l;
            l.quantity = q;
            l.unitPrice = variantPrice(v);
            vl::TaxGroup* group = pstate_[size_t(variants_[size_t(v)].product)].rec->taxGroup();
            l.rate = group == standard_ ? standardRate_ : 0;
            // Three lines in a hundred get 5 to 15 percent off, rounded down to a whole amount:
            // ten percent of 45.00 comes to 4.00.
            if (rng.chance(0.03)) l.lineDiscount = std::floor(cents(l.quantity * l.unitPrice) * rng.range(0.05, 0.15));
            amounts.push_back(l);
        }
        double saleDiscount = 0;
        if (channel == vl::SaleChannel::wholesale ? rng.chance(0.4) : rng.chance(0.02)) {
            double gross = 0;
            for (const LineAmounts& l : amounts) gross += cents(l.quantity * l.unitPrice);
            // Worked out on the value before line discounts. calculate() limits it to what the
            // lines are still worth, so the two discounts together can't exceed the price.
            saleDiscount = std::floor(gross * (channel == vl::SaleChannel::wholesale ? rng.range(0.05, 0.1) : 0.05));
        }
        const SaleAmounts totals = calculate(amounts, saleDiscount);

        const QDate recordedDay = cal_.date(d);
        // Built from the day of recording, also for a backdated sale, because the counter belongs
        // to that day; the number would otherwise not be unique.
        const QString number = QStringLiteral("S-") + recordedDay.toString(QStringLiteral("yyyyMMdd")) + u'-' + padded(++dayNumbers_, 4);
        // Needs d > 3 so that going back up to three days stays within the history.
        const bool backdated = backdated_[index] && d > 3;
        const int saleDay = backdated ? d - rng.between(1, 3) : d;
        const double saleDate = backdated ? at - double(d - saleDay) * kDay : at;
        const QString seller = userName(user);
        QString approver;
        // A manager or administrator who sells beyond stock approves it themselves; a clerk needs
        // someone from managersToday_.
        if (beyond) approver = kUsers[user].role == vl::UserRole::clerk ? userName(manager(rng)) : seller;

        auto* sale = make<vl::Sale>();
        sale->setNumber(number);
        sale->setSaleDate(Instant{saleDate});
        sale->setRecordedAt(Instant{at});
        sale->setChannelRaw(vl::rawValue(channel));
        sale->setPaymentMethodRaw(vl::rawValue(payment));
        if (customer) {
            sale->setCustomerName(customer->name());
            sale->setCustomerPhone(customer->phone());
        } else if (rng.chance(0.04)) {
            sale->setCustomerName(person(rng));
        }
        if (rng.chance(0.02)) sale->setNote(QString::fromUtf8(rng.pick(vocab::saleNotes)));
        sale->setSubtotal(totals.subtotal);
        sale->setLineDiscountTotal(totals.lineDiscountTotal);
        sale->setSaleDiscount(totals.saleDiscount);
        sale->setTaxTotal(totals.tax);
        sale->setTotal(totals.total);
        sale->setUserName(seller);
        sale->setOverrideApprovedBy(approver);
        // Setting the customer also inserts the sale, so only a sale without an account is
        // inserted explicitly.
        if (customer) sale->setCustomer(customer);   // inserts it
        else store_.insert(sale);

        QString note;
        if (backdated) note = QStringLiteral("Sale dated ") + shortDate(cal_.date(saleDay));
        if (beyond) note += (note.isEmpty() ? QString() : QStringLiteral(". ")) + QStringLiteral("Beyond stock, approved by ") + approver;
        QStringList shortfalls;
        double items = 0;
        for (int i = 0; i < nLines; ++i) {
            const int v = picked[size_t(i)];
            const VariantPlan& vp = variants_[size_t(v)];
            vl::Product* product = pstate_[size_t(vp.product)].rec;
            const LineAmounts& l = amounts[size_t(i)];
            // The text quotes the stock before the sale, so it must be put together before
            // movement() lowers it.
            if (beyond && i == 0)
                shortfalls << displayName(v) + QStringLiteral(": selling ") + qty(l.quantity) + QStringLiteral(", ") +
                                  qty(vstate_[size_t(v)].onHand) + QStringLiteral(" on hand");
            auto* line = make<vl::SaleLine>();
            line->setProductID(product->id());
            line->setVariantID(vstate_[size_t(v)].rec->id());
            line->setProductName(product->name());
            line->setVariantLabel(vp.label);
            line->setSku(vp.sku);
            line->setCategoryName(categories_[size_t(products_[size_t(vp.product)].category)]->name());
            line->setQuantity(l.quantity);
            line->setUnitPrice(l.unitPrice);
            line->setLineDiscount(l.applied);
            line->setSaleDiscountShare(l.share);
            line->setNetAmount(l.net);
            line->setTaxAmount(l.tax);
            line->setLineTotal(l.total);
            if (l.rate > 0) line->setTaxComponentsRaw(standardComponents_);
            // The product's cost at this moment is copied to the line, so later deliveries don't
            // alter the profit on past sales.
            line->setUnitCost(product->costPrice());
            line->setSortOrder(i);
            line->setSale(sale);   // inserts it
            line->setVariant(vstate_[size_t(v)].rec);
            // The movement carries the time of recording even when the sale is backdated, which
            // keeps a variant's movements in order.
            movement(at, v, vl::MovementType::sale, -l.quantity, seller, number, note, std::nullopt, std::nullopt);
            noteSold(v, l.quantity);
            items += l.quantity;
        }
        sales_.push_back(SaleRef{at, sale, nLines, false});

        QString details = nLines == 1 ? QStringLiteral("1 line") : QString::number(nLines) + QStringLiteral(" lines");
        details += QStringLiteral(", ") + qty(items) + QStringLiteral(" item(s), ") + vl::title(payment) + QStringLiteral(", ") + vl::title(channel);
        if (backdated) details += QStringLiteral(", dated ") + shortDate(cal_.date(saleDay));
        if (!sale->customerName().isEmpty()) details += QStringLiteral(", customer ") + sale->customerName();
        log(at, vl::ActivityKind::sales, QStringLiteral("Recorded sale ") + number + QStringLiteral(" — ") + money(totals.total), details, seller);
        // The second entry for a sale beyond stock, counted in planFillers() as beyondCount_.
        if (beyond)
            log(at, vl::ActivityKind::sales, QStringLiteral("Sold beyond stock on ") + number + QStringLiteral(", approved by ") + approver,
                shortfalls.join(QStringLiteral("; ")), seller);
    }

    // Finds a suitable earlier sale, takes some of its lines back and writes the return. Lines
    // marked as undamaged go back into stock through movement(); damaged ones are refunded only.
    void recordReturn(int r, double at) {
        Rng& rng = returnsRng_;
        const ReturnPlan& rp = returns_[size_t(r)];
        const int nLines = int(rp.damaged.size());
        // A sale of the last month, not returned yet, with enough lines.
        const auto from = std::lower_bound(sales_.begin(), sales_.end(), at - 30 * kDay,
                                           [](const SaleRef& s, double t) { return s.at < t; });
        // Both limits are found by binary search in sales_. The upper one leaves out sales of the
        // last hour, so a return doesn't follow on the heels of its sale.
        const auto to = std::lower_bound(sales_.begin(), sales_.end(), at - kHour, [](const SaleRef& s, double t) { return s.at < t; });
        SaleRef* chosen = nullptr;
        for (int attempt = 0; attempt < 200 && !chosen; ++attempt) {
            // The first hundred tries look at the last 30 days, the next hundred at the whole
            // history so far.
            const size_t lo = attempt < 100 ? size_t(from - sales_.begin()) : 0;
            const size_t hi = size_t(to - sales_.begin());
            if (hi <= lo) continue;
            SaleRef& s = sales_[lo + size_t(rng.below(hi - lo))];
            if (!s.returned && s.lines >= nLines) chosen = &s;
        }
        if (!chosen) return;
        chosen->returned = true;
        vl::Sale* sale = chosen->sale;
        std::vector<vl::SaleLine*> lines = sale->lines();
        // Shuffles the lines and keeps the first nLines, which gives distinct lines at random; the
        // sort afterwards puts them back in the order of the sale. The chosen sale has at least
        // that many, as checked above.
        for (size_t k = lines.size(); k > 1; --k) std::swap(lines[k - 1], lines[size_t(rng.below(k))]);
        lines.resize(size_t(nLines));
        std::sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->sortOrder() < b->sortOrder(); });

        bool anyDamaged = false;
        for (bool b : rp.damaged) anyDamaged = anyDamaged || b;
        const QString reason = QString::fromUtf8(anyDamaged ? rng.pick(vocab::returnReasonsDamaged) : rng.pick(vocab::returnReasonsRestocked));
        // Nine refunds in ten go the way the customer paid, the rest in cash.
        const vl::PaymentMethod refund = rng.chance(0.9) ? vl::fromRaw<vl::PaymentMethod>(sale->paymentMethodRaw(), vl::PaymentMethod::cash)
                                                          : vl::PaymentMethod::cash;
        const int user = manager(rng);
        const QString by = userName(user);
        const QString number = QStringLiteral("R-") + cal_.date(day_).toString(QStringLiteral("yyyyMMdd")) + u'-' + padded(++dayReturns_, 4);

        auto* ret = make<vl::SaleReturn>();
        ret->setNumber(number);
        ret->setSaleNumber(sale->number());
        ret->setRecordedAt(Instant{at});
        ret->setReason(reason);
        ret->setRefundMethodRaw(vl::rawValue(refund));
        ret->setUserName(by);
        ret->setSale(sale);   // inserts it
        double net = 0, tax = 0, total = 0, returned = 0, restocked = 0;
        for (int i = 0; i < nLines; ++i) {
            vl::SaleLine* sl = lines[size_t(i)];
            const double sold = sl->quantity();
            // Mostly a single unit comes back; otherwise any number up to what was sold.
            const double wanted = rng.chance(0.8) ? 1.0 : double(rng.between(1, int(std::max(1.0, sold))));
            const double q = std::min(wanted, sold);
            const bool complete = q >= sold;
            // A line returned in full refunds the recorded amount itself, without a division that
            // could lose a cent. A part is refunded in proportion: one of three units with a net
            // of 10.00 gives 3.33. The first test avoids dividing by a quantity of zero.
            const double lineNet = sold <= 0 ? 0 : complete ? cents(sl->netAmount()) : cents(sl->netAmount() * (q / sold));
            const double lineTax = sold <= 0 ? 0 : complete ? cents(sl->taxAmount()) : cents(sl->taxAmount() * (q / sold));
            auto* rl = make<vl::SaleReturnLine>();
            rl->setProductID(sl->productID());
            rl->setProductName(sl->productName());
            rl->setVariantLabel(sl->variantLabel());
            rl->setSku(sl->sku());
            rl->setCategoryName(sl->categoryName());
            rl->setQuantity(q);
            rl->setNetAmount(lineNet);
            rl->setTaxAmount(lineTax);
            rl->setTotal(cents(lineNet + lineTax));
            rl->setTaxComponentsRaw(sl->taxComponentsRaw());
            rl->setUnitCost(sl->unitCost());
            rl->setSortOrder(i);
            // Restocking needs the variant's record, so a line whose variant link is gone counts
            // as not restocked.
            const bool back = !rp.damaged[size_t(i)] && sl->variant();
            rl->setRestocked(back);
            rl->setSaleReturn(ret);   // inserts it
            rl->setSaleLine(sl);
            if (back) {
                const int v = variantIndex_.value(sl->variant());
                movement(at, v, vl::MovementType::saleReturn, q, by, number,
                         (QStringLiteral("Returned from ") + sale->number() + QStringLiteral(". ") + reason).trimmed(), std::nullopt, std::nullopt);
                restocked += q;
            }
            net += lineNet;
            tax += lineTax;
            total += rl->total();
            returned += q;
        }
        ret->setNetTotal(cents(net));
        ret->setTaxTotal(cents(tax));
        ret->setTotal(cents(total));
        QString details = qty(returned) + QStringLiteral(" item(s), ") + qty(restocked) + QStringLiteral(" back in stock");
        if (returned - restocked > 0) details += QStringLiteral(", ") + qty(returned - restocked) + QStringLiteral(" damaged");
        details += QStringLiteral(". ") + vl::title(refund) + QStringLiteral(". ") + reason;
        log(at, vl::ActivityKind::sales,
            QStringLiteral("Return ") + number + QStringLiteral(" on sale ") + sale->number() + QStringLiteral(" — ") + money(ret->total()) +
                QStringLiteral(" refunded"),
            details, by);
    }

    // ---- stock ----

    void adjust(double at) {
        Rng& rng = stockRng_;
        const size_t n = size_t(variantsAvailable_[size_t(day_)]);
        int v = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Popular items are adjusted more often because they are handled more, but four in ten
            // adjustments fall on any item, so slow sellers get some too.
            v = rng.chance(0.6) ? int(variantPicker_.pick(rng, n)) : int(rng.below(n));
            if (sellable(v)) break;
        }
        const VariantState& vs = vstate_[size_t(v)];
        const bool perishable = vocab::categories()[size_t(products_[size_t(variants_[size_t(v)].product)].category)].perishable;
        using R = vl::AdjustmentReason;
        R reason = R(rng.weighted({0.17, 0.08, 0.08, 0.6, 0.07}));
        // Only goods of a perishable category can expire; for others the loss is recorded as
        // damage.
        if (reason == R::expired && !perishable) reason = R::damaged;
        double change;
        switch (reason) {
        case R::countCorrection: { const int n = rng.between(1, 3); change = rng.chance(0.7) ? -n : n; break; }
        case R::other: { const int n = rng.between(1, 2); change = rng.chance(0.5) ? -n : n; break; }
        default: change = -double(rng.between(1, 3)); break;
        }
        if (vs.onHand < 0) {
            // A count after selling beyond stock finds what is really there.
            reason = R::countCorrection;
            // Brings negative stock back to between 0 and 2: at -2 the change is 2, 3 or 4.
            change = -vs.onHand + rng.between(0, 2);
        } else if (vs.onHand + change < 0) {
            // A loss can't exceed what is there. With 1 on hand and a change of -3, only -1 is
            // booked; with nothing on hand, a count that finds 1 to 3 units takes its place.
            if (vs.onHand >= 1) change = -vs.onHand;
            else { reason = R::countCorrection; change = rng.between(1, 3); }
        }
        if (change == 0) change = 1;
        // A reason that stands for a loss can't go with a gain.
        if (change > 0 && onlyReduces(reason)) reason = R::countCorrection;
        QString note;
        if (rng.chance(0.5)) note = QString::fromUtf8(reason == R::countCorrection ? rng.pick(vocab::adjustmentNotesCount) : rng.pick(vocab::adjustmentNotesLoss));
        if (reason == R::expired && !note.isEmpty()) note = QStringLiteral("Past its best-before date");
        std::optional<double> unitCost;
        const vl::Product* product = pstate_[size_t(variants_[size_t(v)].product)].rec;
        if (change > 0 && rng.chance(0.3)) unitCost = product->costPrice();
        const int user = worker(rng);
        // Copied before the call below, because vs refers to the running state, which movement()
        // changes.
        const double before = vs.onHand;
        vl::StockMovement* m = movement(at, v, vl::MovementType::adjustment, change, userName(user), QString(), note, reason, unitCost);
        // Some changes of three units or more are looked at by a manager within two days. A check
        // that would come after the end of the history is left out.
        if (std::abs(change) >= 3 && rng.chance(0.4)) {
            const double when = at + rng.range(1, 48) * kHour;
            if (when < cal_.end()) {
                m->setReviewedBy(userName(manager(rng)));
                m->setReviewedAt(QDateTime::fromMSecsSinceEpoch(qint64(when * 1000)));
            }
        }
        QString summary = vl::title(vl::MovementType::adjustment) + QStringLiteral(" — ") + vl::title(reason) + QStringLiteral(": ") +
                          (change > 0 ? QStringLiteral("+") : QString()) + qty(change) + u' ' + displayName(v);
        if (unitCost) summary += QStringLiteral(" at ") + money(*unitCost);
        QString details = QStringLiteral("Stock ") + qty(before) + QStringLiteral(" → ") + qty(before + change);
        if (!note.isEmpty()) details += QStringLiteral(". ") + note;
        log(at, vl::ActivityKind::stock, summary, details, userName(user));
    }

    // ---- purchasing ----

    struct OrderState {
        // lines and variants run in parallel: entry i of both belongs to line i of the order, in
        // the sequence by which firstLines splits the deliveries.
        vl::PurchaseOrder* rec = nullptr;
        std::vector<vl::PurchaseOrderLine*> lines;
        std::vector<int> variants;
    };

    // Rates how urgently each variant is needed, gives the order to the supplier with the most
    // items running low, and fills the planned number of lines with its most urgent ones.
    // Quantities follow from the expected sales until the next order.
    void createOrder(int o, double at) {
        Rng& rng = purchasingRng_;
        const OrderPlan& op = orders_[size_t(o)];
        OrderState& os = orderState_[size_t(o)];
        const int d = day_;
        const size_t n = size_t(variantsAvailable_[size_t(d)]);

        // Days of stock left after the supplier's lead time: the smaller, the more urgent.
        std::vector<double> urgency(n, std::numeric_limits<double>::max());
        for (size_t v = 0; v < n; ++v) {
            if (!sellable(int(v))) continue;
            // The greater of forecast and recent sales, so an item that sells better than expected
            // is reordered in time.
            const double r = std::max(rate(int(v), d), recentRate(int(v)));
            const double lead = double(suppliers_[size_t(products_[size_t(variants_[v].product)].supplier)]->leadTimeDays());
            const double position = vstate_[v].onHand + vstate_[v].onOrder;
            // With 20 units on hand and on order, 2 sold a day and a lead time of 7 days, the
            // result is 20 / 2 - 7 = 3. Below zero, the item is likely to run out before a
            // delivery arrives.
            urgency[v] = (r > 0 ? position / r : 1e6) - lead;
        }
        // The supplier with the most items running low gets the order.
        int best = -1;
        int bestCount = -1;
        for (int s = 0; s < supplierCount(); ++s) {
            int low = 0, usable = 0;
            for (int v : supplierVariants_[size_t(s)]) {
                if (size_t(v) >= n || urgency[size_t(v)] == std::numeric_limits<double>::max()) continue;
                ++usable;
                if (urgency[size_t(v)] < 10) ++low;
            }
            // Only a supplier with enough items for all the lines qualifies. On a tie the strict
            // comparison keeps the one with the lower number.
            if (usable >= op.lines && low > bestCount) { best = s; bestCount = low; }
        }
        if (best < 0) best = int(rng.below(uint64_t(supplierCount())));
        std::vector<int> candidates;
        for (int v : supplierVariants_[size_t(best)])
            if (size_t(v) < n && urgency[size_t(v)] != std::numeric_limits<double>::max()) candidates.push_back(v);
        // Equal urgency is settled by index, so the sorted sequence doesn't depend on the sort
        // algorithm.
        auto byUrgency = [&](int a, int b) { return urgency[size_t(a)] != urgency[size_t(b)] ? urgency[size_t(a)] < urgency[size_t(b)] : a < b; };
        std::sort(candidates.begin(), candidates.end(), byUrgency);
        if (int(candidates.size()) < op.lines) {
            // A small shop's supplier cannot fill an order: the most urgent items of the others join it.
            std::vector<int> others;
            for (size_t v = 0; v < n; ++v)
                if (urgency[v] != std::numeric_limits<double>::max() && products_[size_t(variants_[v].product)].supplier != best)
                    others.push_back(int(v));
            std::sort(others.begin(), others.end(), byUrgency);
            for (int v : others) {
                if (int(candidates.size()) >= op.lines) break;
                candidates.push_back(v);
            }
        }
        while (int(candidates.size()) < op.lines) candidates.push_back(int(rng.below(std::max<size_t>(1, n))));
        candidates.resize(size_t(op.lines));

        vl::Supplier* supplier = suppliers_[size_t(best)];
        const int user = manager(rng);
        const QString number = QStringLiteral("PO-") + padded(o + 1, 4);
        auto* po = make<vl::PurchaseOrder>();
        po->setNumber(number);
        po->setSupplierName(supplier->name());
        po->setStatusRaw(vl::rawValue(vl::PurchaseOrderStatus::draft));
        po->setCreatedAt(Instant{at});
        po->setCreatedBy(userName(user));
        po->setFromReorderList(op.fromReorderList);
        if (rng.chance(0.05)) po->setNotes(QStringLiteral("Deliver to the back store before noon"));
        po->setSupplier(supplier);   // inserts it
        os.rec = po;
        double value = 0;
        for (int i = 0; i < op.lines; ++i) {
            const int v = candidates[size_t(i)];
            const VariantPlan& vp = variants_[size_t(v)];
            const ProductPlan& pp = products_[size_t(vp.product)];
            VariantState& vs = vstate_[size_t(v)];
            const double r = std::max(rate(v, d), recentRate(v));
            const double lead = double(suppliers_[size_t(pp.supplier)]->leadTimeDays());
            // What will sell until the delivery and during the time it should cover, less what is
            // there or on its way. At 2 a day, 7 days of lead, 43 of cover and 20 units in hand,
            // the need is 100 - 20 = 80.
            const double need = r * (lead + coverDays(v, d)) - (vs.onHand + vs.onOrder);
            // Rounded up to whole cartons, at least one carton or two units: a need of 80 becomes
            // 84 with cartons of 12.
            const double q = packed(std::max(need > 0 ? std::ceil(need) : 0.0, std::max(pp.packSize, 2.0)), pp.packSize);
            // The price agreed for this order varies by up to three percent around the supplier's
            // current one, so deliveries shift the average cost a little.
            const double cost = cents(pstate_[size_t(vp.product)].supplierCost * rng.range(0.97, 1.03));
            auto* line = make<vl::PurchaseOrderLine>();
            line->setProductID(pstate_[size_t(vp.product)].rec->id());
            line->setVariantID(vs.rec->id());
            line->setProductName(pp.name);
            line->setVariantLabel(vp.label);
            line->setSku(vp.sku);
            line->setQuantityOrdered(q);
            line->setUnitCost(cost);
            if (op.fromReorderList)
                line->setSuggestionNote(QStringLiteral("%1 a day; %2 on hand, %3 days to arrive")
                                            .arg(QString::number(std::round(r * 10) / 10, 'f', 1), qty(vs.onHand))
                                            .arg(qint64(lead)));
            line->setSortOrder(i);
            line->setOrder(po);   // inserts it
            line->setVariant(vs.rec);
            // Counted at once, while the order is still a draft, so the next order doesn't buy the
            // same need again.
            vs.onOrder += q;
            value += q * cost;
            os.lines.push_back(line);
            os.variants.push_back(v);
        }
        if (op.fromReorderList)
            log(at, vl::ActivityKind::purchasing, QStringLiteral("Created ") + number + QStringLiteral(" from the reorder list"),
                supplier->name() + QStringLiteral(": ") + QString::number(op.lines) + QStringLiteral(" line(s), ") + money(cents(value)),
                userName(user));
        else
            log(at, vl::ActivityKind::purchasing, QStringLiteral("Created ") + number, supplier->name(), userName(user));
    }

    // Marks the draft as ordered. The expected date is the supplier's usual lead time from now;
    // the planned delivery date doesn't enter it.
    void placeOrder(int o, double at) {
        OrderState& os = orderState_[size_t(o)];
        vl::PurchaseOrder* po = os.rec;
        const int user = manager(purchasingRng_);
        const qint64 lead = po->supplier()->leadTimeDays();
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(qint64((at + double(lead) * kDay) * 1000));
        po->setStatusRaw(vl::rawValue(vl::PurchaseOrderStatus::ordered));
        po->setOrderedAt(QDateTime::fromMSecsSinceEpoch(qint64(at * 1000)));
        po->setOrderedBy(userName(user));
        po->setExpectedDate(expected);
        double value = 0;
        for (auto* l : os.lines) value += l->quantityOrdered() * l->unitCost();
        log(at, vl::ActivityKind::purchasing, QStringLiteral("Ordered ") + po->number() + QStringLiteral(" from ") + po->supplierName(),
            QString::number(os.lines.size()) + QStringLiteral(" line(s), ") + money(cents(value)) + QStringLiteral(", expected ") +
                shortDate(expected.date()),
            userName(user));
    }

    // Books one delivery. Each line in it arrives complete, so an order is partly received only in
    // whole lines.
    void deliver(int o, double at, bool first) {
        const OrderPlan& op = orders_[size_t(o)];
        OrderState& os = orderState_[size_t(o)];
        vl::PurchaseOrder* po = os.rec;
        const int from = first ? 0 : op.firstLines;
        const int to = first ? op.firstLines : op.lines;
        const int user = worker(purchasingRng_);
        double units = 0, value = 0;
        for (int i = from; i < to; ++i) {
            vl::PurchaseOrderLine* line = os.lines[size_t(i)];
            const int v = os.variants[size_t(i)];
            const double q = line->quantityOrdered();
            const double cost = line->unitCost();
            // The product's cost becomes the weighted average of the stock on hand and the delivery.
            const int p = variants_[size_t(v)].product;
            vl::Product* product = pstate_[size_t(p)].rec;
            double onHand = 0;
            // The cost belongs to the product, so the stock of all its variants counts. Variants
            // below zero count as empty, so they don't reduce the weight of the others.
            for (int k = 0; k < products_[size_t(p)].variantCount; ++k)
                onHand += std::max(0.0, vstate_[size_t(products_[size_t(p)].firstVariant + k)].onHand);
            // Ten on hand at 5.00 and twenty delivered at 6.50 give (50 + 130) / 30 = 6.00. This
            // has to come before movement(), which adds the delivery to the stock and would have
            // it counted twice. With nothing on hand the delivery's price becomes the cost.
            product->setCostPrice(onHand > 0 ? cents((onHand * product->costPrice() + q * cost) / (onHand + q)) : cost);
            movement(at, v, vl::MovementType::received, q, userName(user), po->number(), QString(), std::nullopt, cost);
            vstate_[size_t(v)].onOrder -= q;
            line->setQuantityReceived(q);
            line->setReceivedValue(cents(q * cost));
            units += q;
            value += q * cost;
        }
        // True for the second delivery and for a first one that brings all lines; only then does
        // the order get a closing date.
        const bool complete = to == op.lines;
        const vl::PurchaseOrderStatus status = complete ? vl::PurchaseOrderStatus::received : vl::PurchaseOrderStatus::partiallyReceived;
        po->setStatusRaw(vl::rawValue(status));
        if (complete) po->setClosedAt(QDateTime::fromMSecsSinceEpoch(qint64(at * 1000)));
        log(at, vl::ActivityKind::purchasing, QStringLiteral("Received ") + qty(units) + QStringLiteral(" unit(s) on ") + po->number(),
            QString::number(to - from) + QStringLiteral(" line(s), ") + money(cents(value)) + QStringLiteral(". Order now ") + vl::title(status),
            userName(user));
    }

    void closeOrder(int o, double at) {
        const OrderPlan& op = orders_[size_t(o)];
        OrderState& os = orderState_[size_t(o)];
        vl::PurchaseOrder* po = os.rec;
        const int user = manager(purchasingRng_);
        // A cancelled order received nothing, so all its lines are missing; one closed short
        // misses those after the first delivery.
        const int from = op.outcome == OrderPlan::Outcome::Cancelled ? 0 : op.firstLines;
        double missing = 0;
        for (int i = from; i < op.lines; ++i) {
            missing += os.lines[size_t(i)]->quantityOrdered();
            // Takes back what will not arrive. Otherwise createOrder() would go on counting on
            // these units and order too little.
            vstate_[size_t(os.variants[size_t(i)])].onOrder -= os.lines[size_t(i)]->quantityOrdered();
        }
        po->setClosedAt(QDateTime::fromMSecsSinceEpoch(qint64(at * 1000)));
        if (op.outcome == OrderPlan::Outcome::Cancelled) {
            po->setStatusRaw(vl::rawValue(vl::PurchaseOrderStatus::cancelled));
            log(at, vl::ActivityKind::purchasing, QStringLiteral("Cancelled ") + po->number(), po->supplierName(), userName(user));
        } else {
            po->setStatusRaw(vl::rawValue(vl::PurchaseOrderStatus::closedShort));
            log(at, vl::ActivityKind::purchasing, QStringLiteral("Closed ") + po->number() + QStringLiteral(" short"),
                qty(missing) + QStringLiteral(" unit(s) never came"), userName(user));
        }
    }

    // Writes only the traces of a backup, the date in the settings and the log entry; no file is
    // created under the path named there.
    void backup(double at) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(at * 1000));
        settings_->setLastBackupAt(when);
        const QString file = QString::fromUtf8(kBackupFolder) + u'/' + QString::fromUtf8(kBusinessName) + u' ' +
                             when.toString(QStringLiteral("yyyy-MM-dd HHmm")) + QStringLiteral(".vlxbackup");
        log(at, vl::ActivityKind::backup, QStringLiteral("Backed up the store on quitting"), file, QStringLiteral("System"));
    }

    // The last touches: a few customers archived, and the reorder list's approvals of the last day.
    void finish() {
        Rng& rng = peopleRng_;
        for (vl::Customer* c : customerRecords_)
            if (c && rng.chance(0.02)) c->setIsArchived(true);

        const int d = days() - 1;
        const double at = cal_.at(d, 19 * kHour);
        std::vector<std::pair<double, int>> low;
        for (size_t v = 0; v < vstate_.size(); ++v) {
            // Leaves out variants that are archived or already on order, since neither would be on
            // a reorder list.
            if (!vstate_[v].rec || !sellable(int(v)) || vstate_[v].onOrder > 0) continue;
            const double r = rate(int(v), d);
            // Days of stock left, with the variant as second value, so the sort puts the scarcest
            // first and settles ties by index.
            if (r > 0) low.push_back({vstate_[v].onHand / r, int(v)});
        }
        std::sort(low.begin(), low.end());
        const int user = manager(rng);
        // planFillers() counted approvalCount_ log entries for this loop.
        for (int k = 0; k < approvalCount_ && k < int(low.size()); ++k) {
            const int v = low[size_t(k)].second;
            const double suggested = packed(std::max(2.0, std::ceil(rate(v, d) * 30)), products_[size_t(variants_[size_t(v)].product)].packSize);
            auto* a = make<vl::ReorderApproval>();
            a->setVariantID(vstate_[size_t(v)].rec->id());
            a->setQuantity(suggested);
            a->setSuggestedQuantity(suggested);
            a->setApprovedBy(userName(user));
            a->setApprovedAt(Instant{at + k});
            a->setVariant(vstate_[size_t(v)].rec);   // inserts it
            log(at + k, vl::ActivityKind::purchasing, QStringLiteral("Approved reorder of ") + qty(suggested) + u' ' + displayName(v),
                QStringLiteral("Suggested ") + qty(suggested), userName(user));
        }
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        store_.save();
    }

    vl::Store& store_;
    GeneratorOptions opt_;
    ShopSize size_;
    Calendar cal_;
    Rng catalogueRng_, peopleRng_, calendarRng_, salesRng_, stockRng_, purchasingRng_, returnsRng_, activityRng_, ids_, salts_;

    // Plans.
    std::vector<ProductPlan> products_;
    std::vector<VariantPlan> variants_;
    std::vector<std::vector<int>> categorySuppliers_;
    std::vector<std::vector<int>> supplierVariants_;
    std::vector<int> variantsAvailable_;   // by day: variants created by then (a prefix of variants_)
    // Holds the weight of variants_[i] at position i, which makes a limit on the number of entries
    // the same as a limit on the day.
    PrefixPicker variantPicker_;
    std::vector<CustomerPlan> customers_;
    std::vector<int> businessCustomers_;
    std::vector<int> salesPerDay_;
    std::vector<uint8_t> lineCounts_, beyond_, backdated_;
    std::vector<double> linesPerDay_;
    std::vector<OrderPlan> orders_;
    std::vector<ReturnPlan> returns_;
    std::vector<int> adjustmentsPerDay_, signInsPerDay_;
    // Set at the end of planPurchasing() and read by coverDays(), for opening stock as well as for
    // orders.
    double coverScale_ = 1;
    // How many rows the planned events will write; planFillers() subtracts these from the wanted
    // sizes.
    qint64 priceEditCount_ = 0, beyondCount_ = 0, receiptCount_ = 0, restockCount_ = 0, orderActivityCount_ = 0;
    qint64 adjustmentCount_ = 0, signInCount_ = 0;
    int approvalCount_ = 0;
    std::vector<std::vector<Event>> byDay_;
    std::vector<double> decay_;   // kDecay to the power of the index

    // Records and simulation state.
    std::vector<QString> kindRaw_, typeRaw_;
    // This and the other record pointers refer to objects that store_ created; the generator
    // doesn't delete them.
    vl::AppSettings* settings_ = nullptr;
    vl::TaxGroup* standard_ = nullptr;
    vl::TaxGroup* exempt_ = nullptr;
    double standardRate_ = 0;
    QString standardComponents_;
    std::vector<vl::Category*> categories_;
    std::vector<vl::StorageLocation*> locations_;
    std::vector<vl::Supplier*> suppliers_;
    std::vector<vl::User*> users_;
    std::vector<vl::Customer*> customerRecords_;
    std::vector<VariantState> vstate_;
    std::vector<ProductState> pstate_;
    QHash<const vl::ProductVariant*, int> variantIndex_;
    std::vector<OrderState> orderState_;
    std::vector<SaleRef> sales_;
    size_t saleIndex_ = 0;
    qint64 scarce_ = 0, soldOut_ = 0;   // picks that found little or nothing in stock
    // The day being played, set by beginDay(). recentRate(), pickVariant() and the record numbers
    // read it, so they make sense only during the simulation.
    int day_ = 0;
    std::vector<int> activeToday_, managersToday_;
    int dayNumbers_ = 0;
    int dayReturns_ = 0;
};

} // namespace

ShopSize ShopSize::scaled(double factor) {
    const ShopSize full;
    // Multiplies and rounds a count of the full shop but keeps a lower limit, so that even a tiny
    // factor yields a shop in which each kind of record occurs.
    auto s = [&](int n, int least) { return std::max(least, int(std::lround(double(n) * factor))); };
    ShopSize out;
    out.products = s(full.products, 24);
    // There must be at least one variant per product, and further down at least one line per sale
    // and per order. Rounding and the lower limits could otherwise break this in a small shop.
    out.variants = std::max(out.products, s(full.variants, 24));
    out.customers = s(full.customers, 10);
    out.sales = s(full.sales, 50);
    out.saleLines = std::max(out.sales, s(full.saleLines, 50));
    out.movements = s(full.movements, 100);
    out.activities = s(full.activities, 100);
    out.purchaseOrders = s(full.purchaseOrders, 5);
    out.purchaseOrderLines = std::max(out.purchaseOrders, s(full.purchaseOrderLines, 5));
    out.returns = s(full.returns, 5);
    return out;
}

qint64 GeneratedStore::totalRows() const {
    qint64 n = 0;
    for (qint64 r : rows) n += r;
    return n;
}

namespace {
// The tables of the record types, in schema order (the store keeps its schema to itself).
const char* const kTableNames[vl::kEntityCount] = {
    "AppSettings", "User", "Category", "Supplier", "StorageLocation", "Tax", "TaxGroup", "Product", "ProductVariant",
    "StockMovement", "ActivityEntry", "Sale", "SaleLine", "SaleReturn", "SaleReturnLine", "Customer", "PurchaseOrder",
    "PurchaseOrderLine", "ReorderApproval"};
} // namespace

QString schemaTag() {
    // Hashes the statements that create the tables, each followed by a line break so that the
    // boundaries between them count. The first eight hexadecimal digits serve as a tag that
    // changes with the schema.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const std::string& ddl : vl::schemaDDL()) {
        hash.addData(QByteArrayView(ddl.data(), qsizetype(ddl.size())));
        hash.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(hash.result().toHex().left(8));
}

QString GeneratedStore::summary() const {
    QString out;
    // rows and kTableNames share one index, so the names have to stay in the order in which the
    // counts were taken. The width of -20 aligns the names to the left.
    for (int i = 0; i < vl::kEntityCount; ++i)
        out += QStringLiteral("%1 %2\n").arg(QString::fromLatin1(kTableNames[i]), -20).arg(rows[size_t(i)]);
    out += QStringLiteral("%1 %2\n").arg(QStringLiteral("total"), -20).arg(totalRows());
    out += QStringLiteral("%1 %2 MB\n").arg(QStringLiteral("file"), -20).arg(double(fileBytes) / 1e6, 0, 'f', 1);
    return out;
}

// Generates into a new file, then measures it and counts the rows. The inner block matters: it
// destroys the generator and lets go of the store before the size is read and the file is opened a
// second time.
GeneratedStore generateStore(const QString& path, const GeneratorOptions& options) {
    if (QFileInfo::exists(path))
        throw vl::StoreError(vl::StoreError::Kind::Open, QStringLiteral("The generated store would replace an existing file."));
    QElapsedTimer clock;
    clock.start();
    {
        // Saving record by record is the app's way; the generator saves the years in a few large
        // transactions, which the store's own API allows just the same.
        auto store = vl::Store::open(path);
        ShopGenerator generator(*store, options);
        generator.run();
    }
    GeneratedStore out;
    out.path = path;
    // Stopped before the rows are counted, so it covers generating and letting go of the store,
    // but not the checks that follow.
    out.seconds = double(clock.elapsed()) / 1000.0;
    out.fileBytes = QFileInfo(path).size();
    // Read-write, though it only reads: the last connection to close then removes the WAL files.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        for (int i = 0; i < vl::kEntityCount; ++i) {
            // Table names can't be bound as parameters, so the name goes into the text; it comes
            // from the fixed list above and not from outside.
            const std::string sql = std::string("SELECT count(*) FROM \"") + kTableNames[i] + "\"";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                out.rows[size_t(i)] = sqlite3_column_int64(st, 0);
            // Also runs when preparing failed, as SQLite accepts a null statement here and does
            // nothing.
            sqlite3_finalize(st);
        }
    }
    // Outside the condition on purpose: SQLite usually hands out a connection even when opening
    // fails, and that one has to be closed too.
    sqlite3_close(db);
    return out;
}

} // namespace vlbench
