/*
 * Checks how customers are validated, saved, archived, deleted, searched, exported and totalled,
 * with a store file in a temporary folder for each fixture test. Test data mostly goes straight
 * into the store through addCustomer() and addSale(), past the service and its log, so an entry in
 * log() comes from the call under test. Refusals are caught by errorOf() and compared by kind and
 * sentence. The figures are compared with each customer's own, or with a slow sum over the
 * returns, while edits are unsaved, after a rollback and after reopening the file.
 */
#include "services/CustomerService.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>

using namespace vl;

// Readable failures: texts print as text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One user for each role the service tells apart: admins and managers may edit, archive and delete
// customers, while a clerk may add them but not change them.
class CustomerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = Store::open(dir.file("inventory.store"));
        admin = addUser("Ama", "admin");
        manager = addUser("Kofi", "manager");
        clerk = addUser("Esi", "clerk");
    }

    // Saves at once, so that a later rollback can't take the user away and hasChanges() is false
    // when the test proper begins.
    User* addUser(const QString& name, const QString& role) {
        auto* u = store->create<User>();
        u->setName(name);
        u->setUsername(name.toLower());
        u->setRoleRaw(role);
        store->insert(u);
        store->save();
        return u;
    }

    // Writes past the service: nothing is validated or logged, no user is needed, and an archived
    // customer can be made in one step.
    Customer* addCustomer(const QString& name, const QString& phone = {}, bool archived = false) {
        auto* c = store->create<Customer>();
        c->setName(name);
        c->setPhone(phone);
        c->setIsArchived(archived);
        store->insert(c);
        store->save();
        return c;
    }

    // A null customer makes a walk-in sale. Every sale made here has the number S-1, so a test has
    // to keep the pointer or find a sale by something else, such as its total.
    Sale* addSale(Customer* c, double total, const QDateTime& day) {
        auto* s = store->create<Sale>();
        s->setNumber("S-1");
        s->setTotal(total);
        s->setSaleDate(day);
        s->setCustomer(c);
        store->insert(s);
        store->save();
        return s;
    }

    // Keeps the order of the list, so a comparison checks the sorting as well as the names.
    static QStringList names(const std::vector<Customer*>& list) {
        QStringList out;
        for (const Customer* c : list) out << c->name();
        return out;
    }

    // No sort is asked for; the tests expect the entries oldest first.
    std::vector<ActivityEntry*> log() {
        return store->fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::kindRaw, "customer"));
    }

    // Declared before store because members are destroyed in reverse order: the store has to be
    // gone before its folder is.
    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
    User* admin = nullptr;
    User* manager = nullptr;
    User* clerk = nullptr;
};

// Sets no customerID, so a save takes the draft for a new customer. CustomerDraft(c) is the way to
// get an edit of a stored one.
CustomerDraft draftOf(const QString& name, const QString& phone = {}, const QString& email = {}) {
    CustomerDraft d;
    d.name = name;
    d.phone = phone;
    d.email = email;
    return d;
}

// Returns nothing if the call went through. Other exceptions, such as StoreError, aren't caught
// here and fail the test.
std::optional<CustomerError> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CustomerError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

TEST(CustomerPhoneKey, DigitsWithoutCountryCodeAndLeadingZeros) {
    // The keys come out as if separators were dropped, then one leading 233, then leading zeros:
    // +233 24 123 4567 becomes 233241234567 and then 241234567, the same key as 024 123 4567. The
    // order matters: 00233 24 123 4567 doesn't begin with 233, so it loses its zeros but keeps the
    // code. 233 and 233123 keep theirs because too few digits follow, and zeros alone leave an
    // empty key.
    const std::vector<std::pair<QString, QString>> cases = {
        {"024 123 4567", "241234567"},  {"+233 24 123 4567", "241234567"}, {"(0)24-123-4567", "241234567"},
        {"233", "233"},                 {"00233 24 123 4567", "233241234567"}, {"000", ""},
        {"", ""},                       {"233 123", "233123"},
        // Digits of other scripts and other numbers are kept as they are.
        {QString::fromUtf8("٠٢٤ ١٢٣"), QString::fromUtf8("٠٢٤١٢٣")}, {QString::fromUtf8("1½"), QString::fromUtf8("1½")},
    };
    for (const auto& [typed, key] : cases) EXPECT_EQ(CustomerService::phoneKey(typed), key) << typed.toStdString();
}

