/*
 * Builds tables from engine create structures and keeps each table's records and indexes in step.
 * Records live in flat lists that run parallel to the ascending id list: values hold one slot per
 * column per record, and stored keys one slot per index per record, each key viewing text handed
 * to the storage's Keep. Insert, Replace and Erase compute keys before changing anything, then
 * update each index's sorted entry list and tell the table's open cursors about every entry
 * inserted or removed. Loading appends records and entries in order, and RebuildIndex recomputes
 * one index from the records.
 */
#include "Table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Cursor.h"
#include "KeyNormalizer.h"

namespace corvjet {
namespace {

// A name must be non-null, non-empty, shorter than JET_cbNameMost, and must not start with a
// space; only a leading space is refused.
bool ValidName(const char *text) {
  if (!text) return false;
  size_t length = strlen(text);
  return length > 0 && length < JET_cbNameMost && text[0] != ' ';
}

// The key description is a run of NUL-terminated column names within size bytes, each optionally
// prefixed by '+' or '-' ('-' marks descending), and an empty name ends the run. Example:
// "+name\0-age\0\0" with size 12 gives two segments, name then age descending.
JET_ERR ParseKeyDescription(const Table &table, const char *key, unsigned long size,
                            std::vector<IndexSegment> *segments) {
  if (!key || size == 0) return JET_errIndexInvalidDef;
  size_t pos = 0;
  while (pos < size) {
    // strnlen bounds the scan to the remaining bytes, so a last name without its terminator still
    // stops at size.
    size_t length = strnlen(key + pos, size - pos);
    if (length == 0) break;
    std::string token(key + pos, length);
    pos += length + 1;
    IndexSegment segment;
    if (token[0] == '+' || token[0] == '-') {
      segment.descending = token[0] == '-';
      token.erase(0, 1);
    }
    auto column = std::find_if(table.columns.begin(), table.columns.end(),
                               [&](const Column &c) { return SameName(c.name, token.c_str()); });
    // Names match case-insensitively through SameName; the segment stores the column's position in
    // table.columns, not its id.
    if (column == table.columns.end()) return JET_errColumnNotFound;
    segment.column = size_t(column - table.columns.begin());
    segments->push_back(segment);
  }
  // A description with no names at all is rejected.
  return segments->empty() ? JET_errIndexInvalidDef : JET_errSuccess;
}

// Validates one column definition and appends it; ids come from three counters, so fixed, variable
// and tagged columns each number upwards from their own start.
JET_ERR AddColumn(Table *table, JET_COLUMNCREATE &create, JET_COLUMNID *nextFixed,
                  JET_COLUMNID *nextVariable, JET_COLUMNID *nextTagged) {
  if (create.cbStruct != sizeof(JET_COLUMNCREATE)) return JET_errInvalidParameter;
  if (!ValidName(create.szColumnName)) return JET_errInvalidName;
  if (table->FindColumn(create.szColumnName)) return JET_errColumnDuplicate;
  if (create.coltyp < JET_coltypBit || create.coltyp > JET_coltypLongText)
    return JET_errInvalidColumnType;
  Column column;
  column.name = create.szColumnName;
  column.coltyp = create.coltyp;
  column.grbit = create.grbit;
  column.cbMax = create.cbMax;
  // Text columns default to code page 1252 when none is given, and only 1200 and 1252 are
  // accepted; non-text columns store 0.
  column.cp = column.IsText() ? (create.cp == 0 ? 1252 : create.cp) : 0;
  if (column.IsText() && column.cp != 1200 && column.cp != 1252) return JET_errInvalidParameter;
  // Variable-size columns that are not long are limited to 255 bytes, and a zero cbMax means 255.
  if (!column.IsLong() && column.FixedSize() == 0) {
    if (column.cbMax == 0) column.cbMax = 255;
    if (column.cbMax > 255) return JET_errInvalidParameter;
  }
  // A std::string copy of the default bytes goes to the storage's Keep, and the column holds what
  // Keep returns.
  if (create.pvDefault && create.cbDefault > 0)
    column.defaultValue = table->storage()->Keep(
        std::string(static_cast<const char *>(create.pvDefault), create.cbDefault));
  // Tagged or long columns draw from the tagged counter, fixed-size types or columns flagged fixed
  // from the fixed counter, and all others from the variable counter.
  if ((create.grbit & JET_bitColumnTagged) || column.IsLong())
    column.id = (*nextTagged)++;
  else if (column.FixedSize() > 0 || (create.grbit & JET_bitColumnFixed))
    column.id = (*nextFixed)++;
  else
    column.id = (*nextVariable)++;
  // The assigned id is written back into the caller's structure.
  create.columnid = column.id;
  table->columns.push_back(std::move(column));
  return JET_errSuccess;
}

// The name must differ, case-insensitively, from every existing index, at most one index may be
// primary, and the key description must resolve to existing columns.
JET_ERR AddIndex(Table *table, JET_INDEXCREATE &create) {
  if (!ValidName(create.szIndexName)) return JET_errInvalidName;
  for (const auto &index : table->indexes)
    if (SameName(index->name, create.szIndexName)) return JET_errIndexDuplicate;
  auto index = std::make_unique<Index>();
  index->name = create.szIndexName;
  index->grbit = create.grbit;
  if (index->IsPrimary()) {
    for (const auto &other : table->indexes)
      if (other->IsPrimary()) return JET_errIndexHasPrimary;
  }
  JET_ERR err = ParseKeyDescription(*table, create.szKey, create.cbKey, &index->segments);
  if (err < 0) return err;
  // Locale and map flags start at the normalizer defaults; the Unicode flag requires pidxunicode
  // and takes both from it, otherwise a nonzero lcid replaces only the locale.
  index->lcid = KeyNormalizer::kDefaultLcid;
  index->mapFlags = KeyNormalizer::DefaultMapFlags();
  if (create.grbit & JET_bitIndexUnicode) {
    if (!create.pidxunicode) return JET_errInvalidParameter;
    index->lcid = create.pidxunicode->lcid;
    index->mapFlags = create.pidxunicode->dwMapFlags;
  } else if (create.lcid != 0) {
    index->lcid = create.lcid;
  }
  table->indexes.push_back(std::move(index));
  return JET_errSuccess;
}

}  // namespace

// ASCII case-insensitive comparison: only 'a' to 'z' are folded to upper case and every other byte
// must match exactly, so "Bravo" equals "bRAVO". b must not be null, since strlen is called on it.
bool SameName(const std::string &a, const char *b) {
  size_t length = strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Checks the definition, then adds columns and indexes in order; the first failure returns at
// once, the partly built table is discarded and *result is left untouched.
JET_ERR Table::Create(JET_TABLECREATE *definition, Storage *storage,
                      std::unique_ptr<Table> *result) {
  if (!definition || definition->cbStruct != sizeof(JET_TABLECREATE)) return JET_errInvalidParameter;
  if (!ValidName(definition->szTableName)) return JET_errInvalidName;
  // Template tables are refused.
  if (definition->szTemplateTableName) return JET_errInvalidParameter;
  if ((definition->cColumns && !definition->rgcolumncreate) ||
      (definition->cIndexes && !definition->rgindexcreate))
    return JET_errInvalidParameter;
  auto table = std::make_unique<Table>(storage);
  table->name = definition->szTableName;
  // Fixed ids start at 1, variable ids at 128 and tagged ids at 256.
  JET_COLUMNID nextFixed = 1, nextVariable = 128, nextTagged = 256;
  for (unsigned long i = 0; i < definition->cColumns; ++i) {
    JET_COLUMNCREATE &create = definition->rgcolumncreate[i];
    JET_ERR err = AddColumn(table.get(), create, &nextFixed, &nextVariable, &nextTagged);
    // A column's err field is written back only when its cbStruct had the expected size.
    if (create.cbStruct == sizeof(JET_COLUMNCREATE)) create.err = err;
    if (err < 0) return err;
  }
  // Older callers pass the index structure without its last member: step by the size given.
  unsigned long stride = definition->cIndexes ? definition->rgindexcreate[0].cbStruct : 0;
  // Only the full structure size or the size up to cbKeyMost is accepted, and each element must
  // then carry the same cbStruct as the first.
  if (definition->cIndexes &&
      stride != sizeof(JET_INDEXCREATE) && stride != offsetof(JET_INDEXCREATE, cbKeyMost))
    return JET_errInvalidParameter;
  for (unsigned long i = 0; i < definition->cIndexes; ++i) {
    // Elements are addressed at byte offset i times stride, so the caller's array is walked with
    // its own element size.
    JET_INDEXCREATE &create = *reinterpret_cast<JET_INDEXCREATE *>(
        reinterpret_cast<char *>(definition->rgindexcreate) + size_t(i) * stride);
    if (create.cbStruct != stride) return JET_errInvalidParameter;
    JET_ERR err = AddIndex(table.get(), create);
    create.err = err;
    if (err < 0) return err;
  }
  // Called after every index has been added, so a table without a primary index gains the
  // sequential record order.
  table->AddSequentialIndexIfNeeded();
  *result = std::move(table);
  return JET_errSuccess;
}

// Returns early when a primary or sequential index exists, so repeated calls add at most one
// sequential index; the added index gets no name or segments here.
void Table::AddSequentialIndexIfNeeded() {
  for (const auto &index : indexes)
    if (index->IsPrimary() || index->sequential) return;
  auto sequential = std::make_unique<Index>();
  sequential->sequential = true;
  indexes.push_back(std::move(sequential));
}

// Linear search by id; *position, when given, receives the column's place in columns, which is
// also its slot within every record's values.
const Column *Table::FindColumn(JET_COLUMNID id, size_t *position) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].id == id) {
      if (position) *position = i;
      return &columns[i];
    }
  }
  return nullptr;
}

