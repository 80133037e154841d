#pragma once
// Our own small ZIP writer and reader (single disk, no ZIP64), made for the backup archive.
//
// Writing: each member is stored as it is or as a raw DEFLATE stream, whichever is smaller; names are
// UTF-8 (flag 0x0800); no comments, extra fields, data descriptors or directory entries. A member may
// come from a file, which is read in blocks: the archive is streamed to its file with bounded memory
// (a few MiB per thread), never held whole. A large member is deflated in blocks of 1 MiB on
// several threads into the one DEFLATE stream it holds: each block but the last ends on a byte boundary
// (a sync flush) and is primed with the 32 KiB before it, so the stream decodes as any other, and the
// blocks' CRCs are combined. The local header is written first and its CRC and sizes filled in once
// the member is written.
//
// Reading accepts archives of other tools as long as they keep to methods 0 and 8, one disk and 32-bit
// sizes; extra fields, comments and the general-purpose flags are ignored. Sizes and CRC always come
// from the central directory, and every member is checked against them. The reader never trusts a size
// it has not checked against the file: offsets are summed in 64 bits, a DEFLATE member may claim at most
// 1,032 times its compressed size plus 1 MiB (the most DEFLATE can expand to), and a caller can cap
// what one member may hold, so a tiny crafted file cannot make it ask for gigabytes. A file is read in
// pieces where they lie (the end record, the directory, one member), and only a regular file is read:
// a pipe, a device or a folder, or a link to one, is refused before it is opened.
#include "utilities/AppError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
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

// A file that could not be read or written, an archive beyond the format's limits, or a member that
// the disk has no room for; message() says which file and why.
class ZipFileError : public AppError {
public:
    enum class Kind : uint8_t { read, write, tooLarge, noSpace };
    ZipFileError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

namespace ZipArchive {

struct Entry {
    Entry(QString name, QByteArray data) : name(std::move(name)), data(std::move(data)) {}
    // A member whose content is the file at `file`, read in blocks as it is written.
    static Entry fromFile(QString name, QString file) {
        Entry e(std::move(name), {});
        e.file = std::move(file);
        return e;
    }
    QString name;
    QByteArray data;  // the uncompressed content, unless file is set
    QString file;
};

// Told from time to time, on the thread doing the work, with the fraction (0 to 1) done. It must not throw.
using Progress = std::function<void(double fraction)>;

struct DosTimestamp {
    uint16_t time = 0;
    uint16_t date = 0;
    friend bool operator==(const DosTimestamp&, const DosTimestamp&) = default;
};

// The DOS time and date of a moment in the machine's local time. Years before 1980 count as 1980
// (their month and day are kept); the year is not checked against 2107 here.
DosTimestamp dosTimestamp(const QDateTime& at);

// The archive's bytes, every member stamped with `at`. Throws ZipFileError(tooLarge) when a size, an
// offset, the entry count, a name's length or the year does not fit the format, and ZipFileError(read)
// when a member's file cannot be read.
QByteArray build(const std::vector<Entry>& entries, const QDateTime& at);

// Writes the archive stamped now to `path`, replacing a file there, streamed, and syncs it to the disk.
// A new file is readable by its owner only, and is locked (flock, exclusive) while it is written, so a
// sweep of files left behind can tell it from one whose writer has gone. Progress runs over the bytes of
// the members. Throws ZipFileError: tooLarge before anything is written; read when a member's file
// cannot be read; write when the file cannot be written (then part of it may be there).
void write(const std::vector<Entry>& entries, const QString& path, const Progress& progress = {});

// The names of the central directory's records, in directory order. Throws ZipArchiveError.
QStringList entryNamesInArchive(QByteArrayView archive);
// The uncompressed bytes of the first record named `name`, or nothing when no record has that name.
// A member that would be larger than maxSize bytes (when maxSize is not negative) is corrupt.
// Throws ZipArchiveError.
std::optional<QByteArray> readFromArchive(const QString& name, QByteArrayView archive, qint64 maxSize = -1);

// The same on a file. A file that cannot be read, or is not a regular file, throws ZipFileError(read).
QStringList entryNames(const QString& path);
std::optional<QByteArray> read(const QString& name, const QString& path, qint64 maxSize = -1);

// Unpacks the first member named `name` into the file at destination (made or replaced, readable by its
// owner only, synced), inflating in pieces and checking its size and CRC as it goes; false when no
// record has that name. A member larger than the free space of destination's disk is refused before
// anything is written (ZipFileError noSpace), as is one the reader cannot unpack; once unpacking has
// begun, a failure leaves no destination. Progress runs over the member's bytes. Throws ZipArchiveError
// and ZipFileError (read, write, noSpace).
bool extract(const QString& name, const QString& path, const QString& destination, const Progress& progress = {});

// Test mode: while one lives, every disk reads as having exactly `bytes` free.
class FreeSpaceScript {
public:
    explicit FreeSpaceScript(qint64 bytes);
    ~FreeSpaceScript();
    FreeSpaceScript(const FreeSpaceScript&) = delete;
    FreeSpaceScript& operator=(const FreeSpaceScript&) = delete;
};

// The little-endian value at a byte offset; 0 when the bytes do not lie wholly inside the buffer.
uint16_t le16(QByteArrayView data, qint64 offset);
uint32_t le32(QByteArrayView data, qint64 offset);

} // namespace ZipArchive

} // namespace vl
