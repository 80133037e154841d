#include "utilities/ZipArchive.h"

#include "utilities/CRC32.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QThread>
#include <QTime>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
// The pieces a member is deflated in, one per thread at a time. A MiB keeps the cost of priming each
// with the window before it (32 KiB) small, and the memory in flight a few MiB per thread.
constexpr qint64 kBlock = qint64(1) << 20;
constexpr qint64 kWindow = 32768;
// The pieces a file is read and a member inflated in.
constexpr qint64 kChunk = qint64(1) << 20;
// Reads of headers are served from a window of the file this large.
constexpr qint64 kHeaderWindow = qint64(64) << 10;

std::atomic<qint64> scriptedFreeSpace{-1};

[[noreturn]] void corrupt() { throw ZipArchiveError(ZipArchiveError::Kind::corrupt); }

void put16(char* at, uint16_t v) {
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}
void put32(char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = char((v >> (8 * i)) & 0xFF);
}

QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString reasonOf(int error) { return qt_error_string(error); }

[[noreturn]] void readFailed(const QString& path, int error) {
    throw ZipFileError(ZipFileError::Kind::read,
                       QStringLiteral("the file \"%1\" couldn't be read (%2).").arg(nameOf(path), reasonOf(error)));
}

[[noreturn]] void writeFailed(const QString& path, int error) {
    throw ZipFileError(ZipFileError::Kind::write,
                       QStringLiteral("the file \"%1\" couldn't be saved (%2).").arg(nameOf(path), reasonOf(error)));
}

[[noreturn]] void tooLarge() {
    throw ZipFileError(ZipFileError::Kind::tooLarge, QStringLiteral("the backup is too large for its archive format."));
}

[[noreturn]] void openFailed(const QString& path, int error) {
    const QString name = nameOf(path);
    if (error == ENOENT || error == ENOTDIR) {
        throw ZipFileError(ZipFileError::Kind::read,
                           QStringLiteral("the file \"%1\" couldn't be opened because there is no such file.").arg(name));
    }
    if (error == EACCES || error == EPERM) {
        throw ZipFileError(ZipFileError::Kind::read, QStringLiteral("the file \"%1\" couldn't be opened because you don't have "
                                                                    "permission to view it.").arg(name));
    }
    throw ZipFileError(ZipFileError::Kind::read,
                       QStringLiteral("the file \"%1\" couldn't be opened (%2).").arg(name, reasonOf(error)));
}

// A pipe would block the read for good and a device never ends: only a regular file is read.
[[noreturn]] void notAFile(const QString& path, mode_t mode) {
    QString what = QStringLiteral("something other than a file");
    if (S_ISDIR(mode)) what = QStringLiteral("a folder");
    else if (S_ISFIFO(mode)) what = QStringLiteral("a pipe");
    else if (S_ISCHR(mode) || S_ISBLK(mode)) what = QStringLiteral("a device");
    else if (S_ISSOCK(mode)) what = QStringLiteral("a socket");
    throw ZipFileError(ZipFileError::Kind::read,
                       QStringLiteral("the item \"%1\" couldn't be opened because it's %2, not a file.").arg(nameOf(path), what));
}

// The bytes of an archive or of a member's content: a buffer in memory, or a regular file read in
// pieces where they lie.
class Source {
public:
    explicit Source(QByteArrayView bytes) : bytes_(bytes), size_(bytes.size()) {}

