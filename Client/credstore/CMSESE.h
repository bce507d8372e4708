// The credential database of the process: the file "KelSSO.DAT" in the product's application-data
// folder, one table SSODB that maps a record key (column Name) to a record buffer (column XMLBlob)
// through the unique index NameIDX.
//
// Every access goes closed -> locked -> attached and open -> one operation -> closed -> unlocked:
// the database mutex (named after the application-data folder) keeps every other process of the
// session out while this one has the file attached, and no process keeps the file between
// operations. Each attach uses an engine instance of its own, named by a new GUID.
//
// Lookups are served from a cache of every record. Processes learn of each other's changes through
// the store-change tick in the session mapping: whoever changes the store publishes a new tick
// value, and a process whose last seen value differs reloads its cache before the next lookup.
//
// Failed engine calls throw CMSESException inside the layer; every public operation catches it
// and reports through its result, as documented on each. One CMSESE serves the whole process (the
// credential manager creates it with its first object); a thread of the process that runs an
// operation keeps the process's other threads out until the operation (or batch) is done.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlstr.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "esent.h"

// The status of a lookup or replacement that found no record of the key (SSOERR_SITE_NOT_FOUND).
const long kRecordNotFoundStatus = static_cast<long>(0x80040004);

// Offset of the store-change tick in the session mapping.
const size_t kStoreChangeTickOffset = 28;

class CMSESE {
public:
    // The tick and the local stamp before anything was loaded or changed.
    static constexpr DWORD kUnsetTick = 0xFFFFFFFF;

    // appDataFolder, ending with "\", is where "KelSSO.DAT" lives and what the mutex is named
    // after; empty means the product's application-data folder (RzUtilsGetCorvAppDataDir).
    explicit CMSESE(const CStringA& appDataFolder = CStringA());
    ~CMSESE();
    CMSESE(const CMSESE&) = delete;
    CMSESE& operator=(const CMSESE&) = delete;

    // The database mutex's name: the folder and "CORVDBMtxExpC7168F89", cut to 259 characters,
    // with every "\" then turned into "-".
    static CStringA MutexName(const CStringA& appDataFolder);

    // Engine handles, column ids and the found index back to -1; reads the system's name.
    void Init();
    // Loads ESENT.DLL and finds JetCreateInstance (the only entry looked up at run time); once.
    bool LoadEseLibrary();

    // Takes the database mutex, waiting without time-out (an abandoned mutex counts as taken).
    // True when newly taken, false when this thread already held it. The lock is not counted:
    // the first Unlock ends it. Throws CMSESException when the mutex cannot be had at all.
    bool Lock();
    void Unlock();
    bool IsLocked() const { return m_mutex.m_h != nullptr; }

    // Creates and initialises an engine instance and begins its session; false when attached.
    bool JetAttachToESE(const CStringA& databasePath);
    // Attaches and opens the database and the table: 0, or 2 for a file in the older store format
    // (see SetOlderFormatProbe). Returns 0 at once when already attached. Throws on failure.
    int Open();
    // Ends the engine instance (which releases the file) when one exists, then Init.
    void Close();
    // Creates the file (and its folder) with the schema. Throws on failure.
    void CreateDatabase(const CStringA& path);

    // Reloads the cache unless it holds records and the store-change tick is the one last seen.
    // A missing file is created when createIfMissing, else left missing (the cache is emptied).
    // 0, or 2 for the older format; a failure also gives 0 and leaves the cache as it was (see
    // LastRefreshFailed). Closes and unlocks only what it opened and locked itself.
    int Refresh(bool createIfMissing);
    // Whether the latest Refresh could not read the file (the engine refused it, or a missing file
    // could not be created): its lookups then tell nothing about the store.
    bool LastRefreshFailed() const { return m_refreshFailed; }
    // Whether that failure was the file's own: the engine found it damaged (-1206, -550; a file
    // cut short while it was being made) and it is no older store, or the database holds no SSODB
    // table. A file it could not get at, or an index that needs repair, is not counted.
    bool LastRefreshFoundDamagedFile() const { return m_damagedFile; }
    // Reads every record into the cache (the database must be open).
    void LoadCache();
    void ClearCache();
    size_t CachedRecordCount() const { return m_cacheKeys.size(); }

    // The record buffer of a key (padded or not), or null: from the cache after a Refresh.
    CComBSTR GetEqual(const CStringA& key);
    // Positions the cursor on the key's record through NameIDX: 0 found, 1 not found.
    int FindExact(const CStringA& key);
    // 0 when the cache holds the key (its position becomes the found index), else 1.
    int FindExactRecordInCache(const CStringA& key);
    // Whether NameIDX finds the key's record.
    bool RecordExists(const CStringA& key);

    // Inserts one record in its own transaction, stored under the trimmed key. 0 when stored;
    // -1403 when the engine refused the commit with -1403; -1 for any other failure, an existing
    // key included.
    long Insert(const CStringA& key, const CComBSTR& recordBuffer);
    // The conversion's insert into an open database: the key stored as given, no lock, open,
    // reload or close of its own. 0 or -1.
    long InsertKey(const CStringA& key, const CComBSTR& recordBuffer);
    // Replaces the key's record in one transaction: the old record stays unless the new one is
    // written. When the key has no record: inserts when insertWhenMissing, else writes nothing
    // and gives kRecordNotFoundStatus. Otherwise 0 when written, 1 when the old record could not
    // be deleted, -1 or -1403 as for Insert. The old record buffer goes to previousRecord (when
    // given; any string there is freed first).
    long Replace(const CStringA& key, const CComBSTR& recordBuffer, bool insertWhenMissing,
                 BSTR* previousRecord);
    // Deletes the key's record: 0 deleted, 1 no record matched or the deletion failed.
    int Delete(const CStringA& key);
    // Deletes the record under the cursor in its own transaction: 0, or -1.
    long DeleteCurrent();

