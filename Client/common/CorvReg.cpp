/*
 * Wraps one registry key under a root chosen at construction, the current user's hive by default.
 * The key opens lazily at CORV_REG_KEY on the first read or write, or at the path given to
 * OpenExisting or OpenForWrite, and stays open until Close, SetRoot or destruction; opening a
 * different path closes the current key first. Reads check each value's type and size, and string
 * reads try a small stack buffer before reading at the full reported size.
 */
#include "RzUtils.h"

#include <string.h>

#include <memory>
#include <new>

#include "CatchAtBoundary.h"

namespace {

// Strings up to this many bytes, NUL included, are read without asking for their size first.
const DWORD kShortStringBytes = 127;

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

CCorvReg::CCorvReg() : CCorvReg(HKEY_CURRENT_USER) {}

CCorvReg::CCorvReg(HKEY hRoot) : m_hKey(nullptr), m_samWOW64(0), m_pTM(nullptr), m_hRoot(hRoot) {}

CCorvReg::~CCorvReg() { Close(); }

long CCorvReg::Close() {
    // The path is forgotten even when no key was open.
    m_strPath.Empty();
    if (!m_hKey) return ERROR_SUCCESS;
    long rc = RegCloseKey(m_hKey);
    m_hKey = nullptr;
    return rc;
}

void CCorvReg::SetRoot(HKEY hRoot) {
    Close();
    m_hRoot = hRoot;
}

long CCorvReg::OpenExisting(const char* pszPath, unsigned long samDesired) {
    return CatchAtBoundary<long>("CCorvReg::OpenExisting", ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE, [&]() -> long {
        if (!pszPath) return ERROR_INVALID_PARAMETER;
        // Asking again for the same path reuses the open handle; any other path closes it first.
        if (!m_strPath.IsEmpty() && m_strPath != pszPath) Close();
        m_strPath = pszPath;
        // Returns success with the existing handle whatever access it was opened with, so
        // samDesired is ignored in this case.
        if (m_hKey) return ERROR_SUCCESS;
        return RegOpenKeyExA(m_hRoot, pszPath, 0, samDesired | m_samWOW64, &m_hKey);
    });
}

long CCorvReg::OpenForWrite(const char* pszPath) {
    return CatchAtBoundary<long>("CCorvReg::OpenForWrite", ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE, [&]() -> long {
        if (!pszPath) return ERROR_INVALID_PARAMETER;
        if (!m_strPath.IsEmpty() && m_strPath != pszPath) Close();
        m_strPath = pszPath;
        if (m_hKey) return ERROR_SUCCESS;
        DWORD disposition = 0;
        // Creates the key and any missing parent keys, opened for reading and writing.
        return RegCreateKeyExA(m_hRoot, pszPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE | m_samWOW64, nullptr, &m_hKey, &disposition);
    });
}

long CCorvReg::GetDWORDValue(const char* pszName, unsigned long* pdwValue) {
    if (!pdwValue) return ERROR_INVALID_PARAMETER;
    if (!m_hKey) {
        // Without an open key the default key is opened for reading; this also records its path,
        // so a later open of another path closes it.
        long rc = OpenExisting(CORV_REG_KEY, KEY_READ);
        if (rc != ERROR_SUCCESS) return rc;
    }
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    long rc = RegQueryValueExA(m_hKey, pszName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // A value of another type or size is refused as invalid data rather than misread; a value
    // longer than four bytes reports ERROR_MORE_DATA and is refused the same way.
    if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof value)))
        return ERROR_INVALID_DATA;
    if (rc != ERROR_SUCCESS) return rc;
    *pdwValue = value;
    return ERROR_SUCCESS;
}

long CCorvReg::GetStringValue(const char* pszName, CStringA* pstrValue) {
    return CatchAtBoundary<long>("CCorvReg::GetStringValue", ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE, [&]() -> long {
        if (!pstrValue) return ERROR_INVALID_PARAMETER;
        if (!m_hKey) {
            long rc = OpenExisting(CORV_REG_KEY, KEY_READ);
            if (rc != ERROR_SUCCESS) return rc;
        }
        char shortBuffer[kShortStringBytes + 1] = {};
        DWORD type = REG_NONE;
        // One byte less than the buffer is offered, so the zero-filled spare byte terminates a
        // short string stored without its NUL.
        DWORD size = kShortStringBytes;
        long rc = RegQueryValueExA(m_hKey, pszName, nullptr, &type, reinterpret_cast<BYTE*>(shortBuffer), &size);
        if (rc == ERROR_SUCCESS) {
            // The type is checked only after the read, so a binary value of up to 127 bytes is
            // refused here.
            if (!IsStringType(type)) return ERROR_INVALID_DATA;
            *pstrValue = shortBuffer;
            return ERROR_SUCCESS;
        }
        if (rc != ERROR_MORE_DATA) return rc;

        // A long value: read it again into a buffer of the size the registry reported. The data
        // must hold its own NUL; the spare byte only keeps the buffer terminated.
        DWORD reported = size;
        // Zero-filled with a spare byte; nothrow turns an allocation failure into
        // ERROR_OUTOFMEMORY.
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[reported + 1]());
        if (!buffer) return ERROR_OUTOFMEMORY;
        size = reported;
        // A value that grew between the two reads fails here with ERROR_MORE_DATA, and that code
        // is returned.
        rc = RegQueryValueExA(m_hKey, pszName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.get()), &size);
        if (rc != ERROR_SUCCESS) return rc;
        if (!IsStringType(type) || size > reported || !memchr(buffer.get(), 0, size)) return ERROR_INVALID_DATA;
        *pstrValue = buffer.get();
        return ERROR_SUCCESS;
    });
}

long CCorvReg::SetDWORDValue(const char* pszName, unsigned long dwValue) {
    if (!m_hKey) {
        long rc = OpenForWrite(CORV_REG_KEY);
        if (rc != ERROR_SUCCESS) return rc;
    }
    DWORD value = dwValue;
    return RegSetValueExA(m_hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

long CCorvReg::SetStringValue(const char* pszName, const char* pszValue, unsigned long dwType) {
    if (!m_hKey) {
        long rc = OpenForWrite(CORV_REG_KEY);
        if (rc != ERROR_SUCCESS) return rc;
    }
    // The key is opened, and created if needed, before the null check, so a null value can still
    // create it.
    if (!pszValue) return ERROR_INVALID_DATA;
    // The terminating NUL is stored as part of the data.
    return RegSetValueExA(m_hKey, pszName, 0, dwType, reinterpret_cast<const BYTE*>(pszValue),
                          static_cast<DWORD>(strlen(pszValue) + 1));
}

long CCorvReg::DeleteValue(const char* pszName) {
    // The key is opened, and created if needed, only to delete from it; any failure to open gives
    // ERROR_PATH_NOT_FOUND, whatever its cause.
    if (!m_hKey) OpenForWrite(CORV_REG_KEY);
    if (!m_hKey) return ERROR_PATH_NOT_FOUND;
    return RegDeleteValueA(m_hKey, pszName);
}
