/*
 * Keeps named text records in an Extensible Storage Engine (Jet) database file: one table whose
 * unique primary index is on the name column, plus an in-memory copy of all keys and records for
 * lookups. Each write runs as an Operation, which takes a thread lock and a named cross-process
 * mutex, attaches the engine and works in a transaction. It then reloads the cache and publishes a
 * new change tick through the shared stamp, so that other holders of that stamp reload; its end
 * closes the engine and releases the locks. A batch keeps the lock and the engine open from
 * BeginBatch until EndBatch or RollbackBatch, and defers cache work to its end. Failures go
 * through Fail, which closes the engine and throws CMSESException; the public methods catch it and
 * return status codes.
 */
#include "CMSESE.h"

#include <shellapi.h>

#include <memory>
#include <new>

#include "CMSESException.h"
#include "GuidString.h"
#include "PathUtils.h"
#include "RecordBuffer.h"
#include "RzUtils.h"
#include "WindowsVersion.h"

namespace {

// Category 1: failures at severity 0, progress at severity 2 and 3.
const CorvLogLevel kLogFailure = 0x00000001;
const CorvLogLevel kLogProgress = 0x20000001;
const CorvLogLevel kLogDetail = 0x30000001;

const char kDatabaseFileName[] = "KelSSO.DAT";
// Appended to the application data folder to form the mutex name, so stores in different folders
// lock independently.
const char kMutexSuffix[] = "CORVDBMtxExpC7168F89";
// 259 characters plus the terminating zero fill MAX_PATH, the limit on a mutex name's length.
const int kMaxMutexName = 259;
const char kTableName[] = "SSODB";
const char kIndexName[] = "NameIDX";
// Recovery logging and shadowing are off for the file, matching the instance's JET_paramRecovery
// "Off".
const JET_GRBIT kDatabaseGrbit = JET_bitDbRecoveryOff | JET_bitDbShadowingOff;

// Both columns hold UTF-16 text without its terminating zero.
CComBSTR Utf16(const CStringA& text) {
    CComBSTR wide;
    // AllocSysString widens the 8-bit text using the ANSI code page; Attach takes the BSTR without
    // copying it again.
    wide.Attach(text.AllocSysString());
    return wide;
}

// The text of a BSTR up to its first zero character, as 8-bit text.
CStringA Narrow(const CComBSTR& text) { return CStringA(text.m_str ? text.m_str : L""); }

// The byte length without a terminator, matching how the columns store text; "ab" gives 4, and
// null gives 0.
unsigned long TextBytes(const wchar_t* text) { return text ? static_cast<unsigned long>(wcslen(text) * sizeof(wchar_t)) : 0; }

// The next value of the store-change tick: the tick count, but always moving on from the previous
// value (never equal to it, never behind it within half the counter's range) and never "unset",
// so that every process that saw the previous value reloads.
DWORD NextStoreTick(DWORD previous) {
    // Example: previous 5000 and tick count 4990 give a difference of -10 as a signed value, so
    // 5001 is used. Previous 0xFFFFFFF0 and tick count 0x10 give +0x20, so the wrapped count is
    // kept.
    DWORD tick = GetTickCount();
    if (previous != CMSESE::kUnsetTick && static_cast<LONG>(tick - previous) <= 0) tick = previous + 1;
    if (tick == CMSESE::kUnsetTick) tick = 0;
    return tick;
}

// Clears a flag when the scope ends, however it ends.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

// One operation on the file: takes the mutex and opens the database; at its end closes the engine
// (outside a batch) and releases the mutex, each only when this operation took it.
class CMSESE::Operation {
public:
    explicit Operation(CMSESE& store) : m_store(store) {}
    // Closing is skipped inside a batch, which keeps the engine attached until EndBatch or
    // RollbackBatch.
    ~Operation() {
        if (m_opened && !m_store.m_batch) m_store.Close();
        if (m_tookLock) m_store.Unlock();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    void Begin() {
        // Lock is false when this thread already holds the mutex; in that case the destructor
        // leaves it held.
        m_tookLock = m_store.Lock();
        // What follows would commit by itself, outside the batch that was undone.
        if (m_store.m_batchLost) m_store.Fail("batch transaction ended");
        // This operation owns the attach only if the engine was detached before Open, so nested or
        // batched work is not closed under its caller.
        m_opened = !m_store.m_attached;
        if (m_store.Open() != 0) m_store.Fail("cannot attach Jet database");
    }

private:
    CMSESE& m_store;
    bool m_tookLock = false;
    bool m_opened = false;
};

CMSESE::CMSESE(const CStringA& appDataFolder)
    : m_lastResult(JET_errSuccess),
      m_instance(JET_instanceNil),
      m_sesid(JET_sesidNil),
      m_dbid(JET_dbidNil),
      m_tableid(JET_tableidNil),
      m_windows2000(false),
      m_eseLibrary(nullptr),
      m_nameColumn(static_cast<JET_COLUMNID>(-1)),
      m_blobColumn(static_cast<JET_COLUMNID>(-1)),
      m_foundIndex(-1),
      m_refreshing(false),
      m_loading(false),
      m_batch(false),
      m_refreshFailed(false),
      m_damagedFile(false),
      m_createInstance(nullptr),
      m_appDataFolder(appDataFolder),
      m_lockOwner(0),
      m_attached(false),
      m_indexRepairDone(false),
      m_batchTransaction(false),
      m_batchLost(false),
      m_localStamp(kUnsetTick),
      m_changeStamp(nullptr) {
    // Init also fills in the default database path and reads the OS name that selects the Windows
    // 2000 engine mode.
    Init();
}

CMSESE::~CMSESE() {
    // The engine is closed before the mutex is released, so no other process opens the file while
    // it is still attached.
    Close();
    if (m_mutex.m_h && m_lockOwner == GetCurrentThreadId()) {
        Unlock();
    } else if (m_mutex.m_h) {
        ReleaseMutex(m_mutex);
        m_mutex.Close();
    }
    ClearCache();
    if (m_eseLibrary) FreeLibrary(m_eseLibrary);
}

CStringA CMSESE::MutexName(const CStringA& appDataFolder) {
    CStringA name = appDataFolder + kMutexSuffix;
    // Backslashes are replaced because a mutex name may not contain them beyond a namespace
    // prefix.
    if (name.GetLength() > kMaxMutexName) name.Truncate(kMaxMutexName);
    ReplaceBackslashWithDash(name);
    return name;
}

const CStringA& CMSESE::AppDataFolder() {
    // Fetched on first use when the constructor was given an empty folder.
    if (m_appDataFolder.IsEmpty()) RzUtilsGetCorvAppDataDir(&m_appDataFolder);
    return m_appDataFolder;
}

CStringA CMSESE::DefaultDatabasePath() { return AppDataFolder() + kDatabaseFileName; }

// Close calls this too, returning every handle to nil and every column id to -1 so that the next
// Open looks them up again.
void CMSESE::Init() {
    m_instance = JET_instanceNil;
    m_sesid = JET_sesidNil;
    m_dbid = JET_dbidNil;
    m_tableid = JET_tableidNil;
    m_nameColumn = static_cast<JET_COLUMNID>(-1);
    m_blobColumn = static_cast<JET_COLUMNID>(-1);
    m_foundIndex = -1;
    RzUtilsGetOSName(&m_osName, &m_osVersion);
    m_windows2000 = m_osName.Left(12) == "Windows 2000";
    // Only an empty path is replaced, so a path set by CreateDatabase survives Close.
    if (m_databasePath.IsEmpty()) m_databasePath = DefaultDatabasePath();
}

bool CMSESE::LoadEseLibrary() {
    // Both the library and JetCreateInstance must be known; a library without the entry point is
    // freed below, so a later call starts again.
    if (m_eseLibrary && m_createInstance) return true;
    if (!m_eseLibrary) {
        m_eseLibrary = LoadLibraryA("ESENT.DLL");
        if (!m_eseLibrary) {
            RzUtilsLogError(GetLastError(), kLogFailure, "LoadLibrary(%s)", "ESENT.DLL");
            m_eseLibrary = LoadLibraryA("ESENT.DLL");
        }
        if (!m_eseLibrary) {
            RzUtilsLogError(GetLastError(), kLogFailure, "LoadLibrary(ESEDLL.DLL)");
            return false;
        }
    }
    m_createInstance = reinterpret_cast<PFN_JetCreateInstance>(
        reinterpret_cast<void*>(GetProcAddress(m_eseLibrary, "JetCreateInstance")));
    if (!m_createInstance) {
        RzUtilsLogError(GetLastError(), kLogFailure, "LoadLibrary(ESEDLL.DLL).. getprocaddress");
        FreeLibrary(m_eseLibrary);
        m_eseLibrary = nullptr;
        return false;
    }
    return true;
}

void CMSESE::LogException(const char* message) {
    RzUtilsLog(kLogFailure, "CMSESException %s  Last JetErr: %ld", message, static_cast<long>(m_lastResult));
}

// Close also marks an open batch transaction as lost, and callers catch the exception to turn it
// into a status.
void CMSESE::Fail(const char* message) {
    LogException(message);
    Close();
    throw CMSESException(message);
}

// Undoes only the innermost transaction level of the session.
void CMSESE::Rollback() { JetRollback(m_sesid, 0); }

bool CMSESE::Lock() {
    DWORD thread = GetCurrentThreadId();
    // Re-entrant per thread: a nested call returns false, so only the outermost taker unlocks.
    if (m_mutex.m_h && m_lockOwner == thread) return false;

    // The thread lock is taken before the mutex and stays held until Unlock, which serialises
    // threads of this process as well.
    m_threadLock.lock();
    CStringA name = MutexName(AppDataFolder());
    SetLastError(ERROR_SUCCESS);
    // A newly created mutex is owned at once through bInitialOwner; an existing one is not, so it
    // must be waited for.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    DWORD error = GetLastError();
    if (mutex && error == ERROR_ALREADY_EXISTS) {
        DWORD wait = WaitForSingleObject(mutex, INFINITE);
        // WAIT_ABANDONED still grants ownership, so a holder that died does not block the store
        // forever.
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            error = GetLastError();
            CloseHandle(mutex);
            mutex = nullptr;
        }
    }
    if (!mutex) {
        // The thread lock is released before Fail throws, because no Unlock will follow a failed
        // Lock.
        m_threadLock.unlock();
        RzUtilsLogError(error, kLogFailure, "CMSESE::Lock %s", name.GetString());
        Fail("cannot take the database mutex");
    }
    m_mutex.Attach(mutex);
    m_lockOwner = thread;
    return true;
}

void CMSESE::Unlock() {
    if (!m_mutex.m_h || m_lockOwner != GetCurrentThreadId()) return;
    ReleaseMutex(m_mutex);
    m_mutex.Close();
    m_lockOwner = 0;
    m_threadLock.unlock();
}

bool CMSESE::JetAttachToESE(const CStringA& databasePath) {
    // Returns false when already attached; Open treats that as "nothing more to do".
    if (m_attached) return false;
    RzUtilsLog(kLogDetail, "JetAttachToESE");
    int last = FindLastBackslash(databasePath);
    // A path without a backslash gives an empty folder.
    CStringA folder = last < 0 ? CStringA() : databasePath.Left(last);

    if (m_windows2000) {
        m_instance = 0;  // the engine's single instance
    } else {
        // A store object of its own (not the credential manager's) has not loaded the library yet.
        if (!m_createInstance) LoadEseLibrary();
        // A fresh GUID per attach gives each store object its own instance name.
        const char* name = RzUtilsNewGuidString();
        if (!m_createInstance || !name || !*name) Fail("cannot create Jet instance");
        JET_INSTANCE instance = JET_instanceNil;
        if (Record(m_createInstance(&instance, name)) < 0) Fail("cannot create Jet instance");
        m_instance = instance;
    }

    // The system path is given as the bare folder, while the temp and log paths are given with a
    // trailing separator.
    CStringA folderWithSeparator = folder + "\\";
    Record(JetSetSystemParameter(&m_instance, 0, JET_paramSystemPath, 0, folder));
    Record(JetSetSystemParameter(&m_instance, 0, JET_paramTempPath, 0, folderWithSeparator));
    Record(JetSetSystemParameter(&m_instance, 0, JET_paramLogFilePath, 0, folderWithSeparator));
    Record(JetSetSystemParameter(&m_instance, 0, JET_paramEventLoggingLevel, 0, nullptr));
    Record(JetSetSystemParameter(&m_instance, 0, JET_paramNoInformationEvent, 1, nullptr));
    Record(JetSetSystemParameter(&m_instance, 0, JET_paramRecovery, 0, "Off"));

    if (Record(JetInit(&m_instance)) < 0) Fail("cannot initialize Jet instance");
    JET_SESID sesid = JET_sesidNil;
    if (Record(JetBeginSession(m_instance, &sesid, nullptr, nullptr)) < 0) Fail("cannot initialize Jet session");
    m_sesid = sesid;
    m_attached = true;
    RzUtilsLog(kLogDetail, "JetAttachToESE success");
    return true;
}

int CMSESE::Open() {
    RzUtilsLog(kLogDetail, "JetOpen started");
    // Already attached means the table is open too, so 0 is returned at once.
    if (!JetAttachToESE(m_databasePath)) return 0;

    RzUtilsLog(kLogDetail, "JetOpen readwrite");
    // Cleared on each attempt so that the flag describes only this open.
    m_damagedFile = false;
    JET_ERR attached = Record(JetAttachDatabase(m_sesid, m_databasePath, 0));
    if (attached == JET_errDatabaseCorrupted || attached == JET_errDatabaseDirtyShutdown || attached == JET_errDiskIO) {
        // Perhaps not damaged but a store of the older format.
        LogException("unable to attache to jetdatabase");
        Close();
        // Returns 2 without throwing when the probe accepts the file as the older format; the
        // engine is already closed.
        if (m_olderFormatProbe && m_olderFormatProbe(m_databasePath)) return 2;
        // An I/O error says nothing about what the file holds.
        m_damagedFile = attached != JET_errDiskIO;
        Fail("cannot attach Jet database");
    }
    if (attached == JET_errPrimaryIndexCorrupted || attached == JET_errSecondaryIndexCorrupted) {
        // The repair runs on the default file, whatever path was in use.
        m_databasePath = DefaultDatabasePath();
        RzUtilsLog(kLogFailure, "Running the esentutl command to recover the KelSSO.DAT file");
        LaunchIndexRepair();
        RzUtilsLog(kLogFailure, "Completed running the esentutl command for recovering the KelSSO.DAT file");
        Fail("cannot attach Jet database");
    }
    if (attached < 0) Fail("cannot attach Jet database");

    JET_DBID dbid = JET_dbidNil;
    if (Record(JetOpenDatabase(m_sesid, m_databasePath, nullptr, &dbid, 0)) < 0) Fail("cannot open Jet database");
    m_dbid = dbid;
    JET_TABLEID tableid = JET_tableidNil;
    // JetOpenTable returned through Record; its failure code is checked below.
    if (Record(JetOpenTable(m_sesid, m_dbid, kTableName, nullptr, 0, JET_bitTableUpdatable, &tableid)) < 0) {
        // A database made without its table: its creation was cut short.
        m_damagedFile = m_lastResult == JET_errObjectNotFound;
        Fail("cannot open Jet table");
    }
    m_tableid = tableid;
    LookUpColumnIds();
    RzUtilsLog(kLogDetail, "JetOpen complete");
    return 0;
}

void CMSESE::LookUpColumnIds() {
    struct Lookup {
        const char* name;
        JET_COLUMNID* id;
    } lookups[] = {{"Name", &m_nameColumn}, {"XMLBlob", &m_blobColumn}};
    for (const Lookup& lookup : lookups) {
        // Ids already known are kept; a failed lookup leaves -1, so the next open tries again.
        if (*lookup.id != static_cast<JET_COLUMNID>(-1)) continue;
        JET_COLUMNDEF definition = {};
        definition.cbStruct = sizeof definition;
        if (Record(JetGetColumnInfo(m_sesid, m_dbid, kTableName, lookup.name, &definition, sizeof definition,
                                    JET_ColInfo)) >= 0)
            *lookup.id = definition.columnid;
    }
}

void CMSESE::Close() {
    // Nothing to release: this makes repeated Close calls, such as Fail followed by a caller's
    // Close, harmless.
    if (!m_attached && m_instance == JET_instanceNil) return;
    // Failures here change nothing: the last result keeps the failure that led here.
    if (m_tableid != JET_tableidNil) JetCloseTable(m_sesid, m_tableid);
    if (m_sesid != JET_sesidNil) JetEndSession(m_sesid, 0);
    if (m_instance != JET_instanceNil) JetTerm(m_instance);
    RzUtilsLog(kLogProgress, "JetClose complete");
    Init();
    m_attached = false;
    // Ending the session ends the batch's open transaction, so EndBatch must report the batch as
    // not committed.
    if (m_batchTransaction) m_batchLost = true;
    m_batchTransaction = false;
}

void CMSESE::CreateDatabase(const CStringA& path) {
    // Refresh calls this while it already holds the lock; Lock then returns false and the lock is
    // left for Refresh to release.
    bool tookLock = Lock();
    try {
        m_databasePath = path;
        RzUtilsLog(kLogProgress, "create jet database at %s", path.GetString());
        CStringA folder;
        if (RzUtilsGetFolderOfPath(path, true, &folder) && GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES)
            RzUtilsCreateDirectoryPath(folder);
        // Throws when an engine is already attached, since the new file would not be what the
        // session sees.
        if (!JetAttachToESE(path)) Fail("MSESE Create database, database already attached!");

        JET_DBID dbid = JET_dbidNil;
        if (Record(JetCreateDatabase(m_sesid, path, nullptr, &dbid, kDatabaseGrbit)) < 0) Fail("JetCreateDatabase failed");
        m_dbid = dbid;

        char nameColumn[] = "Name";
        char blobColumn[] = "XMLBlob";
        JET_COLUMNCREATE columns[2] = {};
        columns[0].cbStruct = sizeof(JET_COLUMNCREATE);
        columns[0].szColumnName = nameColumn;
        columns[0].coltyp = JET_coltypLongText;
        // cp 1200 is UTF-16, so the byte limits are twice the character limits.
        columns[0].cbMax = 2 * kMaxStoredKeyLength;
        columns[0].cp = 1200;
        columns[1].cbStruct = sizeof(JET_COLUMNCREATE);
        columns[1].szColumnName = blobColumn;
        columns[1].coltyp = JET_coltypLongText;
        columns[1].cbMax = 2 * kMaxRecordBufferLength;
        // The record text is tagged, so a row may omit it.
        columns[1].grbit = JET_bitColumnTagged;
        columns[1].cp = 1200;

        char indexName[] = "NameIDX";
        char indexKey[] = "+Name\0";  // the key description ends with two zero bytes: 7 bytes
        JET_INDEXCREATE index = {};
        index.cbStruct = sizeof(JET_INDEXCREATE);
        index.szIndexName = indexName;
        index.szKey = indexKey;
        index.cbKey = sizeof indexKey;
        // Unique and primary: a second row with the same name is refused by the engine.
        index.grbit = JET_bitIndexUnique | JET_bitIndexPrimary;

        char tableName[] = "SSODB";
        JET_TABLECREATE table = {};
        table.cbStruct = sizeof(JET_TABLECREATE);
        table.szTableName = tableName;
        table.rgcolumncreate = columns;
        table.cColumns = 2;
        table.rgindexcreate = &index;
        table.cIndexes = 1;
        if (Record(JetCreateTableColumnIndex(m_sesid, m_dbid, &table)) < 0) {
            // A file without its table could never be opened, nor would it be created again.
            LogException("JetCreateTableColumnIndex failed");
            Close();
            DeleteFileA(path);
            throw CMSESException("JetCreateTableColumnIndex failed");
        }
        // The new file is left detached; Refresh or an Operation opens it again.
        Close();
    } catch (const CMSESException&) {
        if (tookLock) Unlock();
        throw;
    }
    if (tookLock) Unlock();
    RzUtilsLog(kLogProgress, "create jet database success");
}

bool CMSESE::CacheIsCurrent() const {
    // An empty cache never counts as current, so an empty store is read again on each Refresh.
    if (!m_changeStamp || m_cacheKeys.empty() || m_localStamp == kUnsetTick) return false;
    DWORD shared = *m_changeStamp;
    // Example: a local 7000 and a shared 7000 are current; if another holder published 7001, the
    // cache is stale.
    return shared != kUnsetTick && shared == m_localStamp;
}

DWORD CMSESE::SharedTick() const { return m_changeStamp ? *m_changeStamp : kUnsetTick; }

void CMSESE::Publish() {
    // With no shared stamp, the local tick alone advances.
    DWORD next = NextStoreTick(m_changeStamp ? *m_changeStamp : m_localStamp);
    if (m_changeStamp) *m_changeStamp = next;
    m_localStamp = next;
}

int CMSESE::Refresh(bool createIfMissing) {
    auto guard = Guard();
    // LoadCache reaches MoveFirst, which may call back here; the flag stops that loop.
    if (m_refreshing) return 0;
    FlagScope refreshing(m_refreshing);
    m_refreshFailed = false;
    m_damagedFile = false;
    // The error flags are cleared before this early return, so a current cache reports no failure.
    if (CacheIsCurrent()) return 0;

    bool tookLock = false;
    bool opened = false;
    int result = 0;
    try {
        tookLock = Lock();
        DWORD attributes = GetFileAttributesA(m_databasePath);
        // A directory at the database path counts as a missing file.
        bool missing = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (missing && createIfMissing) CreateDatabase(m_databasePath);
        // A store that is gone holds no records, whatever was read from it before.
        if (missing && !createIfMissing) ClearCache();
        if (!missing || createIfMissing) {
            // Only an engine attached here is closed at the end, leaving a batch or operation
            // attached.
            opened = !m_attached;
            if (Open() == 2) {
                result = 2;
            } else {
                LoadCache();
                // The first loader gives the shared stamp a value, so that later changes can be
                // compared against it.
                if (SharedTick() == kUnsetTick) Publish();
            }
        }
    } catch (const CMSESException&) {
        // Failures are reported only through m_refreshFailed and m_damagedFile, with 0 returned.
        m_refreshFailed = true;
        result = 0;
    }
    if (opened) Close();
    if (tookLock) Unlock();
    return result;
}

void CMSESE::ClearCache() {
    m_cacheKeys.clear();
    m_cacheRecords.clear();
    m_cacheIndex.clear();
    m_foundIndex = -1;
}

void CMSESE::LoadCache() {
    auto guard = Guard();
    // Guards against re-entry through MoveFirst and GetEqual while the cache is being rebuilt.
    if (m_loading) return;
    FlagScope loading(m_loading);
    ClearCache();
    CComBSTR record;
    // A null key, from an empty table, a failed move or the end of the index, ends the loop.
    for (CComBSTR key = MoveFirst(&record); key.m_str; key = MoveNext(&record)) {
        CStringA narrowKey = Narrow(key);
        RzUtilsLog(kLogDetail, "Load cache: %s", narrowKey.GetString());
        // The index maps the normalized key to the row's position in the two parallel vectors of
        // keys and records.
        m_cacheIndex.emplace(std::string(NormalizedRecordKey(narrowKey).GetString()), m_cacheKeys.size());
        m_cacheKeys.push_back(std::move(key));
        m_cacheRecords.push_back(std::move(record));
    }
    // Stamping after loading ties the cache to the tick that was current while it was read.
    m_localStamp = SharedTick();
}

CComBSTR CMSESE::ReadTextColumn(JET_COLUMNID column) {
    unsigned long size = 0;
    // A first call with no buffer learns the stored size in bytes.
    JET_ERR result = Record(JetRetrieveColumn(m_sesid, m_tableid, column, nullptr, 0, &size, 0, nullptr));
    if (result < 0 || result == JET_wrnColumnNull) return CComBSTR();
    // One zeroed element more than the stored characters, plus another, so the text always ends in
    // zero: 10 bytes give 7 elements.
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[size / sizeof(wchar_t) + 2]());
    if (!buffer) return CComBSTR();
    if (size > 0) {
        unsigned long actual = 0;
        if (Record(JetRetrieveColumn(m_sesid, m_tableid, column, buffer.get(), size, &actual, 0, nullptr)) < 0)
            return CComBSTR();
    }
    // An empty column gives an empty, non-null BSTR, so it differs from a null or failed read.
    return CComBSTR(buffer.get());
}

