#pragma once
// The CRC-32 of ZIP archives (reflected, polynomial 0xEDB88320).
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace vl::CRC32 {

// For each byte value, the remainder after eight reflected steps; built once on first use.
const std::array<uint32_t, 256>& table();

// The checksum of the bytes; 0 for none. `previous` continues a checksum over several pieces.
uint32_t checksum(QByteArrayView data, uint32_t previous = 0);

} // namespace vl::CRC32
