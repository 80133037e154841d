// The store's own file work killed as a power cut or a crash kills it: each path runs in a child
// process that is sent SIGKILL at a random moment of its run, and the next launch's view of the files
// must be one of the states the path allows, never a part of one. VELMORA_KILL_RUNS sets the number of
// kills per path (a few by default), VELMORA_KILL_SEED the random sequence.
#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "services/SampleData.h"
#include "services/StoreBackupService.h"
#include "services/StoreSetup.h"
#include "services/TrainingStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace vl;
namespace Backup = vl::StoreBackupService;

namespace {

const QDateTime kNow(QDate(2025, 1, 31), QTime(14, 5, 9));

int killRuns() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VELMORA_KILL_RUNS", &ok);
    return ok && n > 0 ? n : 4;
}

QRandomGenerator& random() {
    static QRandomGenerator generator(quint32(qEnvironmentVariableIntValue("VELMORA_KILL_SEED")) + 36u);
    return generator;
}

// Runs work in a child process and kills it after the given time; true when the kill came before the
// work ended. Nothing of the child's runs after the work: it leaves without destructors.
bool runKilledAfter(const std::function<void()>& work, qint64 microseconds) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            work();
        } catch (...) {
        }
        ::_exit(0);
    }
    ::usleep(useconds_t(microseconds));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