void CMSESE::Put(BSTR* out, CComBSTR&& value) {
    if (!out) return;
    // The previous string is freed before it is replaced; a null out leaves the value to be freed
    // by its CComBSTR.
    SysFreeString(*out);
    *out = value.Detach();
}

CComBSTR CMSESE::ReadCurrent(BSTR* recordBuffer) {
    CComBSTR key = ReadTextColumn(m_nameColumn);
    // The record text is read only for a row with a name, so out is left unchanged at the end of
    // the index.
    if (key.m_str) Put(recordBuffer, ReadTextColumn(m_blobColumn));
    return key;
}

CComBSTR CMSESE::CurrentRecordBuffer() {
    auto guard = Guard();
    return ReadTextColumn(m_blobColumn);
}

CComBSTR CMSESE::MoveFirst(BSTR* recordBuffer) {
    auto guard = Guard();
    // While loading, the caller has already refreshed and attached.
    if (!m_loading) Refresh(false);
    if (Record(JetSetCurrentIndex(m_sesid, m_tableid, kIndexName)) < 0) return CComBSTR();
    if (Record(JetMove(m_sesid, m_tableid, static_cast<long>(JET_MoveFirst), 0)) < 0) return CComBSTR();
    return ReadCurrent(recordBuffer);
}

CComBSTR CMSESE::MoveNext(BSTR* recordBuffer) {
    auto guard = Guard();
    if (Record(JetMove(m_sesid, m_tableid, JET_MoveNext, 0)) < 0) return CComBSTR();
    return ReadCurrent(recordBuffer);
}

