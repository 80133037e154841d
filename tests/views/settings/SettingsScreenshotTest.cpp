/*
 * Pictures the settings screen over a filled store, once as the real store and once as the
 * training store. The constructor puts taxes, shop details, an unreachable backup folder and a
 * sample product in place, then shots() opens the view and captures it at two heights. The view
 * stays open afterwards, so the tests can go on to check it.
 */
#include "views/settings/SettingsFixture.h"

#include "models/Models.h"
#include "support/Screenshot.h"

#include <QDir>

using namespace vl;
using vltest::processEvents;

namespace {

class SettingsScreenshotTest : public vltest::SettingsFixture {
protected:
    SettingsScreenshotTest() {
        auto tax = [&](const char* name, double rate, qint64 order) {
            auto* t = store->create<Tax>(QString::fromUtf8(name), rate, order);
            store->insert(t);
            return t;
        };
        Tax* nhil = tax("NHIL", 0.025, 0);
        Tax* getFund = tax("GETFund", 0.025, 1);
        Tax* vat = tax("VAT", 0.15, 2);
        auto* standard = store->create<TaxGroup>(QStringLiteral("Standard (VAT + levies)"), qint64(0));
        store->insert(standard);
        store->setToMany(standard, int(TaxGroup::F::taxes), {nhil, getFund, vat});
        auto* exempt = store->create<TaxGroup>(QStringLiteral("Exempt"), qint64(1));
        store->insert(exempt);
        settings->setDefaultTaxGroupID(standard->id());
        settings->setAddress(QStringLiteral("14 Oxford Street, Osu, Accra"));
        settings->setPhone(QStringLiteral("+233 30 277 0000"));
        // Never created, so the fallback note appears in the pictures.
        settings->setBackupFolderPath(dir.file("A folder on a USB drive that is no longer plugged in"));
        sampleProduct("Sample Cola");
        store->save();
    }

    // The screen at the smallest window, and the whole form at once so every section can be read.
    void shots(const QString& name) {
        open();
        vltest::shot(view.get(), name + ".png");
        // The form's and the banner's preferred heights plus 40 spare leave nothing to scroll,
        // which the maximum of 0 confirms before the whole picture is taken.
        const int whole = view->scrollArea()->widget()->sizeHint().height() + view->bannerView()->sizeHint().height();
        view->resize(1100, whole + 40);
        processEvents();
        EXPECT_EQ(view->scrollArea()->verticalScrollBar()->maximum(), 0);
        vltest::shot(view.get(), name + "-whole.png");
        for (const QString& id : view->sectionIds()) {
            const QRect r = view->section(id)->geometry();
            EXPECT_LE(r.right(), view->scrollArea()->viewport()->width()) << id.toStdString();
        }
    }
};

} // namespace

TEST_F(SettingsScreenshotTest, TheRealStore) {
    shots("settings-real");
    EXPECT_TRUE(find("backupFallbackNote")->isVisibleTo(view.get()));
}

TEST_F(SettingsScreenshotTest, TheTrainingStore) {
    // Must come before shots(), whose open() builds the view from the context replaced here.
    useTrainingStore();
    shots("settings-training");
    EXPECT_EQ(view->sectionIds().size(), 9);
}