    explicit Source(const QString& path) : path_(path) {
        const QByteArray native = QFile::encodeName(path);
        // Looked at before it is opened (a link is followed, to what it names), and again once open,
        // so that nothing put in its place meanwhile is read either.
        struct stat named {};
        if (::stat(native.constData(), &named) != 0) openFailed(path, errno);
        if (!S_ISREG(named.st_mode)) notAFile(path, named.st_mode);
        do {
            fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) openFailed(path, errno);
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            openFailed(path, error);
        }
        if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
            ::close(fd_);
            fd_ = -1;
            notAFile(path, S_ISREG(opened.st_mode) ? mode_t(0) : opened.st_mode);
        }
        size_ = qint64(opened.st_size);
    }

    ~Source() {
        if (fd_ >= 0) ::close(fd_);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    qint64 size() const { return size_; }
    const QString& path() const { return path_; }

    // Copies len bytes at offset into out; false when they do not lie wholly inside. Throws
    // ZipFileError(read) when the file fails.
    bool readAt(qint64 offset, char* out, qint64 len) {
        if (offset < 0 || len < 0 || offset > size_ || len > size_ - offset) return false;
        if (len == 0) return true;
        if (fd_ < 0) {
            std::memcpy(out, bytes_.data() + offset, size_t(len));
            return true;
        }
        if (len <= kHeaderWindow) {
            if (offset < windowAt_ || offset + len > windowAt_ + qint64(window_.size())) {
                const qint64 take = std::min(kHeaderWindow, size_ - offset);
                window_.resize(size_t(take));
                if (!preadAll(offset, window_.data(), take)) {
                    window_.clear();
                    return false;
                }
                windowAt_ = offset;
            }
            std::memcpy(out, window_.data() + (offset - windowAt_), size_t(len));
            return true;
        }
        return preadAll(offset, out, len);
    }

    uint16_t u16(qint64 at) {
        unsigned char b[2];
        if (!readAt(at, reinterpret_cast<char*>(b), 2)) return 0;
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t u32(qint64 at) {
        unsigned char b[4];
        if (!readAt(at, reinterpret_cast<char*>(b), 4)) return 0;
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }

private:
    // False when the file ended early (it shrank since it was opened).
    bool preadAll(qint64 offset, char* out, qint64 len) {
        while (len > 0) {
            const ssize_t got = ::pread(fd_, out, size_t(len), off_t(offset));
            if (got < 0) {
                if (errno == EINTR) continue;
                readFailed(path_, errno);
            }
            if (got == 0) return false;
            out += got;
            offset += got;
            len -= got;
        }
        return true;
    }

    QByteArrayView bytes_;
    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
    std::vector<char> window_;
    qint64 windowAt_ = 0;
};

struct CentralRecord {
    QString name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t localHeaderOffset = 0;
};

std::vector<CentralRecord> centralDirectory(Source& data) {
    const qint64 length = data.size();
    if (length < kEndRecordSize) throw ZipArchiveError(ZipArchiveError::Kind::notAZip);
    // The end record lies in the last 22 + 65,535 bytes: they are read once and searched from the end.
    const qint64 tailAt = std::max<qint64>(0, length - kEndRecordSize - kMaxComment);
    QByteArray tail(length - tailAt, Qt::Uninitialized);
    if (!data.readAt(tailAt, tail.data(), tail.size())) corrupt();
    qint64 end = -1;
    for (qint64 at = tail.size() - kEndRecordSize; at >= 0; --at) {
        if (le32(tail, at) == kEndSignature) {
            end = at;
            break;
        }
    }
    if (end < 0) throw ZipArchiveError(ZipArchiveError::Kind::notAZip);

    const qint64 count = le16(tail, end + 10);
    qint64 at = le32(tail, end + 16);
    std::vector<CentralRecord> records;
    records.reserve(size_t(count));
    char header[kCentralHeaderSize];
    const QByteArrayView h(header, kCentralHeaderSize);
    for (qint64 i = 0; i < count; ++i) {
        if (at + kCentralHeaderSize > length || !data.readAt(at, header, kCentralHeaderSize) || le32(h, 0) != kCentralSignature) {
            corrupt();
        }
        const qint64 nameLength = le16(h, 28);
        const qint64 extraLength = le16(h, 30);
        const qint64 commentLength = le16(h, 32);
        if (at + kCentralHeaderSize + nameLength > length) corrupt();
        QByteArray name(nameLength, Qt::Uninitialized);
        if (!data.readAt(at + kCentralHeaderSize, name.data(), nameLength)) corrupt();
        CentralRecord r;
        r.method = le16(h, 10);
        r.crc = le32(h, 16);
        r.compressedSize = le32(h, 20);
        r.uncompressedSize = le32(h, 24);
        r.localHeaderOffset = le32(h, 42);
        r.name = QString::fromUtf8(name);
        records.push_back(std::move(r));
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return records;
}

// Where one member's bytes lie, checked against the file.
struct Member {
    CentralRecord record;
    qint64 dataAt = 0;
};

std::optional<Member> findMember(Source& archive, const QString& name, qint64 maxSize) {
    const std::vector<CentralRecord> records = centralDirectory(archive);
    const auto found = std::find_if(records.begin(), records.end(), [&](const CentralRecord& r) { return r.name == name; });
    if (found == records.end()) return std::nullopt;
    const CentralRecord& r = *found;
    const qint64 length = archive.size();
    const qint64 local = r.localHeaderOffset;
    if (local + kLocalHeaderSize > length || archive.u32(local) != kLocalSignature) corrupt();
    const qint64 dataAt = local + kLocalHeaderSize + archive.u16(local + 26) + archive.u16(local + 28);
    const qint64 compressed = r.compressedSize;
    const qint64 size = r.uncompressedSize;
    if (dataAt + compressed > length) corrupt();
    if (r.method != 0 && r.method != 8) throw ZipArchiveError(ZipArchiveError::Kind::unsupported);
    if (maxSize >= 0 && size > maxSize) corrupt();
    // Checked before anything is allocated or written: the claim must be one the stream could make good.
    if (r.method == 8 && size > compressed * kMaxRatio + kRatioSlack) corrupt();
    if (r.method == 0 && compressed != size) corrupt();
    return Member{r, dataAt};
}

// Tells progress of a fraction when it has moved on by half a percent, and at the end.
class Reporter {
public:
    Reporter(const Progress& progress, qint64 total, qint64 base = 0, qint64 grandTotal = -1)
        : progress_(progress), base_(base), total_(grandTotal >= 0 ? grandTotal : total) {}
    void at(qint64 done) {
        if (!progress_ || total_ <= 0) return;
        const double f = std::min(1.0, double(base_ + done) / double(total_));
        if (f - last_ >= 0.005 || (f >= 1.0 && last_ < 1.0)) {
            last_ = f;
            progress_(f);
        }
    }

private:
    const Progress& progress_;
    qint64 base_;
    qint64 total_;
    double last_ = -1;
};

// Streams the member's uncompressed bytes to out(data, length) in pieces, checking its size as it goes
// and its CRC at the end. Throws ZipArchiveError(corrupt).
template <class Out>
void unpack(Source& archive, const Member& m, Out&& out, const Progress& progress) {
    const CentralRecord& r = m.record;
    const qint64 size = r.uncompressedSize;
    const qint64 compressed = r.compressedSize;
    Reporter report(progress, size);
    uint32_t crc = 0;
    qint64 produced = 0;
    std::unique_ptr<char[]> in(new char[size_t(std::min(kChunk, std::max<qint64>(compressed, 1)))]);
    if (r.method == 0) {
        while (produced < size) {
            const qint64 n = std::min(kChunk, size - produced);
            if (!archive.readAt(m.dataAt + produced, in.get(), n)) corrupt();
            crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(in.get()), size_t(n)));
            out(in.get(), n);
            produced += n;
            report.at(produced);
        }
    } else if (size > 0) {
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) corrupt();
        struct End {
            z_stream& z;
            ~End() { inflateEnd(&z); }
        } end{z};
        std::unique_ptr<char[]> buffer(new char[size_t(kChunk)]);
        qint64 readSoFar = 0;
        for (;;) {
            if (z.avail_in == 0 && readSoFar < compressed) {
                const qint64 n = std::min(kChunk, compressed - readSoFar);
                if (!archive.readAt(m.dataAt + readSoFar, in.get(), n)) corrupt();
                readSoFar += n;
                z.next_in = reinterpret_cast<Bytef*>(in.get());
                z.avail_in = uInt(n);
            }
            z.next_out = reinterpret_cast<Bytef*>(buffer.get());
            z.avail_out = uInt(kChunk);
            const int rc = ::inflate(&z, Z_NO_FLUSH);
            const qint64 got = kChunk - qint64(z.avail_out);
            if (got > 0) {
                if (got > size - produced) corrupt();  // more than it claims: stop at once
                crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.get()), size_t(got)));
                out(buffer.get(), got);
                produced += got;
                report.at(produced);
            }
            if (rc == Z_STREAM_END) break;
            if (rc == Z_BUF_ERROR) {
                if (z.avail_in == 0 && readSoFar == compressed) corrupt();  // the stream ends early
                continue;
            }
            if (rc != Z_OK) corrupt();
        }
    }
    if (produced != size || crc != r.crc) corrupt();
}