int CMSESE::FindExact(const CStringA& key) {
    auto guard = Guard();
    try {
        RzUtilsLog(kLogProgress, "findexact");
        // An empty table fails the move and returns 1 before any key is made.
        if (Record(JetSetCurrentIndex(m_sesid, m_tableid, kIndexName)) < 0 ||
            Record(JetMove(m_sesid, m_tableid, static_cast<long>(JET_MoveFirst), 0)) < 0)
            return 1;
        RzUtilsLog(kLogProgress, "findexact cursor moved");
        // For the key "ab" the key data is 4 bytes of characters plus 2 of terminator, 6 bytes.
        CComBSTR wide = Utf16(TrimRecordKey(key));
        const wchar_t* text = wide.m_str ? wide.m_str : L"";
        Record(JetSetCurrentIndex(m_sesid, m_tableid, kIndexName));
        RzUtilsLog(kLogProgress, "findexact index set");
        // The key's characters and their terminating zero.
        if (Record(JetMakeKey(m_sesid, m_tableid, text, TextBytes(text) + sizeof(wchar_t), JET_bitNewKey)) < 0)
            Fail("Cannot do a JetMakeKey.. internal error");
        RzUtilsLog(kLogProgress, "findexact key made");
        int result = 1;
        // On success the cursor rests on the matching row, which callers then read or delete.
        if (Record(JetSeek(m_sesid, m_tableid, JET_bitSeekEQ)) >= 0) {
            RzUtilsLog(kLogProgress, "findexact seek success");
            result = 0;
        } else {
            RzUtilsLog(kLogProgress, "findexact seek failed");
        }
        RzUtilsLog(kLogProgress, "findexact exit");
        return result;
    } catch (const CMSESException&) {
        RzUtilsLog(kLogProgress, "findexact exit");
        return 1;
    }
}

