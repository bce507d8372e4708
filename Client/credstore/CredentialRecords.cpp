/*
 * Carries out a CEFS object's record work over the shared CMSESE store. Each operation first takes
 * the store's recursive guard and then points the store at this object's change tick, so the store
 * works with the tick of the object acting. Writes turn the key and value into one record buffer
 * at the object's key length and hand it to the store. The Priv methods turn a std::exception into
 * a status and return S_OK, apart from the lookup's E_POINTER. A Batch holds the guard for its
 * whole life and rolls back unless Commit ran.
 */
#include "CredentialRecords.h"

#include <utility>
#include <vector>

#include "CMSESException.h"
#include "RzUtils.h"

namespace {

// The log level given to RzUtilsLog when the file holds the older format.
const CorvLogLevel kLogFailure = 0x00000001;

// A null BSTR becomes an empty key, which the insert, replace and write paths then refuse as empty
// after trimming.
CStringA KeyText(BSTR key) { return CStringA(key ? key : L""); }

}  // namespace

bool CredentialRecords::SetKeyLength(long keyLength) {
    // A refused length leaves the old one in place, so buffers keep being built and split at the
    // same length.
    if (!IsStorableKeyLength(keyLength)) return false;
    m_keyLength = keyLength;
    return true;
}

void CredentialRecords::PointAtTick() {
    // The pointer is passed as it is, so after WithdrawStoreChangeTick this hands the store null
    // rather than freed memory.
    if (m_store) m_store->SetChangeStampPointer(m_tick);
}

// The tick is pointed at and used under the store's thread lock, so that an object of another
// thread cannot point the store elsewhere (or withdraw its tick) in between.
std::unique_lock<std::recursive_mutex> CredentialRecords::GuardStore() {
    // With no store, the empty lock owns no mutex; callers can hold it either way and its
    // destructor unlocks nothing.
    return m_store ? m_store->Guard() : std::unique_lock<std::recursive_mutex>();
}

void CredentialRecords::WithdrawStoreChangeTick() {
    if (!m_store) return;
    // The guard keeps another object's operation from pointing the store at its own tick between
    // these two steps.
    auto guard = m_store->Guard();
    m_store->SetChangeStampPointer(nullptr);
    m_tick = nullptr;
}

CComBSTR CredentialRecords::RecordBufferOf(const CStringA& key, BSTR value, long valueLength) const {
    // Example: for a value "abcdef" and valueLength 4, take is 4 and "abcd" is stored. For
    // valueLength 10, take is 6. For 0 or -3, or a null value, the value is empty.
    long available = value ? static_cast<long>(SysStringLen(value)) : 0;
    long take = valueLength <= 0 ? 0 : valueLength < available ? valueLength : available;
    CStringA valueText = take > 0 ? CStringA(value, static_cast<int>(take)) : CStringA();
    CComBSTR buffer;
    // Attach takes ownership of the BSTR. A failed allocation leaves the buffer null, which every
    // caller checks before writing.
    buffer.Attach(BuildRecordBuffer(key, valueText, m_keyLength).AllocSysString());
    return buffer;
}

bool CredentialRecords::IsWritableKey(const CStringA& key) const {
    // The length is checked on the untrimmed key. With a key length of 10, a 12-character key is
    // refused even if trimming would shorten it.
    return !TrimRecordKey(key).IsEmpty() && key.GetLength() <= m_keyLength;
}

void CredentialRecords::TakeCurrentKey(const CComBSTR& recordBuffer) {
    // A replace that returned no previous record leaves the current key as it was.
    if (!recordBuffer.m_str) return;
    SplitRecordBuffer(CStringA(recordBuffer.m_str), m_keyLength, &m_currentKey, nullptr);
}