std::optional<QByteArray> readMember(Source& archive, const QString& name, qint64 maxSize) {
    const std::optional<Member> m = findMember(archive, name, maxSize);
    if (!m) return std::nullopt;
    QByteArray result(qint64(m->record.uncompressedSize), Qt::Uninitialized);
    qint64 at = 0;
    unpack(archive, *m, [&](const char* data, qint64 n) {
        std::memcpy(result.data() + at, data, size_t(n));
        at += n;
    }, {});
    return result;
}

// Where an archive is written: a buffer, or a file written as it goes.
class Output {
public:
    virtual ~Output() = default;
    virtual void append(const char* data, qint64 n) = 0;
    virtual void patch(qint64 at, const char* data, qint64 n) = 0;
    virtual void cut(qint64 length) = 0;
    virtual qint64 size() const = 0;
};

class MemoryOutput final : public Output {
public:
    void append(const char* data, qint64 n) override { bytes.append(data, n); }
    void patch(qint64 at, const char* data, qint64 n) override { std::memcpy(bytes.data() + at, data, size_t(n)); }
    void cut(qint64 length) override { bytes.truncate(length); }
    qint64 size() const override { return bytes.size(); }
    QByteArray bytes;
};

class FileOutput final : public Output {
public:
    explicit FileOutput(const QString& path) : path_(path) {
        const QByteArray native = QFile::encodeName(path);
        // The archive holds the store's password and PIN hashes: the owner alone may read it.
        do {
            fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) writeFailed(path, errno);
        if (::fchmod(fd_, 0600) != 0) fail(errno);
        // Advisory, for sweeps of files left behind: a file being written is locked by its writer.
        ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    ~FileOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    void append(const char* data, qint64 n) override {
        writeAll(size_, data, n);
        size_ += n;
    }
    void patch(qint64 at, const char* data, qint64 n) override { writeAll(at, data, n); }
    void cut(qint64 length) override {
        if (::ftruncate(fd_, off_t(length)) != 0) fail(errno);
        size_ = length;
    }
    qint64 size() const override { return size_; }

    // Synced to the disk and closed, so that what is there once this returns is the whole archive.
    void finish() {
        int rc;
        do {
            rc = ::fsync(fd_);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) writeFailed(path_, errno);
    }

private:
    [[noreturn]] void fail(int error) { writeFailed(path_, error); }
    void writeAll(qint64 at, const char* data, qint64 n) {
        while (n > 0) {
            const ssize_t put = ::pwrite(fd_, data, size_t(n), off_t(at));
            if (put < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            if (put == 0) fail(ENOSPC);
            data += put;
            at += put;
            n -= put;
        }
    }

    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
};

// One piece of a member to deflate: the window before it (up to 32 KiB, the dictionary it is primed
// with), then its own bytes; and its part of the stream once deflated.
struct Block {
    std::unique_ptr<char[]> input{new char[size_t(kWindow + kBlock)]};
    qint64 window = 0;
    qint64 length = 0;
    bool last = false;
    std::unique_ptr<char[]> output;
    qint64 capacity = 0;
    qint64 produced = 0;
    uint32_t crc = 0;
    bool failed = false;
    bool done = false;
};

// Deflates one block with a stream of the caller's, reset for it. Each block but the last ends with a
// sync flush (an empty stored block, so the next begins on a byte boundary and with no final bit set
// before it); the last finishes the stream.
bool deflateBlock(z_stream& z, Block& b) {
    if (deflateReset(&z) != Z_OK) return false;
    if (b.window > 0 && deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(b.input.get()), uInt(b.window)) != Z_OK) {
        return false;
    }
    const qint64 bound = qint64(deflateBound(&z, uLong(b.length))) + 64;
    if (b.capacity < bound) {
        b.output.reset(new char[size_t(bound)]);
        b.capacity = bound;
    }
    const char* data = b.input.get() + b.window;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(b.length);
    b.produced = 0;
    const int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (b.produced == b.capacity) {
            std::unique_ptr<char[]> grown(new char[size_t(b.capacity * 2)]);
            std::memcpy(grown.get(), b.output.get(), size_t(b.produced));
            b.output = std::move(grown);
            b.capacity *= 2;
        }
        z.next_out = reinterpret_cast<Bytef*>(b.output.get() + b.produced);
        z.avail_out = uInt(b.capacity - b.produced);
        const int rc = ::deflate(&z, flush);
        b.produced = b.capacity - qint64(z.avail_out);
        if (rc == Z_STREAM_ERROR) return false;
        if (b.last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    }
    b.crc = uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(data), size_t(b.length)));
    return true;
}