int CMSESE::FindExactRecordInCache(const CStringA& key) {
    auto guard = Guard();
    RzUtilsLog(kLogProgress, "FindExactRecordInCache");
    auto found = m_cacheIndex.find(std::string(NormalizedRecordKey(key).GetString()));
    if (found == m_cacheIndex.end()) {
        m_foundIndex = -1;
        RzUtilsLog(kLogProgress, "FindExactRecordInCache find failed");
        return 1;
    }
    // GetEqual reads the cached key and record at this position.
    m_foundIndex = static_cast<long>(found->second);
    RzUtilsLog(kLogProgress, "FindExactRecordInCache find success");
    return 0;
}

bool CMSESE::RecordExists(const CStringA& key) {
    auto guard = Guard();
    RzUtilsLog(kLogProgress, "recordExists");
    // The row the seek lands on is accepted only if RecordKeysMatch also accepts its stored name.
    if (FindExact(key) == 0 && RecordKeysMatch(key, Narrow(ReadTextColumn(m_nameColumn)))) {
        RzUtilsLog(kLogProgress, "recordExists found ");
        return true;
    }
    RzUtilsLog(kLogProgress, "recordExists not found ");
    return false;
}

CComBSTR CMSESE::GetEqual(const CStringA& key) {
    auto guard = Guard();
    Refresh(false);
    RzUtilsLog(kLogProgress, "getequal");
    // While LoadCache is running the cache is half built, so the lookup goes through the index
    // instead.
    bool throughIndex = m_loading;
    int found = throughIndex ? FindExact(key) : FindExactRecordInCache(key);
    if (found == 0) {
        RzUtilsLog(kLogProgress, "getequal found exact");
        CComBSTR foundKey = throughIndex ? ReadTextColumn(m_nameColumn) : m_cacheKeys[static_cast<size_t>(m_foundIndex)];
        if (RecordKeysMatch(key, Narrow(foundKey))) {
            RzUtilsLog(kLogProgress, "getequal returning record");
            return throughIndex ? ReadTextColumn(m_blobColumn) : m_cacheRecords[static_cast<size_t>(m_foundIndex)];
        }
    }
    RzUtilsLog(kLogProgress, "getequal returning null");
    return CComBSTR();
}

