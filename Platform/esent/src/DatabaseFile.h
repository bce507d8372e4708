// The database file: a header of two slots and committed images of the whole database.
//
// Layout: two 512-byte header sectors, then image space. A slot names the image it commits
// (offset, length, CRC-32), carries a generation number and a CRC-32 of its own. A commit writes
// the new image where it cannot overlap the committed one, flushes, then writes the slot not in
// use with the next generation and flushes again. Whatever instruction a commit is stopped at,
// the newest valid slot names either the old image or the new one, both complete. A slot or image
// whose checksum fails makes the file unreadable (JET_errDatabaseCorrupted), never misread.
//
// The file is held open without sharing from attach to term, so no other process can attach it.
#pragma once

#include <cstdint>
#include <string>

#include "esent.h"

namespace corvjet {

class DatabaseFile {
 public:
  DatabaseFile() = default;
  ~DatabaseFile();
  DatabaseFile(const DatabaseFile &) = delete;
  DatabaseFile &operator=(const DatabaseFile &) = delete;

  // A new file holding `image` as its first commit.
  JET_ERR Create(const std::string &path, bool overwrite, const std::string &image);
  JET_ERR Open(const std::string &path, bool readOnly);
  JET_ERR ReadCommitted(std::string *image);
  JET_ERR Commit(const std::string &image);
  void Close();

  static constexpr uint32_t kSlotSize = 512;
  static constexpr uint32_t kHeaderSize = 2 * kSlotSize;

 private:
  JET_ERR ReadAt(uint64_t offset, void *buffer, uint32_t size);
  JET_ERR WriteAt(uint64_t offset, const void *buffer, uint32_t size);
  JET_ERR Flush();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  int slot_ = -1;  // slot of the committed image; -1 before the first commit
  bool broken_ = false;  // a slot write failed: what the disk holds is unknown until reopened
  uint64_t generation_ = 0;
  uint64_t imageOffset_ = 0;
  uint64_t imageLength_ = 0;
};

}  // namespace corvjet
