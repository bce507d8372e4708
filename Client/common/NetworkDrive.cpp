/*
 * Resolves a UNC path by listing the connected disk resources, buffer by buffer, and testing each
 * one with MatchUNCPathToConnection; the first match ends the search. An enumeration failure is
 * logged, with the provider's extended error when the code is ERROR_EXTENDED_ERROR. Such a failure
 * then gives false, just as a path that no drive matches does.
 */
#include "NetworkDrive.h"

#include <winnetwk.h>

#include <memory>

#include "RzUtils.h"

namespace {

const CorvLogLevel kLogError = 0x800;
const CorvLogLevel kLogNotFound = 0x10000800;
const CorvLogLevel kLogResolved = 0x30000800;

// The enumeration buffer; as many entries as fit are asked for at a time.
const DWORD kEnumBufferBytes = 16384;

struct EnumCloser {
    typedef HANDLE pointer;
    void operator()(HANDLE h) const { WNetCloseEnum(h); }
};

void LogWNetFailure(DWORD error, const char* pszCall) {
    RzUtilsLogError(error, kLogError, "UNCPathToDrivePath() %s", pszCall);
    if (error == ERROR_EXTENDED_ERROR) LogWNetExtendedError();
}

}  // namespace

bool MatchUNCPathToConnection(const char* pszPath, const char* pszLocalName, const char* pszRemoteName,
                              CStringA* pstrDrivePath) {
    // A connection with an empty local name, which has no drive letter, never matches.
    if (!pszPath || !pszLocalName || !*pszLocalName || !pszRemoteName || !pstrDrivePath) return false;
    CStringA remote(pszRemoteName);
    // Trailing backslashes are dropped, so "\\srv\share\" and "\\srv\share" compare alike.
    remote.TrimRight('\\');
    if (remote.IsEmpty()) return false;
    CStringA path(pszPath);
    if (path.GetLength() < remote.GetLength()) return false;
    CStringA head = path.Left(remote.GetLength());
    // MakeLower changes both strings in place; both are local copies.
    if (head.MakeLower() != remote.MakeLower()) return false;
    // "\\srv\share" is a connection to that share only, not to "\\srv\share2".
    if (path.GetLength() > remote.GetLength() && path[remote.GetLength()] != '\\') return false;
    *pstrDrivePath = CStringA(pszLocalName) + path.Mid(remote.GetLength());
    return true;
}

bool UNCPathToDrivePath(const char* pszPath, CStringA* pstrDrivePath) {
    HANDLE hEnum = nullptr;
    DWORD rc = WNetOpenEnumA(RESOURCE_CONNECTED, RESOURCETYPE_DISK, 0, nullptr, &hEnum);
    if (rc != NO_ERROR) {
        LogWNetFailure(rc, "WNetOpenEnum()");
        return false;
    }
    std::unique_ptr<HANDLE, EnumCloser> closer(hEnum);
    std::unique_ptr<DWORD[]> buffer(new DWORD[kEnumBufferBytes / sizeof(DWORD)]);
    for (;;) {
        memset(buffer.get(), 0, kEnumBufferBytes);
        // 0xFFFFFFFF asks for as many entries as fit in the buffer; on return, count holds how
        // many arrived.
        DWORD count = 0xFFFFFFFF;
        DWORD size = kEnumBufferBytes;
        rc = WNetEnumResourceA(hEnum, &count, buffer.get(), &size);
        // ERROR_NO_MORE_ITEMS is the normal end of the enumeration and is not logged as an error.
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != NO_ERROR) {
            LogWNetFailure(rc, "WNetEnumResource()");
            break;
        }
        // The entries and their strings are read here, before the next WNetEnumResource call
        // refills the buffer.
        const NETRESOURCEA* entries = reinterpret_cast<const NETRESOURCEA*>(buffer.get());
        for (DWORD i = 0; i < count; ++i) {
            if (!MatchUNCPathToConnection(pszPath, entries[i].lpLocalName, entries[i].lpRemoteName, pstrDrivePath))
                continue;
            RzUtilsLog(kLogResolved, "Resolved UNC path '%s' to drive-letter path '%s'.", pszPath,
                       pstrDrivePath->GetString());
            return true;
        }
    }
    RzUtilsLog(kLogNotFound, "No Drive found matching UNC path '%s'.", pszPath ? pszPath : "");
    return false;
}

void LogWNetExtendedError() {
    DWORD code = 0;
    char description[1024] = {};
    char provider[512] = {};
    // When the extended error itself cannot be fetched, nothing is logged.
    if (WNetGetLastErrorA(&code, description, sizeof description, provider, sizeof provider) != NO_ERROR) return;
    RzUtilsLog(kLogError, "WNet extended error %lu: %s (provider %s)", code, description, provider);
}
