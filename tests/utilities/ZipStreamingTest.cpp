// The archive streamed through files: members deflated in blocks on several threads and read back by
// our reader and by Debian's unzip, members inflated into files with bounded memory and checked as they
// go, and the files the reader refuses to open.
#include "support/TestSupport.h"
#include "utilities/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vl;
namespace Zip = vl::ZipArchive;

namespace {

using vltest::writeFile;
using vltest::readFile;

// The size of the writer's blocks. The tests choose member sizes just below, at and above
// multiples of it, so they need to change if the block size does.
constexpr qint64 kMiB = qint64(1) << 20;

// Text that deflates well, with runs that repeat across the 1 MiB blocks (so a block that is not primed
// with the one before it, or primed wrongly, decodes to other bytes), and noise between them.
QByteArray shopData(qint64 n, unsigned seed) {
    // A fixed seed makes the data the same on every run and on each call with equal arguments, so
    // a failure can be reproduced.
    std::mt19937 rng(seed);
    static const char* words[] = {"rice", "sugar", "oil ", "soap", "milk", "salt", "tea ", "bread", "beans", "flour"};
    QByteArray out;
    out.reserve(n);
    while (out.size() < n) {
        // One draw in four adds 40 words, one in four 64 random bytes, and the other half a repeat
        // of earlier data, or a fixed line while there is too little to repeat.
        switch (rng() % 4) {
        case 0:
            for (int i = 0; i < 40; ++i) out += words[rng() % 10];
            break;
        case 1:
            for (int i = 0; i < 64; ++i) out += char(rng() & 0xFF);
            break;
        default:
            // a repeat of something up to 40 KiB back, across a block's start now and then
            if (out.size() > 50000) {
                // The distance is 1000 to 39999 bytes. More than 50000 bytes are there, so it
                // never reaches before the start, and 300 bytes from that point always exist. Some
                // distances lie beyond DEFLATE's 32 KiB window and cannot be matched directly.
                const qint64 back = 1000 + qint64(rng() % 39000);
                out += out.mid(out.size() - back, 300);
            } else {
                out += "INSERT INTO stock VALUES (1, 'Bag of rice', 25.0);\n";
            }
        }
    }
    // The last piece may run past n; the block boundaries under test depend on the exact length.
    out.truncate(n);
    return out;
}

// Bytes without any pattern do not get smaller when deflated, which is what makes the writer store
// a member instead.
QByteArray randomBytes(qint64 n, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out) c = char(rng() & 0xFF);
    return out;
}