TEST_F(CustomerServiceTest, EveryRefusalHasItsSentence) {
    // Archived, to show that a number stays taken after its owner is archived.
    Customer* old = addCustomer("Abena Owusu", "024 123 4567", true);
    Customer* one = addCustomer("One Sale");
    addSale(one, 10, QDateTime::currentDateTime());
    Customer* three = addCustomer("Three Sales");
    // One customer with a single sale and one with three bring out both the singular and the
    // plural wording of the refusal.
    for (int i = 0; i < 3; ++i) addSale(three, 10, QDateTime::currentDateTime());
    CustomerService service(*store);

    // This edit has two faults when a clerk saves it, the missing permission and the blank name,
    // so the error tells which is checked first.
    CustomerDraft edit(old);
    edit.name = "   ";
    struct Case {
        const char* what;
        std::function<void()> call;
        CustomerError::Kind kind;
        QString sentence;
    };
    const QString notAllowed = "Only an admin or manager can change customers.";
    const QString badEmail = "That email address doesn't look right.";
    // The calls run in the loop below, while the locals they refer to are still alive. The phone
    // case gets as far as the number check because a clerk may add customers; its +233 form has
    // the same key, 241234567, as the stored 024 form. The clerk's attempt to delete One Sale also
    // breaks two rules, and the permission is reported before the sale.
    const std::vector<Case> cases = {
        {"phone of an archived customer", [&] { service.save(draftOf("New", "+233 24 123 4567"), clerk); },
         CustomerError::Kind::phoneInUse,
         "That phone number already belongs to Abena Owusu. Open that customer instead, or check the number."},
        {"one sale", [&] { service.deleteCustomer(one, admin); }, CustomerError::Kind::hasSales,
         "This customer has 1 sale, so they can't be deleted. Archive them instead; their sales keep their name."},
        {"three sales", [&] { service.deleteCustomer(three, manager); }, CustomerError::Kind::hasSales,
         "This customer has 3 sales, so they can't be deleted. Archive them instead; their sales keep their name."},
        {"blank name", [&] { service.save(draftOf(" \t "), clerk); }, CustomerError::Kind::missingName,
         "Enter the customer's name."},
        {"no point", [&] { service.save(draftOf("N", "", "ama@mail"), clerk); }, CustomerError::Kind::badEmail, badEmail},
        {"no at sign", [&] { service.save(draftOf("N", "", "ama.mail.com"), clerk); }, CustomerError::Kind::badEmail, badEmail},
        {"inner space", [&] { service.save(draftOf("N", "", "ama b@mail.com"), clerk); }, CustomerError::Kind::badEmail, badEmail},
        {"clerk edits", [&] { service.save(CustomerDraft(one), clerk); }, CustomerError::Kind::notAllowed, notAllowed},
        // The permission comes before the form.
        {"clerk edits with no name", [&] { service.save(edit, clerk); }, CustomerError::Kind::notAllowed, notAllowed},
        {"nobody adds", [&] { service.save(draftOf("N"), nullptr); }, CustomerError::Kind::notAllowed, notAllowed},
        {"nobody edits", [&] { service.save(CustomerDraft(one), nullptr); }, CustomerError::Kind::notAllowed, notAllowed},
        {"clerk archives", [&] { service.setArchived(one, true, clerk); }, CustomerError::Kind::notAllowed, notAllowed},
        {"clerk deletes", [&] { service.deleteCustomer(one, clerk); }, CustomerError::Kind::notAllowed, notAllowed},
        {"nobody restores", [&] { service.setArchived(old, false, nullptr); }, CustomerError::Kind::notAllowed, notAllowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = errorOf(c.call);
        // Stops the test, because the error is dereferenced on the next lines.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.sentence);
        // A refusal that came after a field had been set or an object created would show here as a
        // pending change.
        EXPECT_FALSE(store->hasChanges());
    }
    EXPECT_TRUE(log().empty());
    // The three customers added above: no refused draft got in and nobody was deleted.
    EXPECT_EQ(store->count<Customer>(), 3);
}

TEST_F(CustomerServiceTest, AcceptedEmailsAndOwnPhone) {
    Customer* kwame = addCustomer("Kwame", "024 123 4567");
    CustomerService service(*store);
    // A blank address means none and is accepted. Otherwise an at sign and a point anywhere are
    // enough, even with the point in front as in ama.b@mail, whereas ama@mail is refused in the
    // test above for having no point.
    for (const QString& email : {QString(""), QString("  "), QString("ama@mail.com"), QString("ama.b@mail"),
                                 QString("x.y@z")})
        EXPECT_NO_THROW(service.validate(draftOf("N", "", email))) << email.toStdString();
    // Editing a customer without changing the phone does not collide with itself.
    EXPECT_NO_THROW(service.validate(CustomerDraft(kwame)));
}

TEST_F(CustomerServiceTest, SavingNewAndEditedCustomers) {
    CustomerService service(*store);
    // Outer blanks and line breaks are cut from each text field on saving, so the values expected
    // below have none.
    CustomerDraft d = draftOf("  Abena  ", " 024 123 4567 ", " abena@mail.com ");
    d.address = "  Accra ";
    d.notes = "\n\nLikes blue\n\n";
    Customer* c = service.save(d, clerk);   // a clerk adds customers while selling
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(c->name(), "Abena");
    EXPECT_EQ(c->phone(), "024 123 4567");
    EXPECT_EQ(c->email(), "abena@mail.com");
    EXPECT_EQ(c->address(), "Accra");
    EXPECT_EQ(c->notes(), "Likes blue");
    EXPECT_FALSE(c->isArchived());
    EXPECT_FALSE(c->isSample());

    // Differs from the stored name by outer blanks alone, which don't count as a change.
    CustomerDraft same(c);
    same.name = " Abena ";
    EXPECT_EQ(service.save(same, manager), c);   // nothing changed: saved, not logged

    CustomerDraft edit(c);
    edit.name = "Abena Mensah";
    edit.notes = "Likes red";
    service.save(edit, admin);
    EXPECT_EQ(c->name(), "Abena Mensah");

    const auto entries = log();
    // Three saves but two entries, as the unchanged one in between left none.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->summary(), "Added customer Abena");
    // A new customer's details show the phone number, while those of an edit list the fields that
    // changed.
    EXPECT_EQ(entries[0]->details(), "024 123 4567");
    EXPECT_EQ(entries[0]->userName(), "Esi");
    EXPECT_EQ(entries[1]->summary(), "Updated customer Abena Mensah");
    EXPECT_EQ(entries[1]->details(), "name, notes");
    EXPECT_EQ(entries[1]->userName(), "Ama");

    // A draft whose customer is gone is saved as a new customer, so a clerk may save it.
    CustomerDraft gone = draftOf("Yaw");
    gone.customerID = QUuid::createUuid();
    Customer* yaw = service.save(gone, clerk);
    // The id that was not found is dropped and not handed on to the new customer.
    EXPECT_NE(yaw->id(), *gone.customerID);
    EXPECT_EQ(store->count<Customer>(), 2);
}

TEST_F(CustomerServiceTest, ArchivingRestoringAndDeleting) {
    Customer* c = addCustomer("Abena");
    CustomerService service(*store);
    service.setArchived(c, true, manager);
    service.setArchived(c, true, manager);   // already archived: logged again
    EXPECT_TRUE(c->isArchived());
    service.setArchived(c, false, admin);
    EXPECT_FALSE(c->isArchived());
    // Goes through because Abena has no sales; a single one would be refused with hasSales.
    service.deleteCustomer(c, admin);
    EXPECT_EQ(store->count<Customer>(), 0);
    EXPECT_FALSE(store->hasChanges());

    // The entry for the deletion outlives the customer, since the name is part of its text.
    QStringList summaries;
    for (const ActivityEntry* e : log()) summaries << e->summary();
    EXPECT_EQ(summaries, QStringList({"Archived customer Abena", "Archived customer Abena", "Restored customer Abena",
                                      "Deleted customer Abena"}));
}

TEST_F(CustomerServiceTest, MatchingWhileTyping) {
    // The phone keys are, in the order added, 244555111, 202441234, 500000000, 244999999 and
    // 240000000. Three contain 244, but one of those belongs to an archived customer.
    addCustomer("ama serwaa", "0244 555 111");
    addCustomer("Kwame Asante", "+233 20 244 1234");
    addCustomer("Abena Owusu", "050 000 0000");
    addCustomer("Old Amanda", "0244 999 999", true);
    addCustomer("Zara", "024 000 0000");
    CustomerService service(*store);

    // all() includes archived customers and sorts without regard to case; by plain character codes
    // "ama serwaa" would come after Zara.
    EXPECT_EQ(names(service.all()), QStringList({"Abena Owusu", "ama serwaa", "Kwame Asante", "Old Amanda", "Zara"}));
    // Old Amanda contains "ama" too, but matches() leaves archived customers out.
    EXPECT_EQ(names(service.matches("AMA", 6)), QStringList({"ama serwaa"}));
    EXPECT_EQ(names(service.matches("WAME A", 6)), QStringList({"Kwame Asante"}));
    EXPECT_EQ(names(service.matches("  sant \n", 6)), QStringList({"Kwame Asante"}));
    // Four active names contain an "a"; the limit keeps the first two in name order.
    EXPECT_EQ(names(service.matches("a", 2)), QStringList({"Abena Owusu", "ama serwaa"}));
    EXPECT_TRUE(service.matches("a", 0).empty());
    EXPECT_TRUE(service.matches("   ", 6).empty());
    // "024" is the key "24": too short to search by phone; "0244" is "244", inside two active numbers.
    EXPECT_TRUE(service.matches("024", 6).empty());
    EXPECT_EQ(names(service.matches("0244", 6)), QStringList({"ama serwaa", "Kwame Asante"}));

    // The cached keys follow every change of the customers.
    Customer* zara = store->first<Customer>(Filter<Customer>::eq(Customer::F::name, "Zara"));
    // Amara now matches both by name and by phone, as 0277 244 000 has the key 277244000 with 244
    // inside. Neither change is saved, yet the next searches must see both.
    zara->setName("Amara");
    zara->setPhone("0277 244 000");
    EXPECT_EQ(names(service.matches("ama", 6)), QStringList({"ama serwaa", "Amara"}));
    EXPECT_EQ(names(service.matches("0244", 6)), QStringList({"ama serwaa", "Amara", "Kwame Asante"}));
    store->rollback();
    // The rollback turns Amara back into Zara, so keys built in between must not be used again.
    EXPECT_EQ(names(service.matches("ama", 6)), QStringList({"ama serwaa"}));
    service.save(draftOf("Amadou"), clerk);
    // The new customer is found straight after the save. "ama serwaa" stays ahead of "Amadou"
    // because a space sorts before a letter.
    EXPECT_EQ(names(service.matches("ama", 6)), QStringList({"ama serwaa", "Amadou"}));
}

TEST_F(CustomerServiceTest, ExportRows) {
    Customer* plain = addCustomer("Abena", "024 123 4567");
    plain->setEmail("a@b.c");
    // The line break and the quotes come back unchanged: the rows hold raw text, and escaping for
    // a file format is left to whoever writes them out.
    plain->setNotes("Line one\nLine \"two\"");
    // Late on 29 February in UTC. In a zone an hour or more to the east it is already 1 March, so
    // the expected date is the UTC day.
    plain->setCreatedAt(QDateTime(QDate(2024, 2, 29), QTime(23, 30), QTimeZone::utc()));
    store->save();
    Customer* buyer = addCustomer("Kwame", "", true);
    buyer->setCreatedAt(QDateTime(QDate(2023, 1, 5), QTime(8, 0), QTimeZone::utc()));
    addSale(buyer, 100.10, QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
    Sale* late = addSale(buyer, 20.25, QDateTime(QDate(2024, 5, 31), QTime(23, 59), QTimeZone::utc()));
    auto* ret = store->create<SaleReturn>();
    // The total spent becomes 100.10 + 20.25 - 5.05 = 115.30. A return lowers the sum but not the
    // number of sales, which stays 2.
    ret->setTotal(5.05);
    ret->setSale(late);
    store->save();

    Customer* early = addCustomer("Yaa");
    // Turning -400 ms into whole seconds by rounding towards zero would give 0 and the date
    // 1970-01-01; rounding down gives the right day.
    early->setCreatedAt(QDateTime::fromMSecsSinceEpoch(-400, QTimeZone::utc()));   // before 1970 by under a second
    store->save();

    // Rows follow the order of the list passed in and aren't sorted by name.
    const auto rows = CustomerService::exportRows({buyer, plain, early});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].last(), "1969-12-31");
    EXPECT_EQ(rows[0], QStringList({"Kwame", "", "", "", "", "2", "115.30", "2024-05-31", "Archived", "2023-01-05"}));
    EXPECT_EQ(rows[1], QStringList({"Abena", "024 123 4567", "a@b.c", "", "Line one\nLine \"two\"", "0", "0.00", "",
                                    "Active", "2024-02-29"}));
}

