// One table: its columns, its indexes (each a sorted list of entry keys) and its records, held as
// flat lists ordered by record id. Every change of a record goes through Insert, Erase or Replace,
// which keep all indexes and the positions of the table's open cursors right.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Schema.h"

namespace corvjet {

class Cursor;

class Table {
 public:
  explicit Table(Storage *storage) : storage_(storage) {}

  std::string name;
  std::vector<Column> columns;
  std::vector<std::unique_ptr<Index>> indexes;
  uint64_t nextRowId = 1;
  std::vector<Cursor *> cursors;

  Storage *storage() const { return storage_; }

  // Builds a table from its definition; results go into the definition's err fields too.
  static JET_ERR Create(JET_TABLECREATE *definition, Storage *storage,
                        std::unique_ptr<Table> *table);

  const Column *FindColumn(JET_COLUMNID id, size_t *position) const;
  const Column *FindColumn(const char *columnName) const;
  // Null or empty selects the primary index (the record order when there is none).
  Index *FindIndex(const char *indexName);
  size_t IndexPosition(const Index *index) const;

  // Adds the record order used when no index is primary; called once the indexes are known.
  void AddSequentialIndexIfNeeded();

  Row NewRow() const;  // every column at its default
  size_t RowCount() const { return rowids_.size(); }
  // The values of a record, or null when there is none with that id.
  const Value *RowValues(uint64_t rowid) const;
  const std::optional<std::string_view> &RowKey(uint64_t rowid, size_t index) const;

  template <class Visit>
  void ForEachRow(Visit visit) const {
    for (size_t i = 0; i < rowids_.size(); ++i) visit(rowids_[i], &values_[i * columns.size()]);
  }

  JET_ERR Insert(uint64_t rowid, const Row &row);
  JET_ERR Replace(uint64_t rowid, const Row &row);
  void Erase(uint64_t rowid);

  // Loading: records arrive in id order, then each index's entries in key order.
  bool LoadRow(uint64_t rowid, Row &&row);
  bool LoadEntry(size_t index, std::string_view key, uint64_t rowid);
  // Recomputes an index from the records (the sequential one, or after the platform's sort
  // rules changed); a duplicate in a unique index is reported as that index being corrupt.
  JET_ERR RebuildIndex(size_t index);

  void DetachCursors();

 private:
  bool FindRow(uint64_t rowid, size_t *position) const;
  JET_ERR CheckColumns(const Row &row) const;
  // The entry key of a record in an index; *included is false when the index leaves it out.
  JET_ERR EntryKey(const Index &index, uint64_t rowid, const Value *values, std::string *key,
                   bool *included) const;
  JET_ERR ComputeKeys(uint64_t rowid, const Row &row,
                      std::vector<std::optional<std::string>> *keys) const;
  void InsertEntry(Index &index, std::string_view key, uint64_t rowid);
  void EraseEntry(Index &index, std::string_view key);

  Storage *storage_;
  std::vector<uint64_t> rowids_;                       // ascending
  std::vector<Value> values_;                          // RowCount() x columns
  std::vector<std::optional<std::string_view>> keys_;  // RowCount() x indexes
};

bool SameName(const std::string &a, const char *b);

}  // namespace corvjet