// Returns what unzip wrote to standard output and puts its exit code in exitCode, which must not
// be null. A code of -1 means it did not start, crashed or ran longer than 120 seconds.
QByteArray unzipOutput(const QStringList& args, int* exitCode) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start("unzip", args);
    // QProcess goes on collecting the output while it waits, so a member of several MiB printed by
    // -p does not fill the pipe and stop unzip.
    if (!p.waitForFinished(120000)) {
        *exitCode = -1;
        return {};
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// The process's peak resident memory (kB), which resetPeak() starts again from what is resident now.
qint64 peakKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmHWM:   12345 kB": after the six characters of the label and the
        // spaces, the first word is the number. A result of -1 means the value could not be found.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
// Reads VmRSS, what is resident now, in the same way as peakKb. The tests take it as the starting
// point and subtract it from the peak.
qint64 residentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
// Writing 5 to clear_refs makes Linux reset the peak to the current resident size. Where the file
// cannot be opened this returns false, and the caller then leaves out its memory limits.
bool resetPeak() {
    QFile refs("/proc/self/clear_refs");
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

TEST(ZipStreamingTest, BlocksDeflatedOnSeveralThreadsMakeOneStreamThatEveryReaderTakes) {
    vltest::TempFolder folder;
    // Without unzip at this path the test still runs, and only our own reader checks the archives.
    const bool haveUnzip = QFileInfo::exists("/usr/bin/unzip");
    // Around the 1 MiB blocks: one block, exactly two, one byte into a third, many with a short last one.
    const qint64 sizes[] = {kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 6 * kMiB + 12345};
    for (const qint64 n : sizes) {
        SCOPED_TRACE(n);
        const QByteArray data = shopData(n, unsigned(n));
        const QString source = folder.file("copy.sqlite");
        writeFile(source, data);
        const QString archive = folder.file(QString("a%1.zip").arg(n));
        std::vector<double> told;
        // One member comes from a file and one from memory, so both kinds of entry go through the
        // same archive. The progress values are kept to check that they never go back and that
        // they end at exactly 1.0.
        Zip::write({Zip::Entry::fromFile("store.sqlite", source), {"manifest.json", "{\n}\n"}}, archive,
                   [&](double f) { told.push_back(f); });
        const QByteArray bytes = readFile(archive);
        EXPECT_EQ(Zip::le16(bytes, 8), 8) << "deflated";
        // The repeats and words have to outweigh the random stretches: under three quarters of the
        // original size shows that the blocks really were compressed.
        EXPECT_LT(qint64(Zip::le32(bytes, 18)), n * 3 / 4);
        EXPECT_EQ(qint64(Zip::le32(bytes, 22)), n);
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_EQ(told.back(), 1.0);

        EXPECT_EQ(Zip::entryNames(archive), (QStringList{"store.sqlite", "manifest.json"}));
        EXPECT_EQ(Zip::read("store.sqlite", archive), data);
        EXPECT_EQ(Zip::read("manifest.json", archive), QByteArray("{\n}\n"));
        const QString unpacked = folder.file("unpacked.sqlite");
        EXPECT_TRUE(Zip::extract("store.sqlite", archive, unpacked));
        EXPECT_EQ(readFile(unpacked), data);
        if (haveUnzip) {
            int rc = 0;
            unzipOutput({"-tq", archive}, &rc);
            EXPECT_EQ(rc, 0);
            // With -p unzip writes only the member's bytes to standard output, so the output can
            // be compared with the data as it is.
            EXPECT_EQ(unzipOutput({"-p", archive, "store.sqlite"}, &rc), data);
            EXPECT_EQ(rc, 0);
        }
    }
    // A file that does not shrink is stored as it is, from the file too.
    const QByteArray noise = randomBytes(3 * kMiB + 7, 5);
    writeFile(folder.file("noise"), noise);
    Zip::write({Zip::Entry::fromFile("noise", folder.file("noise")), {"small", "abc"}}, folder.file("noise.zip"));
    const QByteArray stored = readFile(folder.file("noise.zip"));
    EXPECT_EQ(Zip::le16(stored, 8), 0);
    EXPECT_EQ(qint64(Zip::le32(stored, 18)), noise.size());
    // Every byte is accounted for: two local headers of 30 with names of 5, the data of the two
    // members, two directory records of 46 with names of 5, and the end record of 22. That is 197
    // bytes beside the noise, which leaves no room for extra fields.
    EXPECT_EQ(stored.size(), 30 + 5 + noise.size() + 30 + 5 + 3 + 46 + 5 + 46 + 5 + 22);
    EXPECT_EQ(Zip::read("noise", folder.file("noise.zip")), noise);
    EXPECT_EQ(Zip::read("small", folder.file("noise.zip")), QByteArray("abc"));
    if (haveUnzip) {
        int rc = 0;
        unzipOutput({"-tq", folder.file("noise.zip")}, &rc);
        EXPECT_EQ(rc, 0);
    }
    // In memory the same: the blocks of a buffer give the same stream as those of its file.
    const QByteArray data = shopData(3 * kMiB + 5, 9);
    writeFile(folder.file("three"), data);
    Zip::write({Zip::Entry::fromFile("m", folder.file("three"))}, folder.file("three.zip"));
    const QByteArray fromFile = readFile(folder.file("three.zip"));
    const QByteArray fromMemory = Zip::build({{"m", data}}, QDateTime::currentDateTime());
    const qint64 length = Zip::le32(fromFile, 18);
    // The time stamps in the headers may differ between the two archives, so only the streams are
    // compared. They start at 31: 30 bytes of local header and the one-byte name.
    EXPECT_EQ(fromMemory.mid(31, length), fromFile.mid(31, length)) << "the same stream";
    EXPECT_EQ(Zip::readFromArchive("m", fromMemory), data);
}

TEST(ZipStreamingTest, AHugeMemberInflatesIntoAFileWithBoundedMemory) {
    vltest::TempFolder folder;
    // 128 MiB of zeros (a sparse file) deflate to about 128 KiB: well inside what DEFLATE can expand to,
    // so only holding it whole in memory would hurt.
    constexpr qint64 n = 128 * kMiB;
    const QString zeros = folder.file("zeros");
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(n));
    }
    const QString archive = folder.file("huge.vlxbackup");
    // Remembered because the limits below mean something only if the peak could be reset.
    // Otherwise it might date from an earlier test in the same process.
    const bool measured = resetPeak();
    // Read after the reset and before the call, so that the difference from the peak is what
    // writing itself added.
    qint64 before = residentKb();
    Zip::write({Zip::Entry::fromFile("store.sqlite", zeros)}, archive);
    const qint64 writing = peakKb() - before;
    EXPECT_LT(QFileInfo(archive).size(), 1 * kMiB);

    const QString unpacked = folder.file("restore-pending.store");
    std::vector<double> told;
    // Reset again, or the peak reached while writing would be counted against unpacking.
    resetPeak();
    before = residentKb();
    ASSERT_TRUE(Zip::extract("store.sqlite", archive, unpacked, [&](double f) { told.push_back(f); }));
    const qint64 unpacking = peakKb() - before;
    if (measured) {
        // Buffers of a few MiB per thread, never the 128 MiB member.
        EXPECT_LT(writing, 64 * 1024) << "kB above what was resident before writing";
        // The values are in kB, so the limits are 64 MiB for writing and 16 MiB for unpacking.
        // Both are far below the 128 MiB that holding the member whole would take.
        EXPECT_LT(unpacking, 16 * 1024) << "kB above what was resident before unpacking";
    }
    EXPECT_EQ(QFileInfo(unpacked).size(), n);
    EXPECT_EQ(QFileInfo(unpacked).permissions() & 0x0077, QFileDevice::Permissions());
    // More than ten reports show that progress is told during the work, not just once at the end.
    EXPECT_GT(told.size(), 10u);
    EXPECT_EQ(told.back(), 1.0);
}

