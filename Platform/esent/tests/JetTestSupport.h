// Helpers shared by the Jet-level tests and their child program: the credential store's schema and
// its way of calling the engine (JetCreateInstance looked up in ESENT.DLL, the rest imported).
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "esent.h"

namespace jettest {

inline PFN_JetCreateInstance CreateInstanceEntry() {
  // The lambda runs once, on the first call, in the initializer of a function-local static, so
  // every later call returns the same pointer. The module handle is never freed, which keeps that
  // pointer valid for the rest of the process. The result is null when either the load or the
  // lookup fails, and Store::Begin turns that into JET_errInvalidParameter.
  static PFN_JetCreateInstance entry = [] {
    HMODULE module = LoadLibraryA("ESENT.DLL");
    return module ? reinterpret_cast<PFN_JetCreateInstance>(
                        reinterpret_cast<void *>(GetProcAddress(module, "JetCreateInstance")))
                  : nullptr;
  }();
  return entry;
}

// UTF-16 bytes of an ASCII or Latin-1 text, without a terminator.
inline std::string Utf16(const std::string &text) {
  std::string out;
  // Each byte becomes a low byte followed by a zero high byte, so "ab" gives the four bytes a, 0,
  // b, 0; characters above 255 cannot be expressed.
  for (unsigned char c : text) {
    out.push_back(char(c));
    out.push_back('\0');
  }
  return out;
}

inline std::string FromUtf16(const std::string &bytes) {
  std::string out;
  // Keeps the byte at each even offset and drops its partner, undoing Utf16 for Latin-1 text; a
  // trailing odd byte is dropped, so five bytes yield two characters.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(bytes[i]);
  return out;
}

using corvtest::UniqueName;

// A folder of its own under the temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // GetTempPathA returns a folder that ends in a backslash, so the unique name is appended
    // directly. Neither call's result is checked.
    path_ = std::string(base) + UniqueName("corvjet");
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  // Deletes only the plain files directly inside the folder, then the folder itself. A subfolder
  // is left in place, and RemoveDirectoryA then fails on the non-empty folder without any report.
  ~TempDir() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((path_ + "\\" + found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path_.c_str());
  }
  // Only joins the strings; nothing is created or checked.
  std::string File(const char *name) const { return path_ + "\\" + name; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string &path) {
  std::string data;
  // Read and write sharing let this open a file that another handle holds open for writing.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return data;
  DWORD size = GetFileSize(file, nullptr), read = 0;
  data.resize(size);
  // A failed open or read both give an empty string, which looks the same as an empty file.
  if (size && !ReadFile(file, &data[0], size, &read, nullptr)) data.clear();
  CloseHandle(file);
  return data;
}

inline bool WriteFileBytes(const std::string &path, const std::string &data) {
  // CREATE_ALWAYS replaces any existing file. Empty data leaves an empty file and counts as
  // success, and a short write returns false.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = data.empty() || (WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr) &&
                             written == data.size());
  CloseHandle(file);
  return ok;
}

// One attach of the store's database, torn down in the store's order (table, session, instance).
class Store {
 public:
  // Create makes the table and index under these names, and Open, Seek and All look them up by
  // them.
  static constexpr const char *kTable = "SSODB";
  static constexpr const char *kIndex = "NameIDX";

  Store() = default;
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;
  // Store owns its engine handles, hence no copying and Close on destruction.
  ~Store() { Close(); }

