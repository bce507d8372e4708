/*
 * Ties a database's file to its in-memory tables. Create and Save encode the whole table list into
 * one image and commit it. Attach opens the file, reads the newest committed image into storage_
 * and decodes the tables from it, closing the file again on any failure. The tables are owned
 * here, and a table's cursors are detached before the table is destroyed.
 */
#include "Database.h"

#include <algorithm>

namespace corvjet {

Database::~Database() {
  // Cursors belong to the engine, not to the database, so each table detaches its cursors before
  // the unique_ptrs destroy it.
  for (auto &table : tables_) table->DetachCursors();
}

JET_ERR Database::Create(bool overwrite) {
  tables_.clear();
  return file_.Create(path_, overwrite, DatabaseImage::Encode(tables_));
}

JET_ERR Database::Attach() {
  JET_ERR err = file_.Open(path_, readOnly_);
  // Decode works on storage_.image, so the committed image has to be read into storage_ first.
  if (err >= 0) err = file_.ReadCommitted(&storage_.image);
  if (err >= 0) err = DatabaseImage::Decode(&storage_, &tables_);
  if (err < 0) file_.Close();
  return err;
}

JET_ERR Database::Save() {
  if (readOnly_) return JET_errPermissionDenied;
  return file_.Commit(DatabaseImage::Encode(tables_));
}

Table *Database::FindTable(const char *tableName) {
  if (!tableName) return nullptr;
  for (auto &table : tables_)
    if (SameName(table->name, tableName)) return table.get();
  return nullptr;
}

void Database::AddTable(std::unique_ptr<Table> table) { tables_.push_back(std::move(table)); }

void Database::DropTable(Table *table) {
  auto found = std::find_if(tables_.begin(), tables_.end(),
                            [&](const std::unique_ptr<Table> &t) { return t.get() == table; });
  if (found == tables_.end()) return;
  (*found)->DetachCursors();
  tables_.erase(found);
}

}  // namespace corvjet
