#pragma once
// The AI screens over a real store and environment whose assistant keeps its key in memory and asks
// the tests' fake service.
#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/SheetWindow.h"
#include "components/SoundRecorder.h"
#include "models/Models.h"
#include "models/Store.h"
#include "platform/KeyStore.h"
#include "services/AIFakeClient.h"
#include "services/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

#include <gtest/gtest.h>

namespace vltest {

inline void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    processEvents();
}

inline const QString kTestKey = QStringLiteral("sk-ant-api03-screens-0123456789");

class AIScreensFixture : public ::testing::Test {
protected:
    AIScreensFixture() : store(vl::Store::open(dir.file("inventory.store"))) {
        admin = user(QStringLiteral("Ama Owusu"), QStringLiteral("admin"));
        manager = user(QStringLiteral("Kofi Mensah"), QStringLiteral("manager"));
        clerk = user(QStringLiteral("Esi Boateng"), QStringLiteral("clerk"));
        settings = store->create<vl::AppSettings>(QStringLiteral("Corner Mart"));
        store->insert(settings);
        store->save();
        makeEnvironment(kTestKey);
        session.setCurrentUser(admin);
        fake.answer = QStringLiteral(
            R"({"summary":"Net sales fell by 15%, mostly Cola.","points":["Cola: 150.00 against 200.00.","Bread is new: 20.00."]})");
    }
    ~AIScreensFixture() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        environment.reset();
    }

    // Sheets still on their way out go first: they hold the context being replaced.
    void makeEnvironment(std::optional<QString> key) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        environment = std::make_unique<vl::AppEnvironment>(*store, false, nullptr,
                                                           std::make_unique<vl::MemoryKeyStore>(std::move(key)),
                                                           fake.factory());
        context = std::make_unique<vl::AppContext>(vl::AppContext{session, *environment, actions, *store});
    }
    vl::User* user(const QString& name, const QString& role) {
        auto* u = store->create<vl::User>();
        u->setName(name);
        u->setUsername(name.section(' ', 0, 0).toLower());
        u->setRoleRaw(role);
        store->insert(u);
        return u;
    }
    static vl::AIFigures::Trend trend(std::optional<QString> category = std::nullopt) {
        vl::AIFigures::Trend t;
        t.periodText = QStringLiteral("1 Mar 2025 \u2013 7 Mar 2025");
        t.previousText = QStringLiteral("22 Feb 2025 \u2013 28 Feb 2025");
        t.categoryName = std::move(category);
        t.tables = {
            vl::AIFigureTable{QStringLiteral("Totals (GHS, before tax, after returns)"),
                              {QStringLiteral("Figure"), QStringLiteral("This period"), QStringLiteral("Previous period"),
                               QStringLiteral("Change")},
                              {{QStringLiteral("Net sales"), QStringLiteral("170.00"), QStringLiteral("200.00"),
                                QStringLiteral("-15%")},
                               {QStringLiteral("Margin"), QStringLiteral("50.6%"), QStringLiteral("50.0%"), QString()}}},
            vl::AIFigureTable{QStringLiteral("Products (best sellers and biggest changes; GHS before tax)"),
                              {QStringLiteral("Product"), QStringLiteral("SKU"), QStringLiteral("Units now"),
                               QStringLiteral("Units before"), QStringLiteral("Net sales now"),
                               QStringLiteral("Net sales before")},
                              {{QStringLiteral("Cola Extra Refreshing Family Bottle With A Very Long Name (1.5L)"),
                                QStringLiteral("C-1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("150.00"),
                                QStringLiteral("200.00")}}},
        };
        t.isEmpty = false;
        return t;
    }

    TempFolder dir;
    std::unique_ptr<vl::Store> store;
    vl::User* admin;
    vl::User* manager;
    vl::User* clerk;
    vl::AppSettings* settings;
    FakeAI fake;
    vl::SessionStore session;
    vl::ActionBus actions;
    std::unique_ptr<vl::AppEnvironment> environment;
    std::unique_ptr<vl::AppContext> context;
    SoundRecorder sounds;
};

} // namespace vltest
