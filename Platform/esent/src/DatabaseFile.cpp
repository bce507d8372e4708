/*
 * Runs a two-slot commit on a Win32 file handle. Commit writes a whole image where it cannot
 * overlap the committed one and flushes; it then writes a checksummed slot sector into the other
 * slot with the next generation and flushes again. ReadCommitted checks both slots and picks the
 * valid one with the higher generation. It verifies that slot's image CRC and only then records
 * slot, generation, offset and length, which the next Commit builds on. Open only opens the
 * handle, and Create deletes its new file when the first commit fails.
 */
#include "DatabaseFile.h"

#include <cstring>

#include "Crc32.h"

namespace corvjet {
namespace {

const char kMagic[8] = {'C', 'V', 'J', 'E', 'T', 'D', 'B', '\x1a'};
constexpr uint32_t kFormatVersion = 1;

// Slot fields (little-endian) at these offsets; the slot's CRC covers bytes 0 to 47.
constexpr size_t kOffVersion = 8, kOffGeneration = 16, kOffImageOffset = 24,
                 kOffImageLength = 32, kOffImageCrc = 40, kOffSlotCrc = 48, kSlotCrcSpan = 48;

// Fixed-width little-endian encoding, one byte at a time, so the on-disk layout does not depend on
// host byte order.
void Put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put64(unsigned char *p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t Get32(const unsigned char *p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t Get64(const unsigned char *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// empty means every byte of the sector is zero; valid means magic, version, slot CRC and the zero
// tail all check out.
struct Slot {
  bool empty = true;
  bool valid = false;
  uint64_t generation = 0, offset = 0, length = 0;
  uint32_t imageCrc = 0;
};

Slot ParseSlot(const unsigned char *p) {
  Slot slot;
  // An all-zero sector is an unwritten slot, such as slot 1 after the first commit, and
  // ReadCommitted accepts it; any other mismatch leaves the slot not valid.
  for (uint32_t i = 0; i < DatabaseFile::kSlotSize; ++i) {
    if (p[i] != 0) {
      slot.empty = false;
      break;
    }
  }
  if (slot.empty) return slot;
  if (memcmp(p, kMagic, sizeof kMagic) != 0 || Get32(p + kOffVersion) != kFormatVersion ||
      Get32(p + kOffSlotCrc) != Crc32(p, kSlotCrcSpan))
    return slot;
  for (uint32_t i = kOffSlotCrc + 4; i < DatabaseFile::kSlotSize; ++i)
    if (p[i] != 0) return slot;  // the rest of the sector is written as zeros
  slot.valid = true;
  slot.generation = Get64(p + kOffGeneration);
  slot.offset = Get64(p + kOffImageOffset);
  slot.length = Get64(p + kOffImageLength);
  slot.imageCrc = Get32(p + kOffImageCrc);
  return slot;
}

// A missing file or directory maps to JET_errFileNotFound; every other open failure, including a
// sharing violation, maps to JET_errFileAccessDenied.
JET_ERR OpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return JET_errFileNotFound;
    default:
      return JET_errFileAccessDenied;
  }
}

JET_ERR WriteError(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? JET_errDiskFull
                                                                     : JET_errDiskIO;
}

}  // namespace

DatabaseFile::~DatabaseFile() { Close(); }

// Resets the slot state together with the handle, so a reopened file has no committed slot and no
// broken flag until ReadCommitted runs.
void DatabaseFile::Close() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  slot_ = -1;
  broken_ = false;
}

JET_ERR DatabaseFile::Create(const std::string &path, bool overwrite, const std::string &image) {
  Close();
  // Share mode 0 keeps every other handle out while this one is open. CREATE_NEW fails on an
  // existing file unless overwrite is set.
  file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      overwrite ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return JET_errDatabaseDuplicate;
    if (error == ERROR_PATH_NOT_FOUND) return JET_errInvalidPath;
    return OpenError(error);
  }
  // After Close, slot_ is -1, so this first commit goes to slot 0 and places its image at
  // kHeaderSize.
  JET_ERR err = Commit(image);
  if (err < 0) {
    Close();
    // Deleting the file means a failed create leaves no unreadable file behind at the path.
    DeleteFileA(path.c_str());
  }
  return err;
}

JET_ERR DatabaseFile::Open(const std::string &path, bool readOnly) {
  Close();
  DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // A read-only open lets other readers share the file; a read-write open shares nothing.
  DWORD share = readOnly ? FILE_SHARE_READ : 0;
  file_ = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return OpenError(GetLastError());
  return JET_errSuccess;
}

JET_ERR DatabaseFile::ReadAt(uint64_t offset, void *buffer, uint32_t size) {
  OVERLAPPED at = {};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD read = 0;
  if (!ReadFile(file_, buffer, size, &read, &at)) return JET_errDiskIO;
  // A short read means the file ends before the requested range, and that is reported as
  // corruption rather than as an I/O error.
  return read == size ? JET_errSuccess : JET_errDatabaseCorrupted;
}

JET_ERR DatabaseFile::WriteAt(uint64_t offset, const void *buffer, uint32_t size) {
  OVERLAPPED at = {};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD written = 0;
  if (!WriteFile(file_, buffer, size, &written, &at)) return WriteError(GetLastError());
  // A write that succeeds but writes fewer bytes than asked is reported as a full disk.
  return written == size ? JET_errSuccess : JET_errDiskFull;
}