// The figures of every customer together are each customer's own, with unsaved sales, returns,
// deletions and moves between customers seen at once, and again from the file after a reopen.
TEST_F(CustomerServiceTest, FiguresOfAllCustomersAreEachCustomersOwn) {
    Customer* abena = addCustomer("Abena");
    Customer* kwame = addCustomer("Kwame");
    Customer* none = addCustomer("Never Bought");
    const QDateTime day(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
    // Amounts such as 100.10 and 0.20 have no exact value as a double, so a sum needs rounding to
    // equal 90.2 exactly, as is expected below.
    Sale* a1 = addSale(abena, 100.10, day);
    addSale(abena, 0.20, day.addDays(1));
    Sale* k1 = addSale(kwame, 45.55, day);
    addSale(nullptr, 9.99, day);   // a walk-in sale counts for nobody
    auto refund = [this](Sale* s, double total) {
        auto* r = store->create<SaleReturn>();
        r->setTotal(total);
        r->setSale(s);
        store->insert(r);
    };
    refund(a1, 10.05);
    // A second return on the same sale, so both must be taken off: 100.10 + 0.20 - 10.05 - 0.05 =
    // 90.20 for Abena.
    refund(a1, 0.05);
    store->save();

    // A customer without an entry gets a default Figures from value(), which must equal their own
    // count and total. Customers are fetched anew on each run, so the check also works after the
    // store has been reopened.
    auto expectEachOwn = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto figures = CustomerService::figuresOfAll(*store);
        EXPECT_FALSE(figures.contains(nullptr));
        for (const Customer* c : store->fetch<Customer>()) {
            SCOPED_TRACE(c->name().toStdString());
            const CustomerService::Figures f = figures.value(c);
            EXPECT_EQ(f.saleCount, c->saleCount());
            EXPECT_EQ(f.totalSpent, c->totalSpent());
        }
    };
    expectEachOwn("saved");
    EXPECT_EQ(CustomerService::figuresOfAll(*store).value(abena).totalSpent, 90.2);
    EXPECT_FALSE(CustomerService::figuresOfAll(*store).contains(none));

    // Unsaved: a new sale, a sale moved to another customer, a total changed, a return, a deletion.
    Sale* k2 = store->create<Sale>();
    k2->setNumber("S-2");
    k2->setTotal(3.30);
    k2->setSaleDate(day);
    k2->setCustomer(kwame);
    store->insert(k2);
    // Moves Kwame's one saved sale to a customer who had none and who must now gain an entry.
    k1->setCustomer(none);
    a1->setTotal(200);
    refund(k2, 1.10);
    // Comparing doubles for equality finds the sale because 0.20 is the same literal it was
    // created with.
    store->remove(store->first<Sale>(Filter<Sale>::eq(Sale::F::total, 0.20)));
    // Abena should now have 200 - 10.10 = 189.90 from one sale, Kwame 3.30 - 1.10 = 2.20, and
    // Never Bought 45.55.
    expectEachOwn("unsaved");
    EXPECT_EQ(CustomerService::figuresOfAll(*store).value(none).saleCount, 1);
    store->rollback();
    expectEachOwn("rolled back");

    const QString path = store->filePath();
    // Lets go of the file before it is opened again. Objects from the old store can't be used
    // after this, which is why Abena is looked up anew below.
    store.reset();
    store = Store::open(path);
    expectEachOwn("reopened");
    abena = store->first<Customer>(Filter<Customer>::eq(Customer::F::name, "Abena"));
    EXPECT_EQ(CustomerService::figuresOfAll(*store).value(abena).saleCount, 2);
}