const Column *Table::FindColumn(const char *columnName) const {
  for (const Column &column : columns)
    if (SameName(column.name, columnName)) return &column;
  return nullptr;
}

// Returns indexes.size() when the index is not one of this table's.
size_t Table::IndexPosition(const Index *index) const {
  for (size_t i = 0; i < indexes.size(); ++i)
    if (indexes[i].get() == index) return i;
  return indexes.size();
}

// With no name the primary index wins over the sequential one; a named lookup skips the sequential
// index, so it cannot be reached by name.
Index *Table::FindIndex(const char *indexName) {
  if (!indexName || !*indexName) {
    for (const auto &index : indexes)
      if (index->IsPrimary()) return index.get();
    for (const auto &index : indexes)
      if (index->sequential) return index.get();
    return nullptr;
  }
  for (const auto &index : indexes)
    if (!index->sequential && SameName(index->name, indexName)) return index.get();
  return nullptr;
}

Row Table::NewRow() const {
  Row row;
  row.reserve(columns.size());
  for (const Column &column : columns) row.push_back(column.defaultValue);
  return row;
}

// Binary search over the ascending id list; *position is where rowid is or would be inserted,
// which Insert uses to keep the order.
bool Table::FindRow(uint64_t rowid, size_t *position) const {
  auto found = std::lower_bound(rowids_.begin(), rowids_.end(), rowid);
  *position = size_t(found - rowids_.begin());
  return found != rowids_.end() && *found == rowid;
}

