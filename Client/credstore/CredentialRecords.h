// The record-level side of the credential manager: what CEFS does with the credential database,
// over the process's CMSESE. Each CEFS object owns one CredentialRecords, which keeps the object's
// key length, its current key and the address of the store-change tick in the object's view of
// the session mapping. CEFS forwards to it one-to-one outside agent mode:
//
//   IEFSPriv::PrivInsertRecord(key, value, length, status)  -> PrivInsertRecord
//   IEFSPriv::PrivReplaceRecord(key, value, length, status) -> PrivReplaceRecord
//   IEFSPriv::PrivDeleteRecord(key, status)                 -> PrivDeleteRecord
//   IEFSPriv::PrivLookupRecord(key, value, status)          -> PrivLookupRecord
//   CEFS::OpenSSODB()          -> OpenSSODB(object's SSO option, &object's database path)
//   CEFS::CountRecords()       -> CountRecords
//   CEFS::RepairRecordIndex()  -> RepairRecordIndex
//   IEFS::DisconnectESE()      -> DisconnectESE (also in agent mode: it is never forwarded)
//   WriteSiteRecord and the last-login and lockout record writers: their look-up, delete and
//       insert steps are one call of WriteRecord, so a failed write keeps the old record
//   SSOInit's KeyLen           -> SetKeyLength; false means the argument is refused
//   the object's current key   -> CurrentKey / SetCurrentKey
//   the session mapping, once mapped -> SetStoreChangeTick(view + kStoreChangeTickOffset), and
//       WithdrawStoreChangeTick before the view is unmapped
//   the first CEFS of the process creates the CMSESE (and runs its LoadEseLibrary) and gives it
//   to every object's CredentialRecords; the last one destroys it.
//
// In agent mode CEFS hands the four IEFSPriv record methods to its agent's methods of the same
// names instead; PrivReplaceRecord included, so that a replacement stays one transaction (in the
// agent's process). A record writer in agent mode calls the agent's PrivReplaceRecord and, when it
// reports kRecordNotFoundStatus, the agent's PrivInsertRecord.
//
// Statuses are those of the interface: 0 done; kRecordNotFoundStatus (SSOERR_SITE_NOT_FOUND) for a
// key without a record; -1 (or -1403) for an insert the store refused, 1 for a delete that found
// nothing or failed. Every method returns S_OK except PrivLookupRecord's E_POINTER.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atlstr.h>

#include <mutex>
#include <utility>
#include <vector>

#include "CMSESE.h"
#include "RecordBuffer.h"

class CWmxLibrary;

// What opening the store for the credential manager found.
enum class StoreCondition {
    Usable,       // opened (a missing file was created)
    OlderFormat,  // the file holds the older store format
    Refused,      // the engine refused the file, or a missing file could not be created
};

// "KelSSO.PRECONVERT" in the folder of the conversion path: where a conversion keeps the older file.
CStringA PreconvertPath(const CStringA& conversionPath);

// A lookup that tells a missing record from a store that could not be read.
enum class LookupResult { Found, Missing, Unreadable };

class CredentialRecords {
public:
    explicit CredentialRecords(CMSESE* store = nullptr) : m_store(store) {}

    void SetStore(CMSESE* store) { m_store = store; }
    CMSESE* Store() const { return m_store; }
    void SetStoreChangeTick(volatile DWORD* tick) { m_tick = tick; }
    // Before the tick's memory goes away: the store no longer points at it (an operation of
    // another object points the store at its own tick again).
    void WithdrawStoreChangeTick();

    long KeyLength() const { return m_keyLength; }
    // Refuses (false, nothing changed) a length the store cannot split its records at.
    bool SetKeyLength(long keyLength);

    const CStringA& CurrentKey() const { return m_currentKey; }
    void SetCurrentKey(const CStringA& key) { m_currentKey = key; }

    // Stores the key (padded to the key length) followed by the first valueLength characters of
    // the value (all of it when shorter, none when valueLength <= 0). A key that is empty after
    // trimming, or longer than the key length (it could not be read back), is refused with -1.
    HRESULT PrivInsertRecord(BSTR key, BSTR value, long valueLength, long* status);
    // Replaces an existing record in one transaction: kRecordNotFoundStatus and nothing written
    // when the key has none; otherwise the old record stays unless the new one is written.
    HRESULT PrivReplaceRecord(BSTR key, BSTR value, long valueLength, long* status);
    HRESULT PrivDeleteRecord(BSTR key, long* status);
    // Through the cache. Found: the value part into *value (the caller's), the key part into the
    // current key, status 0. Otherwise status kRecordNotFoundStatus and *value untouched.
    HRESULT PrivLookupRecord(BSTR key, BSTR* value, long* status);
    // Inserts, or replaces an existing record, in one transaction.
    HRESULT WriteRecord(BSTR key, BSTR value, long valueLength, long* status);

