/*
 * Checks the trend figures against amounts worked out by hand. The fixture's helpers fill the
 * `sales` and `returns` lists, AIFigures::trend adds them up for a period and for the equally long
 * one just before it, and AIAssistant::trendPrompt turns the resulting tables into text. Because
 * the lists are passed in, a test can clear them and start on new figures while the store keeps
 * the older records. Tables are read by position, so their order is part of what is checked. The
 * last test takes the text helpers for changes, margins and amounts on their own.
 */
#include "services/AIFigures.h"

#include "AIFiguresFixture.h"
#include "services/AIAssistant.h"

using namespace vl;
using vltest::Line;

namespace {

class TrendFiguresTest : public vltest::AIFiguresFixture {
protected:
    // Without a category the order is 0 totals, 1 sales over time, 2 products, 3 categories. With
    // one chosen, the last table is left out. An index past the end throws from at() and fails the
    // test.
    const AIFigureTable& table(const AIFigures::Trend& t, int i) { return t.tables.at(size_t(i)); }
};

} // namespace

TEST_F(TrendFiguresTest, AWeekAgainstTheWeekBeforeReadsAsThesePromptLines) {
    const Line cola{QStringLiteral("Cola"), QStringLiteral("C-1"), QStringLiteral("Drinks"), 2, 200, 50, QStringLiteral("330ml")};
    sale(at(2025, 2, 25), {cola});
    // The same product at another price and cost than in February: its rows have to join by
    // product, while the profit uses each line's own cost.
    sale(at(2025, 3, 3, 9), {{QStringLiteral("Cola"), QStringLiteral("C-1"), QStringLiteral("Drinks"), 1, 150, 60, QStringLiteral("330ml")}});
    Sale* bread = sale(at(2025, 3, 5), {{QStringLiteral("Bread"), QStringLiteral("B-1"), QString(), 3, 30, 12}});
    // The return lowers the day it came back, not the day of the sale: 5 Mar keeps 30.00 and 6 Mar
    // shows -10.00. Net sales are 150 + 30 - 10 = 170, the cost is 60 + 36 - 12 = 84, and so the
    // gross profit is 86.
    giveBack(at(2025, 3, 6), bread->lines().front(), {QStringLiteral("Bread"), QStringLiteral("B-1"), QString(), 1, 10, 12});
    // Outside both periods.
    sale(at(2025, 2, 21), {cola});
    // Each of these two sales misses by a single day: 21 Feb comes just before the previous period
    // starts on 22 Feb, and 8 Mar just after this one ends.
    sale(at(2025, 3, 8), {cola});

    // The hours 15 and 9 do not shorten the period. It is counted in calendar days, seven of them,
    // and so is the period before.
    const AIFigures::Trend t = AIFigures::trend(sales, returns, at(2025, 3, 1, 15), at(2025, 3, 7, 9));
    EXPECT_FALSE(t.isEmpty);
    EXPECT_EQ(t.categoryName, std::nullopt);
    const QString expected = QStringLiteral(
        "Today is 9 Mar 2025.\n"
        "Explain the sales trend for 1 Mar 2025 \u2013 7 Mar 2025, compared with the previous period of the same length "
        "(22 Feb 2025 \u2013 28 Feb 2025).\n"
        "Say what went up or down, which products, categories or days drove it, and anything that stands out (returns, "
        "a single big day, margins). Give the figures you rely on.\n"
        "\n"
        "Totals (GHS, before tax, after returns)\n"
        "Figure | This period | Previous period | Change\n"
        "Net sales | 170.00 | 200.00 | -15%\n"
        "Units sold (net of returns) | 3 | 2 | +50%\n"
        "Sales recorded | 2 | 1 | +100%\n"
        "Returns | 10.00 | 0.00 | new\n"
        "Gross profit | 86.00 | 100.00 | -14%\n"
        "Margin | 50.6% | 50.0% | \n"
        "\n"
        "Net sales by day (GHS)\n"
        "Day | Net sales\n"
        "Sat 1 Mar 2025 | 0.00\n"
        "Sun 2 Mar 2025 | 0.00\n"
        "Mon 3 Mar 2025 | 150.00\n"
        "Tue 4 Mar 2025 | 0.00\n"
        "Wed 5 Mar 2025 | 30.00\n"
        "Thu 6 Mar 2025 | -10.00\n"
        "Fri 7 Mar 2025 | 0.00\n"
        "\n"
        "Products (best sellers and biggest changes; GHS before tax)\n"
        "Product | SKU | Units now | Units before | Net sales now | Net sales before\n"
        "Cola (330ml) | C-1 | 1 | 2 | 150.00 | 200.00\n"
        "Bread | B-1 | 2 | 0 | 20.00 | 0.00\n"
        "\n"
        "Categories (GHS before tax)\n"
        "Category | Net sales now | Net sales before | Units now | Units before\n"
        "Drinks | 150.00 | 200.00 | 1 | 2\n"
        "No Category | 20.00 | 0.00 | 2 | 0\n");
    EXPECT_EQ(AIAssistant::trendPrompt(t, at(2025, 3, 9)).toStdString(), expected.toStdString());

    // One category: three tables, its lines only, and the sales that have one of them.
    const AIFigures::Trend drinks = AIFigures::trend(sales, returns, at(2025, 3, 1), at(2025, 3, 7), QStringLiteral("Drinks"));
    ASSERT_EQ(drinks.tables.size(), 3u);
    EXPECT_EQ(table(drinks, 0).rows[0], QStringList({"Net sales", "150.00", "200.00", "-25%"}));
    // Equal amounts other than zero read "+0%", while "no change" in the next check is for zero
    // against zero. The bread return is not counted there, being outside Drinks.
    EXPECT_EQ(table(drinks, 0).rows[2], QStringList({"Sales recorded", "1", "1", "+0%"}));
    EXPECT_EQ(table(drinks, 0).rows[3], QStringList({"Returns", "0.00", "0.00", "no change"}));
    // Table 2 is still the products table, now holding just the cola.
    EXPECT_EQ(table(drinks, 2).rows.size(), 1u);
    EXPECT_TRUE(AIAssistant::trendPrompt(drinks, at(2025, 3, 9)).contains(
        QStringLiteral("1 Mar 2025 \u2013 7 Mar 2025 in the category \"Drinks\", compared with")));

    // The store is asked for the two periods only, and gives the same figures.
    store->save();
    EXPECT_EQ(AIFigures::trend(*store, at(2025, 3, 1, 15), at(2025, 3, 7, 9)), t);
}

