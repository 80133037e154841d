// A fuzz driver for compilers without libFuzzer: replays the built-in seeds (and any files named on the
// command line, such as crash inputs saved by libFuzzer) and then a bounded number of random mutations
// of them, each through the same entry point. Built with the sanitizers, a fault stops it with a report.
//
//   fuzz_backup_replay [--iterations N] [--seed S] [file ...]
#include "BackupReaderFuzz.h"

#include "services/StoreBackupService.h"
#include "utilities/ZipArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

QByteArray manifest(const char* platform, bool withApp = true) {
    vl::BackupInfo info;
    info.app = withApp ? vl::StoreBackupService::kAppName : QStringLiteral("Other");
    info.businessName = QStringLiteral("Corner Mart");
    info.createdAt = QDateTime::fromSecsSinceEpoch(1738332309, Qt::UTC);
    info.appVersion = vl::StoreBackupService::kAppVersion;
    info.schemaVersion = vl::StoreBackupService::kSchemaVersion;
    info.productCount = 12;
    info.variantCount = 30;
    info.movementCount = 400;
    info.platform = QString::fromLatin1(platform);
    return vl::StoreBackupService::encodeManifest(info);
}

std::vector<QByteArray> seeds() {
    const QDateTime at(QDate(2025, 1, 31), QTime(14, 5, 8));
    QByteArray page("SQLite format 3", 16);
    while (page.size() < 3000) page += "CREATE TABLE \"Product\"(pk INTEGER PRIMARY KEY, \"name\" TEXT NOT NULL) STRICT;";
    std::vector<QByteArray> out;
    out.push_back(vl::ZipArchive::build({{"store.sqlite", page}, {"manifest.json", manifest("macOS")}}, at));
    out.push_back(vl::ZipArchive::build({{"store.sqlite", "tiny"}, {"manifest.json", manifest("Windows")}}, at));
    out.push_back(vl::ZipArchive::build({{"manifest.json", manifest("macOS", false)}, {"", {}}}, at));
    out.push_back(vl::ZipArchive::build({}, at));
    out.push_back(manifest("macOS"));
    out.push_back(QByteArray("{\"SaleCount\": 3, \"Platform\": null}"));
    QByteArray commented = out.front();
    commented[commented.size() - 2] = char(0xFF);
    commented[commented.size() - 1] = 0;
    commented += QByteArray(255, 'c');
    out.push_back(commented);
    return out;
}

// The values that tend to break readers of sizes and offsets.
const uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu,
                                 0xFFFFFFFFu, 0x04034B50u, 0x02014B50u, 0x06054B50u, 8, 12};

QByteArray mutate(const QByteArray& input, std::mt19937_64& rng, const std::vector<QByteArray>& pool) {
    QByteArray b = input;
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        const qsizetype n = b.size();
        const qsizetype at = n > 0 ? qsizetype(rng() % uint64_t(n)) : 0;
        switch (rng() % 7) {
        case 0:  // flip a bit
            if (n > 0) b[at] = char(b[at] ^ (1 << (rng() % 8)));
            break;
        case 1:  // set a byte
            if (n > 0) b[at] = char(rng() & 0xFF);
            break;
        case 2: {  // write an interesting 16- or 32-bit value
            const uint32_t v = kInteresting[rng() % (sizeof kInteresting / sizeof kInteresting[0])];
            const int width = (rng() & 1) ? 4 : 2;
            for (int i = 0; i < width && at + i < n; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
            break;
        }
        case 3:  // cut the end off
            if (n > 0) b.truncate(at);
            break;
        case 4:  // delete a run
            if (n > 0) b.remove(at, qsizetype(rng() % 64));
            break;
        case 5:  // insert random bytes
            for (int i = int(rng() % 16); i > 0; --i) b.insert(at, char(rng() & 0xFF));
            break;
        case 6: {  // splice in part of another input
            const QByteArray& other = pool[rng() % pool.size()];
            if (!other.isEmpty()) {
                const qsizetype from = qsizetype(rng() % uint64_t(other.size()));
                b.insert(at, other.mid(from, qsizetype(rng() % 256)));
            }
            break;
        }
        }
    }
    return b;
}

void run(const QByteArray& input) { fuzzBackupReader(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())); }

} // namespace

int main(int argc, char** argv) {
    long iterations = 20000;
    unsigned long long seed = 20250131;
    std::vector<QByteArray> pool = seeds();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--iterations") == 0 && i + 1 < argc) {
            iterations = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            QFile f(QString::fromLocal8Bit(argv[i]));
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            pool.push_back(f.readAll());
        }
    }
    for (const QByteArray& input : pool) run(input);
    std::mt19937_64 rng(seed);
    const size_t seedCount = pool.size();
    for (long i = 0; i < iterations; ++i) {
        const QByteArray input = mutate(pool[rng() % pool.size()], rng, pool);
        run(input);
        // Keep a few mutants as further starting points, so mutations build on mutations.
        if (i % 97 == 0) {
            if (pool.size() < seedCount + 64) pool.push_back(input);
            else pool[seedCount + size_t(rng() % 64)] = input;
        }
    }
    std::printf("replayed %zu inputs and %ld mutations\n", seedCount, iterations);
    return 0;
}
