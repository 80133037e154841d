#include "services/CustomerService.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "utilities/Formatting.h"
#include "utilities/TextRules.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vl {

namespace {

bool mayEditCustomers(const User* by) { return userCan(by, Permission::editCustomers); }

// "yyyy-MM-dd" of the moment's day in UTC, worked out without a time-zone conversion: an export of
// every customer writes forty thousand of them.
QString utcDay(Instant moment) {
    using namespace std::chrono;
    const qint64 ms = qint64(std::llround(moment.secs * 1000.0));
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const year_month_day ymd(floor<days>(sys_seconds(seconds(secs))));
    char16_t buf[10];
    auto put = [&buf](int pos, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) buf[pos + i] = char16_t(u'0' + value % 10);
    };
    const int year = int(ymd.year());
    if (year < 0 || year > 9999)   // outside four digits: the general form
        return QLocale::c().toString(moment.toDateTime().toTimeZone(QTimeZone::utc()).date(), QStringLiteral("yyyy-MM-dd"));
    put(0, year, 4);
    buf[4] = u'-';
    put(5, int(unsigned(ymd.month())), 2);
    buf[7] = u'-';
    put(8, int(unsigned(ymd.day())), 2);
    return QString(reinterpret_cast<const QChar*>(buf), 10);
}

double roundedAwayFromZero(double amount) { return std::round(amount * 100) / 100; }

// What the figures ask of the store: the sales of a customer (the walk-in sales, most of them, are
// skipped in the index), and what came back, per the customer of the sale it came back from.
const Filter<Sale> kCustomersSales = Filter<Sale>::ne(Sale::F::customer, nullptr);
const GroupBy<SaleReturn> kReturnsBySaleCustomer =
    GroupBy<SaleReturn>{{}, {SaleReturn::F::total}, {}, SaleReturn::F::sale}.byOwnerField(Sale::F::customer);

} // namespace

// MARK: - Draft and errors

CustomerDraft::CustomerDraft(const Customer* customer)
    : customerID(customer->id()), name(customer->name()), phone(customer->phone()), email(customer->email()),
      address(customer->address()), notes(customer->notes()) {}

CustomerError CustomerError::phoneInUse(const QString& otherName) {
    return {Kind::phoneInUse, QStringLiteral("That phone number already belongs to ") + otherName +
                                  QStringLiteral(". Open that customer instead, or check the number.")};
}
CustomerError CustomerError::hasSales(qint64 count) {
    return {Kind::hasSales, QStringLiteral("This customer has ") + QString::number(count) +
                                (count == 1 ? QStringLiteral(" sale") : QStringLiteral(" sales")) +
                                QStringLiteral(", so they can't be deleted. Archive them instead; their sales keep their name.")};
}
CustomerError CustomerError::missingName() { return {Kind::missingName, QStringLiteral("Enter the customer's name.")}; }
CustomerError CustomerError::badEmail() {
    return {Kind::badEmail, QStringLiteral("That email address doesn't look right.")};
}
CustomerError CustomerError::notAllowed() {
    return {Kind::notAllowed, QStringLiteral("Only an admin or manager can change customers.")};
}

// MARK: - Reading

QString CustomerService::phoneKey(const QString& phone) {
    QString digits;
    digits.reserve(phone.size());
    // Each number code point is a character of its own (none of them combines), so counting code
    // points here counts characters.
    qsizetype count = 0;
    for (uint cp : phone.toUcs4()) {
        if (!TextRules::isNumber(char32_t(cp))) continue;
        digits.append(QStringView(QChar::fromUcs4(char32_t(cp))));
        ++count;
    }
    // The country code is recognised only where it stands first, before zeros are dropped.
    if (count > 9 && digits.startsWith(QLatin1String("233"))) digits.remove(0, 3);
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits[zeros] == u'0') ++zeros;
    digits.remove(0, zeros);
    return digits;
}

