#include "utilities/ZipArchive.h"

#include "utilities/CRC32.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vl {

const char* ZipArchiveError::what() const noexcept {
    switch (kind_) {
    case Kind::notAZip: return "not a ZIP archive";
    case Kind::unsupported: return "unsupported ZIP compression method";
    case Kind::corrupt: return "damaged ZIP archive";
    }
    return "ZIP archive error";
}

namespace ZipArchive {

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr qint64 kLocalHeaderSize = 30;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kMaxComment = 65535;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kUtf8Flag = 0x0800;
constexpr qint64 kMax32 = 0xFFFFFFFFll;
// DEFLATE cannot expand beyond about 1,032 to 1; the MiB covers tiny members.
constexpr qint64 kMaxRatio = 1032;
constexpr qint64 kRatioSlack = 1 << 20;
// Fast compression: a store of several hundred megabytes is backed up while the user waits, and
// SQLite pages shrink nearly as well at this level as at the slower ones.
constexpr int kLevel = 1;
// zlib counts in 32 bits; larger buffers go through in slices of this size.
constexpr qint64 kSlice = qint64(1) << 30;

[[noreturn]] void corrupt() { throw ZipArchiveError(ZipArchiveError::Kind::corrupt); }

void put16(char* at, uint16_t v) {
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}
void put32(char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = char((v >> (8 * i)) & 0xFF);
}

struct CentralRecord {
    QString name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t localHeaderOffset = 0;
};

std::vector<CentralRecord> centralDirectory(QByteArrayView data) {
    const qint64 length = data.size();
    if (length < kEndRecordSize) throw ZipArchiveError(ZipArchiveError::Kind::notAZip);
    qint64 end = -1;
    const qint64 lowest = std::max<qint64>(0, length - kEndRecordSize - kMaxComment);
    for (qint64 at = length - kEndRecordSize; at >= lowest; --at) {
        if (le32(data, at) == kEndSignature) {
            end = at;
            break;
        }
    }
    if (end < 0) throw ZipArchiveError(ZipArchiveError::Kind::notAZip);

    const qint64 count = le16(data, end + 10);
    qint64 at = le32(data, end + 16);
    std::vector<CentralRecord> records;
    records.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        if (at + kCentralHeaderSize > length || le32(data, at) != kCentralSignature) corrupt();
        const qint64 nameLength = le16(data, at + 28);
        const qint64 extraLength = le16(data, at + 30);
        const qint64 commentLength = le16(data, at + 32);
        if (at + kCentralHeaderSize + nameLength > length) corrupt();
        CentralRecord r;
        r.method = le16(data, at + 10);
        r.crc = le32(data, at + 16);
        r.compressedSize = le32(data, at + 20);
        r.uncompressedSize = le32(data, at + 24);
        r.localHeaderOffset = le32(data, at + 42);
        r.name = QString::fromUtf8(data.sliced(at + kCentralHeaderSize, nameLength));
        records.push_back(std::move(r));
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return records;
}

// Deflates into `out` (room for `capacity` bytes); the length written, or -1 when it did not fit or failed.
qint64 deflateInto(QByteArrayView in, char* out, qint64 capacity) {
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
    qint64 inLeft = in.size();
    qint64 outLeft = capacity;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.next_out = reinterpret_cast<Bytef*>(out);
    int rc = Z_OK;
    while (rc == Z_OK) {
        const qint64 takeIn = std::min(inLeft + qint64(z.avail_in), kSlice) - qint64(z.avail_in);
        z.avail_in += uInt(takeIn);
        inLeft -= takeIn;
        const qint64 takeOut = std::min(outLeft + qint64(z.avail_out), kSlice) - qint64(z.avail_out);
        z.avail_out += uInt(takeOut);
        outLeft -= takeOut;
        if (z.avail_out == 0) break;  // out of room
        rc = ::deflate(&z, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_out == 0 && outLeft > 0) rc = Z_OK;
    }
    const qint64 written = qint64(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? written : -1;
}

// Reads a whole file, mapped when the file system allows it; the view lives as long as the object.
class FileBytes {
public:
    explicit FileBytes(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::ReadOnly)) {
            const QFileInfo info(path);
            const QString name = info.fileName();
            if (!info.exists()) {
                throw ZipFileError(ZipFileError::Kind::read,
                                   QStringLiteral("the file \"%1\" couldn't be opened because there is no such file.").arg(name));
            }
            if (file_.error() == QFileDevice::PermissionsError) {
                throw ZipFileError(ZipFileError::Kind::read,
                                   QStringLiteral("the file \"%1\" couldn't be opened because you don't have "
                                                  "permission to view it.").arg(name));
            }
            throw ZipFileError(ZipFileError::Kind::read,
                               QStringLiteral("the file \"%1\" couldn't be opened (%2).").arg(name, file_.errorString()));
        }
        const qint64 size = file_.size();
        if (size > 0) mapped_ = file_.map(0, size);
        if (mapped_) {
            view_ = QByteArrayView(reinterpret_cast<const char*>(mapped_), size);
            return;
        }
        copy_ = file_.readAll();
        if (file_.error() != QFileDevice::NoError) {
            throw ZipFileError(ZipFileError::Kind::read, QStringLiteral("the file \"%1\" couldn't be read (%2).")
                                                             .arg(QFileInfo(path).fileName(), file_.errorString()));
        }
        view_ = QByteArrayView(copy_);
    }
    ~FileBytes() {
        if (mapped_) file_.unmap(mapped_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    QByteArrayView view() const { return view_; }

private:
    QFile file_;
    uchar* mapped_ = nullptr;
    QByteArray copy_;
    QByteArrayView view_;
};

} // namespace

uint16_t le16(QByteArrayView data, qint64 offset) {
    if (offset < 0 || offset > data.size() - 2) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + offset;
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(QByteArrayView data, qint64 offset) {
    if (offset < 0 || offset > data.size() - 4) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

DosTimestamp dosTimestamp(const QDateTime& at) {
    const QDateTime local = at.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    const int year = std::max(d.year(), 1980);
    DosTimestamp s;
    s.time = uint16_t(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
    s.date = uint16_t((year - 1980) * 512 + d.month() * 32 + d.day());
    return s;
}

std::optional<QByteArray> deflate(QByteArrayView data) {
    if (data.isEmpty()) return QByteArray();
    const qint64 capacity = data.size() + data.size() / 10 + 1024;
    QByteArray out(capacity, Qt::Uninitialized);
    const qint64 written = deflateInto(data, out.data(), capacity);
    if (written <= 0) return std::nullopt;
    out.truncate(written);
    return out;
}

std::optional<QByteArray> inflate(QByteArrayView stream, qint64 expectedSize) {
    if (expectedSize < 1) return QByteArray();
    if (stream.isEmpty()) return std::nullopt;
    QByteArray out(expectedSize, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    qint64 inLeft = stream.size();
    qint64 outLeft = expectedSize;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    int rc = Z_OK;
    while (rc == Z_OK) {
        const qint64 takeIn = std::min(inLeft + qint64(z.avail_in), kSlice) - qint64(z.avail_in);
        z.avail_in += uInt(takeIn);
        inLeft -= takeIn;
        const qint64 takeOut = std::min(outLeft + qint64(z.avail_out), kSlice) - qint64(z.avail_out);
        z.avail_out += uInt(takeOut);
        outLeft -= takeOut;
        rc = ::inflate(&z, Z_NO_FLUSH);
        // No progress only because a slice ran out: give it the next one.
        if (rc == Z_BUF_ERROR && ((z.avail_out == 0 && outLeft > 0) || (z.avail_in == 0 && inLeft > 0))) rc = Z_OK;
    }
    const qint64 produced = qint64(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != expectedSize) return std::nullopt;
    return out;
}

QByteArray build(const std::vector<Entry>& entries, const QDateTime& at) {
    auto tooLarge = [] {
        throw ZipFileError(ZipFileError::Kind::tooLarge, QStringLiteral("the backup is too large for its archive format."));
    };
    if (entries.size() > 0xFFFF) tooLarge();
    const QDateTime local = at.toLocalTime();
    if (local.date().year() > 2107) tooLarge();
    const DosTimestamp stamp = dosTimestamp(at);

    QByteArray body;
    QByteArray directory;
    for (const Entry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const qint64 n = entry.data.size();
        if (name.size() > 0xFFFF || n > kMax32) tooLarge();
        const uint32_t crc = CRC32::checksum(entry.data);
        const qint64 offset = body.size();
        if (offset > kMax32) tooLarge();
        const qint64 dataAt = offset + kLocalHeaderSize + name.size();

        // The member is deflated straight into its place in the archive, and copied there as it is when
        // that does not make it smaller: the store is the largest thing in memory only once.
        uint16_t method = 0;
        qint64 stored = n;
        if (n > 0) {
            const qint64 capacity = n + n / 10 + 1024;
            body.resize(dataAt + capacity);
            const qint64 written = deflateInto(entry.data, body.data() + dataAt, capacity);
            if (written > 0 && written < n) {
                method = 8;
                stored = written;
            }
        }
        body.resize(dataAt + stored);
        if (method == 0 && n > 0) std::memcpy(body.data() + dataAt, entry.data.constData(), size_t(n));

        char* local = body.data() + offset;
        put32(local, kLocalSignature);
        put16(local + 4, kVersion);
        put16(local + 6, kUtf8Flag);
        put16(local + 8, method);
        put16(local + 10, stamp.time);
        put16(local + 12, stamp.date);
        put32(local + 14, crc);
        put32(local + 18, uint32_t(stored));
        put32(local + 22, uint32_t(n));
        put16(local + 26, uint16_t(name.size()));
        put16(local + 28, 0);
        std::memcpy(local + kLocalHeaderSize, name.constData(), size_t(name.size()));

        char header[kCentralHeaderSize] = {};
        put32(header, kCentralSignature);
        put16(header + 4, kVersion);
        put16(header + 6, kVersion);
        put16(header + 8, kUtf8Flag);
        put16(header + 10, method);
        put16(header + 12, stamp.time);
        put16(header + 14, stamp.date);
        put32(header + 16, crc);
        put32(header + 20, uint32_t(stored));
        put32(header + 24, uint32_t(n));
        put16(header + 28, uint16_t(name.size()));
        put32(header + 42, uint32_t(offset));
        directory.append(header, kCentralHeaderSize);
        directory.append(name);
    }
    const qint64 directoryOffset = body.size();
    if (directoryOffset > kMax32 || directory.size() > kMax32) tooLarge();
    char end[kEndRecordSize] = {};
    put32(end, kEndSignature);
    put16(end + 8, uint16_t(entries.size()));
    put16(end + 10, uint16_t(entries.size()));
    put32(end + 12, uint32_t(directory.size()));
    put32(end + 16, uint32_t(directoryOffset));
    body.reserve(body.size() + directory.size() + kEndRecordSize);
    body.append(directory);
    body.append(end, kEndRecordSize);
    return body;
}

void write(const std::vector<Entry>& entries, const QString& path) {
    const QByteArray bytes = build(entries, QDateTime::currentDateTime());
    // The archive holds the store's password and PIN hashes: the owner alone may read it.
    QFile file(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly)) {
        throw ZipFileError(ZipFileError::Kind::write,
                           QStringLiteral("the file \"%1\" couldn't be saved (%2).").arg(name, file.errorString()));
    }
    file.setPermissions(ownerOnly);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        throw ZipFileError(ZipFileError::Kind::write,
                           QStringLiteral("the file \"%1\" couldn't be saved (%2).").arg(name, reason));
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        throw ZipFileError(ZipFileError::Kind::write,
                           QStringLiteral("the file \"%1\" couldn't be saved (%2).").arg(name, file.errorString()));
    }
}

QStringList entryNamesInArchive(QByteArrayView archive) {
    QStringList names;
    for (const CentralRecord& r : centralDirectory(archive)) names << r.name;
    return names;
}

std::optional<QByteArray> readFromArchive(const QString& name, QByteArrayView archive, qint64 maxSize) {
    const std::vector<CentralRecord> records = centralDirectory(archive);
    const auto found = std::find_if(records.begin(), records.end(), [&](const CentralRecord& r) { return r.name == name; });
    if (found == records.end()) return std::nullopt;
    const CentralRecord& r = *found;
    const qint64 length = archive.size();
    const qint64 local = r.localHeaderOffset;
    if (local + kLocalHeaderSize > length || le32(archive, local) != kLocalSignature) corrupt();
    const qint64 dataAt = local + kLocalHeaderSize + le16(archive, local + 26) + le16(archive, local + 28);
    const qint64 compressed = r.compressedSize;
    const qint64 size = r.uncompressedSize;
    if (dataAt + compressed > length) corrupt();
    if (r.method != 0 && r.method != 8) throw ZipArchiveError(ZipArchiveError::Kind::unsupported);
    if (maxSize >= 0 && size > maxSize) corrupt();
    const QByteArrayView bytes = archive.sliced(dataAt, compressed);
    QByteArray out;
    if (r.method == 8) {
        // Checked before anything is allocated: the claim must be one the stream could make good.
        if (size > compressed * kMaxRatio + kRatioSlack) corrupt();
        std::optional<QByteArray> inflated = inflate(bytes, size);
        if (!inflated) corrupt();
        out = std::move(*inflated);
    } else {
        if (compressed != size) corrupt();
        out = bytes.toByteArray();
    }
    if (out.size() != size || CRC32::checksum(out) != r.crc) corrupt();
    return out;
}

QStringList entryNames(const QString& path) {
    FileBytes file(path);
    return entryNamesInArchive(file.view());
}

std::optional<QByteArray> read(const QString& name, const QString& path, qint64 maxSize) {
    FileBytes file(path);
    return readFromArchive(name, file.view(), maxSize);
}

} // namespace ZipArchive

} // namespace vl
