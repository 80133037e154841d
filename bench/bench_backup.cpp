// Backups of the five-year store: Back Up Now from a cold store (time, and the peak resident memory in
// a fresh process against the store file's size), reading and staging that backup for a restore, and
// the quit rule's question whether anything changed since the last backup.
#include "BenchSupport.h"

#include "app/AppEnvironment.h"
#include "shell/BackupActions.h"
#include "models/Models.h"
#include "platform/Alerts.h"
#include "services/SampleData.h"
#include "services/StoreBackupService.h"
#include "services/StoreFiles.h"
#include "services/StoreSetup.h"
#include "services/TrainingStore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace vlbench;

// Starts VmHWM again from the resident memory of now (Linux: "5" into clear_refs).
void resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

QString scratchFolder(QTemporaryDir& dir) {
    if (!dir.isValid()) throw std::runtime_error("no scratch folder");
    return dir.path();
}

// In a fresh process, on a private copy of the store, opened cold as after sign-in: Back Up Now
// without its alert. Prints the seconds, the peak resident memory (kB) and the backup's size.
const ChildRegistration backupProbe("back-up-now", [](const QStringList& args) {
    WorkingCopy copy;
    const qint64 fileBytes = QFileInfo(copy.path()).size();
    Stopwatch clock;
    auto store = copy.open();
    vl::AppEnvironment environment(*store, false);
    vl::AppSettings* settings = environment.settings();
    settings->setBackupFolderPath(args.value(0));
    vl::Alerts::Script alerts;
    // Backing up is the admin's right: the service refuses anyone else.
    const vl::User* admin = store->first<vl::User>(vl::Filter<vl::User>::eq(vl::User::F::roleRaw, QStringLiteral("admin")));
    const std::optional<QString> file = vl::BackupActions::backUpNow(environment, admin, true, std::nullopt);
    const double seconds = clock.seconds();
    if (!file) return 1;
    std::printf("%f %lld %lld %lld\n", seconds, peakResidentKb(), fileBytes, QFileInfo(*file).size());
    return 0;
});

void BM_BackUpNow(benchmark::State& state) {
    QTemporaryDir dir(QDir(cacheDirectory()).filePath(QStringLiteral("backups-XXXXXX")));
    const QString folder = scratchFolder(dir);
    double seconds = 0, peakMb = 0, fileMb = 0, backupMb = 0;
    for (auto _ : state) {
        const QList<QByteArray> out = runChild("back-up-now", {folder}).trimmed().split(' ');
        if (out.size() != 4) {
            state.SkipWithError("the backup failed");
            return;
        }
        const double t = out.value(0).toDouble();
        state.SetIterationTime(t);
        seconds += t;
        peakMb = std::max(peakMb, out.value(1).toDouble() / 1024.0);
        fileMb = out.value(2).toDouble() / 1e6;
        backupMb = out.value(3).toDouble() / 1e6;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) QFile::remove(QDir(folder).filePath(name));
    }
    state.counters["seconds"] = seconds / double(state.iterations());  // goal: under 4 (the file work)
    state.counters["store_MB"] = fileMb;
    state.counters["backup_MB"] = backupMb;
    state.counters["peak_MB"] = peakMb;
    state.counters["peak_to_store"] = peakMb / (fileMb / 1.048576);     // goal: under 1.5
}
BENCHMARK(BM_BackUpNow)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// In a fresh process, on a private copy of the store opened cold: the file work of Back Up Now alone
// (writeBackup: the copy, the archive, its check and its name), with the progress it tells. Prints the
// seconds of the copy and of the whole, the peak resident memory (kB) of the process and of the file
// work alone, the store's size, the backup's size and the progress calls per stage.
const ChildRegistration writeProbe("write-backup", [](const QStringList& args) {
    WorkingCopy copy;
    const qint64 fileBytes = QFileInfo(copy.path()).size();
    auto store = copy.open();
    const vl::StoreBackupService::BackupJob job =
        vl::StoreBackupService::prepareAutomaticBackup(*store, args.value(0), QDateTime::currentDateTime());
    const qint64 before = residentKb();
    resetPeakResident();
    int copying = 0, compressing = 0;
    double copied = -1;
    Stopwatch clock;
    const QString file = vl::StoreBackupService::writeBackup(job, [&](vl::StoreBackupService::BackupStage stage, double) {
        if (stage == vl::StoreBackupService::BackupStage::copying) {
            ++copying;
        } else {
            if (copied < 0) copied = clock.seconds();
            ++compressing;
        }
    });
    const double seconds = clock.seconds();
    std::printf("%f %f %lld %lld %lld %lld %d %d\n", copied, seconds, peakResidentKb(), peakResidentKb() - before, fileBytes,
                QFileInfo(file).size(), copying, compressing);
    return 0;
});

