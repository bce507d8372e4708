/*
 * Serialises a table list to one little-endian byte string and back. Encode writes a version and a
 * table count. For each table it then writes the name, the next row id, the columns, the
 * non-sequential indexes with their key fingerprints, the rows, and each saved index's entries.
 * Decode reads in the same order through a Reader whose failure is sticky. Any short read,
 * impossible count, bad segment, or rejected row or entry returns JET_errDatabaseCorrupted.
 */
#include "DatabaseImage.h"

#include "KeyNormalizer.h"

namespace corvjet {
namespace {

constexpr uint32_t kImageVersion = 1;
// Written in place of a length for an absent value. An empty value is written as length 0, so the
// two cases stay distinct.
constexpr uint32_t kNull = 0xFFFFFFFF;

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(char(v)); }
  // Low byte first, the same order Reader assembles.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(char((v >> (8 * i)) & 0xFF));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(char((v >> (8 * i)) & 0xFF));
  }
  void Bytes(std::string_view s) {
    U32(uint32_t(s.size()));
    out_.append(s.data(), s.size());
  }
  void Optional(const Value &v) {
    if (!v) {
      U32(kNull);
      return;
    }
    Bytes(*v);
  }
  std::string &out() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  // Decode requires the reader to stop exactly at the end, so trailing bytes count as corruption.
  bool AtEnd() const { return pos_ == in_.size(); }

  uint8_t U8() {
    // Every read goes through Need. Once ok_ is false, later reads return 0 or empty, so a caller
    // can check ok() once after a group of reads.
    if (!Need(1)) return 0;
    return uint8_t(in_[pos_++]);
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(in_[pos_ + size_t(i)]);
    pos_ += 4;
    return v;
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | uint8_t(in_[pos_ + size_t(i)]);
    pos_ += 8;
    return v;
  }
  std::string_view Bytes() {
    uint32_t size = U32();
    if (!Need(size)) return std::string_view();
    std::string_view s = in_.substr(pos_, size);
    pos_ += size;
    return s;
  }
  Value Optional() {
    uint32_t size = U32();
    // kNull is tested before Need, so an absent value consumes only its four length bytes.
    if (!ok_ || size == kNull) return std::nullopt;
    if (!Need(size)) return std::nullopt;
    std::string_view s = in_.substr(pos_, size);
    pos_ += size;
    return s;
  }
  // A count of items that each take at least `minimum` bytes must fit in what is left.
  uint32_t Count(size_t minimum) {
    uint32_t n = U32();
    // For example, with 100 bytes left and a minimum of 24, at most 4 items fit and a count of 5
    // fails the reader. A corrupt count therefore cannot drive a huge loop or reserve.
    if (ok_ && minimum > 0 && n > (in_.size() - pos_) / minimum) ok_ = false;
    return ok_ ? n : 0;
  }
  void Fail() { ok_ = false; }

 private:
  bool Need(size_t n) {
    // Written as size - pos < n rather than pos + n > size, so a huge n cannot overflow.
    if (!ok_ || in_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  std::string_view in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

JET_ERR DecodeTable(Reader &r, Storage *storage, std::unique_ptr<Table> *result) {
  auto table = std::make_unique<Table>(storage);
  table->name = std::string(r.Bytes());
  table->nextRowId = r.U64();
  // 24 is a lower bound per column: a name length plus five U32 fields.
  uint32_t columns = r.Count(24);
  for (uint32_t i = 0; i < columns && r.ok(); ++i) {
    Column c;
    c.name = std::string(r.Bytes());
    c.id = r.U32();
    c.coltyp = r.U32();
    c.cbMax = r.U32();
    c.grbit = r.U32();
    c.cp = r.U32();
    c.defaultValue = r.Optional();
    table->columns.push_back(std::move(c));
  }
  // Each index takes at least 24 bytes: a name length, four U32 fields and a segment count. Each
  // segment takes 5: a column and a direction byte.
  uint32_t indexes = r.Count(24);
  std::vector<uint32_t> fingerprints;
  for (uint32_t i = 0; i < indexes && r.ok(); ++i) {
    auto index = std::make_unique<Index>();
    index->name = std::string(r.Bytes());
    index->grbit = r.U32();
    index->lcid = r.U32();
    index->mapFlags = r.U32();
    fingerprints.push_back(r.U32());
    uint32_t segments = r.Count(5);
    for (uint32_t s = 0; s < segments && r.ok(); ++s) {
      IndexSegment segment;
      segment.column = r.U32();
      segment.descending = r.U8() != 0;
      // A segment must name a decoded column, and an index with no segments fails as well.
      if (segment.column >= table->columns.size()) r.Fail();
      index->segments.push_back(segment);
    }
    if (index->segments.empty()) r.Fail();
    table->indexes.push_back(std::move(index));
  }
  if (!r.ok()) return JET_errDatabaseCorrupted;
  // Runs after the saved indexes and before the rows. Any index added here has index ≥ indexes, so
  // it gets no stored entries and is rebuilt below.
  table->AddSequentialIndexIfNeeded();

  // Each row is a rowid plus one length marker per column, so at least 8 + 4 × columns bytes; 3
  // columns give 20.
  uint32_t rows = r.Count(8 + 4 * size_t(columns));
  // One buffer is reused for every row: it is moved into LoadRow and then reset to columns absent
  // values.
  Row row(columns);
  for (uint32_t i = 0; i < rows && r.ok(); ++i) {
    uint64_t rowid = r.U64();
    for (uint32_t c = 0; c < columns; ++c) row[c] = r.Optional();
    // A row that LoadRow refuses is reported as corruption, just like a failed read.
    if (!r.ok() || !table->LoadRow(rowid, std::move(row))) return JET_errDatabaseCorrupted;
    row.assign(columns, std::nullopt);
  }
  for (uint32_t i = 0; i < indexes && r.ok(); ++i) {
    uint32_t entries = r.Count(12);
    table->indexes[i]->entries.reserve(entries);
    for (uint32_t e = 0; e < entries && r.ok(); ++e) {
      std::string_view key = r.Bytes();
      uint64_t rowid = r.U64();
      if (!r.ok() || !table->LoadEntry(i, key, rowid)) return JET_errDatabaseCorrupted;
    }
  }
  if (!r.ok()) return JET_errDatabaseCorrupted;
  for (size_t i = 0; i < table->indexes.size(); ++i) {
    const Index &index = *table->indexes[i];
    // Sequential indexes have no stored entries, and an index whose stored fingerprint differs
    // from the current one has keys built under other rules. Both are rebuilt from the rows.
    if (index.sequential ||
        fingerprints[i] != KeyNormalizer::Fingerprint(index.lcid, index.mapFlags)) {
      JET_ERR err = table->RebuildIndex(i);
      if (err < 0) return err;
    }
  }
  *result = std::move(table);
  return JET_errSuccess;
}

}  // namespace

std::string DatabaseImage::Encode(const TableList &tables) {
  Writer w;
  // An estimate from the actual rows and entries lets the output reserve memory once: 12 plus 4
  // per column for each row, plus the value bytes, plus key size plus 12 for each entry.
  size_t estimate = 64;
  for (const auto &table : tables) {
    table->ForEachRow([&](uint64_t, const Value *values) {
      estimate += 12 + 4 * table->columns.size();
      for (size_t c = 0; c < table->columns.size(); ++c) estimate += values[c] ? values[c]->size() : 0;
    });
    for (const auto &index : table->indexes)
      for (const IndexEntry &entry : index->entries) estimate += entry.key.size() + 12;
  }
  w.out().reserve(estimate);
  w.U32(kImageVersion);
  w.U32(uint32_t(tables.size()));
  for (const auto &table : tables) {
    w.Bytes(table->name);
    w.U64(table->nextRowId);
    w.U32(uint32_t(table->columns.size()));
    for (const Column &c : table->columns) {
      w.Bytes(c.name);
      w.U32(c.id);
      w.U32(c.coltyp);
      w.U32(c.cbMax);
      w.U32(c.grbit);
      w.U32(c.cp);
      w.Optional(c.defaultValue);
    }
    // Sequential indexes are left out, and the index count and entry sections below use only
    // saved.
    std::vector<const Index *> saved;
    for (const auto &index : table->indexes)
      if (!index->sequential) saved.push_back(index.get());
    w.U32(uint32_t(saved.size()));
    for (const Index *index : saved) {
      w.Bytes(index->name);
      w.U32(index->grbit);
      w.U32(index->lcid);
      w.U32(index->mapFlags);
      w.U32(KeyNormalizer::Fingerprint(index->lcid, index->mapFlags));
      w.U32(uint32_t(index->segments.size()));
      for (const IndexSegment &s : index->segments) {
        w.U32(uint32_t(s.column));
        w.U8(s.descending ? 1 : 0);
      }
    }
    // Decode reads exactly this many rows, so the count must match what ForEachRow visits.
    w.U32(uint32_t(table->RowCount()));
    table->ForEachRow([&](uint64_t rowid, const Value *values) {
      w.U64(rowid);
      for (size_t c = 0; c < table->columns.size(); ++c) w.Optional(values[c]);
    });
    for (const Index *index : saved) {
      w.U32(uint32_t(index->entries.size()));
      for (const IndexEntry &entry : index->entries) {
        w.Bytes(entry.key);
        w.U64(entry.rowid);
      }
    }
  }
  return std::move(w.out());
}

JET_ERR DatabaseImage::Decode(Storage *storage, TableList *tables) {
  tables->clear();
  Reader r(storage->image);
  if (r.U32() != kImageVersion) return JET_errDatabaseCorrupted;
  // 16 is a lower bound per table: a name length, the next row id and the column count.
  uint32_t count = r.Count(16);
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    std::unique_ptr<Table> table;
    JET_ERR err = DecodeTable(r, storage, &table);
    if (err < 0) {
      tables->clear();
      return err;
    }
    tables->push_back(std::move(table));
  }
  // Clearing on failure means a partly decoded list is never returned.
  if (!r.ok() || !r.AtEnd()) {
    tables->clear();
    return JET_errDatabaseCorrupted;
  }
  return JET_errSuccess;
}

}  // namespace corvjet