  // Instance, parameters, init and session, as the store attaches.
  JET_ERR Begin(const std::string &path) {
    path_ = path;
    PFN_JetCreateInstance create = CreateInstanceEntry();
    if (!create) return JET_errInvalidParameter;
    // Each Begin gets a fresh instance name, because JetCreateInstance refuses a name already in
    // use with JET_errInstanceNameInUse.
    JET_ERR err = create(&instance_, UniqueName("inst").c_str());
    if (err < 0) return err;
    // The folder is everything before the last backslash. A path with none keeps the whole path,
    // since rfind returns npos and substr(0, npos) keeps everything.
    std::string folder = path.substr(0, path.rfind('\\'));
    // Parameter results are not checked; only JetInit and JetBeginSession failures reach the
    // caller, and an instance made before a failure stays in instance_ for Close to terminate.
    JetSetSystemParameter(&instance_, 0, JET_paramSystemPath, 0, folder.c_str());
    JetSetSystemParameter(&instance_, 0, JET_paramTempPath, 0, (folder + "\\").c_str());
    JetSetSystemParameter(&instance_, 0, JET_paramLogFilePath, 0, (folder + "\\").c_str());
    JetSetSystemParameter(&instance_, 0, JET_paramEventLoggingLevel, 0, nullptr);
    JetSetSystemParameter(&instance_, 0, JET_paramNoInformationEvent, 1, nullptr);
    JetSetSystemParameter(&instance_, 0, JET_paramRecovery, 0, "Off");
    err = JetInit(&instance_);
    if (err < 0) return err;
    return JetBeginSession(instance_, &sesid_, nullptr, nullptr);
  }

  // The store's schema in one JetCreateTableColumnIndex call.
  JET_ERR Create(const std::string &path) {
    JET_ERR err = Begin(path);
    if (err < 0) return err;
    err = JetCreateDatabase(sesid_, path.c_str(), nullptr, &dbid_,
                            JET_bitDbRecoveryOff | JET_bitDbShadowingOff);
    if (err < 0) return err;
    // The definitions stay members: `created` points into them after the call.
    JET_COLUMNCREATE *columns = createdColumns;
    columns[0].cbStruct = sizeof(JET_COLUMNCREATE);
    columns[0].szColumnName = const_cast<char *>("Name");
    columns[0].coltyp = JET_coltypLongText;
    columns[0].cbMax = 512;
    columns[0].cp = 1200;
    columns[1].cbStruct = sizeof(JET_COLUMNCREATE);
    columns[1].szColumnName = const_cast<char *>("XMLBlob");
    columns[1].coltyp = JET_coltypLongText;
    columns[1].cbMax = 1024;
    // Only the blob column is tagged, so Put can leave it unset and the record reads back as null.
    columns[1].grbit = JET_bitColumnTagged;
    columns[1].cp = 1200;
    static char key[] = "+Name\0";  // with the literal's own zero: "+Name" and two zeros
    JET_INDEXCREATE &index = createdIndex;
    index.cbStruct = sizeof(JET_INDEXCREATE);
    index.szIndexName = const_cast<char *>(kIndex);
    index.szKey = key;
    // The length counts the five characters of "+Name" and both zeros: 5 + 2 = 7.
    index.cbKey = 7;
    // The unique primary index treats keys equal when they differ only in case, as the
    // duplicate-key tests show.
    index.grbit = JET_bitIndexUnique | JET_bitIndexPrimary;
    JET_TABLECREATE table = {};
    table.cbStruct = sizeof(JET_TABLECREATE);
    table.szTableName = const_cast<char *>(kTable);
    table.rgcolumncreate = columns;
    table.cColumns = 2;
    table.rgindexcreate = &index;
    table.cIndexes = 1;
    err = JetCreateTableColumnIndex(sesid_, dbid_, &table);
    if (err < 0) return err;
    // Copied only after success, so on failure created stays zeroed. The copy carries the tableid
    // and cCreated the engine wrote, and points at the column and index members, which hold the
    // columnids and per-item errors.
    created = table;
    nameColumn_ = columns[0].columnid;
    blobColumn_ = columns[1].columnid;
    // The table opened by the create call becomes this Store's cursor.
    tableid_ = table.tableid;
    return JET_errSuccess;
  }

