#include "utilities/CRC32.h"

namespace vl::CRC32 {

namespace {

// Eight tables, so the loop takes eight bytes a step: a store of several hundred megabytes is checked
// once when it is backed up and once when it is restored.
struct Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

const Tables& tables() {
    static const Tables built;
    return built;
}

} // namespace

const std::array<uint32_t, 256>& table() { return tables().t[0]; }

uint32_t checksum(QByteArrayView data, uint32_t previous) {
    const auto& t = tables().t;
    uint32_t c = previous ^ 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    qsizetype n = data.size();
    while (n >= 8) {
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace vl::CRC32
