#include "utilities/CRC32.h"

#include <zlib.h>

namespace vl::CRC32 {

namespace {

struct Table {
    std::array<uint32_t, 256> t{};
    Table() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
    }
};

} // namespace

const std::array<uint32_t, 256>& table() {
    static const Table built;
    return built.t;
}

uint32_t checksum(QByteArrayView data, uint32_t previous) {
    // zlib's CRC is the same reflected CRC-32, several bytes a step and faster than ours on every
    // machine; the table stays as the definition the tests hold it to.
    if (data.isEmpty()) return previous;  // zlib gives 0 for no buffer at all
    return uint32_t(crc32_z(previous, reinterpret_cast<const Bytef*>(data.data()), size_t(data.size())));
}

} // namespace vl::CRC32
