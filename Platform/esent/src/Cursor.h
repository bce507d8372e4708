// A cursor on a table (a JET_TABLEID): its current index and position, its search key and the
// copy buffer of a prepared update.
#pragma once

#include <string>

#include "Schema.h"

namespace corvjet {

class Database;
class Session;
class Table;

class Cursor {
 public:
  // Gap: where a deleted entry was; `entry` is the entry that followed it (or the end).
  enum class Position { BeforeFirst, On, AfterLast, Gap };
  enum class Prepared { None, Insert, Replace };

  Cursor(Session *session, Database *database, Table *table, bool updatable);
  ~Cursor();
  Cursor(const Cursor &) = delete;
  Cursor &operator=(const Cursor &) = delete;

  Session *session() const { return session_; }
  Database *database() const { return database_; }
  Table *table() const { return table_; }
  Index *index() const { return index_; }
  bool updatable() const { return updatable_; }

  // The table went away (its creation was rolled back): every later call fails.
  void Orphan();

  JET_ERR SetIndex(const char *indexName);
  JET_ERR Move(long rows);
  JET_ERR MakeKey(const void *data, unsigned long size, JET_GRBIT grbit);
  JET_ERR Seek(JET_GRBIT grbit);

  // The record under the cursor, or the error that says why there is none.
  JET_ERR CurrentRowId(uint64_t *rowid) const;
  // Puts the cursor on a record's entry in the current index, when the index holds it.
  void MoveToRow(uint64_t rowid);

  // Called by the table around changes of an index's entry list.
  void EntryInserted(const Index *index, size_t at);
  void EntryErasing(const Index *index, size_t at);

  Prepared prepared = Prepared::None;
  Row copy;
  uint64_t preparedRowId = 0;

 private:
  void PositionFirst();

  Session *session_;
  Database *database_;
  Table *table_;
  Index *index_ = nullptr;
  bool updatable_;
  Position position_ = Position::BeforeFirst;
  size_t entry_ = 0;  // position in the current index's entries
  std::string key_;
  size_t keySegments_ = 0;
  bool keyMade_ = false;
};

}  // namespace corvjet