HRESULT CredentialRecords::PrivInsertRecord(BSTR key, BSTR value, long valueLength, long* status) {
    // The value when there is no store or the key is refused.
    long result = -1;
    try {
        auto guard = GuardStore();
        PointAtTick();
        CStringA keyText = KeyText(key);
        if (m_store && IsWritableKey(keyText)) {
            CComBSTR buffer = RecordBufferOf(keyText, value, valueLength);
            // The status is whatever the store's Insert reports.
            if (buffer.m_str) result = m_store->Insert(keyText, buffer);
        }
    } catch (const std::exception&) {
        result = -1;
    }
    if (status) *status = result;
    return S_OK;
}

// One transaction that replaces the key's record (or, when asked, inserts a missing one); the
// caller holds the store guard and has pointed it at the tick. The store's status, -1 for a key
// or value that cannot be stored.
long CredentialRecords::ReplaceLocked(const CStringA& keyText, BSTR value, long valueLength, bool insertWhenMissing) {
    // Checked here because WriteRecord reaches this without PrivReplaceRecord's blank-key test.
    if (!IsWritableKey(keyText)) return -1;
    CComBSTR buffer = RecordBufferOf(keyText, value, valueLength);
    if (!buffer.m_str) return -1;
    CComBSTR previous;
    long result = m_store->Replace(keyText, buffer, insertWhenMissing, &previous);
    // The replaced record's key part becomes the object's current key.
    TakeCurrentKey(previous);
    return result;
}

HRESULT CredentialRecords::PrivReplaceRecord(BSTR key, BSTR value, long valueLength, long* status) {
    // Starts as not found, so a missing store or a blank key reports kRecordNotFoundStatus. An
    // over-long key gets -1 from ReplaceLocked.
    long result = kRecordNotFoundStatus;
    try {
        auto guard = GuardStore();
        PointAtTick();
        CStringA keyText = KeyText(key);
        if (m_store && !TrimRecordKey(keyText).IsEmpty()) {
            result = ReplaceLocked(keyText, value, valueLength, false);
        }
    } catch (const std::exception&) {
        result = -1;
    }
    if (status) *status = result;
    return S_OK;
}

HRESULT CredentialRecords::WriteRecord(BSTR key, BSTR value, long valueLength, long* status) {
    long result = -1;
    try {
        auto guard = GuardStore();
        PointAtTick();
        CStringA keyText = KeyText(key);
        // A blank or over-long key gets -1 from ReplaceLocked rather than not found.
        if (m_store) result = ReplaceLocked(keyText, value, valueLength, true);
    } catch (const std::exception&) {
        result = -1;
    }
    if (status) *status = result;
    return S_OK;
}

HRESULT CredentialRecords::PrivDeleteRecord(BSTR key, long* status) {
    // 1 is the delete's failure status, also used when there is no store or the store throws.
    long result = 1;
    try {
        auto guard = GuardStore();
        PointAtTick();
        if (m_store) result = m_store->Delete(KeyText(key));
    } catch (const std::exception&) {
        result = 1;
    }
    if (status) *status = result;
    return S_OK;
}

HRESULT CredentialRecords::PrivLookupRecord(BSTR key, BSTR* value, long* status) {
    // Checked before anything is written, so a null argument leaves the other one untouched.
    if (!value || !status) return E_POINTER;
    *status = kRecordNotFoundStatus;
    try {
        auto guard = GuardStore();
        PointAtTick();
        if (!m_store) return S_OK;
        // The key is padded to the key length, the form in which the store's records hold their
        // keys.
        CComBSTR record = m_store->GetEqual(PadRecordKey(KeyText(key), m_keyLength));
        if (!record.m_str) return S_OK;
        CStringA keyPart, valuePart;
        SplitRecordBuffer(CStringA(record.m_str), m_keyLength, &keyPart, &valuePart);
        // A failed allocation returns not found, leaving *value and the current key as they were.
        // On success the caller owns the BSTR.
        BSTR result = valuePart.AllocSysString();
        if (!result) return S_OK;
        *value = result;
        m_currentKey = keyPart;
        *status = 0;
    } catch (const std::exception&) {
        // Not found.
    }
    return S_OK;
}

