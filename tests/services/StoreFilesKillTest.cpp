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

#include <cerrno>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace vl;
namespace Backup = vl::StoreBackupService;

namespace {

using vltest::writeFile;
using vltest::readFile;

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

// A signal (a child of another test ending) does not cut these calls short.
bool readByte(int fd, char* byte) {
    ssize_t n;
    do {
        n = ::read(fd, byte, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

void waitFor(pid_t child, int* status) {
    while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
    }
}

// Runs work in a child process and, unless microseconds is negative, kills it that long after the work
// began or, with a trigger, after the trigger first held (polled from here). Tells how long the child
// ran from then on, and whether the kill came before the work ended. Nothing of the child's runs after
// the work: it leaves without destructors.
struct ChildRun {
    bool killed = false;
    qint64 microseconds = 0;
};

ChildRun runInChild(const std::function<void()>& work, qint64 microseconds, const std::function<bool()>& trigger = {}) {
    int started[2];
    if (::pipe(started) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(started[0]);
        const char go = 'g';
        if (::write(started[1], &go, 1) != 1) ::_exit(1);
        try {
            work();
        } catch (...) {
        }
        const char done = 'd';
        if (::write(started[1], &done, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    ::close(started[1]);
    char go = 0;
    if (!readByte(started[0], &go)) ADD_FAILURE() << "the child did not start";
    int status = 0;
    bool ended = false;
    if (trigger) {
        while (!trigger()) {
            if (::waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            ::usleep(20);
        }
    }
    QElapsedTimer timer;
    timer.start();
    qint64 elapsed = 0;
    bool finished = false;
    if (!ended) {
        if (microseconds >= 0) {
            ::usleep(useconds_t(microseconds));
            ::kill(child, SIGKILL);
        } else {
            // Timed to the end of the work, not of the process (whose exit takes a while of its own).
            char done = 0;
            if (readByte(started[0], &done)) elapsed = timer.nsecsElapsed() / 1000;
            finished = true;
        }
        waitFor(child, &status);
    }
    // The child is gone, so this read does not wait: it finds the mark of the work's end or nothing.
    char done = 0;
    if (!finished) finished = readByte(started[0], &done);
    ::close(started[0]);
    return {!finished, elapsed ? elapsed : timer.nsecsElapsed() / 1000};
}

// One path under kills: every other run is killed anywhere in the work, the others after the trigger
// (where its files are written or moved, a short stretch of the run), each at a random moment.
struct KillRun {
    std::function<void()> reset, work;
    std::function<bool()> trigger;

    bool killOnce(int run) {
        if (!spans) {
            reset();
            whole = qMax<qint64>(1000, runInChild(work, -1).microseconds);
            reset();
            tail = trigger ? qMax<qint64>(100, runInChild(work, -1, trigger).microseconds) : whole;
            spans = true;
        }
        reset();
        const bool late = trigger && run % 2;
        const qint64 span = late ? tail : whole;
        return runInChild(work, qint64(random().bounded(1.1 * double(span))), late ? trigger : std::function<bool()>()).killed;
    }
    bool spans = false;
    qint64 whole = 0, tail = 0;
};

QString businessOf(const QString& path) {
    auto store = Store::open(path, Store::Options{true, {}});
    AppSettings* settings = store->first<AppSettings>();
    return settings ? settings->businessName() : QString();
}

struct Tally {
    int tried = 0, killed = 0, midway = 0, lost = 0;
};

void report(const char* path, const char* midway, const Tally& t) {
    std::printf("[ KILLS    ] %s: %d tried, %d killed before the end (%d %s), %d survived, %d lost\n", path, t.tried,
                t.killed, t.midway, midway, t.tried - t.lost, t.lost);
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
    KillRun staging{reset, [&] { Backup::stageRestore({backup, at("inventory.store")}); },
                    [&] { return QFileInfo::exists(at("restore-staging.store")); }};

    Tally tally;
    for (int run = 0; run < killRuns(); ++run) {
        ++tally.tried;
        tally.killed += staging.killOnce(run);
        tally.midway += QFileInfo::exists(at("restore-staging.store"));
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
    report("staging a restore", "left a partial staging file", tally);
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
    // The moves begin once the journal is there.
    KillRun applying{reset, [&] { Backup::applyPendingRestore(at("inventory.store"), kNow); },
                     [&] { return QFileInfo::exists(at("restore-pending.moving")); }};

    Tally tally;
    for (int run = 0; run < killRuns(); ++run) {
        ++tally.tried;
        tally.killed += applying.killOnce(run);
        tally.midway += QFileInfo::exists(at("restore-pending.moving"));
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
    report("applying a restore", "in the middle of the moves", tally);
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
    // The fill begins once the reset has removed the files and the store is made again.
    KillRun resetting{[&] { TrainingStore::prepare(mainPath, trainingPath, false, kNow, seed); },
                      [&] { TrainingStore::prepare(mainPath, trainingPath, true, kNow, seed); },
                      [&] { return QFileInfo(trainingPath).size() > 0 && QFileInfo::exists(trainingPath + "-wal"); }};

    Tally tally;
    for (int run = 0; run < killRuns(); ++run) {
        ++tally.tried;
        tally.killed += resetting.killOnce(run);
        try {
            tally.midway += QFileInfo::exists(trainingPath) && Store::open(trainingPath, Store::Options{true, {}})->count<AppSettings>() == 0;
        } catch (const std::exception&) {
        }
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
    report("resetting the training store", "left an unfilled store", tally);
}

} // namespace
