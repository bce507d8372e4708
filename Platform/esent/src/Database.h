// An attached database: its file, its tables, and the session that has uncommitted changes in it.
#pragma once

#include <memory>
#include <string>

#include "DatabaseFile.h"
#include "DatabaseImage.h"

namespace corvjet {

class Session;

class Database {
 public:
  Database(std::string path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {}
  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  const std::string &path() const { return path_; }
  bool readOnly() const { return readOnly_; }

  JET_ERR Create(bool overwrite);  // a new file with no tables
  JET_ERR Attach();                // open the file and read its committed image
  JET_ERR Save();                  // commit the current tables to the file

  Storage *storage() { return &storage_; }
  Table *FindTable(const char *tableName);
  void AddTable(std::unique_ptr<Table> table);
  void DropTable(Table *table);

  // The session whose transaction has changed this database and not yet ended; others wait.
  Session *writer = nullptr;

 private:
  std::string path_;
  bool readOnly_;
  DatabaseFile file_;
  Storage storage_;  // declared before the tables, which point into it
  TableList tables_;
};

}  // namespace corvjet
