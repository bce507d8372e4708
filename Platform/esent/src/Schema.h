// The in-memory shape of a database: column and index definitions, and a record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "esent.h"

namespace corvjet {

// A column value: absent is NULL, present is the stored bytes (possibly none).
using Value = std::optional<std::string>;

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

// Entry keys in index order, each naming the record id it belongs to.
using IndexEntries = std::map<std::string, uint64_t>;

struct Index {
  std::string name;
  JET_GRBIT grbit = 0;
  unsigned long lcid = 0;
  unsigned long mapFlags = 0;
  std::vector<IndexSegment> segments;
  bool sequential = false;  // record order of a table without a primary index; never saved
  IndexEntries entries;

  bool IsPrimary() const { return (grbit & JET_bitIndexPrimary) != 0; }
  bool IsUnique() const { return (grbit & (JET_bitIndexUnique | JET_bitIndexPrimary)) != 0; }
};

struct Row {
  std::vector<Value> values;                      // by column position
  std::vector<std::optional<std::string>> keys;  // by index position; absent when left out
};

}  // namespace corvjet
