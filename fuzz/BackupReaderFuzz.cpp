// One fuzz input, read as a backup would be: as an archive (its names, its manifest member and its
// store member) and, the same bytes, as a manifest on its own. Any outcome but a crash, a sanitizer
// report or a runaway allocation is fine.
#include "BackupReaderFuzz.h"

#include "services/StoreBackupService.h"
#include "utilities/ZipArchive.h"

#include <QByteArray>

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
    readAsManifest(bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzBackupReader(data, size);
    return 0;
}