JET_ERR DatabaseFile::Flush() {
  return FlushFileBuffers(file_) ? JET_errSuccess : WriteError(GetLastError());
}

JET_ERR DatabaseFile::ReadCommitted(std::string *image) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_, &size)) return JET_errDiskIO;
  uint64_t fileSize = uint64_t(size.QuadPart);
  // A file too short to hold both slot sectors cannot hold a committed image.
  if (fileSize < kHeaderSize) return JET_errDatabaseCorrupted;
  unsigned char header[kHeaderSize];
  JET_ERR err = ReadAt(0, header, kHeaderSize);
  if (err < 0) return err;
  Slot slots[2] = {ParseSlot(header), ParseSlot(header + kSlotSize)};
  int chosen = -1;
  for (int i = 0; i < 2; ++i) {
    // A written slot that does not check out is damage, not an interrupted commit: a slot is
    // one sector written by one call, after its image was flushed.
    if (!slots[i].empty && !slots[i].valid) return JET_errDatabaseCorrupted;
    // Among the valid slots the higher generation wins. For example, slot 0 at generation 4 and
    // slot 1 at generation 5 selects slot 1.
    if (slots[i].valid && (chosen < 0 || slots[i].generation > slots[chosen].generation))
      chosen = i;
  }
  if (chosen < 0) return JET_errDatabaseCorrupted;
  const Slot &slot = slots[chosen];
  // length is checked against fileSize before fileSize - length is computed, so the subtraction
  // cannot wrap. The image must start after the header and stay within the size limit that Commit
  // enforces.
  if (slot.offset < kHeaderSize || slot.length > fileSize || slot.offset > fileSize - slot.length ||
      slot.length > 0x7FFFFFFF)
    return JET_errDatabaseCorrupted;
  image->resize(size_t(slot.length));
  if (slot.length > 0) {
    err = ReadAt(slot.offset, &(*image)[0], uint32_t(slot.length));
    if (err < 0) return err;
  }
  if (Crc32(image->data(), image->size()) != slot.imageCrc) return JET_errDatabaseCorrupted;
  // The object's state changes only after the image's CRC matches, so a failed read leaves no
  // committed slot recorded.
  slot_ = chosen;
  generation_ = slot.generation;
  imageOffset_ = slot.offset;
  imageLength_ = slot.length;
  return JET_errSuccess;
}

JET_ERR DatabaseFile::Commit(const std::string &image) {
  if (file_ == INVALID_HANDLE_VALUE) return JET_errInvalidParameter;
  // Once a slot write has failed, the on-disk slot is unknown; commits are refused until Close
  // clears the flag.
  if (broken_) return JET_errDiskIO;
  if (image.size() > 0x7FFFFFFF) return JET_errOutOfMemory;
  uint64_t length = image.size();
  // Before the committed image when the new one fits there, else right after it.
  uint64_t offset = kHeaderSize;
  // For example, with the committed image at 1024 and 3000 bytes long, a 2000-byte image would end
  // past 1024, so it goes to (1024+3000+511)/512*512 = 4096. The commit after that finds 1024+2000
  // ≤ 4096 and writes at the front again.
  if (slot_ >= 0 && offset + length > imageOffset_)
    offset = (imageOffset_ + imageLength_ + kSlotSize - 1) / kSlotSize * kSlotSize;
  JET_ERR err = WriteAt(offset, image.data(), uint32_t(length));
  // The image must be on disk before any slot names it; otherwise a crash after the slot write
  // could leave a valid slot over an incomplete image.
  if (err >= 0) err = Flush();
  if (err < 0) return err;

  // The first commit uses slot 0. Later commits alternate, so the slot naming the committed image
  // is never overwritten.
  int slot = slot_ < 0 ? 0 : 1 - slot_;
  unsigned char sector[kSlotSize] = {};
  memcpy(sector, kMagic, sizeof kMagic);
  Put32(sector + kOffVersion, kFormatVersion);
  Put64(sector + kOffGeneration, generation_ + 1);
  Put64(sector + kOffImageOffset, offset);
  Put64(sector + kOffImageLength, length);
  Put32(sector + kOffImageCrc, Crc32(image.data(), image.size()));
  // Computed last because it covers bytes 0 to 47, which include the image CRC written just
  // before.
  Put32(sector + kOffSlotCrc, Crc32(sector, kSlotCrcSpan));
  err = WriteAt(uint64_t(slot) * kSlotSize, sector, kSlotSize);
  if (err >= 0) err = Flush();
  if (err < 0) {
    // The new slot may or may not be on disk, so the in-memory state keeps the old commit and no
    // further commit is attempted.
    broken_ = true;
    return err;
  }
  slot_ = slot;
  ++generation_;
  imageOffset_ = offset;
  imageLength_ = length;

  // The space after an image at the front holds only the superseded image: give it back.
  if (offset == kHeaderSize) {
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(offset + length);
    LARGE_INTEGER size;
    // Truncation is best effort and its failures are ignored, because the new slot is already
    // flushed.
    if (GetFileSizeEx(file_, &size) && size.QuadPart > end.QuadPart &&
        SetFilePointerEx(file_, end, nullptr, FILE_BEGIN))
      SetEndOfFile(file_);
  }
  return JET_errSuccess;
}

}  // namespace corvjet
