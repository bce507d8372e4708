// ATL's owning registry key. Texts are TCHAR, as in ATL: 8-bit in this project's builds.
#pragma once

#include <windows.h>
#include <ktmtypes.h>

namespace ATL {

// Only a pointer to it is held, so a declaration suffices.
class CAtlTransactionManager;

// Owns one open registry key in m_hKey and closes it on destruction; it can be moved but not
// copied, so one key is never closed by two objects.
class CRegKey {
public:
    CRegKey() noexcept : m_hKey(nullptr), m_samWOW64(0), m_pTM(nullptr) {}
    explicit CRegKey(HKEY hKey) noexcept : m_hKey(hKey), m_samWOW64(0), m_pTM(nullptr) {}
    // Takes the source's handle and leaves the source empty, so only this object closes it.
    CRegKey(CRegKey&& key) noexcept : m_hKey(key.Detach()), m_samWOW64(key.m_samWOW64), m_pTM(nullptr) {}
    CRegKey& operator=(CRegKey&& key) noexcept {
        if (this != &key) {
            Attach(key.Detach());
            m_samWOW64 = key.m_samWOW64;
        }
        return *this;
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() { Close(); }

    operator HKEY() const noexcept { return m_hKey; }

    // On success any key held before is closed and replaced; on failure the object keeps its old
    // key. The disposition is written even when the call fails. The WOW64 view bits of samDesired
    // are kept in m_samWOW64 so RecurseDeleteKey later opens subkeys in the same registry view.
    LONG Create(HKEY hKeyParent, LPCTSTR lpszKeyName, LPTSTR lpszClass = REG_NONE,
                DWORD dwOptions = REG_OPTION_NON_VOLATILE, REGSAM samDesired = KEY_READ | KEY_WRITE,
                LPSECURITY_ATTRIBUTES lpSecAttr = nullptr, LPDWORD lpdwDisposition = nullptr) noexcept {
        HKEY hKey = nullptr;
        DWORD dw = 0;
        LONG lRes = ::RegCreateKeyEx(hKeyParent, lpszKeyName, 0, lpszClass, dwOptions, samDesired, lpSecAttr, &hKey, &dw);
        if (lpdwDisposition) *lpdwDisposition = dw;
        if (lRes == ERROR_SUCCESS) {
            Close();
            m_hKey = hKey;
            m_samWOW64 = samDesired & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
        }
        return lRes;
    }
    // Same replacement rule as Create: the held key changes only on success.
    LONG Open(HKEY hKeyParent, LPCTSTR lpszKeyName, REGSAM samDesired = KEY_READ | KEY_WRITE) noexcept {
        HKEY hKey = nullptr;
        LONG lRes = ::RegOpenKeyEx(hKeyParent, lpszKeyName, 0, samDesired, &hKey);
        if (lRes == ERROR_SUCCESS) {
            Close();
            m_hKey = hKey;
            m_samWOW64 = samDesired & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
        }
        return lRes;
    }
    // Returns the RegCloseKey result, or ERROR_SUCCESS when nothing was held.
    LONG Close() noexcept {
        LONG lRes = ERROR_SUCCESS;
        if (m_hKey) {
            lRes = ::RegCloseKey(m_hKey);
            m_hKey = nullptr;
        }
        m_samWOW64 = 0;
        return lRes;
    }
    // Attaching the handle already held does not close it, which would otherwise leave the object
    // holding a closed handle.
    void Attach(HKEY hKey) noexcept {
        if (hKey != m_hKey) Close();
        m_hKey = hKey;
    }
    HKEY Detach() noexcept {
        HKEY hKey = m_hKey;
        m_hKey = nullptr;
        m_samWOW64 = 0;
        return hKey;
    }

    // Raw pass-through: *pnBytes is the buffer size in and the byte count out, and no type check
    // is made.
    LONG QueryValue(LPCTSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes) const noexcept {
        return ::RegQueryValueEx(m_hKey, pszValueName, nullptr, pdwType, static_cast<LPBYTE>(pData), pnBytes);
    }
    LONG SetValue(LPCTSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes) noexcept {
        return ::RegSetValueEx(m_hKey, pszValueName, 0, dwType, static_cast<const BYTE*>(pValue), nBytes);
    }

    // pnChars: in, the buffer size in characters; out, the characters copied (NUL included), or
    // needed when the result is ERROR_MORE_DATA. A value that is not a string, or that is stored
    // without its terminating NUL, gives ERROR_INVALID_DATA.
    LONG QueryStringValue(LPCTSTR pszValueName, LPTSTR pszValue, ULONG* pnChars) const noexcept {
        if (!pnChars) return ERROR_INVALID_PARAMETER;
        DWORD dwType = 0;
        const ULONG nCapacity = *pnChars;
        // The registry counts bytes, so the capacity is converted: 10 characters of a 1-byte TCHAR
        // give 10 bytes.
        ULONG nBytes = nCapacity * sizeof(TCHAR);
        *pnChars = 0;
        LONG lRes = ::RegQueryValueEx(m_hKey, pszValueName, nullptr, &dwType, reinterpret_cast<LPBYTE>(pszValue), &nBytes);
        // On ERROR_MORE_DATA nBytes holds the required size, so the caller learns how many
        // characters to allocate.
        if (lRes == ERROR_MORE_DATA) *pnChars = nBytes / sizeof(TCHAR);
        if (lRes != ERROR_SUCCESS) return lRes;
        if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
        // With no buffer the call only measured the value, so the size is reported without any
        // check on content.
        if (pszValue) {
            // A stored empty string of zero bytes comes back as "" counting 1 character, or as
            // ERROR_MORE_DATA asking for 1 when the buffer holds none. Otherwise the last copied
            // character must be NUL: "abc" stored as 4 bytes passes, the same 3 bytes without the
            // NUL fail.
            if (nBytes == 0) {
                if (nCapacity == 0) {
                    *pnChars = 1;
                    return ERROR_MORE_DATA;
                }
                pszValue[0] = 0;
                nBytes = sizeof(TCHAR);
            } else if (nBytes % sizeof(TCHAR) != 0 || pszValue[nBytes / sizeof(TCHAR) - 1] != 0) {
                return ERROR_INVALID_DATA;
            }
        }
        *pnChars = nBytes / sizeof(TCHAR);
        return ERROR_SUCCESS;
    }
    LONG SetStringValue(LPCTSTR pszValueName, LPCTSTR pszValue, DWORD dwType = REG_SZ) noexcept {
        // The written size counts the terminating NUL: "abc" in 8-bit builds is 4 bytes.
        if (!pszValue) return ERROR_INVALID_PARAMETER;
        return ::RegSetValueEx(m_hKey, pszValueName, 0, dwType, reinterpret_cast<const BYTE*>(pszValue),
                               (lstrlen(pszValue) + 1) * sizeof(TCHAR));
    }
    LONG QueryDWORDValue(LPCTSTR pszValueName, DWORD& dwValue) const noexcept {
        DWORD dwType = 0, dw = 0;
        ULONG nBytes = sizeof(DWORD);
        LONG lRes = ::RegQueryValueEx(m_hKey, pszValueName, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dw), &nBytes);
        if (lRes != ERROR_SUCCESS) return lRes;
        // A value of another type, or shorter than 4 bytes, fails and leaves dwValue untouched; a
        // longer one already fails inside RegQueryValueEx with ERROR_MORE_DATA.
        if (dwType != REG_DWORD || nBytes != sizeof(DWORD)) return ERROR_INVALID_DATA;
        dwValue = dw;
        return ERROR_SUCCESS;
    }
    LONG SetDWORDValue(LPCTSTR pszValueName, DWORD dwValue) noexcept {
        return ::RegSetValueEx(m_hKey, pszValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(DWORD));
    }
    LONG QueryBinaryValue(LPCTSTR pszValueName, void* pValue, ULONG* pnBytes) const noexcept {
        DWORD dwType = 0;
        // The type is checked only after the read, so pValue may already hold the bytes of a
        // non-binary value when ERROR_INVALID_DATA comes back.
        LONG lRes = ::RegQueryValueEx(m_hKey, pszValueName, nullptr, &dwType, static_cast<LPBYTE>(pValue), pnBytes);
        if (lRes != ERROR_SUCCESS) return lRes;
        return dwType == REG_BINARY ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    }
    LONG SetBinaryValue(LPCTSTR pszValueName, const void* pValue, ULONG nBytes) noexcept {
        return ::RegSetValueEx(m_hKey, pszValueName, 0, REG_BINARY, static_cast<const BYTE*>(pValue), nBytes);
    }

