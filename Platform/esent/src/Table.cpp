#include "Table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Cursor.h"
#include "KeyNormalizer.h"

namespace corvjet {
namespace {

bool ValidName(const char *text) {
  if (!text) return false;
  size_t length = strlen(text);
  return length > 0 && length < JET_cbNameMost && text[0] != ' ';
}

JET_ERR ParseKeyDescription(const Table &table, const char *key, unsigned long size,
                            std::vector<IndexSegment> *segments) {
  if (!key || size == 0) return JET_errIndexInvalidDef;
  size_t pos = 0;
  while (pos < size) {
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
    if (column == table.columns.end()) return JET_errColumnNotFound;
    segment.column = size_t(column - table.columns.begin());
    segments->push_back(segment);
  }
  return segments->empty() ? JET_errIndexInvalidDef : JET_errSuccess;
}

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
  column.cp = column.IsText() ? (create.cp == 0 ? 1252 : create.cp) : 0;
  if (column.IsText() && column.cp != 1200 && column.cp != 1252) return JET_errInvalidParameter;
  if (!column.IsLong() && column.FixedSize() == 0) {
    if (column.cbMax == 0) column.cbMax = 255;
    if (column.cbMax > 255) return JET_errInvalidParameter;
  }
  if (create.pvDefault && create.cbDefault > 0)
    column.defaultValue = std::string(static_cast<const char *>(create.pvDefault), create.cbDefault);
  if ((create.grbit & JET_bitColumnTagged) || column.IsLong())
    column.id = (*nextTagged)++;
  else if (column.FixedSize() > 0 || (create.grbit & JET_bitColumnFixed))
    column.id = (*nextFixed)++;
  else
    column.id = (*nextVariable)++;
  create.columnid = column.id;
  table->columns.push_back(std::move(column));
  return JET_errSuccess;
}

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

JET_ERR Table::Create(JET_TABLECREATE *definition, std::unique_ptr<Table> *result) {
  if (!definition || definition->cbStruct != sizeof(JET_TABLECREATE)) return JET_errInvalidParameter;
  if (!ValidName(definition->szTableName)) return JET_errInvalidName;
  if (definition->szTemplateTableName) return JET_errInvalidParameter;
  if ((definition->cColumns && !definition->rgcolumncreate) ||
      (definition->cIndexes && !definition->rgindexcreate))
    return JET_errInvalidParameter;
  auto table = std::make_unique<Table>();
  table->name = definition->szTableName;
  JET_COLUMNID nextFixed = 1, nextVariable = 128, nextTagged = 256;
  for (unsigned long i = 0; i < definition->cColumns; ++i) {
    JET_COLUMNCREATE &create = definition->rgcolumncreate[i];
    JET_ERR err = AddColumn(table.get(), create, &nextFixed, &nextVariable, &nextTagged);
    if (create.cbStruct == sizeof(JET_COLUMNCREATE)) create.err = err;
    if (err < 0) return err;
  }
  // Older callers pass the index structure without its last member: step by the size given.
  unsigned long stride = definition->cIndexes ? definition->rgindexcreate[0].cbStruct : 0;
  if (definition->cIndexes &&
      stride != sizeof(JET_INDEXCREATE) && stride != offsetof(JET_INDEXCREATE, cbKeyMost))
    return JET_errInvalidParameter;
  for (unsigned long i = 0; i < definition->cIndexes; ++i) {
    JET_INDEXCREATE &create = *reinterpret_cast<JET_INDEXCREATE *>(
        reinterpret_cast<char *>(definition->rgindexcreate) + size_t(i) * stride);
    if (create.cbStruct != stride) return JET_errInvalidParameter;
    JET_ERR err = AddIndex(table.get(), create);
    create.err = err;
    if (err < 0) return err;
  }
  table->AddSequentialIndexIfNeeded();
  *result = std::move(table);
  return JET_errSuccess;
}

void Table::AddSequentialIndexIfNeeded() {
  for (const auto &index : indexes)
    if (index->IsPrimary() || index->sequential) return;
  auto sequential = std::make_unique<Index>();
  sequential->sequential = true;
  indexes.push_back(std::move(sequential));
}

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
  row.values.reserve(columns.size());
  for (const Column &column : columns) row.values.push_back(column.defaultValue);
  return row;
}