  // Attach, open database and table, look the column ids up, as the store opens.
  JET_ERR Open(const std::string &path, JET_GRBIT attachGrbit = 0) {
    JET_ERR err = Begin(path);
    if (err < 0) return err;
    err = JetAttachDatabase(sesid_, path.c_str(), attachGrbit);
    if (err < 0) return err;
    err = JetOpenDatabase(sesid_, path.c_str(), nullptr, &dbid_, 0);
    if (err < 0) return err;
    // JET_bitTableUpdatable is needed for Put and JetDelete on this cursor.
    err = JetOpenTable(sesid_, dbid_, kTable, nullptr, 0, JET_bitTableUpdatable, &tableid_);
    if (err < 0) return err;
    JET_COLUMNDEF def = {};
    err = JetGetColumnInfo(sesid_, dbid_, kTable, "Name", &def, sizeof def, JET_ColInfo);
    if (err < 0) return err;
    nameColumn_ = def.columnid;
    err = JetGetColumnInfo(sesid_, dbid_, kTable, "XMLBlob", &def, sizeof def, JET_ColInfo);
    // The id is stored before the error is returned, so on failure blobColumn_ holds whatever the
    // zeroed or partly filled def gave.
    blobColumn_ = def.columnid;
    return err;
  }

  void Close() {
    // Releases in table, session, instance order, then resets each handle to nil, so a second
    // call, as from the destructor after Reopen or an explicit Close, does nothing.
    if (tableid_ != JET_tableidNil) JetCloseTable(sesid_, tableid_);
    if (sesid_ != JET_sesidNil) JetEndSession(sesid_, 0);
    if (instance_ != JET_instanceNil) JetTerm(instance_);
    tableid_ = JET_tableidNil;
    sesid_ = JET_sesidNil;
    instance_ = JET_instanceNil;
  }

  // Prepare, set both columns, update: no transaction of its own.
  JET_ERR Put(const std::string &key, const std::optional<std::string> &value) {
    JET_ERR err = JetPrepareUpdate(sesid_, tableid_, JET_prepInsert);
    if (err < 0) return err;
    // A missing value gives an empty blob buffer, which the column count below keeps from being
    // written.
    std::string name = Utf16(key), blob = value ? Utf16(*value) : std::string();
    JET_SETCOLUMN set[2] = {};
    set[0].columnid = nameColumn_;
    set[0].pvData = name.data();
    set[0].cbData = ULONG(name.size());
    set[1].columnid = blobColumn_;
    set[1].pvData = blob.data();
    set[1].cbData = ULONG(blob.size());
    // With a count of one only the name is set, so a nullopt value stores a record whose blob is
    // null.
    err = JetSetColumns(sesid_, tableid_, set, value ? 2 : 1);
    if (err < 0) {
      // Cancelling matters: a failed prepared insert otherwise stays prepared, and the next
      // JetPrepareUpdate returns JET_errAlreadyPrepared.
      JetPrepareUpdate(sesid_, tableid_, JET_prepCancel);
      return err;
    }
    err = JetUpdate(sesid_, tableid_, nullptr, 0, nullptr);
    if (err < 0) JetPrepareUpdate(sesid_, tableid_, JET_prepCancel);
    return err;
  }

  // The store's insert: its own transaction, rolled back on any failure.
  JET_ERR Insert(const std::string &key, const std::string &value) {
    // When the session is already in a transaction, this begins a nested level, and the commit
    // below ends only that level.
    JET_ERR err = JetBeginTransaction(sesid_);
    if (err < 0) return err;
    err = Put(key, value);
    if (err < 0) {
      JetRollback(sesid_, 0);
      return err;
    }
    err = JetCommitTransaction(sesid_, 0);
    // The rollback after a failed commit ends the level begun above.
    if (err < 0) JetRollback(sesid_, 0);
    return err;
  }

