#pragma once
// Our own small ZIP writer and reader (single disk, no ZIP64), made for the backup archive.
//
// Writing: each member is stored as it is or as a raw DEFLATE stream, whichever is smaller; names are
// UTF-8 (flag 0x0800); no comments, extra fields, data descriptors or directory entries. The archive is
// built in memory and written with one write.
//
// Reading accepts archives of other tools as long as they keep to methods 0 and 8, one disk and 32-bit
// sizes; extra fields, comments and the general-purpose flags are ignored. Sizes and CRC always come
// from the central directory, and every member is checked against them. The reader never trusts a size
// it has not checked against the file: offsets are summed in 64 bits, a DEFLATE member may claim at most
// 1,032 times its compressed size plus 1 MiB (the most DEFLATE can expand to), and a caller can cap
// what one member may hold, so a tiny crafted file cannot make it ask for gigabytes.
#include "utilities/AppError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace vl {

// What the reader finds wrong with an archive. It carries no sentence: callers translate it.
class ZipArchiveError : public std::exception {
public:
    enum class Kind : uint8_t {
        notAZip,      // no end-of-central-directory record
        unsupported,  // a compression method other than 0 or 8
        corrupt,      // anything else that does not add up
    };
    explicit ZipArchiveError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;
    friend bool operator==(const ZipArchiveError& a, const ZipArchiveError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

// A file that could not be read or written, or an archive beyond the format's limits; message() says
// which file and why.
class ZipFileError : public AppError {
public:
    enum class Kind : uint8_t { read, write, tooLarge };
    ZipFileError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

namespace ZipArchive {

struct Entry {
    QString name;
    QByteArray data;  // the uncompressed content
};

struct DosTimestamp {
    uint16_t time = 0;
    uint16_t date = 0;
    friend bool operator==(const DosTimestamp&, const DosTimestamp&) = default;
};

// The DOS time and date of a moment in the machine's local time. Years before 1980 count as 1980
// (their month and day are kept); the year is not checked against 2107 here.
DosTimestamp dosTimestamp(const QDateTime& at);

// The archive's bytes, every member stamped with `at`. Throws ZipFileError(tooLarge) when a size, an
// offset, the entry count, a name's length or the year does not fit the format.
QByteArray build(const std::vector<Entry>& entries, const QDateTime& at);

// Builds the archive stamped now and writes it to `path` in one write, replacing a file there. A new
// file is readable by its owner only. Throws ZipFileError (tooLarge before anything is written, write
// when the file cannot be written).
void write(const std::vector<Entry>& entries, const QString& path);

// The names of the central directory's records, in directory order. Throws ZipArchiveError.
QStringList entryNamesInArchive(QByteArrayView archive);
// The uncompressed bytes of the first record named `name`, or nothing when no record has that name.
// A member that would be larger than maxSize bytes (when maxSize is not negative) is corrupt.
// Throws ZipArchiveError.
std::optional<QByteArray> readFromArchive(const QString& name, QByteArrayView archive, qint64 maxSize = -1);

// The same on a file, which is mapped when it can be. A file that cannot be read throws ZipFileError.
QStringList entryNames(const QString& path);
std::optional<QByteArray> read(const QString& name, const QString& path, qint64 maxSize = -1);

// The little-endian value at a byte offset; 0 when the bytes do not lie wholly inside the buffer.
uint16_t le16(QByteArrayView data, qint64 offset);
uint32_t le32(QByteArrayView data, qint64 offset);

// Raw DEFLATE without header or checksum: empty in, empty out; nothing when it fails.
std::optional<QByteArray> deflate(QByteArrayView data);
// Exactly expectedSize bytes out of a raw DEFLATE stream, or nothing.
std::optional<QByteArray> inflate(QByteArrayView stream, qint64 expectedSize);

} // namespace ZipArchive

} // namespace vl