CustomerService::CustomerService(Store& store) : store_(store) {
    // The order of the store's localized sort: as a person sorts names, digits as numbers.
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

const std::vector<CustomerService::Entry>& CustomerService::entries() {
    if (entriesValid_ && entriesGeneration_ == store_.generation(Entity::Customer)) return entries_;
    entries_.clear();
    entriesValid_ = false;
    std::vector<Customer*> customers;
    try {
        customers = store_.fetch<Customer>();
    } catch (const StoreError&) {
        return entries_;   // unreadable: nothing to list, and the next call tries again
    }

    // Only a customer whose name or phone changed gets new keys: the keys depend on nothing else.
    // Sized first: the pointers taken below must not move.
    size_t maxPk = 0;
    for (const Customer* c : customers) maxPk = std::max(maxPk, size_t(c->pk()));
    if (keysByPk_.size() <= maxPk) keysByPk_.resize(maxPk + 1 + maxPk / 2);
    std::vector<const Keys*> keyOf;
    keyOf.reserve(customers.size());
    for (Customer* c : customers) {
        std::optional<Keys>& k = keysByPk_[size_t(c->pk())];
        if (!k || k->name != c->name()) {
            // The key of the lower-cased name: not every collation backend applies the case setting
            // to sort keys, only to compare().
            const QString lower = c->name().toLower();
            k.emplace(Keys{c->name(), c->phone(), lower, phoneKey(c->phone()), collator_.sortKey(lower)});
        } else if (k->phone != c->phone()) {
            k->phone = c->phone();
            k->phoneKey = phoneKey(k->phone);
        }
        keyOf.push_back(&*k);
    }

    // Stable over the store's order, like every sorted fetch, so equal names keep one order.
    std::vector<size_t> order(customers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keyOf[a]->sortKey.compare(keyOf[b]->sortKey) < 0; });
    entries_.reserve(order.size());
    for (size_t i : order) entries_.push_back({customers[i], keyOf[i]});
    entriesGeneration_ = store_.generation(Entity::Customer);
    entriesValid_ = true;
    return entries_;
}

std::vector<Customer*> CustomerService::all() {
    std::vector<Customer*> out;
    const auto& list = entries();
    out.reserve(list.size());
    for (const Entry& e : list) out.push_back(e.customer);
    return out;
}

Customer* CustomerService::customer(const QUuid& id) {
    try {
        return store_.byId<Customer>(id);
    } catch (const StoreError&) {
        return nullptr;
    }
}

std::vector<Customer*> CustomerService::matches(const QString& text, int limit) {
    std::vector<Customer*> found;
    const QString typed = TextRules::trimmed(text).toLower();
    if (typed.isEmpty() || limit <= 0) return found;
    const QString key = phoneKey(typed);
    const bool byPhone = key.toUcs4().size() > 2;
    for (const Entry& e : entries()) {
        if (e.customer->isArchived()) continue;
        if (e.keys->lowerName.contains(typed) || (byPhone && e.keys->phoneKey.contains(key))) {
            found.push_back(e.customer);
            if (int(found.size()) >= limit) break;
        }
    }
    return found;
}

// MARK: - Changing

void CustomerService::validate(const CustomerDraft& draft) {
    if (TextRules::trimmed(draft.name).isEmpty()) throw CustomerError::missingName();
    const QString key = phoneKey(draft.phone);
    if (!key.isEmpty()) {
        for (const Entry& e : entries()) {
            if (draft.customerID && e.customer->id() == *draft.customerID) continue;
            if (e.keys->phoneKey == key) throw CustomerError::phoneInUse(e.customer->name());
        }
    }
    const QString email = TextRules::trimmed(draft.email);
    if (!email.isEmpty() &&
        (!email.contains(u'@') || !email.contains(u'.') || email.contains(u' ')))
        throw CustomerError::badEmail();
}

Customer* CustomerService::save(const CustomerDraft& draft, const User* by) {
    Customer* existing = draft.customerID ? customer(*draft.customerID) : nullptr;
    if (existing ? !mayEditCustomers(by) : !by) throw CustomerError::notAllowed();
    validate(draft);

    const QString name = TextRules::trimmed(draft.name);
    const QString phone = TextRules::trimmed(draft.phone);
    const QString email = TextRules::trimmed(draft.email);
    const QString address = TextRules::trimmed(draft.address);
    const QString notes = TextRules::trimmed(draft.notes);

    QStringList changed;
    if (existing) {
        if (existing->name() != name) changed << QStringLiteral("name");
        if (existing->phone() != phone) changed << QStringLiteral("phone");
        if (existing->email() != email) changed << QStringLiteral("email");
        if (existing->address() != address) changed << QStringLiteral("address");
        if (existing->notes() != notes) changed << QStringLiteral("notes");
    }

    Customer* c = existing;
    saveOrRollBack(store_, [&] {
        if (!c) {
            c = store_.create<Customer>(name, false);
            store_.insert(c);
        }
        c->setName(name);
        c->setPhone(phone);
        c->setEmail(email);
        c->setAddress(address);
        c->setNotes(notes);
        if (!existing)
            logActivity(store_, ActivityKind::customer, QStringLiteral("Added customer ") + name, phone, by);
        else if (!changed.isEmpty())
            logActivity(store_, ActivityKind::customer, QStringLiteral("Updated customer ") + name,
                        changed.join(QStringLiteral(", ")), by);
    });
    return c;
}