void BM_WriteBackup(benchmark::State& state) {
    QTemporaryDir dir(QDir(cacheDirectory()).filePath(QStringLiteral("backups-XXXXXX")));
    const QString folder = scratchFolder(dir);
    double seconds = 0, copySeconds = 0, peakMb = 0, workMb = 0, fileMb = 0, backupMb = 0, calls = 0;
    for (auto _ : state) {
        const QList<QByteArray> out = runChild("write-backup", {folder}).trimmed().split(' ');
        if (out.size() != 8) {
            state.SkipWithError("the backup failed");
            return;
        }
        const double t = out.value(1).toDouble();
        state.SetIterationTime(t);
        seconds += t;
        copySeconds += out.value(0).toDouble();
        peakMb = std::max(peakMb, out.value(2).toDouble() / 1024.0);
        workMb = std::max(workMb, out.value(3).toDouble() / 1024.0);
        fileMb = out.value(4).toDouble() / 1e6;
        backupMb = out.value(5).toDouble() / 1e6;
        calls = out.value(6).toDouble() + out.value(7).toDouble();
        for (const QString& name : QDir(folder).entryList(QDir::Files)) QFile::remove(QDir(folder).filePath(name));
    }
    state.counters["seconds"] = seconds / double(state.iterations());  // goal: under 4
    state.counters["copy_s"] = copySeconds / double(state.iterations());
    state.counters["store_MB"] = fileMb;
    state.counters["backup_MB"] = backupMb;
    state.counters["peak_MB"] = peakMb;
    state.counters["peak_to_store"] = peakMb / (fileMb / 1.048576);     // goal: under 1.5
    state.counters["work_peak_MB"] = workMb;                              // above what the open store held
    state.counters["progress_calls"] = calls;
}
BENCHMARK(BM_WriteBackup)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// The backup of the five-year store, made once.
struct BackupFixture {
    QTemporaryDir dir{QDir(cacheDirectory()).filePath(QStringLiteral("backup-XXXXXX"))};
    QString file;
    BackupFixture() {
        auto store = openCachedStore();
        file = vl::StoreBackupService::writeBackup(vl::StoreBackupService::prepareAutomaticBackup(*store, scratchFolder(dir), QDateTime::currentDateTime()));
    }
};