struct DeflateStream {
    z_stream z{};
    bool ok = false;
    // The largest hash table: a few per cent faster at this level on SQLite pages, and a little smaller.
    DeflateStream() { ok = deflateInit2(&z, kLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~DeflateStream() {
        if (ok) deflateEnd(&z);
    }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
};

// Threads that deflate the blocks given to them, each with a stream of its own.
class DeflatePool {
public:
    explicit DeflatePool(int threads) {
        for (int i = 0; i < threads; ++i) {
            try {
                workers_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;  // fewer threads than hoped for still do the work
            }
        }
    }
    ~DeflatePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        work_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    int threads() const { return int(workers_.size()); }

    void submit(Block& b) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            b.done = false;
            queue_.push_back(&b);
        }
        work_.notify_one();
    }
    void wait(Block& b) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return b.done; });
    }

private:
    void run() {
        DeflateStream stream;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Block* b = queue_.front();
            queue_.pop_front();
            lock.unlock();
            const bool ok = stream.ok && deflateBlock(stream.z, *b);
            lock.lock();
            b->failed = !ok;
            b->done = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    std::deque<Block*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

int deflateThreads(qint64 blocks) {
    if (blocks < 2) return 0;
    return int(std::min<qint64>(blocks, std::clamp(QThread::idealThreadCount(), 1, 16)));
}

// Deflates the n bytes of in into out, in blocks on several threads when there are several blocks.
// The length of the stream written, with the CRC of the input; nothing when the stream would not be
// smaller than the input or zlib failed (out may then hold part of a stream, which the caller cuts).
std::optional<qint64> deflateMember(Source& in, Output& out, uint32_t& crc, Reporter& report) {
    const qint64 n = in.size();
    const qint64 blocks = (n + kBlock - 1) / kBlock;
    // Declared before the pool, so the blocks outlive the threads that work on them.
    std::vector<Block> ring(size_t(deflateThreads(blocks) > 0 ? deflateThreads(blocks) + 4 : 1));
    DeflatePool pool(deflateThreads(blocks));
    const bool threaded = pool.threads() > 0;
    const qint64 inFlight = threaded ? qint64(ring.size()) : 1;
    std::optional<DeflateStream> own;
    if (!threaded) {
        own.emplace();
        if (!own->ok) return std::nullopt;
    }
    qint64 nextRead = 0;
    qint64 written = 0;
    crc = 0;
    for (qint64 next = 0; next < blocks; ++next) {
        while (nextRead < blocks && nextRead - next < inFlight) {
            Block& b = ring[size_t(nextRead % inFlight)];
            const qint64 start = nextRead * kBlock;
            b.length = std::min(kBlock, n - start);
            b.last = start + b.length == n;
            b.window = std::min(kWindow, start);
            if (!in.readAt(start - b.window, b.input.get(), b.window + b.length)) readFailed(in.path(), EIO);
            if (threaded) {
                pool.submit(b);
            } else {
                b.failed = !deflateBlock(own->z, b);
                b.done = true;
            }
            ++nextRead;
        }
        Block& b = ring[size_t(next % inFlight)];
        if (threaded) pool.wait(b);
        if (b.failed) return std::nullopt;
        written += b.produced;
        if (written >= n) return std::nullopt;  // not smaller: stored instead
        out.append(b.output.get(), b.produced);
        crc = next == 0 ? b.crc : uint32_t(crc32_combine(crc, b.crc, z_off_t(b.length)));
        report.at(next * kBlock + b.length);
    }
    return written;
}

QByteArray localHeader(const QByteArray& name, const DosTimestamp& stamp, uint16_t method, uint32_t crc, qint64 stored, qint64 n) {
    QByteArray header(kLocalHeaderSize, '\0');
    char* local = header.data();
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
    return header + name;
}

void writeArchive(const std::vector<Entry>& entries, const QDateTime& at, Output& out,
                  std::vector<std::unique_ptr<Source>>& sources, const Progress& progress) {
    const DosTimestamp stamp = dosTimestamp(at);
    qint64 total = 0;
    for (const auto& s : sources) total += s->size();
    qint64 done = 0;
    QByteArray directory;
    for (size_t i = 0; i < entries.size(); ++i) {
        const QByteArray name = entries[i].name.toUtf8();
        Source& in = *sources[i];
        const qint64 n = in.size();
        const qint64 offset = out.size();
        if (offset > kMax32) tooLarge();
        out.append(localHeader(name, stamp, 0, 0, 0, n).constData(), kLocalHeaderSize + name.size());
        const qint64 dataAt = out.size();

        // Deflated where it lies in the archive, and copied there as it is when that is not smaller.
        uint16_t method = 0;
        uint32_t crc = 0;
        qint64 stored = n;
        Reporter report(progress, n, done, total);
        if (n > 0) {
            if (const std::optional<qint64> length = deflateMember(in, out, crc, report)) {
                method = 8;
                stored = *length;
            } else {
                out.cut(dataAt);
                std::unique_ptr<char[]> buffer(new char[size_t(std::min(kChunk, n))]);
                crc = 0;
                for (qint64 copied = 0; copied < n;) {
                    const qint64 take = std::min(kChunk, n - copied);
                    if (!in.readAt(copied, buffer.get(), take)) readFailed(in.path(), EIO);
                    crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.get()), size_t(take)));
                    out.append(buffer.get(), take);
                    copied += take;
                    report.at(copied);
                }
            }
        }
        done += n;
        out.patch(offset, localHeader(name, stamp, method, crc, stored, n).constData(), kLocalHeaderSize);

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
    const qint64 directoryOffset = out.size();
    if (directoryOffset > kMax32 || directory.size() > kMax32) tooLarge();
    char end[kEndRecordSize] = {};
    put32(end, kEndSignature);
    put16(end + 8, uint16_t(entries.size()));
    put16(end + 10, uint16_t(entries.size()));
    put32(end + 12, uint32_t(directory.size()));
    put32(end + 16, uint32_t(directoryOffset));
    directory.append(end, kEndRecordSize);
    out.append(directory.constData(), directory.size());
    if (progress) progress(1.0);
}