const Value *Table::RowValues(uint64_t rowid) const {
  size_t position = 0;
  if (!FindRow(rowid, &position)) return nullptr;
  // A record's values start at its position times the column count.
  return &values_[position * columns.size()];
}

const std::optional<std::string_view> &Table::RowKey(uint64_t rowid, size_t index) const {
  // A static empty optional gives a lasting reference to return for a missing record or index.
  static const std::optional<std::string_view> none;
  size_t position = 0;
  if (!FindRow(rowid, &position) || index >= indexes.size()) return none;
  return keys_[position * indexes.size() + index];
}

// The sequential index keys each record by its id alone; otherwise every segment is appended, null
// ones included, and the null flags then decide whether the entry is refused or left out.
JET_ERR Table::EntryKey(const Index &index, uint64_t rowid, const Value *values, std::string *key,
                        bool *included) const {
  key->clear();
  *included = true;
  if (index.sequential) {
    KeyNormalizer::AppendRowId(key, rowid);
    return JET_errSuccess;
  }
  bool anyNull = false, allNull = true, firstNull = false;
  for (size_t s = 0; s < index.segments.size(); ++s) {
    const IndexSegment &segment = index.segments[s];
    const Value &value = values[segment.column];
    if (!value) {
      anyNull = true;
      if (s == 0) firstNull = true;
    } else {
      allNull = false;
    }
    KeyNormalizer::AppendSegment(key, columns[segment.column], value, segment.descending,
                                 index.lcid, index.mapFlags);
  }
  // DisallowNull fails the whole change, while the Ignore flags only omit this index's entry.
  if (anyNull && (index.grbit & JET_bitIndexDisallowNull)) return JET_errNullKeyDisallowed;
  if ((anyNull && (index.grbit & JET_bitIndexIgnoreAnyNull)) ||
      (allNull && (index.grbit & JET_bitIndexIgnoreNull)) ||
      (firstNull && (index.grbit & JET_bitIndexIgnoreFirstNull)))
    *included = false;
  // Non-unique indexes append the record id, so equal column values still give distinct keys
  // ordered by id; unique indexes keep the bare key so duplicates collide.
  if (!index.IsUnique()) KeyNormalizer::AppendRowId(key, rowid);
  return JET_errSuccess;
}

// A row must have exactly one value per column, and NotNULL columns must hold a value.
JET_ERR Table::CheckColumns(const Row &row) const {
  if (row.size() != columns.size()) return JET_errInvalidParameter;
  for (size_t i = 0; i < columns.size(); ++i)
    if ((columns[i].grbit & JET_bitColumnNotNULL) && !row[i]) return JET_errNullInvalid;
  return JET_errSuccess;
}

