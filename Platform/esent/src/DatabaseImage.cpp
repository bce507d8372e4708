#include "DatabaseImage.h"

#include "KeyNormalizer.h"

namespace corvjet {
namespace {

constexpr uint32_t kImageVersion = 1;
constexpr uint32_t kNull = 0xFFFFFFFF;

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(char(v)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(char((v >> (8 * i)) & 0xFF));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(char((v >> (8 * i)) & 0xFF));
  }
  void Bytes(const std::string &s) {
    U32(uint32_t(s.size()));
    out_.append(s);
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
  explicit Reader(const std::string &in) : in_(in) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == in_.size(); }

  uint8_t U8() {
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
  std::string Bytes() {
    uint32_t size = U32();
    if (!Need(size)) return std::string();
    std::string s = in_.substr(pos_, size);
    pos_ += size;
    return s;
  }
  Value Optional() {
    uint32_t size = U32();
    if (!ok_ || size == kNull) return std::nullopt;
    if (!Need(size)) return std::nullopt;
    std::string s = in_.substr(pos_, size);
    pos_ += size;
    return s;
  }
  // A count of items that each take at least `minimum` bytes must fit in what is left.
  uint32_t Count(size_t minimum) {
    uint32_t n = U32();
    if (ok_ && minimum > 0 && n > (in_.size() - pos_) / minimum) ok_ = false;
    return ok_ ? n : 0;
  }
  void Fail() { ok_ = false; }

 private:
  bool Need(size_t n) {
    if (!ok_ || in_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  const std::string &in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

JET_ERR DecodeTable(Reader &r, std::unique_ptr<Table> *result) {
  auto table = std::make_unique<Table>();
  table->name = r.Bytes();
  table->nextRowId = r.U64();
  uint32_t columns = r.Count(24);
  for (uint32_t i = 0; i < columns && r.ok(); ++i) {
    Column c;
    c.name = r.Bytes();
    c.id = r.U32();
    c.coltyp = r.U32();
    c.cbMax = r.U32();
    c.grbit = r.U32();
    c.cp = r.U32();
    c.defaultValue = r.Optional();
    table->columns.push_back(std::move(c));
  }
  uint32_t indexes = r.Count(24);
  std::vector<uint32_t> fingerprints;
  for (uint32_t i = 0; i < indexes && r.ok(); ++i) {
    auto index = std::make_unique<Index>();
    index->name = r.Bytes();
    index->grbit = r.U32();
    index->lcid = r.U32();
    index->mapFlags = r.U32();
    fingerprints.push_back(r.U32());
    uint32_t segments = r.Count(5);
    for (uint32_t s = 0; s < segments && r.ok(); ++s) {
      IndexSegment segment;
      segment.column = r.U32();
      segment.descending = r.U8() != 0;
      if (segment.column >= table->columns.size()) r.Fail();
      index->segments.push_back(segment);
    }
    if (index->segments.empty()) r.Fail();
    table->indexes.push_back(std::move(index));
  }
  if (!r.ok()) return JET_errDatabaseCorrupted;
  table->AddSequentialIndexIfNeeded();
  size_t indexCount = table->indexes.size();

  uint32_t rows = r.Count(8 + 4 * size_t(columns));
  for (uint32_t i = 0; i < rows && r.ok(); ++i) {
    uint64_t rowid = r.U64();
    Row row;
    row.values.reserve(columns);
    for (uint32_t c = 0; c < columns; ++c) row.values.push_back(r.Optional());
    row.keys.assign(indexCount, std::nullopt);
    if (rowid == 0 || rowid >= table->nextRowId) r.Fail();
    if (!r.ok() || !table->rows.emplace(rowid, std::move(row)).second) return JET_errDatabaseCorrupted;
  }

  for (uint32_t i = 0; i < indexes && r.ok(); ++i) {
    Index &index = *table->indexes[i];
    uint32_t entries = r.Count(12);
    for (uint32_t e = 0; e < entries && r.ok(); ++e) {
      std::string key = r.Bytes();
      uint64_t rowid = r.U64();
      auto row = table->rows.find(rowid);
      // Entries come in index order, one per record at most.
      if (!r.ok() || row == table->rows.end() || row->second.keys[i] ||
          (!index.entries.empty() && !(std::prev(index.entries.end())->first < key)))
        return JET_errDatabaseCorrupted;
      index.entries.emplace_hint(index.entries.end(), key, rowid);
      row->second.keys[i] = std::move(key);
    }
  }
  if (!r.ok()) return JET_errDatabaseCorrupted;
  for (size_t i = 0; i < indexCount; ++i) {
    Index &index = *table->indexes[i];
    if (index.sequential) {
      for (auto &[rowid, row] : table->rows) {
        std::string key;
        KeyNormalizer::AppendRowId(&key, rowid);
        index.entries.emplace_hint(index.entries.end(), key, rowid);
        row.keys[i] = std::move(key);
      }
    } else if (fingerprints[i] != KeyNormalizer::Fingerprint(index.lcid, index.mapFlags)) {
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
  size_t estimate = 64;
  for (const auto &table : tables)
    for (const auto &[rowid, row] : table->rows) {
      estimate += 16 + 4 * row.values.size();
      for (const Value &v : row.values) estimate += v ? v->size() : 0;
      for (const auto &k : row.keys) estimate += k ? k->size() + 12 : 0;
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
    w.U32(uint32_t(table->rows.size()));
    for (const auto &[rowid, row] : table->rows) {
      w.U64(rowid);
      for (const Value &v : row.values) w.Optional(v);
    }
    for (const Index *index : saved) {
      w.U32(uint32_t(index->entries.size()));
      for (const auto &[key, rowid] : index->entries) {
        w.Bytes(key);
        w.U64(rowid);
      }
    }
  }
  return std::move(w.out());
}

JET_ERR DatabaseImage::Decode(const std::string &image, TableList *tables) {
  tables->clear();
  Reader r(image);
  if (r.U32() != kImageVersion) return JET_errDatabaseCorrupted;
  uint32_t count = r.Count(16);
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    std::unique_ptr<Table> table;
    JET_ERR err = DecodeTable(r, &table);
    if (err < 0) {
      tables->clear();
      return err;
    }
    tables->push_back(std::move(table));
  }
  if (!r.ok() || !r.AtEnd()) {
    tables->clear();
    return JET_errDatabaseCorrupted;
  }
  return JET_errSuccess;
}

}  // namespace corvjet
