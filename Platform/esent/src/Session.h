// A session: its transaction levels and the undo log that a rollback replays backwards. Changes
// reach the file when the outermost level commits; a change outside a transaction is wrapped in
// one of its own by the caller.
#pragma once

#include <vector>

#include "Schema.h"

namespace corvjet {

class Cursor;
class Database;
class Instance;
class Table;

struct UndoEntry {
  enum class Kind { RowInserted, RowDeleted, RowReplaced, TableCreated };
  Kind kind;
  Database *database;
  Table *table;
  uint64_t rowid;
  Row row;  // the values before the change, for deletions and replacements
};

class Session {
 public:
  static constexpr int kMaxLevels = 7;

  explicit Session(Instance *instance) : instance_(instance) {}

  Instance *instance() const { return instance_; }
  int level() const { return level_; }

  JET_ERR Begin();
  JET_ERR Commit();  // the outermost commit writes every changed database; on failure it stays open
  // cancelUpdates: also drop the prepared updates of the session's cursors.
  JET_ERR Rollback(bool all, bool cancelUpdates);

  // Called before each change of `database` inside a transaction.
  JET_ERR PrepareWrite(Database *database);
  void Record(UndoEntry entry) { undo_.push_back(std::move(entry)); }

  std::vector<Cursor *> cursors;
  std::vector<JET_TABLEID> tableids;
  std::vector<JET_DBID> dbids;

 private:
  void Undo(UndoEntry &entry);

  Instance *instance_;
  int level_ = 0;
  std::vector<UndoEntry> undo_;
  std::vector<size_t> marks_;  // undo log size at the start of each level
  std::vector<Database *> changed_;
};

}  // namespace corvjet