// Every index's key is computed before the table changes, so a shape, null or uniqueness error
// leaves it untouched; an entry left out of an index stays nullopt in *keys.
JET_ERR Table::ComputeKeys(uint64_t rowid, const Row &row,
                           std::vector<std::optional<std::string>> *keys) const {
  keys->assign(indexes.size(), std::nullopt);
  JET_ERR err = CheckColumns(row);
  if (err < 0) return err;
  for (size_t i = 0; i < indexes.size(); ++i) {
    std::string key;
    bool included = false;
    err = EntryKey(*indexes[i], rowid, row.data(), &key, &included);
    if (err < 0) return err;
    if (!included) continue;
    if (indexes[i]->IsUnique()) {
      size_t at = indexes[i]->LowerBound(key);
      const auto &entries = indexes[i]->entries;
      // An equal key that belongs to the same record is not a duplicate, which lets Replace keep a
      // record's unique key unchanged.
      if (at < entries.size() && entries[at].key == key && entries[at].rowid != rowid)
        return JET_errKeyDuplicate;
    }
    (*keys)[i] = std::move(key);
  }
  return JET_errSuccess;
}

// Entries stay sorted by key; each cursor of the table is told the insertion position so it can
// adjust where it stands.
void Table::InsertEntry(Index &index, std::string_view key, uint64_t rowid) {
  size_t at = index.LowerBound(key);
  index.entries.insert(index.entries.begin() + std::ptrdiff_t(at), IndexEntry{key, rowid});
  for (Cursor *cursor : cursors) cursor->EntryInserted(&index, at);
}

// Removes the entry with exactly this key, if present; cursors are told before the erase, while
// the entry still sits at that position.
void Table::EraseEntry(Index &index, std::string_view key) {
  size_t at = index.LowerBound(key);
  if (at >= index.entries.size() || index.entries[at].key != key) return;
  for (Cursor *cursor : cursors) cursor->EntryErasing(&index, at);
  index.entries.erase(index.entries.begin() + std::ptrdiff_t(at));
}

// An existing id is refused. After the keys are computed, the record's id, values and an empty key
// row are spliced in at its sorted position, and each included key is passed to Keep, stored for
// the record and added to its index.
JET_ERR Table::Insert(uint64_t rowid, const Row &row) {
  size_t position = 0;
  if (FindRow(rowid, &position)) return JET_errInvalidParameter;
  std::vector<std::optional<std::string>> keys;
  JET_ERR err = ComputeKeys(rowid, row, &keys);
  if (err < 0) return err;
  const size_t stride = indexes.size();
  rowids_.insert(rowids_.begin() + std::ptrdiff_t(position), rowid);
  values_.insert(values_.begin() + std::ptrdiff_t(position * columns.size()), row.begin(),
                 row.end());
  keys_.insert(keys_.begin() + std::ptrdiff_t(position * stride), stride, std::nullopt);
  for (size_t i = 0; i < stride; ++i) {
    if (!keys[i]) continue;
    std::string_view key = storage_->Keep(std::move(*keys[i]));
    keys_[position * stride + i] = key;
    InsertEntry(*indexes[i], key, rowid);
  }
  return JET_errSuccess;
}

// Values are overwritten in place; per index an unchanged key is kept, otherwise the old entry is
// erased and the new one, if any, inserted. Example: with old key "a" and new key "b", entry "a"
// is removed and "b" added, and cursors hear of both.
JET_ERR Table::Replace(uint64_t rowid, const Row &row) {
  size_t position = 0;
  if (!FindRow(rowid, &position)) return JET_errRecordDeleted;
  std::vector<std::optional<std::string>> keys;
  JET_ERR err = ComputeKeys(rowid, row, &keys);
  if (err < 0) return err;
  std::copy(row.begin(), row.end(), values_.begin() + std::ptrdiff_t(position * columns.size()));
  const size_t stride = indexes.size();
  for (size_t i = 0; i < stride; ++i) {
    std::optional<std::string_view> &stored = keys_[position * stride + i];
    if (stored && keys[i] && *stored == *keys[i]) continue;
    if (stored) EraseEntry(*indexes[i], *stored);
    stored = std::nullopt;
    if (!keys[i]) continue;
    std::string_view key = storage_->Keep(std::move(*keys[i]));
    stored = key;
    InsertEntry(*indexes[i], key, rowid);
  }
  return JET_errSuccess;
}