// How long the work takes here, so that the kills spread over the whole of it.
qint64 microsecondsOf(const std::function<void()>& prepare, const std::function<void()>& work) {
    prepare();
    QElapsedTimer timer;
    timer.start();
    work();
    return qMax<qint64>(1000, timer.nsecsElapsed() / 1000);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString businessOf(const QString& path) {
    auto store = Store::open(path, Store::Options{true, {}});
    AppSettings* settings = store->first<AppSettings>();
    return settings ? settings->businessName() : QString();
}

struct Tally {
    int tried = 0, killed = 0, lost = 0;
};

void report(const char* path, const Tally& t) {
    std::printf("[ KILLS    ] %s: %d tried, %d killed part-way, %d survived, %d lost\n", path, t.tried, t.killed,
                t.tried - t.lost, t.lost);
}

class StoreFilesKillTest : public ::testing::Test {
protected:
    QString at(const QString& name) const { return dir.file("Store/" + name); }
    QStringList replacedFolders() const { return QDir(dir.file("Store")).entryList({"Replaced *"}, QDir::Dirs); }

    // A closed store of its own with the given shop, as bytes.
    QByteArray shop(const QString& business) {
        const QString path = dir.file("made/" + business + ".store");
        {
            auto made = Store::open(path);
            StoreSetup::create(*made, business, "Ama Owner", "owner", "secret1");
        }
        return readFile(path);
    }

    vltest::TempFolder dir;
};

TEST_F(StoreFilesKillTest, AStagingKilledAnywhereLeavesTheStoreOrTheWholeRestore) {
    const QByteArray live = shop("Corner Mart");
    QString backup;
    {
        auto other = Store::open(dir.file("other/harbour.store"));
        StoreSetup::create(*other, "Harbour Shop", "Kofi Other", "kofi", "secret1");
        backup = Backup::createBackup(*other, other->first<User>(), dir.file("backups"), kNow, {});
    }
    const auto reset = [&] {
        QDir(dir.file("Store")).removeRecursively();
        writeFile(at("inventory.store"), live);
    };
    const auto stage = [&] { Backup::stageRestore({backup, at("inventory.store")}); };
    const qint64 span = microsecondsOf(reset, stage);

    Tally tally;
    for (int run = 0; run < killRuns(); ++run) {
        reset();
        ++tally.tried;
        tally.killed += runKilledAfter(stage, qint64(random().bounded(double(span) * 1.2)));
        // The next launch, and the one after it.
        const Backup::PendingRestore first = Backup::applyPendingRestore(at("inventory.store"), kNow);
        Backup::applyPendingRestore(at("inventory.store"), kNow.addSecs(1));
        bool sound = false;
        try {
            Backup::verifyStore(at("inventory.store"));
            const QString business = businessOf(at("inventory.store"));
            if (first.replacedFolder) {
                sound = business == "Harbour Shop" && readFile(*first.replacedFolder + "/inventory.store") == live;
            } else {
                sound = business == "Corner Mart" && readFile(at("inventory.store")) == live && replacedFolders().isEmpty();
            }
        } catch (const std::exception&) {
            sound = false;
        }
        if (!sound) ++tally.lost;
        EXPECT_TRUE(sound) << "run " << run;
    }
    report("staging a restore", tally);
}

TEST_F(StoreFilesKillTest, AnApplyKilledAnywhereKeepsEveryCommittedSaleInOneReplacedFolder) {
    // A store killed with its sales in the log (its files read while it is open), and a whole staged
    // restore beside it.
    const QString made = dir.file("made/live/inventory.store");
    constexpr int kSales = 40;
    QByteArray database, log, index;
    {
        auto running = Store::open(made);
        StoreSetup::create(*running, "Corner Mart", "Ama Owner", "owner", "secret1");
        for (int i = 1; i <= kSales; ++i) {
            running->insert(running->create<Sale>(QStringLiteral("S-%1").arg(i)));
            running->save();
        }
        database = readFile(made);
        log = readFile(made + "-wal");
        index = readFile(made + "-shm");
    }
    const QByteArray staged = shop("Harbour Shop");
    ASSERT_GT(log.size(), 0);
    const auto reset = [&] {
        QDir(dir.file("Store")).removeRecursively();
        writeFile(at("inventory.store"), database);
        writeFile(at("inventory.store-wal"), log);
        writeFile(at("inventory.store-shm"), index);
        writeFile(at("restore-pending.store"), staged);
    };
    const auto apply = [&] { Backup::applyPendingRestore(at("inventory.store"), kNow); };
    const qint64 span = microsecondsOf(reset, apply);

    Tally tally;
    for (int run = 0; run < killRuns(); ++run) {
        reset();
        ++tally.tried;
        tally.killed += runKilledAfter(apply, qint64(random().bounded(double(span) * 1.2)));
        // The next launch, a minute later.
        Backup::applyPendingRestore(at("inventory.store"), kNow.addSecs(60));
        bool sound = false;
        try {
            const QStringList folders = replacedFolders();
            if (folders.size() == 1 && businessOf(at("inventory.store")) == "Harbour Shop") {
                auto kept = Store::open(at(folders.first() + "/inventory.store"));
                sound = kept->count<Sale>() == kSales;
            }
        } catch (const std::exception&) {
            sound = false;
        }
        if (!sound) ++tally.lost;
        EXPECT_TRUE(sound) << "run " << run;
    }
    report("applying a restore", tally);
}

TEST_F(StoreFilesKillTest, ATrainingResetKilledAnywhereIsCompletedByTheNextPreparation) {
    const QString mainPath = dir.file("Store/inventory.store");
    const QString trainingPath = dir.file("Training/training.store");
    {
        auto main = Store::open(mainPath);
        StoreSetup::create(*main, "Corner Mart", "Ama Owner", "owner", "secret1");
    }
    const auto seed = [](Store& store, AppSettings* settings, const User* by, const QDateTime& now) {
        SampleData::seed(store, settings, by, now);
    };
    const auto prepare = [&](bool reset) { TrainingStore::prepare(mainPath, trainingPath, reset, kNow, seed); };
    const qint64 span = microsecondsOf([&] { prepare(false); }, [&] { prepare(true); });

    Tally tally;
    for (int run = 0; run < killRuns(); ++run) {
        ++tally.tried;
        tally.killed += runKilledAfter([&] { prepare(true); }, qint64(random().bounded(double(span) * 1.2)));
        bool sound = false;
        try {
            auto training = TrainingStore::prepare(mainPath, trainingPath, false, kNow, seed);
            sound = training->count<Product>() == 20 && training->count<User>() == 1 &&
                    training->count<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::summary,
                                                                             QStringLiteral("Training store created"))) == 1 &&
                    training->first<AppSettings>()->businessName() == "Corner Mart (Training)";
        } catch (const std::exception&) {
            sound = false;
        }
        if (!sound) ++tally.lost;
        EXPECT_TRUE(sound) << "run " << run;
    }
    report("resetting the training store", tally);
}

} // namespace
