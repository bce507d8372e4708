// One table: its columns, its indexes (each an ordered map of entry keys) and its records. Every
// change of a record goes through Insert, Erase or Replace, which keep all indexes and the
// positions of the table's open cursors right.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Schema.h"

namespace corvjet {

class Cursor;

class Table {
 public:
  std::string name;
  std::vector<Column> columns;
  std::vector<std::unique_ptr<Index>> indexes;
  std::map<uint64_t, Row> rows;
  uint64_t nextRowId = 1;
  std::vector<Cursor *> cursors;

  // Builds a table from its definition; results go into the definition's err fields too.
  static JET_ERR Create(JET_TABLECREATE *definition, std::unique_ptr<Table> *table);

  const Column *FindColumn(JET_COLUMNID id, size_t *position) const;
  const Column *FindColumn(const char *columnName) const;
  // Null or empty selects the primary index (the record order when there is none).
  Index *FindIndex(const char *indexName);

  // Adds the record order used when no index is primary; called once the indexes are known.
  void AddSequentialIndexIfNeeded();

  Row NewRow() const;  // every column at its default

  // The entry key of a record in an index; *included is false when the index leaves it out.
  JET_ERR EntryKey(const Index &index, uint64_t rowid, const Row &row, std::string *key,
                   bool *included) const;

  JET_ERR Insert(uint64_t rowid, Row row);
  JET_ERR Replace(uint64_t rowid, Row row);
  void Erase(uint64_t rowid);

  // Recomputes an index from the records (after a change of the platform's sort rules).
  JET_ERR RebuildIndex(size_t position);

  void DetachCursors();

 private:
  JET_ERR CheckColumns(const Row &row) const;
  JET_ERR ComputeKeys(uint64_t rowid, Row *row) const;
  void EraseEntry(Index &index, IndexEntries::iterator entry);
};

bool SameName(const std::string &a, const char *b);

}  // namespace corvjet
