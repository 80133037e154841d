#include "services/AIAssistant.h"

#include "AIFakeClient.h"
#include "AIFiguresFixture.h"
#include "LoopbackServer.h"
#include "platform/KeyStore.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

using namespace vl;
using vltest::Line;
using K = AIError::Kind;

namespace {

class AIReorderTest : public vltest::AIFiguresFixture {
protected:
    AIReorderTest() {
        drinks = store->create<Category>(QStringLiteral("Drinks"), false);
        store->insert(drinks);
        admin = store->create<User>();
        admin->setName(QStringLiteral("Ama Owusu"));
        admin->setRoleRaw(QStringLiteral("admin"));
        store->insert(admin);
    }
    ProductVariant* variant(const QString& sku, double pack, Category* category, bool withProduct = true) {
        auto* v = store->create<ProductVariant>(sku, QStringList(), qint64(0));
        v->setTargetStock(24);
        store->insert(v);
        if (withProduct) {
            auto* p = store->create<Product>(QStringLiteral("Malt ") + sku);
            p->setPackSize(pack);
            store->insert(p);
            if (category) p->setCategory(category);
            v->setProduct(p);
        }
        return v;
    }
    static ReorderService::Row row(ProductVariant* v, double suggestion = 24) {
        ReorderService::Row r;
        r.variant = v;
        r.onHand = 3;
        r.onOrder = 12;
        r.soldLast28 = 40;
        r.soldLast7 = 9.5;
        r.result.days = 21;   // 7 days' lead time and 14 of cover
        r.result.quantity = suggestion;
        return r;
    }

    Category* drinks;
    User* admin;
};

} // namespace

TEST_F(AIReorderTest, ItemsCountThirteenMonthsOfEachVariantsSales) {
    ProductVariant* malt = variant(QStringLiteral("AB-12"), 12, drinks);
    ProductVariant* loose = variant(QStringLiteral("LOOSE"), 0, nullptr, false);
    ProductVariant* gone = variant(QStringLiteral("GONE-1"), 6, drinks);
    const QDateTime now = at(2025, 3, 9, 10);

    sale(at(2025, 3, 1, 0).addSecs(600), {{"Malt", "AB-12", "Drinks", 5, 50, 4, {}, malt}});   // first hour of March
    Sale* returned = sale(at(2024, 12, 20), {{"Malt", "AB-12", "Drinks", 4, 40, 4, {}, malt}});
    giveBack(at(2025, 1, 5), returned->lines().front(), {"Malt", "AB-12", "Drinks", 1, 10, 4});
    Sale* full = sale(at(2024, 7, 2), {{"Malt", "AB-12", "Drinks", 2, 20, 4, {}, malt}});
    giveBack(at(2024, 7, 3), full->lines().front(), {"Malt", "AB-12", "Drinks", 2, 20, 4});
    sale(at(2024, 3, 1, 0), {{"Malt", "AB-12", "Drinks", 1, 10, 4, {}, malt}});    // the oldest month's first moment
    sale(at(2024, 2, 29, 23), {{"Malt", "AB-12", "Drinks", 9, 90, 4, {}, malt}});  // before the window
    sale(at(2025, 3, 9, 11), {{"Malt", "AB-12", "Drinks", 9, 90, 4, {}, malt}});   // after now
    // A line whose variant has been deleted since still counts by its stored id.
    Sale* old = sale(at(2024, 11, 11), {{"Gone", "GONE-1", "Drinks", 3, 30, 4, {}, gone}});
    old->lines().front()->setVariant(nullptr);

    const auto items = AIFigures::reorderItems({row(malt), row(loose, 3), row(gone)}, sales, 14, now);
    ASSERT_EQ(items.size(), 3u);
    const AIFigures::ReorderItem& item = items[0];
    EXPECT_EQ(item.leadTimeDays, 7);
    EXPECT_EQ(item.category, QStringLiteral("Drinks"));
    ASSERT_EQ(item.monthly.size(), 13u);
    EXPECT_EQ(item.monthly.front().first, QStringLiteral("Mar 2024"));
    EXPECT_EQ(item.monthly[6].first, QStringLiteral("Sept 2024"));
    EXPECT_EQ(item.monthly.back().first, QStringLiteral("Mar 2025 (so far, day 9 of 31)"));
    EXPECT_EQ(item.promptText().toStdString(),
              "SKU AB-12 | Malt AB-12 | category: Drinks | on hand 3 | on order 12 | target stock 24 | pack size 12 | "
              "lead time 7 days | days of cover 14 | sold last 28 days 40 | sold last 7 days 9.5 | app suggests 24\n"
              "  monthly units sold: Mar 2024 1, Apr 2024 0, May 2024 0, Jun 2024 0, Jul 2024 0, Aug 2024 0, "
              "Sept 2024 0, Oct 2024 0, Nov 2024 0, Dec 2024 3, Jan 2025 0, Feb 2025 0, "
              "Mar 2025 (so far, day 9 of 31) 5");
    const AIFigureTable table = item.table();
    EXPECT_EQ(table.title, QStringLiteral("Malt AB-12 (AB-12)"));
    ASSERT_EQ(table.rows.size(), 23u);
    EXPECT_EQ(table.rows[5], QStringList({"Supplier lead time (days)", "7"}));
    EXPECT_EQ(table.rows[9], QStringList({"App's suggestion", "24"}));
    EXPECT_EQ(table.rows[10], QStringList({"Sold in Mar 2024", "1"}));

    EXPECT_EQ(items[1].packSize, 1);
    EXPECT_EQ(items[1].table().rows[0], QStringList({"Category", "-"}));
    EXPECT_TRUE(items[1].promptText().contains(QStringLiteral(" | category: - | ")));
    for (const auto& month : items[1].monthly) EXPECT_EQ(month.second, 0);
    EXPECT_EQ(items[2].monthly[8].second, 3);   // Nov 2024
}