TEST_F(TrendFiguresTest, PeriodsOfDaysAndWeeks) {
    struct Case {
        QDate from, to;
        QString title;
        size_t rows;
        QString firstLabel, lastLabel;
        QString previousText;
    };
    // The first two cases sit on either side of the switch from days to weeks: 1 Jan to 3 Mar is
    // 31 + 28 + 3 = 62 days and is listed by day, 1 Sept to 2 Nov is 30 + 31 + 2 = 63 and is
    // listed by week. One day more, a Monday, opens a tenth week. The previous period always has
    // as many days as the period itself, so 63 days ending 31 Aug start on 30 Jun.
    const Case cases[] = {
        {QDate(2025, 1, 1), QDate(2025, 3, 3), QStringLiteral("Net sales by day (GHS)"), 62, QStringLiteral("Wed 1 Jan 2025"),
         QStringLiteral("Mon 3 Mar 2025"), QStringLiteral("31 Oct 2024 \u2013 31 Dec 2024")},
        {QDate(2025, 9, 1), QDate(2025, 11, 2), QStringLiteral("Net sales by week (GHS)"), 9,
         QStringLiteral("Week of Mon 1 Sept 2025"), QStringLiteral("Week of Mon 27 Oct 2025"),
         QStringLiteral("30 Jun 2025 \u2013 31 Aug 2025")},
        {QDate(2025, 9, 1), QDate(2025, 11, 3), QStringLiteral("Net sales by week (GHS)"), 10,
         QStringLiteral("Week of Mon 1 Sept 2025"), QStringLiteral("Week of Mon 3 Nov 2025"),
         QStringLiteral("29 Jun 2025 \u2013 31 Aug 2025")},
        {QDate(2025, 3, 5), QDate(2025, 3, 5), QStringLiteral("Net sales by day (GHS)"), 1, QStringLiteral("Wed 5 Mar 2025"),
         QStringLiteral("Wed 5 Mar 2025"), QStringLiteral("4 Mar 2025")},
    };
    // The last day of each period sells once, so a short last week holds it alone.
    for (const Case& c : cases) {
        // Drops the sales of the case before from the list handed to trend. They stay in the
        // store, which is not asked here.
        sales.clear();
        sale(c.to.startOfDay().addSecs(3600), {{QStringLiteral("Tea"), QStringLiteral("T-1"), QStringLiteral("Drinks"), 1, 7, 1}});
        // One second before the period starts, so it has to count as the last moment of the
        // previous period. That gives 7 against 5, or +40%.
        sale(c.from.startOfDay().addSecs(-1), {{QStringLiteral("Tea"), QStringLiteral("T-1"), QStringLiteral("Drinks"), 1, 5, 1}});
        const AIFigures::Trend t = AIFigures::trend(sales, returns, c.from.startOfDay(), c.to.startOfDay().addSecs(80000));
        const AIFigureTable& overTime = table(t, 1);
        EXPECT_EQ(overTime.title, c.title);
        ASSERT_EQ(overTime.rows.size(), c.rows) << c.to.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(overTime.rows.front()[0], c.firstLabel);
        EXPECT_EQ(overTime.rows.back()[0], c.lastLabel);
        EXPECT_EQ(overTime.rows.back()[1], QStringLiteral("7.00"));
        EXPECT_EQ(t.previousText, c.previousText);
        EXPECT_EQ(table(t, 0).rows[0], QStringList({"Net sales", "7.00", "5.00", "+40%"}));
    }
    EXPECT_EQ(AIFigures::rangeText(at(2025, 3, 5, 1), at(2025, 3, 5, 23)), QStringLiteral("5 Mar 2025"));

    // From after to: no days, and the single day before `from` as the previous period.
    const AIFigures::Trend backwards = AIFigures::trend(sales, returns, at(2025, 3, 9), at(2025, 3, 7));
    EXPECT_TRUE(table(backwards, 1).rows.empty());
    EXPECT_EQ(backwards.previousText, QStringLiteral("8 Mar 2025"));
    // The dates are written as given, not swapped into order.
    EXPECT_EQ(backwards.periodText, QStringLiteral("9 Mar 2025 \u2013 7 Mar 2025"));
}