// What a restore does before it relaunches: read and check the backup, then unpack its database beside
// a store and prove that it opens as a working store of ours.
void BM_ReadAndStageBackup(benchmark::State& state) {
    BackupFixture& backup = fixture<BackupFixture>([] { return std::make_shared<BackupFixture>(); });
    QTemporaryDir storeDir(QDir(cacheDirectory()).filePath(QStringLiteral("stage-XXXXXX")));
    const QString storePath = QDir(scratchFolder(storeDir)).filePath(QStringLiteral("inventory.store"));
    double readMs = 0;
    double unpackSeconds = 0;
    double checkSeconds = 0;
    double peakMb = 0;
    double storeMb = 0;
    for (auto _ : state) {
        const qint64 before = residentKb();
        resetPeakResident();
        Stopwatch clock;
        vl::StoreBackupService::read(backup.file);
        readMs += clock.ms();
        // Where the time goes: the stages' first words split the unpacking from the check.
        double unpacking = -1, checking = -1;
        vl::StoreBackupService::stageRestore({backup.file, storePath}, [&](vl::StoreBackupService::BackupStage stage, double) {
            if (stage == vl::StoreBackupService::BackupStage::unpacking && unpacking < 0) unpacking = clock.seconds();
            if (stage == vl::StoreBackupService::BackupStage::checking && checking < 0) checking = clock.seconds();
        });
        const double seconds = clock.seconds();
        state.SetIterationTime(seconds);
        unpackSeconds += checking - unpacking;
        checkSeconds += seconds - checking;
        peakMb = std::max(peakMb, double(peakResidentKb() - before) / 1024.0);
        const QString pending = QDir(storeDir.path()).filePath(vl::StoreBackupService::kPendingName);
        storeMb = double(QFileInfo(pending).size()) / 1e6;
        vl::StoreFiles::remove(pending);
    }
    state.counters["read_ms"] = readMs / double(state.iterations());
    state.counters["unpack_s"] = unpackSeconds / double(state.iterations());
    state.counters["check_s"] = checkSeconds / double(state.iterations());
    state.counters["work_peak_MB"] = peakMb;  // above what was resident before: the member is never held whole
    state.counters["store_MB"] = storeMb;
    state.counters["work_peak_to_store"] = peakMb / (storeMb / 1.048576);  // goal: under 1.5
    state.counters["backup_MB"] = double(QFileInfo(backup.file).size()) / 1e6;  // goal: under 4 s in all
}
BENCHMARK(BM_ReadAndStageBackup)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// The launch after that restore: the staged five-year store checked again, then put in place of a small
// store whose log is folded into it first.
void BM_ApplyStagedRestore(benchmark::State& state) {
    BackupFixture& backup = fixture<BackupFixture>([] { return std::make_shared<BackupFixture>(); });
    QTemporaryDir storeDir(QDir(cacheDirectory()).filePath(QStringLiteral("apply-XXXXXX")));
    const QDir folder(scratchFolder(storeDir));
    const QString storePath = folder.filePath(QStringLiteral("inventory.store"));
    const QString pending = folder.filePath(vl::StoreBackupService::kPendingName);
    {
        auto small = vl::Store::open(storePath);
        vl::StoreSetup::create(*small, "Corner Mart", "Ama Owner", "owner", "secret1");
    }
    vl::StoreBackupService::stageRestore({backup.file, storePath});
    QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        now = now.addSecs(1);
        const std::optional<QString> replaced = vl::StoreBackupService::applyPendingRestore(storePath, now).replacedFolder;
        state.PauseTiming();
        if (!replaced) {
            state.SkipWithError("the staged store was not applied");
            break;
        }
        // As before: the restored store staged again, the small one back in place.
        QDir().rename(storePath, pending);
        QDir().rename(QDir(*replaced).filePath(QStringLiteral("inventory.store")), storePath);
        QDir(*replaced).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["store_MB"] = double(QFileInfo(pending).size()) / 1e6;
}
BENCHMARK(BM_ApplyStagedRestore)->Iterations(2)->Unit(benchmark::kSecond);

// The quit rule on the five-year log (500,000 entries). 0: from a cold store (the log not loaded, so
// counted in the file) with the last backup after every entry; 1: the same with the log in memory, as
// after a day of work, where the whole log is looked at and nothing is found; 2: cold, never backed up,
// so every entry but the sign-ins and backups counts.
void BM_HasChangesSinceLastBackup(benchmark::State& state) {
    const bool loaded = state.range(0) == 1;
    const bool never = state.range(0) == 2;
    auto store = openCachedStore();
    vl::AppEnvironment environment(*store, false);
    // Never saved: the cached store stays as generated.
    environment.settings()->setLastBackupAt(never ? std::nullopt : std::optional(QDateTime::currentDateTime().addDays(1)));
    if (loaded) store->ensureLoaded(vl::Entity::ActivityEntry);
    bool changed = true;
    for (auto _ : state) {
        changed = vl::BackupActions::hasChangesSinceLastBackup(environment);
        benchmark::DoNotOptimize(changed);
    }
    store->rollback();
    if (changed != never) state.SkipWithError("wrong answer");
    state.counters["entries"] = double(store->count<vl::ActivityEntry>());  // goal: under 50 ms
}
BENCHMARK(BM_HasChangesSinceLastBackup)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Seeding the sample shop into a fresh store that has just been set up, as first-run setup does.
void BM_SeedSampleShop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(QDir(cacheDirectory()).filePath(QStringLiteral("seed-XXXXXX")));
        auto store = vl::Store::open(QDir(scratchFolder(dir)).filePath(QStringLiteral("inventory.store")));
        vl::User* admin = vl::StoreSetup::create(*store, "Corner Mart", "Ama Owner", "owner", "secret1");
        state.ResumeTiming();
        vl::SampleData::seed(*store, store->first<vl::AppSettings>(), admin, QDateTime::currentDateTime());
    }
}
BENCHMARK(BM_SeedSampleShop)->Iterations(10)->Unit(benchmark::kMillisecond);  // goal: under 500 ms