    // 0 when the store is usable (a missing file is created), 2 for a file of the older store
    // format. In SSO option 'D' the store is not used: 0. The first 0 of the process also runs
    // the index repair. An empty *databasePath becomes the default database path.
    int OpenSSODB(char ssoOption, CStringA* databasePath);
    // OpenSSODB, telling a usable store from one the engine refused (both give 0 there).
    StoreCondition OpenStore(char ssoOption, CStringA* databasePath);
    // Empties the process's record cache: the next lookup reads the file.
    void EmptyCache();
    // The value part of the key's record, through the cache, for the object's own reads: the
    // current key stays as it is.
    LookupResult LookupValue(const CStringA& key, CStringA* value);

    // All or nothing over the whole store: under the database lock, in one transaction, read
    // every record and write the changed ones; Commit writes all of it, and a batch that is not
    // committed (or whose commit fails) changes nothing. One batch at a time per object.
    class Batch {
    public:
        explicit Batch(CredentialRecords& records);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // False when the store could not be locked and opened (nothing is held then).
        bool Started() const { return m_started; }
        // Every record in index order: the key as stored and its record buffer.
        bool ReadAll(std::vector<std::pair<CStringA, CStringA>>* records);
        // Inserts the record, or replaces the key's record, inside the batch.
        bool Write(const CStringA& key, const CStringA& value);
        // True when everything since the start is in the store.
        bool Commit();

    private:
        CredentialRecords& m_records;
        std::unique_lock<std::recursive_mutex> m_guard;
        bool m_started = false;
        bool m_ended = false;
    };
    // The number of records; the caller holds the mutex with the database open. Empties the
    // current key.
    int CountRecords();
    // Writes again every record that NameIDX cannot find by its own key.
    HRESULT RepairRecordIndex();
    HRESULT DisconnectESE();
    // The trimmed key of every record in the store's key order; false (and no keys) when the store
    // cannot be read. The current key stays as it was.
    bool ListKeys(std::vector<CStringA>* keys);

    // The conversion of the older store (OlderStoreConversion.cpp).
    // CMSESE::Refresh on the object's tick: 0, or 2 for a file of the older format.
    int RefreshStore(bool createIfMissing);
    // An older store's record (8-bit text): its value into *value and its key part, without the
    // trailing spaces, into the current key. Status 0, or kRecordNotFoundStatus for no record.
    long ParseNarrowRecordBuffer(const CStringA& record, CComBSTR* value);
    // Converts the older store at the conversion path into the database: under the database lock
    // throughout, the file is checked in place, renamed to "KelSSO.PRECONVERT" in its folder and
    // read into the database in one batch (all of its records or none). The handle of the moved
    // file goes to *olderStoreHandle. S_OK when converted, and when the file is no older store or
    // is missing (nothing touched); E_ACCESSDENIED when it cannot be converted: the older file
    // then keeps (or gets back) its own name.
    HRESULT ConvertOlderStore(CWmxLibrary& library, const CStringA& conversionPath, long* olderStoreHandle);

    // The recovery of a store that a crash left half made (StoreRecovery.cpp), for the store's
    // opening when the engine refused the file or it holds no master record. Under the database
    // lock: a file that the engine finds damaged is never deleted but set aside under a new name
    // (logged); then, when the database is missing or holds no master record and the older store
    // "KelSSO.PRECONVERT" lies beside the conversion path, the conversion is finished from it, in
    // one batch. A store that opens and holds its master record is left exactly as it is. True
    // when a file was set aside, made or filled: the caller opens the store again.
    bool RecoverStore(CWmxLibrary& library, const CStringA& conversionPath);

private:
    enum class OlderStoreCopy { NotOpened, NotCopied, Copied };
    // Reads every record of the older store at olderPath into the database in one batch: all of
    // them or none. The database is created when missing (*created says so). The caller holds the
    // database lock; the batch's end releases it, and it is taken again before this returns. The
    // older file's handle goes to *olderStoreHandle (when given).
    OlderStoreCopy CopyOlderStore(CWmxLibrary& library, const CStringA& olderPath, long* olderStoreHandle,
                                  bool* created);
    void PointAtTick();
    std::unique_lock<std::recursive_mutex> GuardStore();
    CComBSTR RecordBufferOf(const CStringA& key, BSTR value, long valueLength) const;
    bool IsWritableKey(const CStringA& key) const;
    void TakeCurrentKey(const CComBSTR& recordBuffer);
    long ReplaceLocked(const CStringA& keyText, BSTR value, long valueLength, bool insertWhenMissing);

    CMSESE* m_store;
    volatile DWORD* m_tick = nullptr;
    long m_keyLength = kDefaultKeyLength;
    CStringA m_currentKey;
};