  // The store's seek: the key's characters and their terminating zero.
  JET_ERR Seek(const std::string &key, JET_GRBIT grbit = JET_bitSeekEQ) {
    JET_ERR err = JetSetCurrentIndex(sesid_, tableid_, kIndex);
    if (err < 0) return err;
    // For "abc" the key is six bytes of UTF-16 plus two zero bytes, eight in all.
    std::string data = Utf16(key) + std::string(2, '\0');
    err = JetMakeKey(sesid_, tableid_, data.data(), ULONG(data.size()), JET_bitNewKey);
    if (err < 0) return err;
    // The default asks for an exact match; range flags return JET_wrnSeekNotEqual when they land
    // on a neighbour.
    return JetSeek(sesid_, tableid_, grbit);
  }

  // A column as the store reads it: size probe, then a zeroed buffer of twice that plus two.
  std::optional<std::string> Column(JET_COLUMNID column, JET_ERR *result = nullptr) {
    unsigned long size = 0;
    // The call with no buffer only probes the size; its JET_wrnBufferTruncated is a warning and
    // passes the err < 0 check, while a null column stops here.
    JET_ERR err = JetRetrieveColumn(sesid_, tableid_, column, nullptr, 0, &size, 0, nullptr);
    // result keeps the probe's outcome and is overwritten only when the second call fails.
    if (result) *result = err;
    if (err < 0 || err == JET_wrnColumnNull) return std::nullopt;
    // For a 20-byte value the buffer is 42 zeroed bytes. It is cut to the size the second call
    // reports, so the spare zeros never reach FromUtf16.
    std::string buffer(size * 2 + 2, '\0');
    err = JetRetrieveColumn(sesid_, tableid_, column, &buffer[0], ULONG(buffer.size()), &size, 0,
                            nullptr);
    if (err < 0) {
      if (result) *result = err;
      return std::nullopt;
    }
    buffer.resize(size);
    return FromUtf16(buffer);
  }
  std::optional<std::string> Name(JET_ERR *result = nullptr) { return Column(nameColumn_, result); }
  std::optional<std::string> Blob(JET_ERR *result = nullptr) { return Column(blobColumn_, result); }

  std::optional<std::string> Lookup(const std::string &key) {
    // Any failed seek, including a missing key, gives nullopt, the same as a record with a null
    // blob.
    if (Seek(key) < 0) return std::nullopt;
    return Blob();
  }

  // Every (key, value) in index order, walking from the first record.
  std::vector<std::pair<std::string, std::string>> All() {
    std::vector<std::pair<std::string, std::string>> all;
    // The loop ends at the first negative result, normally JET_errNoCurrentRecord after the last
    // record, and leaves the cursor past the end. A record whose column is null or unreadable
    // shows as "<null>".
    if (JetSetCurrentIndex(sesid_, tableid_, kIndex) < 0) return all;
    for (JET_ERR err = JetMove(sesid_, tableid_, JET_MoveFirst, 0); err >= 0;
         err = JetMove(sesid_, tableid_, JET_MoveNext, 0))
      all.emplace_back(Name().value_or("<null>"), Blob().value_or("<null>"));
    return all;
  }

  JET_INSTANCE instance() const { return instance_; }
  JET_SESID sesid() const { return sesid_; }
  JET_DBID dbid() const { return dbid_; }
  JET_TABLEID tableid() const { return tableid_; }
  JET_COLUMNID nameColumn() const { return nameColumn_; }
  JET_COLUMNID blobColumn() const { return blobColumn_; }
  // These are filled only by Create; after Open they stay zeroed.
  JET_TABLECREATE created = {};
  JET_COLUMNCREATE createdColumns[2] = {};
  JET_INDEXCREATE createdIndex = {};

 private:
  std::string path_;
  JET_INSTANCE instance_ = JET_instanceNil;
  JET_SESID sesid_ = JET_sesidNil;
  JET_DBID dbid_ = JET_dbidNil;
  JET_TABLEID tableid_ = JET_tableidNil;
  // Zero until Create or Open looks the columns up.
  JET_COLUMNID nameColumn_ = 0;
  JET_COLUMNID blobColumn_ = 0;
};

}  // namespace jettest
