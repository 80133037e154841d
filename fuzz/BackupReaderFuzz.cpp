// One fuzz input, read as a backup would be: as an archive (its names, its manifest member and its
// store member), now and then the same as a file, and the same bytes as a manifest on its own. Any
// outcome but a crash, a sanitizer report, a runaway allocation or two readers disagreeing is fine.
#include "BackupReaderFuzz.h"

#include "services/StoreBackupService.h"
#include "utilities/ZipArchive.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QStringList>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The store member may be large in a real backup; a fuzz input of a few kilobytes never holds one
// beyond this, so a larger claim that got past the reader's own limits would show as a crash here.
constexpr qint64 kStoreCap = qint64(64) << 20;

void readAsArchive(QByteArrayView bytes) {
    QStringList names;
    std::optional<QByteArray> manifest;
    try {
        names = vl::ZipArchive::entryNamesInArchive(bytes);
        manifest = vl::ZipArchive::readFromArchive(vl::StoreBackupService::kManifestMember, bytes,
                                                  vl::StoreBackupService::kMaxManifestBytes);
        const std::optional<QByteArray> store = vl::ZipArchive::readFromArchive(vl::StoreBackupService::kStoreMember, bytes);
        if (store && store->size() > kStoreCap) __builtin_trap();
    } catch (const vl::ZipArchiveError&) {
        return;
    }
    try {
        vl::StoreBackupService::checkManifest(names, manifest);
    } catch (const vl::BackupError&) {
    }
}

// What a reading gives: the names or bytes, or the kind of failure.
template <class Read>
QByteArray outcomeOf(Read read) {
    try {
        return read();
    } catch (const vl::ZipArchiveError& e) {
        return QByteArray("error ") + QByteArray::number(int(e.kind()));
    }
}

// The same bytes read as a file (through an anonymous file in memory): the reader of files reads the
// archive in pieces where they lie, and must come to the very same outcome as the reader of buffers.
void readAsFile(QByteArrayView bytes) {
    static const int fd = ::memfd_create("vlx-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return;
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t put = ::pwrite(fd, bytes.data() + at, size_t(bytes.size() - at), off_t(at));
        if (put <= 0) return;
        at += put;
    }
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const auto names = [](const QStringList& list) { return list.join(QLatin1Char('\n')).toUtf8(); };
    const auto member = [](const std::optional<QByteArray>& m) { return m ? QByteArray("member ") + *m : QByteArray("none"); };
    using vl::StoreBackupService::kManifestMember;
    using vl::StoreBackupService::kStoreMember;
    if (outcomeOf([&] { return names(vl::ZipArchive::entryNames(path)); }) !=
            outcomeOf([&] { return names(vl::ZipArchive::entryNamesInArchive(bytes)); }) ||
        outcomeOf([&] { return member(vl::ZipArchive::read(kManifestMember, path, vl::StoreBackupService::kMaxManifestBytes)); }) !=
            outcomeOf([&] { return member(vl::ZipArchive::readFromArchive(kManifestMember, bytes, vl::StoreBackupService::kMaxManifestBytes)); }) ||
        outcomeOf([&] { return member(vl::ZipArchive::read(kStoreMember, path, kStoreCap)); }) !=
            outcomeOf([&] { return member(vl::ZipArchive::readFromArchive(kStoreMember, bytes, kStoreCap)); })) {
        __builtin_trap();
    }
}

void readAsManifest(QByteArrayView bytes) {
    try {
        const vl::BackupInfo info =
            vl::StoreBackupService::checkManifest({vl::StoreBackupService::kStoreMember}, bytes.toByteArray());
        // What was accepted writes out and reads back the same.
        const vl::BackupInfo again = vl::StoreBackupService::checkManifest({vl::StoreBackupService::kStoreMember},
                                                                           vl::StoreBackupService::encodeManifest(info));
        if (!(again == info)) __builtin_trap();
    } catch (const vl::BackupError&) {
    }
}

} // namespace

void fuzzBackupReader(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readAsArchive(bytes);
    // One input in sixteen, chosen by its bytes (so a saved input replays the same): a file costs a few
    // system calls more than a buffer.
    if (qHash(bytes) % 16 == 0) readAsFile(bytes);
    readAsManifest(bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzBackupReader(data, size);
    return 0;
}