// What came back is counted for the customer of the sale it came back from, as the link reads at
// that moment: a return moved to another customer's sale, a sale with returns moved to another
// customer, a customer removed with sales and returns, a return on a walk-in sale and a removed
// sale's returns, unsaved, rolled back, and saved. Each figure is the one reading every return
// (and its sale) gives.
TEST_F(CustomerServiceTest, FiguresCountReturnsForTheCustomerOfTheirSale) {
    Customer* abena = addCustomer("Abena");
    Customer* kwame = addCustomer("Kwame");
    Customer* efua = addCustomer("Efua");
    const QDateTime day(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
    Sale* a1 = addSale(abena, 50.00, day);
    Sale* a2 = addSale(abena, 20.40, day.addDays(1));
    Sale* k1 = addSale(kwame, 31.15, day);
    Sale* e1 = addSale(efua, 12.00, day);
    Sale* walkIn = addSale(nullptr, 9.99, day);
    auto refund = [this](Sale* s, double total) {
        auto* r = store->create<SaleReturn>();
        r->setTotal(total);
        r->setSale(s);
        store->insert(r);
        // Handed back so that a later step can move the return to another sale.
        return r;
    };
    SaleReturn* r1 = refund(a1, 5.05);
    refund(a2, 0.40);
    refund(k1, 1.15);
    refund(e1, 2.00);
    store->save();

    // Every live return read with its sale, added up per customer.
    auto byReadingEveryReturn = [this] {
        // Works out the expected totals the slow way, from the sales and returns themselves and
        // without CustomerService.
        QHash<const Customer*, CustomerService::Figures> out;
        QHash<const Customer*, double> returned;
        for (const SaleReturn* r : store->fetch<SaleReturn>())
            if (const Sale* s = r->sale(); s && s->isLive() && s->customer()) returned[s->customer()] += r->total();
        for (const Customer* c : store->fetch<Customer>()) {
            double bought = 0;
            for (const Sale* s : c->sales()) bought += s->total();
            // A customer without sales gets no entry, just as in figuresOfAll(). The difference is
            // rounded to two decimals because cents don't add up exactly in doubles.
            if (!c->sales().empty()) out.insert(c, {c->saleCount(), std::round((bought - returned.value(c)) * 100) / 100});
        }
        return out;
    };
    auto expectAsRead = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto figures = CustomerService::figuresOfAll(*store);
        const auto read = byReadingEveryReturn();
        // Equal sizes, together with finding each key below, mean that both sides hold the same
        // customers and none extra.
        EXPECT_EQ(figures.size(), read.size());
        for (auto it = read.begin(); it != read.end(); ++it) {
            SCOPED_TRACE(it.key()->name().toStdString());
            ASSERT_TRUE(figures.contains(it.key()));
            EXPECT_EQ(figures.value(it.key()).saleCount, it->saleCount);
            EXPECT_EQ(figures.value(it.key()).totalSpent, it->totalSpent);
            EXPECT_EQ(figures.value(it.key()).totalSpent, it.key()->totalSpent());
        }
    };
    expectAsRead("saved");
    // Both of Abena's returns come off: 50.00 + 20.40 - 5.05 - 0.40 = 64.95.
    EXPECT_EQ(CustomerService::figuresOfAll(*store).value(abena).totalSpent, 64.95);

    // Run twice, once to be rolled back and once to be saved. Abena is left with a1 alone, 50.00,
    // and Efua with a2 less its return, 20.40 - 0.40 = 20.00. r1 ends up counting for nobody,
    // because k1 loses its customer when Kwame is removed.
    auto edit = [&] {
        r1->setSale(k1);          // Abena's return now counts for Kwame
        a2->setCustomer(efua);    // with its return
        refund(walkIn, 1.00);     // counts for nobody
        store->remove(e1);        // Efua's own sale and its return go
        store->remove(kwame);     // Kwame's sales become walk-in sales
    };
    // The figures asked for ahead, with the edits made before they are read.
    CustomerService service(*store);
    // Asked for before the edits, so figures kept from this moment would be out of date. figures()
    // must still agree with a fresh count below.
    service.prepareFigures();
    edit();
    expectAsRead("unsaved");
    EXPECT_EQ(service.figures(), CustomerService::figuresOfAll(*store));
    EXPECT_EQ(CustomerService::figuresOfAll(*store).value(abena).totalSpent, 50.00);
    EXPECT_EQ(CustomerService::figuresOfAll(*store).value(efua).totalSpent, 20.00);
    EXPECT_FALSE(CustomerService::figuresOfAll(*store).contains(kwame));
    store->rollback();
    expectAsRead("rolled back");
    // Uses the same pointers as the first run, so the rollback must have brought back e1 and
    // Kwame, which that run had removed.
    edit();
    store->save();
    expectAsRead("saved again");

    const QString path = store->filePath();
    store.reset();
    // A new store has no objects in memory yet, so this last comparison rests on what was written
    // to the file.
    store = Store::open(path);
    expectAsRead("reopened");
}

TEST_F(CustomerServiceTest, FailedSaveLeavesNothingBehind) {
    Customer* c = addCustomer("Abena");
    CustomerService service(*store);
    // Lets the first statement through and fails the second, so the save has something to undo.
    // The counter lives in the lambda, and the new hook below starts again from 0.
    store->setFailStatement([n = 0]() mutable { return ++n == 2; });
    EXPECT_THROW(service.save(draftOf("Kwame", "020 111 2222"), clerk), StoreError);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<Customer>(), 1);
    // The search must not keep a customer whose save failed.
    EXPECT_TRUE(service.matches("kwame", 6).empty());

    store->setFailStatement([n = 0]() mutable { return ++n == 2; });
    // Abena has no sales and an admin may delete, so nothing but the failing statement can stop
    // this call.
    EXPECT_THROW(service.deleteCustomer(c, admin), StoreError);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<Customer>(), 1);
    // The log entry must fail together with the change it describes; otherwise the log would
    // report a customer added or deleted who wasn't.
    EXPECT_TRUE(log().empty());
}