TEST(ZipStreamingTest, AMemberBeyondTheFormatsFourGibibytesIsRefusedBeforeAnythingIsWritten) {
    // No ZIP64: a store over 4 GiB cannot go into the archive, and the file there stays as it was.
    vltest::TempFolder folder;
    const QString big = folder.file("big.sqlite");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Size fields have 32 bits. Cut to that width this size would be 1, so it has to be
        // checked at full width before it goes into a header.
        ASSERT_TRUE(f.resize((qint64(1) << 32) + 1));  // sparse: nothing is written to the disk
    }
    const QString archive = folder.file("big.vlxbackup.partial");
    // Something to lose: if the writer opened or emptied its target before checking the sizes,
    // this content would be gone at the end.
    writeFile(archive, "an earlier file");
    try {
        Zip::write({Zip::Entry::fromFile("store.sqlite", big), {"manifest.json", "{}"}}, archive);
        FAIL() << "wrote a member of 4 GiB and a byte";
    } catch (const ZipFileError& e) {
        EXPECT_EQ(e.kind(), ZipFileError::Kind::tooLarge);
        EXPECT_EQ(e.message(), "the backup is too large for its archive format.");
    }
    EXPECT_EQ(readFile(archive), QByteArray("an earlier file"));
}

// Overwrites four bytes in place, lowest first, without changing the length, so dir and the other
// offsets in the test stay valid.
void put32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