void CustomerService::setArchived(Customer* customer, bool archived, const User* by) {
    if (!mayEditCustomers(by)) throw CustomerError::notAllowed();
    saveOrRollBack(store_, [&] {
        customer->setIsArchived(archived);
        logActivity(store_, ActivityKind::customer,
                    (archived ? QStringLiteral("Archived") : QStringLiteral("Restored")) +
                        QStringLiteral(" customer ") + customer->name(),
                    QString(), by);
    });
}

void CustomerService::deleteCustomer(Customer* customer, const User* by) {
    if (!mayEditCustomers(by)) throw CustomerError::notAllowed();
    if (const qint64 sales = customer->saleCount(); sales > 0) throw CustomerError::hasSales(sales);
    const QString name = customer->name();
    saveOrRollBack(store_, [&] {
        store_.remove(customer);
        logActivity(store_, ActivityKind::customer, QStringLiteral("Deleted customer ") + name, QString(), by);
    });
}

// MARK: - Export

QHash<const Customer*, CustomerService::Figures> CustomerService::figuresOfAll(Store& store) {
    // Counted and summed by the store, in SQL while the sales and returns are not in memory, unsaved
    // work included: no sale or return is read for it. A return whose sale is gone, or was a walk-in
    // sale, counts for nobody (key 0).
    const GroupedSums bought = store.sumsBy<Sale>(kCustomersSales, Sale::F::customer, {Sale::F::total});
    QHash<qint64, double> returned;
    for (const Group& g : store.groups<SaleReturn>({}, kReturnsBySaleCustomer))
        if (const qint64 customerPk = std::get<qint64>(g.key.front())) returned.insert(customerPk, g.value(0));
    QHash<const Customer*, Figures> figures;
    for (const auto& [customerPk, sums] : bought.byKey()) {
        if (customerPk == 0) continue;
        const Customer* c = store.byPersistentId<Customer>(PersistentId{Entity::Customer, customerPk});
        if (!c || !c->isLive()) continue;
        figures.insert(c, Figures{sums.count, roundedAwayFromZero(sums.value(0) - returned.value(customerPk))});
    }
    return figures;
}

std::array<quint64, 3> CustomerService::figuresGenerations() const {
    return {store_.generation(Entity::Customer), store_.generation(Entity::Sale), store_.generation(Entity::SaleReturn)};
}

void CustomerService::prepareFigures() {
    if (figuresAt_ == figuresGenerations()) return;
    try {
        store_.sumsByAhead<Sale>(kCustomersSales, Sale::F::customer, {Sale::F::total});
        store_.groupsAhead<SaleReturn>({}, kReturnsBySaleCustomer);
    } catch (const StoreError&) {
        // figures() meets the same and says so
    }
}

const QHash<const Customer*, CustomerService::Figures>& CustomerService::figures() {
    const std::array<quint64, 3> now = figuresGenerations();
    if (now != figuresAt_) {
        figures_ = figuresOfAll(store_);
        figuresAt_ = now;
    }
    return figures_;
}

std::vector<QStringList> CustomerService::exportRows(const std::vector<Customer*>& customers) {
    std::vector<QStringList> rows;
    rows.reserve(customers.size());
    for (const Customer* c : customers) {
        const double spent = c->totalSpent();
        std::optional<Instant> last;
        for (const Sale* s : c->sales())
            if (!last || s->saleDateInstant() > *last) last = s->saleDateInstant();
        rows.push_back({c->name(), c->phone(), c->email(), c->address(), c->notes(),
                        QString::number(c->saleCount()),
                        Fixed::twoDecimals(spent),
                        last ? utcDay(*last) : QString(),
                        c->isArchived() ? QStringLiteral("Archived") : QStringLiteral("Active"),
                        utcDay(c->createdAtInstant())});
    }
    return rows;
}

} // namespace vl