TEST_F(AIReorderTest, ParsesProposalsIntoWholePacksForTheSentSkusOnly) {
    ProductVariant* twelve = variant(QStringLiteral("AB-12"), 12, drinks);
    ProductVariant* none = variant(QStringLiteral("ZERO"), 0, drinks);
    const auto items = AIFigures::reorderItems({row(twelve), row(none, 3)}, {}, 14, at(2025, 3, 9));
    struct Case {
        QString element;
        std::optional<double> quantity;   // for AB-12; none: no advice
        QString reason = QStringLiteral("R");
    };
    auto element = [](const char* sku, const char* rest) {
        return QStringLiteral("{\"sku\":\"%1\"%2}").arg(QString::fromUtf8(sku), QString::fromUtf8(rest));
    };
    const Case cases[] = {
        {element("AB-12", ",\"quantity\":12,\"reason\":\"R\""), 12},
        {element("AB-12", ",\"quantity\":13,\"reason\":\"R\""), 24},
        {element("AB-12", ",\"quantity\":0.5,\"reason\":\"R\""), 12},
        {element("AB-12", ",\"quantity\":0,\"reason\":\"R\""), 0},
        {element("AB-12", ",\"quantity\":-3,\"reason\":\"R\""), 0},
        {element("AB-12", ",\"quantity\":\"12\",\"reason\":\"R\""), 0},
        {element(" ab-12\t", ",\"quantity\":12,\"reason\":\" R \\n\""), 12},
        {element("AB-12", ",\"quantity\":12"), 12, QStringLiteral("No reason given.")},
        {element("AB-12", ",\"quantity\":12,\"reason\":\"   \""), 12, QStringLiteral("No reason given.")},
        {element("AB-12", ",\"quantity\":12,\"reason\":\"first\"") + QStringLiteral(",") + element("AB-12", ",\"quantity\":36,\"reason\":\"R\""), 36},
    };
    for (const Case& c : cases) {
        const QString answer = QStringLiteral("{\"items\":[") + c.element + QStringLiteral(",") +
                               element("ZERO", ",\"quantity\":2.2,\"reason\":\"Z\"") + QStringLiteral("]}");
        const auto advice = AIAssistant::parseReorder(answer, items, QStringLiteral("m"));
        ASSERT_TRUE(advice.contains(twelve->id())) << c.element.toStdString();
        const ReorderAdvice& a = advice.value(twelve->id());
        EXPECT_EQ(a.quantity, *c.quantity) << c.element.toStdString();
        EXPECT_EQ(a.reason, c.reason) << c.element.toStdString();
        EXPECT_EQ(a.appSuggestion, 24);
        EXPECT_EQ(a.figures, items[0].table());
        EXPECT_EQ(a.model, QStringLiteral("m"));
        EXPECT_EQ(advice.value(none->id()).quantity, 3);   // a pack of 0 counts as 1
    }
    for (const char* refused : {R"({"items":[]})", R"({"items":[{"sku":"NOT-SENT","quantity":1,"reason":"x"}]})",
                                R"({"items":[{"sku":7}]})", R"({"items":{}})", R"([])", "no"}) {
        try {
            AIAssistant::parseReorder(QString::fromUtf8(refused), items, QStringLiteral("m"));
            ADD_FAILURE() << refused;
        } catch (const AIError& e) {
            EXPECT_EQ(e, AIError(K::badReply)) << refused;
        }
    }
    const auto partly = AIAssistant::parseReorder(
        QStringLiteral(R"({"items":[{"sku":"NOT-SENT","quantity":1,"reason":"x"},{"sku":"ZERO","quantity":1,"reason":"x"}]})"),
        items, QStringLiteral("m"));
    EXPECT_EQ(partly.size(), 1);
}

