// The image of a whole database as one byte string: every table's definition, records and index
// entries. Index entries are stored so that attaching does not recompute a sort key per record;
// an index whose sort rules have changed since (its fingerprint differs) is rebuilt instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Table.h"

namespace corvjet {

using TableList = std::vector<std::unique_ptr<Table>>;

class DatabaseImage {
 public:
  static std::string Encode(const TableList &tables);
  // Decodes storage->image; values and keys stay views into it. Any inconsistency gives
  // JET_errDatabaseCorrupted, and tables is left empty then.
  static JET_ERR Decode(Storage *storage, TableList *tables);
};

}  // namespace corvjet