// Preparing the training store again, from the five-year store's 8 logins: the launch of a training run
// after the first one (a read of the main store, the login sync and a save).
void BM_PrepareExistingTrainingStore(benchmark::State& state) {
    const QString main = ensureCachedStore();
    QTemporaryDir dir(QDir(cacheDirectory()).filePath(QStringLiteral("training-XXXXXX")));
    const QString training = QDir(scratchFolder(dir)).filePath(QStringLiteral("Training/training.store"));
    auto seed = [](vl::Store& store, vl::AppSettings* settings, const vl::User* by, const QDateTime& now) {
        vl::SampleData::seed(store, settings, by, now);
    };
    vl::TrainingStore::prepare(main, training, false, QDateTime::currentDateTime(), seed);
    int users = 0;
    for (auto _ : state) {
        auto store = vl::TrainingStore::prepare(main, training, false, QDateTime::currentDateTime(), seed);
        users = store->count<vl::User>();
    }
    state.counters["logins"] = users;  // goal: under 300 ms
}
BENCHMARK(BM_PrepareExistingTrainingStore)->Iterations(5)->Unit(benchmark::kMillisecond);

// Removing the sample shop from the five-year store that kept it, from a cold store as the settings
// screen finds it after sign-in; and the same removal with its save failing, which rolls back. The
// counters say what the removal took away; when the save fails, what the rolled-back store still holds
// of the sample shop, which is all of it (a run that lost any of it, or did not fail, stops with an error).
void BM_RemoveSampleData(benchmark::State& state) {
    const bool failing = state.range(0) != 0;
    const auto sampleProducts = [](vl::Store& store) { return store.count<vl::Product>(vl::Filter<vl::Product>::eq(vl::Product::F::isSample, true)); };
    const auto sampleMovements = [](vl::Store& store) {
        return store.count<vl::StockMovement>(vl::Filter<vl::StockMovement>::eq(vl::StockMovement::F::isSample, true));
    };
    WorkingCopy copy;
    int seededProducts = 0;
    int seededMovements = 0;
    {
        auto store = copy.open();
        vl::SampleData::seed(*store, store->first<vl::AppSettings>(), nullptr, QDateTime::currentDateTime());
        seededProducts = sampleProducts(*store);
        seededMovements = sampleMovements(*store);
    }
    const QString seeded = copy.path();
    QTemporaryDir dir(QDir(cacheDirectory()).filePath(QStringLiteral("removal-XXXXXX")));
    const QString path = QDir(scratchFolder(dir)).filePath(QStringLiteral("inventory.store"));
    int products = 0;
    int movements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vl::StoreFiles::remove(path);
        QFile::copy(seeded, path);
        auto store = vl::Store::open(path);
        vl::User* admin = store->first<vl::User>(vl::Filter<vl::User>::eq(vl::User::F::roleRaw, QStringLiteral("admin")));
        if (failing) store->setFailStatement([] { return true; });
        state.ResumeTiming();
        Stopwatch clock;
        bool failed = false;
        try {
            const vl::SampleData::RemovalSummary summary = vl::SampleData::remove(*store, admin);
            products = summary.products;
            movements = summary.stockMovements;
        } catch (const vl::StoreError&) {
            failed = true;
        }
        state.SetIterationTime(clock.seconds());
        state.PauseTiming();
        if (failed != failing) {
            state.SkipWithError(failing ? "the failing removal saved" : "the removal failed");
            break;
        }
        if (failing) {
            store->setFailStatement({});
            products = sampleProducts(*store);
            movements = sampleMovements(*store);
            if (products != seededProducts || movements != seededMovements || products == 0) {
                state.SkipWithError("the rolled-back store lost sample records");
                break;
            }
        }
        store.reset();
        state.ResumeTiming();
    }
    // Goal: under 3 s, failing or not.
    state.counters[failing ? "products_kept" : "products"] = products;
    state.counters[failing ? "movements_kept" : "movements"] = movements;
}
BENCHMARK(BM_RemoveSampleData)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