void CMSESE::BeginTransaction(const char* line) {
    // The line is logged only after the transaction has begun.
    if (Record(JetBeginTransaction(m_sesid)) < 0) Fail("JetBeginTransaction failed");
    RzUtilsLog(kLogProgress, "%s", line);
}

long CMSESE::CommitNewRecord(const CStringA& name, const CComBSTR& recordBuffer, bool logKey) {
    // The caller must already have begun a transaction; every failure path below rolls it back
    // before Fail closes the engine.
    JET_ERR result = Record(JetPrepareUpdate(m_sesid, m_tableid, JET_prepInsert));
    if (result < 0) {
        RzUtilsLog(kLogFailure, "insert jetprepareupdate failed %ld", static_cast<long>(result));
        Rollback();
        Fail("JetPrepareUpdate failed");
    }
    if (logKey) RzUtilsLog(kLogProgress, "InsertKey: %s", name.GetString());

    CComBSTR wideName = Utf16(name);
    JET_SETCOLUMN values[2] = {};
    values[0].columnid = m_nameColumn;
    values[0].pvData = wideName.m_str;
    // Both values are stored without a terminating zero, as TextBytes counts.
    values[0].cbData = TextBytes(wideName.m_str);
    values[1].columnid = m_blobColumn;
    values[1].pvData = recordBuffer.m_str;
    values[1].cbData = TextBytes(recordBuffer.m_str);
    result = Record(JetSetColumns(m_sesid, m_tableid, values, 2));
    if (result < 0) {
        RzUtilsLog(kLogFailure, "insert jetsetcolumn failed %ld", static_cast<long>(result));
        Rollback();
        Fail("JetSetColumns failed");
    }
    result = Record(JetUpdate(m_sesid, m_tableid, nullptr, 0, nullptr));
    if (result < 0) {
        RzUtilsLog(kLogFailure, "insert jetupdate failed %ld", static_cast<long>(result));
        Rollback();
        Fail("JetUpdate failed");
    }
    result = Record(JetCommitTransaction(m_sesid, 0));
    if (result >= 0) {
        RzUtilsLog(kLogProgress, "insert JetCommitTransaction succeed");
        return 0;
    }
    RzUtilsLog(kLogFailure, "insert jetcommittransaction failed");
    Rollback();
    // A duplicate name is returned as its negative code instead of throwing, so callers can tell
    // it from other failures.
    if (result == JET_errIndexDuplicate) return JET_errIndexDuplicate;
    Fail("JetCommitTransaction failed");
}