TEST(ZipStreamingTest, UnpackingChecksAsItGoesAndLeavesNothingWhenItFails) {
    vltest::TempFolder folder;
    const QByteArray data = shopData(300000, 3);
    const QByteArray good = Zip::build({{"store.sqlite", data}, {"manifest.json", "{}"}}, QDateTime::currentDateTime());
    // The directory's offset is at 16 in the 22-byte end record, which is the end of the file as
    // there is no comment.
    const qsizetype dir = qsizetype(Zip::le32(good, good.size() - 22 + 16));
    const qint64 compressed = Zip::le32(good, 18);
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
        // Empty means that the archive must be accepted and unpack to the original data.
        std::optional<ZipArchiveError::Kind> refused;
    };
    // The stream begins after 30 bytes of header and the 12 of the name. The other changes are
    // made in the directory record: 10 is the method, 16 the CRC, 20 the compressed and 24 the
    // uncompressed size. A claim one byte off in either direction must be refused, so the stream
    // has to end exactly where the claim does.
    const Case cases[] = {
        {"intact", [](QByteArray&) {}, {}},
        {"a byte flipped in the stream", [&](QByteArray& b) { b[30 + 12 + compressed / 2] = char(b[30 + 12 + compressed / 2] ^ 0x55); },
         ZipArchiveError::Kind::corrupt},
        {"a CRC that differs", [&](QByteArray& b) { put32(b, dir + 16, 7); }, ZipArchiveError::Kind::corrupt},
        {"claims less than the stream holds", [&](QByteArray& b) { put32(b, dir + 24, uint32_t(data.size() - 1)); },
         ZipArchiveError::Kind::corrupt},
        {"claims more than the stream holds", [&](QByteArray& b) { put32(b, dir + 24, uint32_t(data.size() + 1)); },
         ZipArchiveError::Kind::corrupt},
        {"the stream cut short", [&](QByteArray& b) { put32(b, dir + 20, uint32_t(compressed / 2)); }, ZipArchiveError::Kind::corrupt},
        {"method 12", [&](QByteArray& b) { b[dir + 10] = 12; }, ZipArchiveError::Kind::unsupported},
    };
    for (const Case& c : cases) {
        QByteArray bytes = good;
        c.change(bytes);
        const QString archive = folder.file("a.zip");
        writeFile(archive, bytes);
        const QString unpacked = folder.file("out.store");
        // Put there anew for each case, so that afterwards an untouched file, a removed one and a
        // newly written one can be told apart.
        writeFile(unpacked, "an earlier file");
        try {
            EXPECT_TRUE(Zip::extract("store.sqlite", archive, unpacked)) << c.name;
            // Reached only if nothing was thrown, so a damaged archive that is accepted fails
            // here.
            EXPECT_FALSE(c.refused.has_value()) << c.name;
            EXPECT_EQ(readFile(unpacked), data) << c.name;
        } catch (const ZipArchiveError& e) {
            // Compared as optionals, so an intact archive that is refused fails too, instead of
            // reading an empty value.
            EXPECT_EQ(std::optional(e.kind()), c.refused) << c.name;
            // Refused before unpacking began, the earlier file stays; after, nothing half-written does.
            if (e.kind() == ZipArchiveError::Kind::unsupported) {
                EXPECT_EQ(readFile(unpacked), QByteArray("an earlier file")) << c.name;
            } else {
                EXPECT_FALSE(QFileInfo::exists(unpacked)) << c.name << ": nothing half-written stays";
            }
        }
    }
    // The archive left by the loop is the last case, with method 12. A name that isn't in it still
    // gives false rather than an error, as the method matters only for the member asked for, and
    // no output file is made.
    EXPECT_FALSE(Zip::extract("missing", folder.file("a.zip"), folder.file("none")));
    EXPECT_FALSE(QFileInfo::exists(folder.file("none")));
}

TEST(ZipStreamingTest, AMemberTheDiskHasNoRoomForIsRefusedBeforeAnythingIsWritten) {
    vltest::TempFolder folder;
    const QByteArray data = shopData(200000, 4);
    const QString archive = folder.file("a.zip");
    Zip::write({{"store.sqlite", data}}, archive);
    const QString unpacked = folder.file("out.store");
    {
        // One byte less than the member needs. The braces end this script before the next one sets
        // another figure.
        const Zip::FreeSpaceScript disk(data.size() - 1);
        try {
            Zip::extract("store.sqlite", archive, unpacked);
            FAIL() << "unpacked onto a full disk";
        } catch (const ZipFileError& e) {
            EXPECT_EQ(e.kind(), ZipFileError::Kind::noSpace);
            const QLocale locale;
            // Sizes are shown with one decimal in units of 1024, so 200000 and 199999 bytes both
            // read as 195.3 kB. The expected text is built with the same locale calls, as the
            // decimal sign depends on the locale.
            EXPECT_EQ(e.message(), QStringLiteral("there isn't enough free space on the disk: unpacking needs %1 and %2 is free.")
                                       .arg(locale.formattedDataSize(data.size(), 1, QLocale::DataSizeTraditionalFormat),
                                            locale.formattedDataSize(data.size() - 1, 1, QLocale::DataSizeTraditionalFormat)));
        }
        EXPECT_FALSE(QFileInfo::exists(unpacked));
    }
    {
        // Exactly as much room as the member needs is enough; the limit is not strict.
        const Zip::FreeSpaceScript disk(data.size());
        EXPECT_TRUE(Zip::extract("store.sqlite", archive, unpacked));
    }
    EXPECT_EQ(readFile(unpacked), data);
}

