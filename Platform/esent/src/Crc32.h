// CRC-32 (the IEEE 802.3 polynomial, reflected), used to detect damage in the database file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvjet {

uint32_t Crc32(const void *data, size_t size, uint32_t crc = 0);

}  // namespace corvjet