void CMSESE::AfterChange(bool changed) {
    // A batch defers reloading and publishing to EndBatch.
    if (m_batch) return;
    // A failure may have closed the engine: the cache is then read again on the next lookup.
    if (m_attached)
        LoadCache();
    else
        ClearCache();
    // Publishing only on a change keeps other holders' caches valid after failed writes.
    if (changed) Publish();
}

long CMSESE::Insert(const CStringA& key, const CComBSTR& recordBuffer) {
    auto guard = Guard();
    long result = -1;
    Operation operation(*this);
    try {
        operation.Begin();
        BeginTransaction("insert tran begun");
        result = CommitNewRecord(TrimRecordKey(key), recordBuffer, false);
    } catch (const CMSESException&) {
        result = -1;
    }
    // This runs before the Operation's destructor, so the reload still has the engine and the
    // lock.
    AfterChange(result == 0);
    return result;
}

// No lock, open, cache reload or publish here: the caller must have the engine attached, and
// afterwards refreshes the cache itself.
long CMSESE::InsertKey(const CStringA& key, const CComBSTR& recordBuffer) {
    auto guard = Guard();
    try {
        RzUtilsLog(kLogProgress, "insert");
        BeginTransaction("insert tran begun");
        return CommitNewRecord(key, recordBuffer, true) == 0 ? 0 : -1;
    } catch (const CMSESException&) {
        RzUtilsLog(kLogFailure, "insert convert failed with error");
        return -1;
    }
}

