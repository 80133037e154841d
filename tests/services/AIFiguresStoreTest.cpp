// The AI figures the store adds up are the very figures of the walk over every sale and return: on a
// shop of fifteen months with fractional quantities (whose sums depend on the order they are added
// in), discounts, returns early and late, in part and in full, lines of one item twice in a sale,
// categories differing in case, archived and deleted items, and unsaved work of every kind.
#include "services/AIFigures.h"

#include "AIFiguresFixture.h"

#include <cmath>

using namespace vl;
using vltest::Line;

namespace {

class AIFiguresStoreTest : public vltest::AIFiguresFixture {
protected:
    AIFiguresStoreTest() {
        const char* skus[] = {"RICE-5", "OIL-1", "SUGAR", "MILO", "SOAP", "SALT"};
        for (int i = 0; i < 6; ++i) {
            auto* v = store->create<ProductVariant>(QString::fromLatin1(skus[i]), QStringList(), qint64(0));
            v->setTargetStock(20);
            store->insert(v);
            auto* p = store->create<Product>(QStringLiteral("Item ") + QString::fromLatin1(skus[i]));
            p->setPackSize(i % 2 ? 6 : 1);
            store->insert(p);
            v->setProduct(p);
            variants.push_back(v);
        }
        variants[3]->setIsArchived(true);
        // Fifteen months of a sale a day or so, then a few days beyond now.
        const char* categories[] = {"Grains", "Drinks", "drinks", ""};
        const double quantities[] = {1, 2, 0.1, 0.2, 0.3, 1.5, 0.7, 3};
        for (QDate day(2023, 12, 1); day <= QDate(2025, 3, 12); day = day.addDays(1)) {
            if (next() % 7 == 0) continue;
            std::vector<Line> lines;
            const int count = 1 + int(next() % 3);
            for (int i = 0; i < count; ++i) {
                const int item = int(next() % 6);
                const double q = quantities[next() % 8];
                const double net = std::round(q * (10 + item * 7.37) * 100 - double(next() % 90)) / 100;   // a discount off
                lines.push_back({QStringLiteral("Item %1").arg(item), QString::fromLatin1(skus[item]),
                                 QString::fromLatin1(categories[item % 4]), q, net, 4.1 + item, {}, variants[size_t(item)]});
            }
            if (next() % 9 == 0) lines.push_back(lines.front());   // the same item twice in one sale
            Sale* s = sale(QDateTime(day, QTime(8 + int(next() % 12), int(next() % 60))), lines);
            // Now and then something comes back: the same day, weeks later, in full.
            if (next() % 6 == 0) {
                SaleLine* l = s->lines().front();
                const double back = next() % 3 == 0 ? l->quantity() : std::min(l->quantity(), 0.1);
                giveBack(s->saleDate().addDays(qint64(next() % 40)), l,
                         {l->productName(), l->sku(), l->categoryName(), back, std::round(l->netAmount() * back / l->quantity() * 100) / 100,
                          l->unitCost()});
            }
        }
        store->save();
    }

    quint64 next() {
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed_ >> 33;
    }

    std::vector<ReorderService::Row> rows() const {
        std::vector<ReorderService::Row> out;
        for (ProductVariant* v : variants) {
            if (!v->isLive()) continue;
            ReorderService::Row r;
            r.variant = v;
            r.onHand = 3;
            r.result.days = 21;
            r.result.quantity = 12;
            out.push_back(r);
        }
        return out;
    }

    // Every trend asked of the store against the walk over all its sales and returns.
    void expectTrendsAsTheWalk(const char* when) {
        const std::vector<Sale*> all = store->fetch<Sale>();
        const std::vector<SaleReturn*> allReturns = store->fetch<SaleReturn>();
        struct Period {
            QDateTime from, to;
        };
        const Period periods[] = {
            {at(2025, 3, 1, 15), at(2025, 3, 7, 9)},    // a week against the week before
            {at(2025, 2, 8), at(2025, 3, 9)},           // 30 days
            {at(2024, 12, 1), at(2025, 3, 9)},          // weeks
            {at(2024, 3, 10), at(2025, 3, 9)},          // a year against the year before
            {at(2025, 3, 9), at(2025, 3, 2)},           // from after to
        };
        const std::optional<QString> categories[] = {std::nullopt, QStringLiteral("Drinks"), QString()};
        for (const Period& p : periods)
            for (const auto& category : categories) {
                const AIFigures::Trend walked = AIFigures::trend(all, allReturns, p.from, p.to, category);
                const AIFigures::Trend added = AIFigures::trend(*store, p.from, p.to, category);
                EXPECT_EQ(added, walked) << when << ": " << p.from.toString(Qt::ISODate).toStdString() << " to "
                                         << p.to.toString(Qt::ISODate).toStdString() << " in "
                                         << category.value_or(QStringLiteral("every category")).toStdString();
            }
    }

