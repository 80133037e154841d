// The ZIP writer and reader: the exact bytes written, what Debian's unzip and zip make of them and
// give back, and the reader's verdict on damaged and crafted archives.
#include "support/TestSupport.h"
#include "utilities/CRC32.h"
#include "utilities/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace vl;
namespace Zip = vl::ZipArchive;

namespace {

using vltest::writeFile;
using vltest::readFile;

// The generator is seeded explicitly, so the same length and seed give the same bytes each time.
// Tests rely on this: they call it again with equal arguments to get the expected content instead
// of keeping a copy.
QByteArray randomBytes(qsizetype n, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (char& c : out) c = char(rng() & 0xFF);
    return out;
}

// Repeats one 51-byte line, so the result deflates very well. The loop may overshoot and left()
// cuts to exactly n bytes: for 400 it builds 8 lines, 408 bytes, and drops the last 8.
QByteArray text(qsizetype n) {
    QByteArray out;
    while (out.size() < n) out += "INSERT INTO stock VALUES (1, 'Bag of rice', 25.0);\n";
    return out.left(n);
}

// Overwrites four bytes in place, lowest byte first, as ZIP stores its numbers: 1 becomes 01 00 00
// 00. The length stays the same, so offsets worked out before the change still hold after it.
void put32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
// The two-byte form of put32, for fields such as the method, the record count and the comment
// length: 3 becomes 03 00. Both bytes must already be there.
void put16(QByteArray& b, qsizetype at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Where the central directory starts, read from the end record of an archive without a comment.
qsizetype directoryAt(const QByteArray& a) { return qsizetype(Zip::le32(a, a.size() - 22 + 16)); }

// Gives the tool's exit code, or -1 if it could not be started, crashed or did not finish within
// 60 seconds. Callers compare with an exact code, so a tool that isn't installed fails the test
// rather than skipping it. An empty folder leaves the working directory as it is.
int run(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    // Names are UTF-8 (flag 0x0800): the tools write them as such only under a UTF-8 locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(CRC32Test, KnownValuesAndTheTableAgreeWithTheFastPath) {
    EXPECT_EQ(CRC32::checksum(QByteArrayView()), 0u);
    // The customary check value of CRC-32, the checksum of the nine ASCII digits.
    EXPECT_EQ(CRC32::checksum(QByteArrayView("123456789")), 0xCBF43926u);
    EXPECT_EQ(CRC32::checksum(QByteArrayView("abc")), 0x352441C2u);
    EXPECT_EQ(CRC32::table()[0], 0u);
    EXPECT_EQ(CRC32::table()[1], 0x77073096u);
    EXPECT_EQ(CRC32::table()[255], 0x2D02EF8Du);
    // Every length around the eight-byte steps, against one table lookup per byte.
    const QByteArray data = randomBytes(67, 7);
    // Lengths 0 to 67 leave every remainder from 0 to 7 after the eight-byte steps, with none to
    // eight full steps before it, so both the steps and the tail are compared.
    for (qsizetype n = 0; n <= data.size(); ++n) {
        uint32_t c = 0xFFFFFFFFu;
        // The plain form of the checksum: start with all ones, look up the low byte mixed with the
        // data byte, shift right by eight, and invert at the end.
        for (qsizetype i = 0; i < n; ++i) c = CRC32::table()[(c ^ uint8_t(data[i])) & 0xFF] ^ (c >> 8);
        EXPECT_EQ(CRC32::checksum(data.left(n)), c ^ 0xFFFFFFFFu) << n;
    }
    // Passing an earlier checksum as the second argument carries on from it. The split at 20 is
    // not a multiple of eight, so both calls also have a tail to handle.
    EXPECT_EQ(CRC32::checksum(data.mid(20), CRC32::checksum(data.left(20))), CRC32::checksum(data));
}

// A number that does not lie wholly inside the buffer reads as 0 instead of touching memory
// outside it. The read of four bytes at 1 ends exactly at the fifth byte and succeeds; the one at
// 2 would need a sixth.
TEST(ZipArchiveTest, ReadsLittleEndianOnlyInsideTheBuffer) {
    const QByteArray b("\x01\x02\x03\x04\x05", 5);
    EXPECT_EQ(Zip::le16(b, 0), 0x0201);
    EXPECT_EQ(Zip::le32(b, 1), 0x05040302u);
    EXPECT_EQ(Zip::le16(b, 4), 0);
    EXPECT_EQ(Zip::le32(b, 2), 0u);
    EXPECT_EQ(Zip::le32(b, -1), 0u);
    // Cut to 32 bits this offset would be 0 and the result 0x0201, so the check also shows that
    // large offsets keep their full width.
    EXPECT_EQ(Zip::le16(b, 1LL << 40), 0);
}

// The time word holds hour, minute and half seconds; the date word holds years since 1980, month
// and day. For 10:30:09 that is 10 * 2048 + 30 * 32 + 4 = 0x53C4, and for 14 March 2024 it is 44 *
// 512 + 3 * 32 + 14 = 0x586E. Dates before 1980 become 1 January 1980, 0x0021. The year has seven
// bits, so 1980 + 127 = 2107 is the last that fits.
TEST(ZipArchiveTest, DosTimestamps) {
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return Zip::dosTimestamp(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    };
    EXPECT_EQ(at(2107, 12, 31, 23, 59, 59), (Zip::DosTimestamp{0xBF7D, 0xFF9F}));
    EXPECT_EQ(at(1970, 1, 1, 0, 0, 0), (Zip::DosTimestamp{0, 0x0021}));
    EXPECT_EQ(at(2024, 3, 14, 10, 30, 9), (Zip::DosTimestamp{0x53C4, 0x586E}));  // odd seconds round down
    // Beyond the format's last year nothing is written.
    EXPECT_THROW(Zip::build({}, QDateTime(QDate(2108, 1, 1), QTime(0, 0))), ZipFileError);
}

TEST(ZipArchiveTest, GoldenBytesOfASmallArchive) {
    // "abc" does not shrink, so it is stored; the empty member is always stored.
    const QByteArray archive = Zip::build({{QStringLiteral("é.txt"), "abc"}, {QStringLiteral("empty"), {}}},
                                          QDateTime(QDate(2024, 3, 14), QTime(10, 30, 8)));
    // Numbers are little-endian, so the CRC 352441C2 appears as c2412435. The first name has
    // length 6 because é takes two bytes in UTF-8. The second local header starts at 30 + 6 + 3 =
    // 39, the 27000000 in its directory record; the directory follows at 39 + 30 + 5 = 74 and is
    // 46 + 6 + 46 + 5 = 103 bytes long.
    const QByteArray expected = QByteArray::fromHex(
        // local header 1, name, data
        "504b0304" "1400" "0008" "0000" "c453" "6e58" "c2412435" "03000000" "03000000" "0600" "0000"
        "c3a92e747874" "616263"
        // local header 2, name
        "504b0304" "1400" "0008" "0000" "c453" "6e58" "00000000" "00000000" "00000000" "0500" "0000"
        "656d707479"
        // central directory
        "504b0102" "1400" "1400" "0008" "0000" "c453" "6e58" "c2412435" "03000000" "03000000" "0600" "0000" "0000"
        "0000" "0000" "00000000" "00000000" "c3a92e747874"
        "504b0102" "1400" "1400" "0008" "0000" "c453" "6e58" "00000000" "00000000" "00000000" "0500" "0000" "0000"
        "0000" "0000" "00000000" "27000000" "656d707479"
        // end record: two entries, 103 bytes of directory at 74
        "504b0506" "0000" "0000" "0200" "0200" "67000000" "4a000000" "0000");
    EXPECT_EQ(archive.toHex(), expected.toHex());

    // With no members the archive is just the end record: the signature and 18 zero bytes, 22 in
    // all. No time stamp is written, so the current time can be used here and the bytes still be
    // fixed.
    EXPECT_EQ(Zip::build({}, QDateTime::currentDateTime()), QByteArray::fromHex("504b0506" + QByteArray(36, '0')));
    EXPECT_TRUE(Zip::entryNamesInArchive(Zip::build({}, QDateTime::currentDateTime())).isEmpty());
}

TEST(ZipArchiveTest, MembersRoundTripDeflatedWhenThatIsSmaller) {
    vltest::TempFolder folder;
    const QString path = folder.file("a.zip");
    const QByteArray compressible = text(200000);
    const QByteArray noise = randomBytes(5000, 1);
    Zip::write({{"store.sqlite", compressible}, {"noise.bin", noise}, {"Gâteau ₵.txt", "x"}, {"empty", {}}}, path);
    // The mask 0x0077 picks the group's and others' bits out of Qt's permission flags; the owner's
    // bits lie higher and are not compared.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());  // nobody else may read it

    const QByteArray a = readFile(path);
    // In a local header the method is at offset 8, with 8 for deflated and 0 for stored; the
    // compressed size is at 18 and the uncompressed size at 22.
    EXPECT_EQ(Zip::le16(a, 8), 8);                            // the text is deflated
    EXPECT_LT(qsizetype(Zip::le32(a, 18)), compressible.size() / 10);
    // The next local header follows directly on the first member's data: 30 fixed bytes, the 12 of
    // "store.sqlite", then the compressed size. This holds only because the writer adds no extra
    // field and nothing after the data.
    const qsizetype second = 30 + 12 + Zip::le32(a, 18);
    EXPECT_EQ(Zip::le16(a, second + 8), 0);                   // the noise is stored
    EXPECT_EQ(Zip::le32(a, second + 18), Zip::le32(a, second + 22));

    EXPECT_EQ(Zip::entryNames(path), (QStringList{"store.sqlite", "noise.bin", "Gâteau ₵.txt", "empty"}));
    EXPECT_EQ(Zip::read("store.sqlite", path), compressible);
    EXPECT_EQ(Zip::read("noise.bin", path), noise);
    EXPECT_EQ(Zip::read("Gâteau ₵.txt", path), QByteArray("x"));
    // An empty member gives an empty array, while a name that isn't there gives nullopt. Callers
    // can tell the two apart, and this pair of checks keeps it so.
    EXPECT_EQ(Zip::read("empty", path), QByteArray());
    EXPECT_EQ(Zip::read("missing", path), std::nullopt);
    EXPECT_EQ(Zip::read("store.sqlite", path, compressible.size()), compressible);  // a cap at its size is enough
}

TEST(ZipArchiveTest, DebiansUnzipAcceptsWhatItWrites) {
    vltest::TempFolder folder;
    const struct {
        const char* name;
        std::vector<Zip::Entry> entries;
    } cases[] = {
        {"none.zip", {}},
        {"small.zip", {{"a.txt", "abc"}, {"empty", {}}}},
        {"mixed.zip", {{"store.sqlite", text(300000)}, {"manifest.json", "{\n}\n"}, {"noise", randomBytes(70000, 2)}, {"Größe.txt", "ü"}, {"plain.txt", "p"}}},
    };
    for (const auto& c : cases) {
        const QString path = folder.file(c.name);
        Zip::write(c.entries, path);
        EXPECT_EQ(run("unzip", {"-tq", path}), c.entries.empty() ? 1 : 0) << c.name;  // 1: "zipfile is empty" is a warning
    }
    // Unpacked by unzip, every byte is as it was given.
    // (unzip takes the names of archives made "by MS-DOS" for code page 437 whatever their flag says, so
    // the non-ASCII one is left in the archive.)
    ASSERT_EQ(run("unzip", {"-q", folder.file("mixed.zip"), "store.sqlite", "noise", "plain.txt", "-d", folder.file("out")}), 0);
    // The expected contents are generated again with the arguments used in the table above;
    // changing them in one place means changing them in the other.
    EXPECT_EQ(readFile(folder.file("out/store.sqlite")), text(300000));
    EXPECT_EQ(readFile(folder.file("out/noise")), randomBytes(70000, 2));
    EXPECT_EQ(readFile(folder.file("out/plain.txt")), QByteArray("p"));
}

TEST(ZipArchiveTest, ReadsArchivesRepackedByZipWithExtraFieldsAndALongComment) {
    vltest::TempFolder folder;
    const QString ours = folder.file("ours.zip");
    Zip::write({{"store.sqlite", text(100000)}, {"manifest.json", "{}"}, {"blob", randomBytes(3000, 3)}}, ours);
    ASSERT_EQ(run("unzip", {"-q", ours, "-d", folder.file("unpacked")}), 0);
    // zip writes extra fields (time stamps, owner) into every header and stores or deflates as it likes.
    const QString repacked = folder.file("repacked.zip");
    // zip runs inside the unpacked folder so that the members get the same bare names as before,
    // without a path in front.
    ASSERT_EQ(run("zip", {"-q", "-9", repacked, "store.sqlite", "manifest.json", "blob"}, folder.file("unpacked")), 0);
    QByteArray bytes = readFile(repacked);
    ASSERT_GT(Zip::le16(bytes, 28), 0) << "the first local header has an extra field";
    // The longest comment the end record can announce.
    ASSERT_EQ(Zip::le16(bytes, bytes.size() - 2), 0);
    // Without a comment the last two bytes of the file are the comment's length, which the line
    // before makes sure of. Set to 65535 and followed by as many bytes, they push the end record
    // to 22 + 65535 = 65557 bytes before the end, the furthest back a reader has to look for it.
    put16(bytes, bytes.size() - 2, 0xFFFF);
    bytes += QByteArray(65535, 'c');
    writeFile(repacked, bytes);
    EXPECT_EQ(run("unzip", {"-tq", repacked}), 0);

    EXPECT_EQ(Zip::entryNames(repacked), (QStringList{"store.sqlite", "manifest.json", "blob"}));
    EXPECT_EQ(Zip::read("store.sqlite", repacked), text(100000));
    EXPECT_EQ(Zip::read("manifest.json", repacked), QByteArray("{}"));
    EXPECT_EQ(Zip::read("blob", repacked), randomBytes(3000, 3));
}

// What a call on an archive came to. verdictOf never returns none: ReaderFailures sets it itself
// when a read succeeds but finds no member of that name.
enum class Verdict { ok, none, notAZip, unsupported, corrupt };

// Turns a thrown ZipArchiveError into a value that a table can hold. Only that type is caught, so
// an unrelated exception still fails the test that made the call.
Verdict verdictOf(const std::function<void()>& call) {
    try {
        call();
        return Verdict::ok;
    } catch (const ZipArchiveError& e) {
        switch (e.kind()) {
        case ZipArchiveError::Kind::notAZip: return Verdict::notAZip;
        case ZipArchiveError::Kind::unsupported: return Verdict::unsupported;
        case ZipArchiveError::Kind::corrupt: return Verdict::corrupt;
        }
    }
    return Verdict::ok;
}

TEST(ZipArchiveTest, ReaderFailures) {
    const QDateTime at(QDate(2024, 3, 14), QTime(10, 30));
    // A deflated member first, a stored one second.
    const QByteArray deflated = text(4096);
    const QByteArray base = Zip::build({{"store.sqlite", deflated}, {"manifest.json", "{\"A\":1}"}}, at);
    // All offsets below come from the intact archive. They hold for the changed copies too, as the
    // changes overwrite bytes in place or append at the end.
    const qsizetype dir = directoryAt(base);
    // A directory record is 46 fixed bytes and then the name, here the 12 of "store.sqlite"; our
    // writer adds neither extra field nor comment.
    const qsizetype secondCentral = dir + 46 + 12;
    // Offset 42 of a directory record holds where the member's local header starts. Its data begin
    // 30 fixed bytes and the 13 of "manifest.json" later. Byte 2 of the data is the letter A, so
    // flipping 0x20 makes it a lower-case a: the same length, and only the CRC can tell.
    const qsizetype storedAt = qsizetype(Zip::le32(base, secondCentral + 42)) + 30 + 13;

    struct Case {
        const char* name;
        std::function<QByteArray()> bytes;
        Verdict names, store, manifest;  // entryNames, read("store.sqlite"), read("manifest.json")
    };
    // Wraps a change so that each case works on its own copy of the intact archive. The inner
    // lambda holds base and change by value, since it is called long after with() has returned.
    auto with = [&](auto change) {
        return [=] {
            QByteArray b = base;
            change(b);
            return b;
        };
    };
    // In the end record, size - 12 is the total record count and size - 6 the directory's offset.
    // In a directory record 10 is the method, 16 the CRC, 20 and 24 the compressed and
    // uncompressed sizes, 42 the local header's offset and 46 the name. Damage to the end record
    // or the directory's structure fails all three calls; damage to one member fails only the read
    // of that member, and listing the names still works.
    const Case cases[] = {
        {"intact", [&] { return base; }, Verdict::ok, Verdict::ok, Verdict::ok},
        {"short file", [&] { return base.right(21); }, Verdict::notAZip, Verdict::notAZip, Verdict::notAZip},
        {"65,535 trailing bytes", with([](QByteArray& b) { b += QByteArray(65535, 0); }), Verdict::ok, Verdict::ok, Verdict::ok},
        {"65,536 trailing bytes", with([](QByteArray& b) { b += QByteArray(65536, 0); }), Verdict::notAZip, Verdict::notAZip, Verdict::notAZip},
        {"truncated inside the directory", [&] { return base.left(dir + 30); }, Verdict::notAZip, Verdict::notAZip, Verdict::notAZip},
        {"directory cut short under its end record",
         [&] { return base.left(dir + 50) + base.right(22); }, Verdict::corrupt, Verdict::corrupt, Verdict::corrupt},
        {"more records announced than there are",
         with([](QByteArray& b) { put16(b, b.size() - 12, 3); }), Verdict::corrupt, Verdict::corrupt, Verdict::corrupt},
        {"directory offset past the end", with([](QByteArray& b) { put32(b, b.size() - 6, 0xFFFFFFF0u); }),
         Verdict::corrupt, Verdict::corrupt, Verdict::corrupt},
        {"flipped byte in a stored member", with([&](QByteArray& b) { b[storedAt + 2] = char(b[storedAt + 2] ^ 0x20); }),
         Verdict::ok, Verdict::ok, Verdict::corrupt},
        {"flipped byte in a deflated member", with([](QByteArray& b) { b[30 + 12 + 5] = char(b[30 + 12 + 5] ^ 0xFF); }),
         Verdict::ok, Verdict::corrupt, Verdict::ok},
        {"wrong CRC in the directory", with([&](QByteArray& b) { put32(b, secondCentral + 16, 1); }),
         Verdict::ok, Verdict::ok, Verdict::corrupt},
        {"method 12", with([&](QByteArray& b) { put16(b, dir + 10, 12); }), Verdict::ok, Verdict::unsupported, Verdict::ok},
        {"a 4 GiB uncompressed claim", with([&](QByteArray& b) { put32(b, dir + 24, 0xFFFFFFFFu); }),
         Verdict::ok, Verdict::corrupt, Verdict::ok},
        {"a 4 GiB compressed claim", with([&](QByteArray& b) { put32(b, dir + 20, 0xFFFFFFFFu); }),
         Verdict::ok, Verdict::corrupt, Verdict::ok},
        {"a stored member claiming more than it holds", with([&](QByteArray& b) { put32(b, secondCentral + 24, 0xFFFFFF00u); }),
         Verdict::ok, Verdict::ok, Verdict::corrupt},
        {"local header offset past the end", with([&](QByteArray& b) { put32(b, dir + 42, 0xFFFFFFFFu); }),
         Verdict::ok, Verdict::corrupt, Verdict::ok},
        {"local header signature wrong", with([](QByteArray& b) { b[0] = 'X'; }), Verdict::ok, Verdict::corrupt, Verdict::ok},
        {"second name renamed away", with([&](QByteArray& b) { b[secondCentral + 46] = 'M'; }),
         Verdict::ok, Verdict::ok, Verdict::none},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = c.bytes();
        std::optional<QByteArray> manifest;
        EXPECT_EQ(verdictOf([&] { Zip::entryNamesInArchive(bytes); }), c.names) << c.name;
        EXPECT_EQ(verdictOf([&] { Zip::readFromArchive("store.sqlite", bytes); }), c.store) << c.name;
        const Verdict m = verdictOf([&] { manifest = Zip::readFromArchive("manifest.json", bytes); });
        // A read that threw keeps its own verdict. One that returned without a value means the
        // name was not found, which is none rather than ok.
        EXPECT_EQ(m == Verdict::ok && !manifest ? Verdict::none : m, c.manifest) << c.name;
        if (c.store == Verdict::ok) {
            EXPECT_EQ(Zip::readFromArchive("store.sqlite", bytes), deflated) << c.name;
        }
    }
}

TEST(ZipArchiveTest, ATinyCraftedFileCannotAskForGigabytes) {
    // 200 bytes: one member that claims to inflate to 4 GiB. It is refused before anything is allocated.
    QByteArray crafted = Zip::build({{"store.sqlite", text(400)}}, QDateTime::currentDateTime());
    // Taken before the sizes are overwritten, as the second claim below is worked out from it.
    const qsizetype compressed = qsizetype(Zip::le32(crafted, 18));
    ASSERT_EQ(Zip::le16(crafted, 8), 8);
    const qsizetype dir = directoryAt(crafted);
    // The claim is raised in both the local header and the directory record, so that the two agree
    // and the refusal cannot come from a difference between them.
    put32(crafted, 22, 0xFFFFFFFFu);
    put32(crafted, dir + 24, 0xFFFFFFFFu);
    EXPECT_LE(crafted.size(), 200);
    EXPECT_EQ(verdictOf([&] { Zip::readFromArchive("store.sqlite", crafted); }), Verdict::corrupt);
    // Within what its size could hold, a claim that the stream does not make good is corrupt too.
    put32(crafted, dir + 24, uint32_t(compressed * 1032));
    // DEFLATE expands at most about 1032 to 1, so this claim is the largest the member's size
    // allows. The stream really gives 400 bytes, and the shortfall is what gets it refused.
    EXPECT_EQ(verdictOf([&] { Zip::readFromArchive("store.sqlite", crafted); }), Verdict::corrupt);
    // A caller's cap refuses a member larger than it expects.
    const QByteArray honest = Zip::build({{"manifest.json", text(5000)}}, QDateTime::currentDateTime());
    // The cap is inclusive: 4999 refuses a member of 5000 bytes, 5000 lets it through.
    EXPECT_EQ(verdictOf([&] { Zip::readFromArchive("manifest.json", honest, 4999); }), Verdict::corrupt);
    EXPECT_EQ(Zip::readFromArchive("manifest.json", honest, 5000), text(5000));
}

TEST(ZipArchiveTest, DuplicateNamesGiveTheFirstAndFilesThatCannotBeReadSayWhy) {
    const QByteArray twice = Zip::build({{"a", "first"}, {"a", "second"}}, QDateTime::currentDateTime());
    // Listing keeps both records in directory order, while reading by name stops at the first, so
    // the second "a" can be seen but not reached by name.
    EXPECT_EQ(Zip::entryNamesInArchive(twice), (QStringList{"a", "a"}));
    EXPECT_EQ(Zip::readFromArchive("a", twice), QByteArray("first"));

    vltest::TempFolder folder;
    try {
        Zip::entryNames(folder.file("gone.vlxbackup"));
        FAIL() << "read a missing file";
    } catch (const ZipFileError& e) {
        EXPECT_EQ(e.kind(), ZipFileError::Kind::read);
        // The sentence names the file only, without its folder, so it does not depend on where the
        // temporary folder lies.
        EXPECT_EQ(e.message(), "the file \"gone.vlxbackup\" couldn't be opened because there is no such file.");
    }
    // Writing does not create missing folders; it throws, and with the file type of error rather
    // than the archive one.
    EXPECT_THROW(Zip::write({{"a", "b"}}, folder.file("no/such/folder/a.zip")), ZipFileError);
}

} // namespace