TEST_F(AIReorderTest, AsksAboutTheFirst25LinesAndLogsTheDifferences) {
    std::vector<ReorderService::Row> rows;
    for (int i = 0; i < 30; ++i) rows.push_back(row(variant(QStringLiteral("SKU-%1").arg(i), 6, drinks), 12));
    vltest::FakeAI fake;
    fake.answer = QStringLiteral(
        R"({"items":[{"sku":"SKU-0","quantity":12,"reason":"Looks right."},{"sku":"SKU-1","quantity":12.5,"reason":"More."},{"sku":"SKU-29","quantity":5,"reason":"Not sent."}]})");
    AIAssistant ai(*store, std::make_unique<MemoryKeyStore>(QStringLiteral("sk-ant-0123456789abcdef")), fake.factory());
    std::optional<AIOutcome<AIAssistant::ReorderAnswer>> got;
    ai.reorderAdvice(rows, 14, nullptr, admin, at(2025, 3, 9), nullptr, [&](const auto& o) { got = o; });
    ASSERT_TRUE(vltest::waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->value) << got->error->message().toStdString();
    EXPECT_EQ(got->value->linesNotAsked, 5);
    EXPECT_EQ(got->value->advice.size(), 2);
    EXPECT_EQ(got->value->advice.value(rows[1].variant->id()).quantity, 18);
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].maxTokens, 12000);
    EXPECT_EQ(fake.sent[0].prompt.count(QStringLiteral("\nSKU ")), 25);
    EXPECT_TRUE(fake.sent[0].prompt.startsWith(QStringLiteral(
        "Today is 9 Mar 2025.\nFor each item below, propose how many units to order now.\nThe app's own suggestion is: "
        "daily sales = (units sold in the last 28 days + units sold in the last 7 days) \u00f7 35; order = daily sales "
        "\u00d7 (lead time + days of cover) + target stock \u2212 on hand \u2212 on order, rounded up to whole packs.\n"
        "Look at the monthly history for a seasonal pattern (the same months last year, the festive season around "
        "Christmas, Easter, school terms) and for a recent rise or fall.\nOnly propose a different quantity when the "
        "figures give a reason; otherwise return the app's suggestion and say it looks right. Quantities are units in "
        "whole packs. Answer for every SKU, using the SKU exactly as given.\n\nSKU SKU-0 | ")));
    EXPECT_FALSE(fake.sent[0].prompt.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(QJsonDocument(fake.sent[0].schema).toJson(QJsonDocument::Compact).toStdString(),
              R"({"additionalProperties":false,"properties":{"items":{"items":{"additionalProperties":false,)"
              R"("properties":{"quantity":{"description":"Units to order now, in whole packs; 0 means don't order.",)"
              R"("type":"number"},"reason":{"description":"One or two sentences citing the figures.","type":"string"},)"
              R"("sku":{"type":"string"}},"required":["sku","quantity","reason"],"type":"object"},"type":"array"}},)"
              R"("required":["items"],"type":"object"})");
    const auto log = store->fetch<ActivityEntry>();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->summary(), QStringLiteral("Asked the AI for reorder advice on 25 line(s)"));
    EXPECT_EQ(log[0]->details(), QStringLiteral("1 proposed a different quantity \u00b7 Model: claude-sonnet-5"));

    // No rows: nothing to ask, unless there is no key, which is found first.
    std::optional<AIOutcome<AIAssistant::ReorderAnswer>> empty, noKey;
    EXPECT_EQ(ai.reorderAdvice({}, 14, nullptr, admin, at(2025, 3, 9), nullptr, [&](const auto& o) { empty = o; }), nullptr);
    EXPECT_EQ(empty->error, AIError::nothingToAsk(QStringLiteral("There are no reorder lines to ask about.")));
    AIAssistant keyless(*store, std::make_unique<MemoryKeyStore>(), fake.factory());
    keyless.reorderAdvice({}, 14, nullptr, admin, at(2025, 3, 9), nullptr, [&](const auto& o) { noKey = o; });
    EXPECT_EQ(noKey->error, AIError(K::noKey));
    EXPECT_EQ(fake.sent.size(), 1u);
}