// Returns 0 on success, 1 when the old row could not be deleted, kRecordNotFoundStatus when the
// row is missing and insertWhenMissing is false, JET_errIndexDuplicate on a duplicate, and -1
// otherwise.
long CMSESE::Replace(const CStringA& key, const CComBSTR& recordBuffer, bool insertWhenMissing,
                     BSTR* previousRecord) {
    auto guard = Guard();
    long result = -1;
    Operation operation(*this);
    try {
        operation.Begin();
        BeginTransaction("replace tran begun");
        bool found = FindExact(key) == 0 && RecordKeysMatch(key, Narrow(ReadTextColumn(m_nameColumn)));
        // FindExact swallows its own failures, and a Fail inside it has already closed the engine.
        if (!m_attached) Fail("cannot attach Jet database");
        if (found) {
            // The old record is handed out before its row is deleted; the delete and the insert
            // commit together.
            Put(previousRecord, ReadTextColumn(m_blobColumn));
            JET_ERR deleted = Record(JetDelete(m_sesid, m_tableid));
            if (deleted < 0) {
                RzUtilsLog(kLogFailure, "replace delete failed %ld", static_cast<long>(deleted));
                Rollback();
                result = 1;
            }
        } else if (!insertWhenMissing) {
            Rollback();
            result = kRecordNotFoundStatus;
        }
        if (result == -1) result = CommitNewRecord(TrimRecordKey(key), recordBuffer, false);
    } catch (const CMSESException&) {
        // A status set before the failure is kept; anything else becomes -1.
        if (result != kRecordNotFoundStatus && result != 1) result = -1;
    }
    AfterChange(result == 0);
    return result;
}