JET_ERR Table::EntryKey(const Index &index, uint64_t rowid, const Row &row, std::string *key,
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
    const Value &value = row.values[segment.column];
    if (!value) {
      anyNull = true;
      if (s == 0) firstNull = true;
    } else {
      allNull = false;
    }
    KeyNormalizer::AppendSegment(key, columns[segment.column], value, segment.descending,
                                 index.lcid, index.mapFlags);
  }
  if (anyNull && (index.grbit & JET_bitIndexDisallowNull)) return JET_errNullKeyDisallowed;
  if ((anyNull && (index.grbit & JET_bitIndexIgnoreAnyNull)) ||
      (allNull && (index.grbit & JET_bitIndexIgnoreNull)) ||
      (firstNull && (index.grbit & JET_bitIndexIgnoreFirstNull)))
    *included = false;
  if (!index.IsUnique()) KeyNormalizer::AppendRowId(key, rowid);
  return JET_errSuccess;
}

JET_ERR Table::CheckColumns(const Row &row) const {
  if (row.values.size() != columns.size()) return JET_errInvalidParameter;
  for (size_t i = 0; i < columns.size(); ++i)
    if ((columns[i].grbit & JET_bitColumnNotNULL) && !row.values[i]) return JET_errNullInvalid;
  return JET_errSuccess;
}

JET_ERR Table::ComputeKeys(uint64_t rowid, Row *row) const {
  row->keys.assign(indexes.size(), std::nullopt);
  for (size_t i = 0; i < indexes.size(); ++i) {
    std::string key;
    bool included = false;
    JET_ERR err = EntryKey(*indexes[i], rowid, *row, &key, &included);
    if (err < 0) return err;
    if (included) row->keys[i] = std::move(key);
  }
  return JET_errSuccess;
}

JET_ERR Table::Insert(uint64_t rowid, Row row) {
  if (rows.count(rowid)) return JET_errInvalidParameter;
  JET_ERR err = CheckColumns(row);
  if (err >= 0) err = ComputeKeys(rowid, &row);
  if (err < 0) return err;
  for (size_t i = 0; i < indexes.size(); ++i)
    if (row.keys[i] && indexes[i]->IsUnique() && indexes[i]->entries.count(*row.keys[i]))
      return JET_errKeyDuplicate;
  for (size_t i = 0; i < indexes.size(); ++i)
    if (row.keys[i]) indexes[i]->entries.emplace(*row.keys[i], rowid);
  rows.emplace(rowid, std::move(row));
  return JET_errSuccess;
}

JET_ERR Table::Replace(uint64_t rowid, Row row) {
  auto current = rows.find(rowid);
  if (current == rows.end()) return JET_errRecordDeleted;
  JET_ERR err = CheckColumns(row);
  if (err >= 0) err = ComputeKeys(rowid, &row);
  if (err < 0) return err;
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (!row.keys[i] || !indexes[i]->IsUnique()) continue;
    auto entry = indexes[i]->entries.find(*row.keys[i]);
    if (entry != indexes[i]->entries.end() && entry->second != rowid) return JET_errKeyDuplicate;
  }
  Row &old = current->second;
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (old.keys[i] == row.keys[i]) continue;
    Index &index = *indexes[i];
    if (old.keys[i]) {
      auto entry = index.entries.find(*old.keys[i]);
      if (entry != index.entries.end()) EraseEntry(index, entry);
    }
    if (row.keys[i]) index.entries.emplace(*row.keys[i], rowid);
  }
  old = std::move(row);
  return JET_errSuccess;
}

void Table::Erase(uint64_t rowid) {
  auto current = rows.find(rowid);
  if (current == rows.end()) return;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const auto &key = current->second.keys[i];
    if (!key) continue;
    auto entry = indexes[i]->entries.find(*key);
    if (entry != indexes[i]->entries.end()) EraseEntry(*indexes[i], entry);
  }
  rows.erase(current);
}

void Table::EraseEntry(Index &index, IndexEntries::iterator entry) {
  auto following = std::next(entry);
  for (Cursor *cursor : cursors) cursor->EntryErasing(&index, entry, following);
  index.entries.erase(entry);
}

JET_ERR Table::RebuildIndex(size_t position) {
  Index &index = *indexes[position];
  index.entries.clear();
  for (auto &[rowid, row] : rows) {
    row.keys.resize(indexes.size());
    std::string key;
    bool included = false;
    JET_ERR err = EntryKey(index, rowid, row, &key, &included);
    if (err < 0 || (included && index.IsUnique() && index.entries.count(key)))
      return index.IsPrimary() ? JET_errPrimaryIndexCorrupted : JET_errSecondaryIndexCorrupted;
    row.keys[position] = std::nullopt;
    if (included) {
      index.entries.emplace(key, rowid);
      row.keys[position] = std::move(key);
    }
  }
  return JET_errSuccess;
}

void Table::DetachCursors() {
  std::vector<Cursor *> open;
  open.swap(cursors);
  for (Cursor *cursor : open) cursor->Orphan();
}

}  // namespace corvjet