TEST_F(AIReorderTest, SendsTheReorderQuestionWithItsSchemaOverTheWire) {
    QNetworkAccessManager net;
    net.setProxy(QNetworkProxy::NoProxy);
    vltest::LoopbackServer server(vltest::HttpAnswer{
        200, vltest::messageBody(R"({"items":[{"sku":"AB-12","quantity":12,"reason":"Looks right."}]})")});
    AIAssistant ai(*store, std::make_unique<MemoryKeyStore>(QStringLiteral("sk-ant-0123456789abcdef")),
                   [&](const QString& key, const QString& model) {
                       return std::make_unique<ClaudeClient>(key, model, &net, 10, server.url());
                   });
    ProductVariant* malt = variant(QStringLiteral("AB-12"), 12, drinks);
    std::optional<AIOutcome<AIAssistant::ReorderAnswer>> got;
    ai.reorderAdvice({row(malt, 12)}, 14, nullptr, admin, at(2025, 3, 9), nullptr, [&](const auto& o) { got = o; });
    ASSERT_TRUE(vltest::waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->value);
    const std::string body = server.lastBody().toStdString();
    EXPECT_EQ(body.rfind(R"({"max_tokens":12000,"messages":[{"content":"Today is 9 Mar 2025.\nFor each item below)", 0), 0u)
        << body;
    EXPECT_NE(body.find(R"(Answer for every SKU, using the SKU exactly as given.\n\nSKU AB-12 | Malt AB-12 | category: Drinks)"),
              std::string::npos);
    EXPECT_NE(body.find(R"(Mar 2025 (so far, day 9 of 31) 0","role":"user"}],"model":"claude-sonnet-5","output_config":)"
                        R"({"effort":"medium","format":{"schema":{"additionalProperties":false,"properties":{"items":)"),
              std::string::npos)
        << body;
    EXPECT_EQ(got->value->advice.value(malt->id()).quantity, 12);
    EXPECT_EQ(store->fetch<ActivityEntry>().back()->details(),
              QStringLiteral("0 proposed a different quantity \u00b7 Model: claude-sonnet-5"));
}
