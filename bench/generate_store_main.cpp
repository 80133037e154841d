// velmora-generate-store: writes the benchmarks' generated store, or another one.
//   velmora-generate-store                         the cached store of the benchmarks (as the environment sets it)
//   velmora-generate-store --seed 7 --scale 0.1    another cached store
//   velmora-generate-store --output shop.store     a store at a path of your own
#include "BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdio>

// Options start from what benchOptions() returns and each flag given overwrites one field, so a
// flag left out keeps the benchmarks' setting. A refused value throws, which skips generation and
// ends in a message on stderr and exit code 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Generates the seeded five-year store of a busy shop for the benchmarks."));
    parser.addHelpOption();
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the store."), QStringLiteral("n"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Size of the shop, 1 for the full one."), QStringLiteral("factor"));
    const QCommandLineOption lastDay(QStringLiteral("last-day"), QStringLiteral("Last day of the history (yyyy-MM-dd)."), QStringLiteral("day"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("Write the store here instead of the cache."), QStringLiteral("path"));
    parser.addOptions({seed, scale, lastDay, output});
    // Ends the process itself for --help or an unknown option, so no store is touched in those
    // cases.
    parser.process(app);

    try {
        vlbench::GeneratorOptions options = vlbench::benchOptions();
        // Starts true so that a missing --seed passes the check; only a given value that does not
        // parse, such as "abc", clears it.
        bool ok = true;
        if (parser.isSet(seed)) options.seed = parser.value(seed).toULongLong(&ok);
        if (!ok) throw std::runtime_error("--seed needs a whole number");
        if (parser.isSet(scale)) {
            // The C locale reads "0.1" with a decimal point whatever the system's language.
            const double f = QLocale::c().toDouble(parser.value(scale), &ok);
            // Accepts 0.1 or 10, refuses 0, 10.5 and nan; the finite check is needed because nan
            // fails both comparisons.
            if (!ok || !std::isfinite(f) || f <= 0 || f > 10) throw std::runtime_error("--scale needs a number above 0");
            options.size = vlbench::ShopSize::scaled(f);
        }
        if (parser.isSet(lastDay)) {
            options.lastDay = QDate::fromString(parser.value(lastDay), Qt::ISODate);
            // A day that does not exist, such as 2025-02-30, also parses to an invalid date.
            if (!options.lastDay.isValid()) throw std::runtime_error("--last-day needs a day written yyyy-MM-dd");
        }
        if (parser.isSet(output)) {
            const vlbench::GeneratedStore made = vlbench::generateStore(parser.value(output), options);
            std::printf("%s%s\ngenerated in %.1f s\n", qPrintable(made.summary()), qPrintable(made.path), made.seconds);
        } else {
            // Prints the path alone on stdout.
            const QString path = vlbench::ensureCachedStore(options);
            std::printf("%s\n", qPrintable(path));
        }
        return 0;
    } catch (const vl::AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