// Runs the call on a thread of its own, so that a read that blocks fails the test instead of hanging it.
template <class Call>
std::optional<QString> refusalWithin(Call call, std::chrono::seconds limit, const std::function<void()>& unblock) {
    // The thread uses call by reference. That works because each way out of this function waits
    // for the thread first. An exception other than ZipFileError is kept in the future and thrown
    // again by get().
    auto done = std::async(std::launch::async, [&]() -> std::optional<QString> {
        try {
            call();
        } catch (const ZipFileError& e) {
            return e.message();
        }
        return std::nullopt;
    });
    if (done.wait_for(limit) != std::future_status::ready) {
        // The wait below has no limit, so unblock has to make the stuck call return; without it
        // the test would hang here. The text returned matches none of the expected sentences, so
        // the caller's comparison fails as well.
        unblock();
        ADD_FAILURE() << "the read blocked";
        done.wait();
        return QStringLiteral("blocked");
    }
    return done.get();
}

TEST(ZipStreamingTest, OnlyRegularFilesAreReadAndOthersAreRefusedAtOnce) {
    vltest::TempFolder folder;
    const QString real = folder.file("real.vlxbackup");
    Zip::write({{"store.sqlite", "x"}, {"manifest.json", "{}"}}, real);
    const QString fifo = folder.file("x.vlxbackup");
    // No one writes to this pipe, so a plain open for reading would wait for ever. /dev/zero is
    // the opposite danger: it opens at once and never ends.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder.file("zero.vlxbackup")));
    ASSERT_TRUE(QDir().mkpath(folder.file("folder.vlxbackup")));
    ASSERT_TRUE(QFile::link(folder.file("gone"), folder.file("dangling.vlxbackup")));
    ASSERT_TRUE(QFile::link(real, folder.file("link.vlxbackup")));
    // Opening the pipe for writing lets a waiting reader's open return, and closing it gives that
    // reader the end of the file. With O_NONBLOCK the open fails at once if there is no reader,
    // instead of blocking here too.
    const auto unblock = [&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    };
    const struct {
        const char* name;
        std::optional<QString> sentence;
    } cases[] = {
        {"x.vlxbackup", "the item \"x.vlxbackup\" couldn't be opened because it's a pipe, not a file."},
        {"zero.vlxbackup", "the item \"zero.vlxbackup\" couldn't be opened because it's a device, not a file."},
        {"folder.vlxbackup", "the item \"folder.vlxbackup\" couldn't be opened because it's a folder, not a file."},
        {"dangling.vlxbackup", "the file \"dangling.vlxbackup\" couldn't be opened because there is no such file."},
        {"link.vlxbackup", std::nullopt},  // a link to a regular file is followed
    };
    for (const auto& c : cases) {
        const QString path = folder.file(c.name);
        // The three ways in, listing, reading and extracting, must give the same sentence. An
        // empty optional means that the call went through without a refusal.
        EXPECT_EQ(refusalWithin([&] { Zip::entryNames(path); }, std::chrono::seconds(10), unblock), c.sentence) << c.name;
        EXPECT_EQ(refusalWithin([&] { Zip::read("manifest.json", path); }, std::chrono::seconds(10), unblock), c.sentence) << c.name;
        EXPECT_EQ(refusalWithin([&] { Zip::extract("store.sqlite", path, folder.file("out")); }, std::chrono::seconds(10), unblock),
                  c.sentence)
            << c.name;
    }
    // Only the link's case can have written this file, so its content shows that extracting
    // followed the link to the real archive.
    EXPECT_EQ(readFile(folder.file("out")), QByteArray("x"));
}

} // namespace
