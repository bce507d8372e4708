// The in-memory shape of a database: column and index definitions, values and index entries.
// Values and keys are views into bytes that the database keeps until it is detached (its
// committed image, and a block for every value or key made since).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "esent.h"

namespace corvjet {

// A column value: absent is NULL, present is the stored bytes (possibly none).
using Value = std::optional<std::string_view>;
using Row = std::vector<Value>;  // by column position

// The bytes that values and keys point into. Nothing is freed before the database goes.
class Storage {
 public:
  std::string image;  // the committed image read at attach
  std::string_view Keep(std::string bytes) {
    blocks_.push_back(std::move(bytes));
    return blocks_.back();
  }

 private:
  std::deque<std::string> blocks_;  // a deque never moves its elements
};

struct Column {
  std::string name;
  JET_COLUMNID id = 0;
  JET_COLTYP coltyp = JET_coltypNil;
  unsigned long cbMax = 0;
  JET_GRBIT grbit = 0;
  unsigned long cp = 0;
  Value defaultValue;

  bool IsLong() const { return coltyp == JET_coltypLongText || coltyp == JET_coltypLongBinary; }
  bool IsText() const { return coltyp == JET_coltypText || coltyp == JET_coltypLongText; }
  // The size of a fixed-size type's value; 0 for text and binary types.
  size_t FixedSize() const {
    switch (coltyp) {
      case JET_coltypBit:
      case JET_coltypUnsignedByte:
        return 1;
      case JET_coltypShort:
        return 2;
      case JET_coltypLong:
      case JET_coltypIEEESingle:
        return 4;
      case JET_coltypCurrency:
      case JET_coltypIEEEDouble:
      case JET_coltypDateTime:
        return 8;
      default:
        return 0;
    }
  }
};

struct IndexSegment {
  size_t column = 0;  // position in the table's column list
  bool descending = false;
};

struct IndexEntry {
  std::string_view key;
  uint64_t rowid;
};

struct Index {
  std::string name;
  JET_GRBIT grbit = 0;
  unsigned long lcid = 0;
  unsigned long mapFlags = 0;
  std::vector<IndexSegment> segments;
  bool sequential = false;           // record order of a table without a primary index; not saved
  std::vector<IndexEntry> entries;   // ascending by key; keys are unique within an index

  bool IsPrimary() const { return (grbit & JET_bitIndexPrimary) != 0; }
  bool IsUnique() const { return (grbit & (JET_bitIndexUnique | JET_bitIndexPrimary)) != 0; }
  // The first entry whose key is not less than `key`.
  size_t LowerBound(std::string_view key) const {
    size_t low = 0, high = entries.size();
    while (low < high) {
      size_t middle = (low + high) / 2;
      if (entries[middle].key < key)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  }
};

}  // namespace corvjet
