/*
 * Computes CRC-32 eight bytes per step, using eight lookup tables built once on first use. The
 * running value is inverted on entry and on exit, so passing an earlier result as crc continues
 * it: Crc32(b, nb, Crc32(a, na)) equals the CRC of a followed by b.
 */
#include "Crc32.h"

namespace corvjet {
namespace {

// Eight tables let the loop consume eight bytes per step.
struct Crc32Tables {
  uint32_t t[8][256];
  Crc32Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};

const Crc32Tables &Tables() {
  static const Crc32Tables tables;
  return tables;
}

uint32_t Word(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t Crc32(const void *data, size_t size, uint32_t crc) {
  const Crc32Tables &tb = Tables();
  const unsigned char *p = static_cast<const unsigned char *>(data);
  crc = ~crc;
  while (size >= 8) {
    // Only the first word absorbs the running CRC. Word reads bytes little-endian, so the result
    // does not depend on host byte order.
    uint32_t a = Word(p) ^ crc, b = Word(p + 4);
    crc = tb.t[7][a & 0xFF] ^ tb.t[6][(a >> 8) & 0xFF] ^ tb.t[5][(a >> 16) & 0xFF] ^
          tb.t[4][a >> 24] ^ tb.t[3][b & 0xFF] ^ tb.t[2][(b >> 8) & 0xFF] ^
          tb.t[1][(b >> 16) & 0xFF] ^ tb.t[0][b >> 24];
    p += 8;
    size -= 8;
  }
  while (size--) crc = tb.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace corvjet