    // Walk NameIDX: the key of the record reached (its buffer into recordBuffer when given, any
    // string there freed first), or null at the end or on failure. MoveFirst refreshes the cache
    // first unless it is loading.
    CComBSTR MoveFirst(BSTR* recordBuffer = nullptr);
    CComBSTR MoveNext(BSTR* recordBuffer = nullptr);
    // The record buffer under the cursor, or null.
    CComBSTR CurrentRecordBuffer();

    // A batch keeps the database open: Insert, Replace and Delete neither reload, publish nor
    // close. BeginBatch locks, opens and begins one transaction that EndBatch commits (the changes
    // inside commit into it), so a batch of many records is written at once, and RollbackBatch
    // undoes all of it; false (nothing held) when the store cannot be opened. SetBatch only sets
    // the flag, for callers that lock and open by themselves.
    bool BeginBatch();
    void SetBatch(bool batch) { m_batch = batch; }
    bool InBatch() const { return m_batch; }
    // Commits, reloads the cache, publishes the change, closes, releases the mutex and ends the
    // batch. False when BeginBatch's transaction did not commit (it was rolled back, or a failed
    // engine call inside the batch closed the engine and so ended it): nothing of it was written.
    bool EndBatch();
    // Undoes everything since BeginBatch, empties the cache (it may hold what was undone), closes,
    // releases the mutex and ends the batch. Publishes nothing: the store is as it was.
    void RollbackBatch();

    // The address of the store-change tick in the caller's session mapping; null for none (the
    // cache is then reloaded before every lookup).
    void SetChangeStampPointer(volatile DWORD* tick) { m_changeStamp = tick; }

    // An older store format's detector, given the database path when the engine refuses the file
    // as damaged (-1206, -550, -1022): true when the file holds an older store. Without one, such
    // a file is damaged.
    void SetOlderFormatProbe(std::function<bool(const CStringA&)> probe) { m_olderFormatProbe = std::move(probe); }

    // Keeps every other thread of the process out of the store while held.
    std::unique_lock<std::recursive_mutex> Guard() { return std::unique_lock<std::recursive_mutex>(m_threadLock); }

    JET_ERR LastResult() const { return m_lastResult; }
    const CStringA& AppDataFolder();
    CStringA DefaultDatabasePath();
    const CStringA& DatabasePath() const { return m_databasePath; }
    bool Attached() const { return m_attached; }

    // The credential manager's own database path, kept for the older store's conversion.
    void SetConversionPath(const CStringA& path) { m_conversionPath = path; }
    const CStringA& ConversionPath() const { return m_conversionPath; }

    // Whether this process has already run its index repair.
    bool IndexRepairDone() const { return m_indexRepairDone; }
    void SetIndexRepairDone() { m_indexRepairDone = true; }

private:
    class Operation;

    JET_ERR Record(JET_ERR result) {
        m_lastResult = result;
        return result;
    }
    void LogException(const char* message);
    [[noreturn]] void Fail(const char* message);
    void Rollback();

    CComBSTR ReadTextColumn(JET_COLUMNID column);
    CComBSTR ReadCurrent(BSTR* recordBuffer);
    static void Put(BSTR* out, CComBSTR&& value);
    void LookUpColumnIds();
    void BeginTransaction(const char* line);
    long CommitNewRecord(const CStringA& name, const CComBSTR& recordBuffer, bool logKey);
    void LaunchIndexRepair();

    bool CacheIsCurrent() const;
    DWORD SharedTick() const;
    void Publish();
    void AfterChange(bool changed);

    // The fields of the store object.
    JET_ERR m_lastResult;
    JET_INSTANCE m_instance;
    JET_SESID m_sesid;
    JET_DBID m_dbid;
    JET_TABLEID m_tableid;
    CStringA m_osName;
    CStringA m_osVersion;
    bool m_windows2000;
    HMODULE m_eseLibrary;
    JET_COLUMNID m_nameColumn;
    JET_COLUMNID m_blobColumn;
    long m_foundIndex;
    bool m_refreshing;
    bool m_loading;
    bool m_batch;
    bool m_refreshFailed;
    bool m_damagedFile;
    PFN_JetCreateInstance m_createInstance;

    // The layer's state for the process.
    CStringA m_appDataFolder;
    CStringA m_databasePath;
    CStringA m_conversionPath;
    CHandle m_mutex;
    DWORD m_lockOwner;
    bool m_attached;
    bool m_indexRepairDone;
    bool m_batchTransaction;
    bool m_batchLost;  // BeginBatch's transaction ended without its commit
    std::vector<CComBSTR> m_cacheKeys;
    std::vector<CComBSTR> m_cacheRecords;
    std::unordered_map<std::string, size_t> m_cacheIndex;  // normalised key -> first position
    DWORD m_localStamp;
    volatile DWORD* m_changeStamp;
    CHandle m_repairProcess;
    std::function<bool(const CStringA&)> m_olderFormatProbe;
    std::recursive_mutex m_threadLock;
};
