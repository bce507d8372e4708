// Turns column values into index key bytes whose byte order is the index order. Text is compared
// the way the engine's Unicode indexes do: through the locale's sort key with case, kana type and
// width ignored, so "abc" and "ABC" give one key.
#pragma once

#include <cstdint>
#include <string>

#include "Schema.h"

namespace corvjet {

class KeyNormalizer {
 public:
  static constexpr unsigned long kDefaultLcid = 0x409;
  static unsigned long DefaultMapFlags();

  // Appends the key image of one segment; a segment is self-delimiting, so segments concatenate.
  static void AppendSegment(std::string *key, const Column &column, const Value &value,
                            bool descending, unsigned long lcid, unsigned long mapFlags);

  // The big-endian image of a record id, which orders like the number.
  static void AppendRowId(std::string *key, uint64_t rowid);

  // A value that changes when the platform's sort keys for (lcid, flags) change; stored with an
  // index so that keys saved under other sort rules are rebuilt rather than trusted.
  static uint32_t Fingerprint(unsigned long lcid, unsigned long mapFlags);
};

}  // namespace corvjet