int CMSESE::Delete(const CStringA& key) {
    auto guard = Guard();
    int result = 1;
    {
        // The scope makes the Operation end after AfterChange but before the final log.
        Operation operation(*this);
        try {
            operation.Begin();
            // No transaction is begun here, so the delete stands on its own.
            if (FindExact(key) == 0 && Record(JetDelete(m_sesid, m_tableid)) >= 0) {
                RzUtilsLog(kLogProgress, "delete success");
                result = 0;
            }
        } catch (const CMSESException&) {
            result = 1;
        }
        AfterChange(result == 0);
    }
    RzUtilsLog(kLogProgress, "delete return %d", result);
    return result;
}

long CMSESE::DeleteCurrent() {
    auto guard = Guard();
    // Works on the row under the cursor in the caller's open session, without locking or updating
    // the cache; the commit result is not checked.
    if (Record(JetBeginTransaction(m_sesid)) < 0) return -1;
    if (Record(JetDelete(m_sesid, m_tableid)) < 0) {
        RzUtilsLog(kLogFailure, "delete record failed");
        Rollback();
        return -1;
    }
    RzUtilsLog(kLogProgress, "delete success");
    Record(JetCommitTransaction(m_sesid, 0));
    return 0;
}

bool CMSESE::BeginBatch() {
    auto guard = Guard();
    bool tookLock = false;
    try {
        // The lock taken here stays held after returning true, until EndBatch or RollbackBatch
        // releases it.
        tookLock = Lock();
        Open();
        if (!m_attached) Fail("cannot attach Jet database");
        BeginTransaction("batch tran begun");
        m_batchTransaction = true;
        m_batchLost = false;
        // With m_batch set, Operation keeps the engine open and AfterChange does nothing until the
        // batch ends.
        m_batch = true;
        return true;
    } catch (const CMSESException&) {
        if (tookLock) Unlock();
        return false;
    }
}

bool CMSESE::EndBatch() {
    auto guard = Guard();
    // A failure inside the batch that closed the engine has undone the batch.
    bool committed = !m_batchLost;
    m_batchLost = false;
    try {
        // The batch's thread already holds the lock, so this normally returns false, and the
        // single Unlock below releases the hold taken in BeginBatch.
        Lock();
        if (m_batchTransaction && m_attached) {
            m_batchTransaction = false;
            if (Record(JetCommitTransaction(m_sesid, 0)) < 0) {
                RzUtilsLog(kLogFailure, "batch commit failed %ld", static_cast<long>(m_lastResult));
                // All levels are undone, so nothing of the batch is committed.
                JetRollback(m_sesid, JET_bitRollbackAll);
            } else {
                committed = true;
            }
        }
        Record(JetCommitTransaction(m_sesid, JET_bitWaitLastLevel0Commit));
        // Reattaches if a failure closed the engine, so the cache reflects what the file now
        // holds.
        Open();
        LoadCache();
    } catch (const CMSESException&) {
        ClearCache();
    }
    m_batchTransaction = false;
    m_batch = false;
    // Published whatever the outcome, so other holders reload after any batch.
    Publish();
    Close();
    Unlock();
    return committed;
}

void CMSESE::RollbackBatch() {
    auto guard = Guard();
    if (m_batchTransaction && m_attached) {
        Record(JetRollback(m_sesid, JET_bitRollbackAll));
        RzUtilsLog(kLogProgress, "batch rolled back");
    }
    m_batchTransaction = false;
    m_batchLost = false;
    m_batch = false;
    // The cache may hold nothing of the undone writes; it is rebuilt on the next lookup.
    ClearCache();
    Close();
    Unlock();
}

void CMSESE::LaunchIndexRepair() {
    // One repair at a time: while the utility still works on the file, later failed attaches do
    // not start it again.
    if (m_repairProcess.m_h && WaitForSingleObject(m_repairProcess, 0) == WAIT_TIMEOUT) return;
    // A finished repair's handle is dropped before another launch.
    m_repairProcess.Close();

    // The system's own utility, by its full path: never a program of the same name that happens
    // to lie in the current folder or on the search path.
    char system[MAX_PATH + 1] = {};
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // Zero is a failure, and a length of MAX_PATH or more would not fit the buffer.
    if (length == 0 || length >= MAX_PATH) return;
    CStringA utility = CStringA(system) + "\\esentutl.exe";
    // The database path and a temporary file in the application data folder are quoted, so spaces
    // in them stay within one argument.
    CStringA parameters = "/d \"" + m_databasePath + "\" /t \"" + AppDataFolder() + "temp_" + kDatabaseFileName + "\"";

    SHELLEXECUTEINFOA execute = {};
    execute.cbSize = sizeof execute;
    // The process handle is kept to check for a running repair later; errors show no dialog.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = "open";
    execute.lpFile = utility;
    execute.lpParameters = parameters;
    execute.nShow = SW_HIDE;
    if (!ShellExecuteExA(&execute)) {
        RzUtilsLogError(GetLastError(), kLogFailure, "ShellExecuteEx(%s)", utility.GetString());
        return;
    }
    // The handle is kept without waiting, so the failed attach returns at once while the repair
    // runs hidden.
    m_repairProcess.Attach(execute.hProcess);
}