TEST_F(TrendFiguresTest, NothingSoldInEitherPeriod) {
    // Earlier than the previous period, 26 to 28 Feb, so history exists but neither period sees
    // it.
    sale(at(2025, 1, 1), {{QStringLiteral("Tea"), QStringLiteral("T-1"), QString(), 1, 7, 1}});
    const AIFigures::Trend t = AIFigures::trend(sales, returns, at(2025, 3, 1), at(2025, 3, 3));
    EXPECT_TRUE(t.isEmpty);
    ASSERT_EQ(t.tables.size(), 4u);
    // The margin of nothing sold is "-" and its change is left blank, since there are no net sales
    // to divide by.
    const std::vector<QStringList> totals{
        {"Net sales", "0.00", "0.00", "no change"}, {"Units sold (net of returns)", "0", "0", "no change"},
        {"Sales recorded", "0", "0", "no change"},  {"Returns", "0.00", "0.00", "no change"},
        {"Gross profit", "0.00", "0.00", "no change"}, {"Margin", "-", "-", ""}};
    EXPECT_EQ(table(t, 0).rows, totals);
    EXPECT_EQ(table(t, 1).rows,
              (std::vector<QStringList>{{"Sat 1 Mar 2025", "0.00"}, {"Sun 2 Mar 2025", "0.00"}, {"Mon 3 Mar 2025", "0.00"}}));
    EXPECT_TRUE(table(t, 2).rows.empty());
    // A table without rows still writes its title and its column names, two lines with one line
    // break between them.
    EXPECT_EQ(table(t, 2).promptText().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(table(t, 3).rows.empty());
}

TEST_F(TrendFiguresTest, ProductsAreTheBestSellersOfBothPeriodsAndTheBiggestChangesAtMost26) {
    auto sku = [](int k) { return QStringLiteral("P-%1").arg(k, 2, 10, QLatin1Char('0')); };
    for (int k = 1; k <= 30; ++k) {
        sale(at(2025, 3, 2), {{QStringLiteral("Item %1").arg(k), sku(k), QStringLiteral("Shop"), 1, 10.0 * k, 1}});
        // The amounts run opposite ways: item 30 sells 300 now and 10 before, item 1 sells 10 now
        // and 300 before. The two best-seller lists therefore start from opposite ends.
        sale(at(2025, 2, 27), {{QStringLiteral("Item %1").arg(k), sku(k), QStringLiteral("Shop"), 1, 10.0 * (31 - k), 1}});
    }
    // Small sellers now whose previous period was all returns: the largest changes, in neither best-seller list.
    for (int k = 31; k <= 37; ++k) {
        sale(at(2025, 3, 2), {{QStringLiteral("Item %1").arg(k), sku(k), QStringLiteral("Shop"), 1, 1, 1}});
        // Returns without a sale, so the previous net is negative. Item 37 goes from -437 to 1, a
        // change of 438, and even item 31 changes by 432, well above the 290 that is the largest
        // among items 1 to 30.
        giveBack(at(2025, 2, 27), nullptr, {QStringLiteral("Item %1").arg(k), sku(k), QStringLiteral("Shop"), 1, 400.0 + k, 1});
    }
    const AIFigures::Trend t = AIFigures::trend(sales, returns, at(2025, 3, 1), at(2025, 3, 7));
    const AIFigureTable& products = table(t, 2);
    // 12 best sellers now, 8 from before and 6 changes make 26. Item 31 has the seventh largest
    // change and drops out.
    ASSERT_EQ(products.rows.size(), 26u);
    QStringList chosen;
    for (const QStringList& row : products.rows) chosen << row[1];
    QStringList expected;
    for (int k = 30; k >= 19; --k) expected << sku(k);   // the best sellers now
    for (int k = 1; k <= 8; ++k) expected << sku(k);     // then the best sellers before
    for (int k = 37; k >= 32; --k) expected << sku(k);   // then the six largest changes
    EXPECT_EQ(chosen, expected);
    // Row 12 is the first after the twelve best sellers now, and row 20 the first of the changes.
    EXPECT_EQ(products.rows[12], QStringList({"Item 1", "P-01", "1", "1", "10.00", "300.00"}));
    EXPECT_EQ(products.rows[20], QStringList({"Item 37", "P-37", "1", "-1", "1.00", "-437.00"}));

    // A product sold only before, among that period's best sellers, shows nothing now.
    sales.clear();
    // The large returns of 27 Feb would otherwise still count in the previous period.
    returns.clear();
    sale(at(2025, 2, 27), {{QStringLiteral("Old"), QStringLiteral("O-1"), QStringLiteral("Shop"), 2, 20, 1}});
    const AIFigures::Trend gone = AIFigures::trend(sales, returns, at(2025, 3, 1), at(2025, 3, 7));
    EXPECT_EQ(table(gone, 2).rows, (std::vector<QStringList>{{"Old", "O-1", "0", "2", "0.00", "20.00"}}));
    EXPECT_EQ(table(gone, 3).rows, (std::vector<QStringList>{{"Shop", "0.00", "20.00", "0", "2"}}));
}

TEST(TrendFigureTexts, ChangesAndMargins) {
    struct Change {
        double now, before;
        const char* text;
    };
    // With nothing before there is no percentage, so any amount is "new", even a negative one.
    // Otherwise the difference is divided by the size of the earlier amount without its sign: from
    // -2 to 1 is 3 / 2, a rise of 150%. A fall of half a percent, 199 against 200, keeps its minus
    // as "-0%".
    const Change changes[] = {{0, 0, "no change"}, {150, 0, "new"}, {-5, 0, "new"}, {150, 200, "-25%"},
                              {200, 200, "+0%"},   {1, -2, "+150%"}, {199, 200, "-0%"}, {112, 100, "+12%"}};
    for (const Change& c : changes) EXPECT_EQ(AIFigures::changeText(c.now, c.before), QString::fromLatin1(c.text)) << c.text;

    struct Margin {
        double sales, returns, cost;
        const char* text;
    };
    // The margin is taken on sales less returns: (100 - 76.6) / 100 is 23.4%. When returns equal
    // or exceed sales, as in 100 - 100 and 50 - 80, it is "-". A cost above the sales gives a
    // negative margin.
    const Margin margins[] = {{100, 0, 76.6, "23.4%"}, {100, 100, 0, "-"}, {50, 80, 10, "-"}, {100, 0, 150, "-50.0%"}};
    for (const Margin& m : margins) {
        SalesAnalytics::Row row;
        row.sales = m.sales;
        row.returns = m.returns;
        row.cost = m.cost;
        EXPECT_EQ(AIFigures::marginText(row), QString::fromLatin1(m.text)) << m.text;
    }
    EXPECT_EQ(AIFigures::amountText(1234.5), QStringLiteral("1234.50"));
    // Negative zero would print with a minus sign if formatted as it is.
    EXPECT_EQ(AIFigures::amountText(-0.0), QStringLiteral("0.00"));
    EXPECT_EQ(AIFigures::amountText(-3), QStringLiteral("-3.00"));
}
