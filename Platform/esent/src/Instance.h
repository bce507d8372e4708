// An engine instance (a JET_INSTANCE): its system parameters and the databases attached to it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"

namespace corvjet {

class Instance {
 public:
  explicit Instance(std::string name, bool named) : name_(std::move(name)), named_(named) {}

  const std::string &name() const { return name_; }
  bool named() const { return named_; }

  bool initialized = false;
  // Stored as given; the engine keeps no log or temporary files, so none of them steers it.
  std::map<unsigned long, std::pair<JET_API_PTR, std::string>> parameters;
  std::vector<std::unique_ptr<Database>> databases;

  Database *FindDatabase(const std::string &fullPath) {
    for (auto &database : databases)
      if (lstrcmpiA(database->path().c_str(), fullPath.c_str()) == 0) return database.get();
    return nullptr;
  }

 private:
  std::string name_;
  bool named_;
};

}  // namespace corvjet
