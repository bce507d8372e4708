// The conversion of a store of the older file format (read through WMX.DLL) into the database.
#include <exception>
#include <set>
#include <string>

#include "CWmxLibrary.h"
#include "CredentialRecords.h"
#include "PathUtils.h"
#include "RzUtils.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;
// Each record's key: an error-level line is flushed at once, which would cost more than the
// conversion itself; the outcome is logged at error level.
const CorvLogLevel kLogProgress = 0x20000001;

const char kPreconvertName[] = "KelSSO.PRECONVERT";

void LogOpenFailure(const char* what, const CStringA& path, long result) {
    RzUtilsLog(kLogFailure, "CEFS::DBTOESE: %s %s, WMX error = %ld (%s)", what, path.GetString(), result,
               CWmxLibrary::ResultText(-result));
}

}  // namespace

CStringA PreconvertPath(const CStringA& conversionPath) {
    return conversionPath.Left(conversionPath.ReverseFind('\\') + 1) + kPreconvertName;
}

int CredentialRecords::RefreshStore(bool createIfMissing) {
    if (!m_store) return 0;
    auto guard = m_store->Guard();
    PointAtTick();
    return m_store->Refresh(createIfMissing);
}

long CredentialRecords::ParseNarrowRecordBuffer(const CStringA& record, CComBSTR* value) {
    if (record.IsEmpty()) return kRecordNotFoundStatus;
    CStringA valuePart;
    SplitRecordBuffer(record, m_keyLength, &m_currentKey, &valuePart);
    if (value) value->Attach(valuePart.AllocSysString());
    return 0;
}

HRESULT CredentialRecords::ConvertOlderStore(CWmxLibrary& library, const CStringA& conversionPath,
                                             long* olderStoreHandle) {
    if (!m_store) return E_ACCESSDENIED;
    auto guard = m_store->Guard();
    PointAtTick();
    const CStringA preconvert = PreconvertPath(conversionPath);
    bool tookLock = false;
    try {
        tookLock = m_store->Lock();
    } catch (const std::exception&) {
        return E_ACCESSDENIED;
    }
    // Releases the mutex when the conversion ends however it ends.
    struct Release {
        CMSESE* store;
        bool took;
        ~Release() {
            if (took) store->Unlock();
        }
    } release{m_store, tookLock};

    // Nothing is touched unless the file in place is an older store that can be read.
    long handle = library.Open(conversionPath, WMX_MODE_SHARED_READ);
    if (handle < 1) {
        LogOpenFailure("no older store at", conversionPath, handle);
        return handle == -WMX_ERR_FOREIGN || handle == -WMX_ERR_IO ? S_OK : E_ACCESSDENIED;
    }
    library.Close(handle);

    if (!MoveFileExA(conversionPath, preconvert, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RzUtilsLogError(GetLastError(), kLogFailure, "CEFS::DBTOESE: MoveFileEx(%s, %s)", conversionPath.GetString(),
                        preconvert.GetString());
        return E_ACCESSDENIED;
    }
    auto renameBack = [&] {
        if (!MoveFileExA(preconvert, conversionPath, MOVEFILE_WRITE_THROUGH))
            RzUtilsLogError(GetLastError(), kLogFailure, "CEFS::DBTOESE: MoveFileEx(%s, %s)", preconvert.GetString(),
                            conversionPath.GetString());
    };
    RzUtilsLog(kLogFailure, "CEFS::DBTOESE");

    const CStringA database = m_store->DatabasePath();
    bool created = false;
    const OlderStoreCopy copy = CopyOlderStore(library, preconvert, olderStoreHandle, &created);
    if (copy == OlderStoreCopy::NotOpened) {
        renameBack();
        return E_ACCESSDENIED;
    }
    if (copy == OlderStoreCopy::NotCopied) {
        // Back as it was: the database made for the conversion goes (unless something was stored in
        // it meanwhile), and the older file returns to its name.
        m_store->Close();
        m_store->ClearCache();
        bool empty = false;
        try {
            empty = m_store->Open() == 0 && CountRecords() == 0;
        } catch (const std::exception&) {
            empty = false;
        }
        m_store->Close();
        if (created && empty) DeleteFileA(database);
        if (!FileExists(conversionPath)) renameBack();
        return E_ACCESSDENIED;
    }
    return S_OK;
}

CredentialRecords::OlderStoreCopy CredentialRecords::CopyOlderStore(CWmxLibrary& library, const CStringA& olderPath,
                                                                    long* olderStoreHandle, bool* created) {
    *created = false;
    const long handle = library.Open(olderPath, WMX_MODE_SHARED_READ);
    if (olderStoreHandle) *olderStoreHandle = handle;
    if (handle < 1) {
        LogOpenFailure("cannot open", olderPath, handle);
        return OlderStoreCopy::NotOpened;
    }

    // The database: created when missing (as it is when the older file sat in its place).
    *created = !FileExists(m_store->DatabasePath());
    m_store->ClearCache();
    bool converted = m_store->Refresh(true) == 0 && !m_store->LastRefreshFailed() && m_store->BeginBatch();
    size_t stored = 0;
    if (converted) {
        // Keys already in the database: none in a new one, so its index need not be asked.
        const bool hadRecords = !*created && m_store->CachedRecordCount() > 0;
        std::set<std::string> seen;
        std::string bytes;
        for (bool more = library.GetFirst(handle, &bytes); more; more = library.GetNext(handle, &bytes)) {
            const CStringA record(bytes.data(), static_cast<int>(bytes.size()));
            m_currentKey.Empty();
            ParseNarrowRecordBuffer(record, nullptr);
            const CStringA key = TrimRecordKey(m_currentKey);
            RzUtilsLog(kLogProgress, "CEFS::DBTOESE: currkey %s", key.GetString());
            if (key.IsEmpty()) continue;
            CComBSTR buffer;
            buffer.Attach(record.AllocSysString());
            const char* refused = nullptr;
            if (bytes.find('\0') != std::string::npos)
                refused = "holds a zero byte";
            else if (!buffer.m_str || key.GetLength() > kMaxStoredKeyLength ||
                     static_cast<int>(buffer.Length()) > kMaxRecordBufferLength)
                refused = "is too long for the database";
            else if (!seen.insert(std::string(NormalizedRecordKey(key).GetString())).second ||
                     (hadRecords && m_store->RecordExists(key)))
                refused = "has the key of a record already stored";
            if (refused) {
                RzUtilsLog(kLogFailure, "CEFS::DBTOESE: the record of %s %s; it stays in %s only", key.GetString(),
                           refused, kPreconvertName);
                continue;
            }
            if (m_store->InsertKey(key, buffer) != 0) {
                converted = false;
                break;
            }
            ++stored;
        }
        if (converted)
            converted = m_store->EndBatch();
        else
            m_store->RollbackBatch();
        // Both released the mutex; what follows happens under it as well (a failure leaves it
        // released, and the caller's Unlock then does nothing).
        try {
            m_store->Lock();
        } catch (const std::exception&) {
        }
    }
    library.Close(handle);
    if (!converted) {
        RzUtilsLog(kLogFailure, "CEFS::DBTOESE: conversion failed, nothing converted");
        return OlderStoreCopy::NotCopied;
    }
    RzUtilsLog(kLogFailure, "CEFS::DBTOESE: conversion done, %lu records", static_cast<unsigned long>(stored));
    return OlderStoreCopy::Copied;
}