int CredentialRecords::OpenSSODB(char ssoOption, CStringA* databasePath) {
    // A refused store also gives 0 here; only OpenStore tells it apart.
    return OpenStore(ssoOption, databasePath) == StoreCondition::OlderFormat ? 2 : 0;
}

StoreCondition CredentialRecords::OpenStore(char ssoOption, CStringA* databasePath) {
    // In option 'D', or without a store, nothing is opened and the store counts as usable.
    if (ssoOption == 'D' || !m_store) return StoreCondition::Usable;
    auto guard = m_store->Guard();
    PointAtTick();
    CStringA path = databasePath ? *databasePath : CStringA();
    // The resolved path is written back, so the caller keeps the path actually used.
    if (path.IsEmpty()) path = m_store->DefaultDatabasePath();
    if (databasePath) *databasePath = path;
    m_store->SetConversionPath(path);

    // Refresh's 2 means the file holds the older format; it is checked before the failure flag.
    if (m_store->Refresh(true) == 2) {
        RzUtilsLog(kLogFailure, "CEFS::OpenSSODB failed, Older non ESE db detected = %ld ",
                   static_cast<long>(m_store->LastResult()));
        return StoreCondition::OlderFormat;
    }
    if (m_store->LastRefreshFailed()) return StoreCondition::Refused;
    if (!m_store->IndexRepairDone()) {
        // The flag is set before the repair runs, so later opens in the process skip it even if
        // this repair gives up.
        m_store->SetIndexRepairDone();
        RepairRecordIndex();
    }
    return StoreCondition::Usable;
}

void CredentialRecords::EmptyCache() {
    if (!m_store) return;
    auto guard = m_store->Guard();
    m_store->ClearCache();
}

LookupResult CredentialRecords::LookupValue(const CStringA& key, CStringA* value) {
    if (value) value->Empty();
    if (!m_store) return LookupResult::Unreadable;
    try {
        auto guard = m_store->Guard();
        PointAtTick();
        CComBSTR record = m_store->GetEqual(PadRecordKey(key, m_keyLength));
        // A missing record is told apart from an unreadable store by whether the last refresh
        // failed.
        if (!record.m_str) return m_store->LastRefreshFailed() ? LookupResult::Unreadable : LookupResult::Missing;
        // Passing null for the key part leaves the current key untouched.
        SplitRecordBuffer(CStringA(record.m_str), m_keyLength, nullptr, value);
        return LookupResult::Found;
    } catch (const std::exception&) {
        return LookupResult::Unreadable;
    }
}

CredentialRecords::Batch::Batch(CredentialRecords& records) : m_records(records) {
    if (!m_records.m_store) return;
    // The guard moves into m_guard and stays held until the batch is destroyed.
    m_guard = m_records.m_store->Guard();
    m_records.PointAtTick();
    m_started = m_records.m_store->BeginBatch();
}

CredentialRecords::Batch::~Batch() {
    // Commit sets m_ended before ending the batch, so the destructor never rolls back after a
    // commit attempt, whatever EndBatch returned.
    if (m_started && !m_ended) m_records.m_store->RollbackBatch();
}

bool CredentialRecords::Batch::ReadAll(std::vector<std::pair<CStringA, CStringA>>* records) {
    records->clear();
    if (!m_started || m_ended) return false;
    CMSESE& store = *m_records.m_store;
    try {
        CComBSTR record;
        for (CComBSTR key = store.MoveFirst(&record); key.m_str; key = store.MoveNext(&record)) {
            records->emplace_back(CStringA(key.m_str), CStringA(record.m_str ? record.m_str : L""));
            // Each wide copy of a record is wiped once it has been converted.
            if (record.m_str) SecureZeroMemory(record.m_str, record.Length() * sizeof(wchar_t));
            record.Empty();
        }
    } catch (const std::exception&) {
        return false;
    }
    // A walk that stopped early (an engine failure) is not the whole store.
    return store.LastResult() == JET_errNoCurrentRecord && store.Attached();
}

