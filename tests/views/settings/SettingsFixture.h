#pragma once
// The settings screen over a real store and environment: an admin signed in, the settings record of a
// new store, the AI key in memory, the user defaults and the support folder in the test's own folder.
#include "platform/Alerts.h"
#include "platform/Paths.h"
#include "views/ai/AIScreensFixture.h"
#include "views/settings/SettingsView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

namespace vltest {

class SettingsFixture : public AIScreensFixture {
protected:
    SettingsFixture() {
        vl::AppProfile::setSupportDirectory(dir.file("support"));
        vl::AppProfile::setDefaults(std::make_shared<QSettings>(dir.file("defaults.ini"), QSettings::IniFormat));
        store->save();
    }
    ~SettingsFixture() override {
        view.reset();
        vl::AppProfile::setDefaults(nullptr);
        vl::AppProfile::setSupportDirectory({});
    }

    vl::SettingsView* open() {
        view = std::make_unique<vl::SettingsView>(*context);
        view->resize(1100, 700);
        view->show();
        processEvents();
        return view.get();
    }
    void useTrainingStore() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        environment = std::make_unique<vl::AppEnvironment>(*store, true, nullptr,
                                                           std::make_unique<vl::MemoryKeyStore>(kTestKey), fake.factory());
        context = std::make_unique<vl::AppContext>(vl::AppContext{session, *environment, actions, *store});
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        return view->findChild<W*>(name);
    }
    template <class W = QWidget>
    QList<W*> all(const QString& name) const {
        return view->findChildren<W*>(name);
    }
    // Typing into a field and pressing Return, as a user ends an edit.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        processEvents();
    }
    QString bannerText() const { return view->banner() ? view->banner()->text : QString(); }
    bool bannerIsError() const { return view->banner() && view->banner()->isError; }
    QStringList log() {
        QStringList lines;
        for (const vl::ActivityEntry* e : store->fetch<vl::ActivityEntry>())
            lines << e->kindRaw() + " | " + e->summary() + " | " + e->details();
        return lines;
    }
    vl::Product* sampleProduct(const QString& name) {
        auto* p = store->create<vl::Product>(name);
        p->setIsSample(true);
        store->insert(p);
        return p;
    }

    std::unique_ptr<vl::SettingsView> view;
};

} // namespace vltest