    LONG DeleteValue(LPCTSTR lpszValue) noexcept { return ::RegDeleteValue(m_hKey, lpszValue); }
    LONG DeleteSubKey(LPCTSTR lpszSubKey) noexcept { return ::RegDeleteKey(m_hKey, lpszSubKey); }
    // Deletes a subkey with everything below it.
    LONG RecurseDeleteKey(LPCTSTR lpszKey) noexcept {
        // The subkey is opened in the same WOW64 view this key was opened in.
        CRegKey key;
        LONG lRes = key.Open(m_hKey, lpszKey, KEY_READ | KEY_WRITE | m_samWOW64);
        if (lRes != ERROR_SUCCESS) return lRes;
        TCHAR szName[256];
        for (;;) {
            DWORD nChars = sizeof szName / sizeof szName[0];
            // Index 0 is asked each time because deleting a subkey moves the next one to the
            // front; ERROR_NO_MORE_ITEMS then means the key is empty.
            lRes = ::RegEnumKeyEx(key.m_hKey, 0, szName, &nChars, nullptr, nullptr, nullptr, nullptr);
            if (lRes == ERROR_NO_MORE_ITEMS) break;
            if (lRes != ERROR_SUCCESS) return lRes;
            lRes = key.RecurseDeleteKey(szName);
            if (lRes != ERROR_SUCCESS) return lRes;
        }
        // The handle is closed before the key itself is deleted through this parent.
        key.Close();
        return DeleteSubKey(lpszKey);
    }

    HKEY m_hKey;
    // The KEY_WOW64_32KEY/KEY_WOW64_64KEY bits of the last successful Create or Open; Close and
    // Detach clear them.
    REGSAM m_samWOW64;
    CAtlTransactionManager* m_pTM;
};

}  // namespace ATL
