/*
 * Runs nested transactions over one undo log: Begin records the log length as a mark, Rollback
 * replays entries back to the latest mark in reverse order, and only the outermost Commit saves
 * each database touched. PrepareWrite claims a database for this session until level zero is
 * reached, so another session is refused while changes are pending.
 */
#include "Session.h"

#include <algorithm>

#include "Cursor.h"
#include "Database.h"
#include "Table.h"

namespace corvjet {

JET_ERR Session::Begin() {
  if (level_ >= kMaxLevels) return JET_errTransTooDeep;
  // The mark is the log length, so a rollback of this level undoes exactly the entries recorded
  // after it.
  marks_.push_back(undo_.size());
  ++level_;
  return JET_errSuccess;
}

JET_ERR Session::Commit() {
  if (level_ == 0) return JET_errNotInTransaction;
  if (level_ == 1) {
    // A failed Save returns before any state changes, leaving the transaction open at level 1 with
    // every database still claimed.
    for (Database *database : changed_) {
      JET_ERR err = database->Save();
      if (err < 0) return err;
    }
    for (Database *database : changed_) database->writer = nullptr;
    changed_.clear();
    undo_.clear();
  }
  marks_.pop_back();
  --level_;
  return JET_errSuccess;
}

JET_ERR Session::Rollback(bool all, bool cancelUpdates) {
  if (level_ == 0) return JET_errNotInTransaction;
  do {
    size_t mark = marks_.back();
    // Newest entries go first, so each undo sees the table as it was right after that change.
    while (undo_.size() > mark) {
      Undo(undo_.back());
      undo_.pop_back();
    }
    marks_.pop_back();
    --level_;
  } while (all && level_ > 0);
  if (cancelUpdates) {
    for (Cursor *cursor : cursors) {
      cursor->prepared = Cursor::Prepared::None;
      cursor->copy = Row();
    }
  }
  if (level_ == 0) {
    for (Database *database : changed_) database->writer = nullptr;
    changed_.clear();
  }
  return JET_errSuccess;
}

JET_ERR Session::PrepareWrite(Database *database) {
  if (database->readOnly()) return JET_errPermissionDenied;
  if (database->writer && database->writer != this) return JET_errWriteConflict;
  database->writer = this;
  if (std::find(changed_.begin(), changed_.end(), database) == changed_.end())
    changed_.push_back(database);
  return JET_errSuccess;
}

void Session::Undo(UndoEntry &entry) {
  switch (entry.kind) {
    case UndoEntry::Kind::RowInserted:
      entry.table->Erase(entry.rowid);
      break;
    case UndoEntry::Kind::RowDeleted:
      entry.table->Insert(entry.rowid, entry.row);
      break;
    case UndoEntry::Kind::RowReplaced:
      entry.table->Replace(entry.rowid, entry.row);
      break;
    case UndoEntry::Kind::TableCreated:
      entry.database->DropTable(entry.table);
      break;
  }
}

}  // namespace corvjet