    void expectReorderItemsAsTheWalk(const char* when) {
        const QDateTime now = at(2025, 3, 9, 10);
        const auto walked = AIFigures::reorderItems(rows(), store->fetch<Sale>(), 14, now);
        const auto added = AIFigures::reorderItems(*store, rows(), 14, now);
        ASSERT_EQ(added.size(), walked.size()) << when;
        for (size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(added[i], walked[i]) << when << ": " << walked[i].promptText().toStdString();
            EXPECT_EQ(added[i].promptText(), walked[i].promptText()) << when;
        }
    }

    std::vector<ProductVariant*> variants;

private:
    quint64 seed_ = 20250309;
};

} // namespace

TEST_F(AIFiguresStoreTest, TheStoresSumsAreTheWalksFiguresSavedAndWithUnsavedWork) {
    // The fixture's sums really depend on their order, so a sum in another order would show.
    EXPECT_NE((0.1 + 0.2) + 0.3, 0.1 + (0.2 + 0.3));
    expectTrendsAsTheWalk("saved");
    expectReorderItemsAsTheWalk("saved");

    // Opened afresh, as after signing in: nothing of the history in memory yet.
    store.reset();
    store = Store::open(dir.file("inventory.store"));
    variants = store->fetch<ProductVariant>();
    sales.clear();
    returns.clear();
    expectTrendsAsTheWalk("opened afresh");
    expectReorderItemsAsTheWalk("opened afresh");

    // Unsaved: a sale recorded, a sale moved to another month, a sale deleted, a line changed, a
    // return recorded against a line and one taken back.
    std::vector<Sale*> saved = store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, at(2024, 6, 1)));
    ASSERT_GT(saved.size(), 50u);
    sale(at(2025, 3, 4, 9), {{QStringLiteral("Item 0"), QStringLiteral("RICE-5"), QStringLiteral("Grains"), 0.3, 6.61, 4.1, {}, variants[0]},
                             {QStringLiteral("Item 2"), QStringLiteral("SUGAR"), QString(), 0.1, 2.47, 6.1, {}, variants[2]}});
    saved[3]->setSaleDate(at(2025, 3, 6, 17));
    store->remove(saved[10]);
    saved[20]->lines().front()->setQuantity(saved[20]->lines().front()->quantity() + 0.2);
    SaleLine* line = saved[30]->lines().front();
    giveBack(at(2025, 3, 5), line, {line->productName(), line->sku(), line->categoryName(), 0.1, 1.01, line->unitCost()});
    const std::vector<SaleReturn*> late = store->fetch<SaleReturn>(Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, at(2025, 1, 1)));
    ASSERT_FALSE(late.empty());
    store->remove(late.front());
    ASSERT_TRUE(store->hasChanges());
    expectTrendsAsTheWalk("unsaved work");
    expectReorderItemsAsTheWalk("unsaved work");

    // An item deleted since it sold, and a line that kept only its item's id: they still count by it.
    store->save();
    ProductVariant* gone = variants[5];
    std::vector<ReorderService::Row> before = rows();
    store->remove(gone);
    store->save();
    saved = store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, at(2024, 6, 1)));
    for (Sale* s : saved)
        for (SaleLine* l : s->lines())
            if (l->variant() == variants[1] && l->sale()->saleDate() > at(2025, 1, 1)) l->setVariant(nullptr);
    expectTrendsAsTheWalk("items gone");
    expectReorderItemsAsTheWalk("items gone");
    const auto walked = AIFigures::reorderItems(before, store->fetch<Sale>(), 14, at(2025, 3, 9, 10));
    EXPECT_EQ(AIFigures::reorderItems(*store, before, 14, at(2025, 3, 9, 10)), walked);
}