// Missing ids are ignored. Index entries are removed first, while their keys are still stored for
// the record, then its id, values and key row.
void Table::Erase(uint64_t rowid) {
  size_t position = 0;
  if (!FindRow(rowid, &position)) return;
  const size_t stride = indexes.size();
  for (size_t i = 0; i < stride; ++i)
    if (keys_[position * stride + i]) EraseEntry(*indexes[i], *keys_[position * stride + i]);
  rowids_.erase(rowids_.begin() + std::ptrdiff_t(position));
  auto values = values_.begin() + std::ptrdiff_t(position * columns.size());
  values_.erase(values, values + std::ptrdiff_t(columns.size()));
  auto keys = keys_.begin() + std::ptrdiff_t(position * stride);
  keys_.erase(keys, keys + std::ptrdiff_t(stride));
}

// Appends only: the id must be nonzero, above the last loaded id and below nextRowId, so nextRowId
// has to be set before loading. The record's keys start empty for LoadEntry or RebuildIndex to
// fill.
bool Table::LoadRow(uint64_t rowid, Row &&row) {
  if (row.size() != columns.size() || rowid == 0 || rowid >= nextRowId ||
      (!rowids_.empty() && rowids_.back() >= rowid))
    return false;
  rowids_.push_back(rowid);
  values_.insert(values_.end(), row.begin(), row.end());
  keys_.insert(keys_.end(), indexes.size(), std::nullopt);
  return true;
}

// Accepts an entry only for an existing record whose slot for this index is still empty, and only
// with a key strictly greater than the index's last entry, so entries must arrive in ascending key
// order and at most once per record.
bool Table::LoadEntry(size_t index, std::string_view key, uint64_t rowid) {
  size_t position = 0;
  if (index >= indexes.size() || !FindRow(rowid, &position)) return false;
  std::optional<std::string_view> &stored = keys_[position * indexes.size() + index];
  auto &entries = indexes[index]->entries;
  if (stored || (!entries.empty() && !(entries.back().key < key))) return false;
  stored = key;
  entries.push_back(IndexEntry{key, rowid});
  return true;
}

// Clears and refills one index: keys are computed for every record, the included ones are packed
// into one kept block that each stored key views a slice of, then the entries are sorted and
// checked for equal neighbours.
JET_ERR Table::RebuildIndex(size_t position) {
  Index &index = *indexes[position];
  const size_t stride = indexes.size();
  index.entries.clear();
  index.entries.reserve(rowids_.size());
  std::vector<std::string> keys(rowids_.size());
  std::vector<bool> included(rowids_.size());
  size_t total = 0;
  for (size_t row = 0; row < rowids_.size(); ++row) {
    bool in = false;
    JET_ERR err = EntryKey(index, rowids_[row], &values_[row * columns.size()], &keys[row], &in);
    // Any key error, such as a null in a DisallowNull index, is reported as this index being
    // corrupt.
    if (err < 0) return index.IsPrimary() ? JET_errPrimaryIndexCorrupted : JET_errSecondaryIndexCorrupted;
    included[row] = in;
    total += in ? keys[row].size() : 0;
  }
  // One block for all the keys.
  std::string block;
  block.reserve(total);
  // This loop visits records in the same order as the slicing loop below, so each offset lands on
  // that record's key.
  for (size_t row = 0; row < rowids_.size(); ++row)
    if (included[row]) block += keys[row];
  std::string_view kept = storage_->Keep(std::move(block));
  size_t offset = 0;
  for (size_t row = 0; row < rowids_.size(); ++row) {
    keys_[row * stride + position] = std::nullopt;
    if (!included[row]) continue;
    std::string_view key = kept.substr(offset, keys[row].size());
    offset += keys[row].size();
    keys_[row * stride + position] = key;
    index.entries.push_back(IndexEntry{key, rowids_[row]});
  }
  // Sorting compares keys only; non-unique keys end in the record id and sequential keys are the
  // id alone, so equal neighbours can only come from a unique index.
  std::sort(index.entries.begin(), index.entries.end(),
            [](const IndexEntry &a, const IndexEntry &b) { return a.key < b.key; });
  for (size_t i = 1; i < index.entries.size(); ++i)
    if (index.entries[i - 1].key == index.entries[i].key)
      return index.IsPrimary() ? JET_errPrimaryIndexCorrupted : JET_errSecondaryIndexCorrupted;
  return JET_errSuccess;
}

// The list is emptied before any cursor is orphaned, so the loop walks its own copy and the table
// ends with no cursors.
void Table::DetachCursors() {
  std::vector<Cursor *> open;
  open.swap(cursors);
  for (Cursor *cursor : open) cursor->Orphan();
}

}  // namespace corvjet