bool CredentialRecords::Batch::Write(const CStringA& key, const CStringA& value) {
    if (!m_started || m_ended) return false;
    if (!m_records.IsWritableKey(key)) return false;
    try {
        CComBSTR buffer;
        buffer.Attach(BuildRecordBuffer(key, value, m_records.m_keyLength).AllocSysString());
        return buffer.m_str && m_records.m_store->Replace(key, buffer, true, nullptr) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool CredentialRecords::Batch::Commit() {
    if (!m_started || m_ended) return false;
    // Marked ended first, so there is only one attempt to commit.
    m_ended = true;
    return m_records.m_store->EndBatch();
}

int CredentialRecords::CountRecords() {
    if (!m_store) return 0;
    auto guard = m_store->Guard();
    PointAtTick();
    int count = 0;
    for (CComBSTR key = m_store->MoveFirst(); key.m_str; key = m_store->MoveNext()) ++count;
    m_currentKey.Empty();
    return count;
}

// Returns S_OK on every path, whether the repair ran, the store did not open, or the store threw.
HRESULT CredentialRecords::RepairRecordIndex() {
    if (!m_store) return S_OK;
    auto guard = m_store->Guard();
    try {
        m_store->Lock();
        if (m_store->Open() != 0) {
            m_store->Close();
            m_store->Unlock();
            return S_OK;
        }
        // Bounds both walks below to this many records.
        int count = CountRecords();

        // The records are collected with batch mode off. The repairs are done later with it on.
        m_store->SetBatch(false);
        std::vector<std::pair<CComBSTR, CComBSTR>> records;
        CComBSTR record;
        for (CComBSTR key = m_store->MoveFirst(&record); key.m_str && static_cast<int>(records.size()) < count;
             key = m_store->MoveNext(&record)) {
            records.emplace_back(std::move(key), std::move(record));
        }
        std::vector<size_t> unreachable;
        for (size_t i = 0; i < records.size(); ++i) {
            // These records' keys cannot be found through RecordExists, although the walk reached
            // them.
            if (!m_store->RecordExists(CStringA(records[i].first.m_str))) unreachable.push_back(i);
        }

        m_store->SetBatch(true);
        for (size_t i : unreachable) {
            CStringA key(records[i].first.m_str);
            int walked = 0;
            // Finds the stored record whose key matches without regard to case, deletes it, and
            // inserts it again under the same key with its old buffer.
            for (CComBSTR name = m_store->MoveFirst(); name.m_str && walked < count; name = m_store->MoveNext(), ++walked) {
                if (CStringA(name.m_str).CompareNoCase(key) != 0) continue;
                m_store->DeleteCurrent();
                m_store->Insert(key, records[i].second);
                break;
            }
        }
        m_store->SetBatch(false);
        m_store->EndBatch();
    } catch (const CMSESException&) {
        // On a store exception, batch mode is switched off and the store is closed and unlocked.
        m_store->SetBatch(false);
        m_store->Close();
        m_store->Unlock();
    }
    return S_OK;
}

HRESULT CredentialRecords::DisconnectESE() {
    if (m_store) m_store->Close();
    return S_OK;
}

bool CredentialRecords::ListKeys(std::vector<CStringA>* keys) {
    keys->clear();
    if (!m_store) return false;
    auto guard = GuardStore();
    PointAtTick();
    // Whatever was already open and locked (a batch of this thread) stays so.
    const bool wasAttached = m_store->Attached();
    bool tookLock = false;
    bool listed = false;
    try {
        tookLock = m_store->Lock();
        if (m_store->Open() == 0) {
            for (CComBSTR key = m_store->MoveFirst(); key.m_str; key = m_store->MoveNext())
                keys->push_back(TrimRecordKey(CStringA(key.m_str)));
            listed = true;
        }
    } catch (const CMSESException&) {
        keys->clear();
    }
    if (!wasAttached) m_store->Close();
    // Unlocks only when this call's Lock succeeded, so a lock already held stays held.
    if (tookLock) m_store->Unlock();
    return listed;
}