// Each member's content, opened, and the limits that can be checked before anything is written.
std::vector<std::unique_ptr<Source>> openMembers(const std::vector<Entry>& entries, const QDateTime& at) {
    if (entries.size() > 0xFFFF) tooLarge();
    if (at.toLocalTime().date().year() > 2107) tooLarge();
    std::vector<std::unique_ptr<Source>> sources;
    sources.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (entry.name.toUtf8().size() > 0xFFFF) tooLarge();
        sources.push_back(entry.file.isEmpty() ? std::make_unique<Source>(QByteArrayView(entry.data))
                                               : std::make_unique<Source>(entry.file));
        if (sources.back()->size() > kMax32) tooLarge();
    }
    return sources;
}

qint64 freeSpace(const QString& folder) {
    const qint64 scripted = scriptedFreeSpace.load();
    if (scripted >= 0) return scripted;
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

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

QByteArray build(const std::vector<Entry>& entries, const QDateTime& at) {
    std::vector<std::unique_ptr<Source>> sources = openMembers(entries, at);
    MemoryOutput out;
    writeArchive(entries, at, out, sources, {});
    return out.bytes;
}

void write(const std::vector<Entry>& entries, const QString& path, const Progress& progress) {
    const QDateTime at = QDateTime::currentDateTime();
    std::vector<std::unique_ptr<Source>> sources = openMembers(entries, at);
    FileOutput out(path);
    writeArchive(entries, at, out, sources, progress);
    out.finish();
}

QStringList entryNamesInArchive(QByteArrayView archive) {
    Source source(archive);
    QStringList names;
    for (const CentralRecord& r : centralDirectory(source)) names << r.name;
    return names;
}

std::optional<QByteArray> readFromArchive(const QString& name, QByteArrayView archive, qint64 maxSize) {
    Source source(archive);
    return readMember(source, name, maxSize);
}

QStringList entryNames(const QString& path) {
    Source source(path);
    QStringList names;
    for (const CentralRecord& r : centralDirectory(source)) names << r.name;
    return names;
}

std::optional<QByteArray> read(const QString& name, const QString& path, qint64 maxSize) {
    Source source(path);
    return readMember(source, name, maxSize);
}

bool extract(const QString& name, const QString& path, const QString& destination, const Progress& progress) {
    Source archive(path);
    const std::optional<Member> m = findMember(archive, name, -1);
    if (!m) return false;
    const qint64 size = m->record.uncompressedSize;
    const QFileInfo target(destination);
    // A file replaced gives its room back.
    const qint64 replaced = target.isFile() ? target.size() : 0;
    const qint64 available = freeSpace(target.absolutePath());
    if (available >= 0 && size > available + replaced) {
        const QLocale locale;
        throw ZipFileError(ZipFileError::Kind::noSpace,
                           QStringLiteral("there isn't enough free space on the disk: unpacking needs %1 and %2 is free.")
                               .arg(locale.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat),
                                    locale.formattedDataSize(available, 1, QLocale::DataSizeTraditionalFormat)));
    }
    try {
        FileOutput out(destination);
        unpack(archive, *m, [&](const char* data, qint64 n) { out.append(data, n); }, progress);
        out.finish();
    } catch (...) {
        QFile::remove(destination);
        throw;
    }
    // The unpacking tells its end itself; an empty member has none to tell.
    if (progress && size == 0) progress(1.0);
    return true;
}

FreeSpaceScript::FreeSpaceScript(qint64 bytes) { scriptedFreeSpace.store(std::max<qint64>(bytes, 0)); }
FreeSpaceScript::~FreeSpaceScript() { scriptedFreeSpace.store(-1); }

} // namespace ZipArchive

} // namespace vl
