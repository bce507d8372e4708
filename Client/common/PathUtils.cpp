/*
 * Path helpers over 8-bit strings. The backslash scanners step over double-byte characters, so a
 * trail byte equal to '\' is never taken for a separator, and folder creation and folder
 * extraction build on them. Expansion repeats environment and known-folder substitution until a
 * pass changes nothing, then maps UNC paths to drive letters. The exported functions run their
 * bodies through CatchAtBoundary under their own names.
 */
#include "PathUtils.h"

#include <shlobj.h>
#include <string.h>

#include "CatchAtBoundary.h"
#include "NetworkDrive.h"

namespace {

// Environment expansion and folder names fit in this many characters, NUL included.
const DWORD kExpandChars = 261;

// A path that keeps expanding into itself stops growing at kExpandChars; this caps the passes.
const int kMaxExpandPasses = 64;

bool GetShellFolder(int csidl, CStringA* pstrFolder) {
    char folder[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return false;
    *pstrFolder = folder;
    return true;
}

// Replaces the first "%NAME%" token by its shell folder when NAME is one the shell knows.
void ExpandKnownFolderToken(CStringA& strPath) {
    static const struct {
        const char* token;
        int csidl;
    } kFolders[] = {
        {"%APPDATA%", CSIDL_APPDATA},
        {"%ProgramFiles%", CSIDL_PROGRAM_FILES},
        {"%windir%", CSIDL_WINDOWS},
    };
    int first = strPath.Find('%');
    if (first < 0) return;
    int second = strPath.Find('%', first + 1);
    if (second < 0) return;
    // The token keeps both percent signs, e.g. "%APPDATA%" from "%APPDATA%\x". Only the first pair
    // of percent signs is examined.
    CStringA token = strPath.Mid(first, second - first + 1);
    for (const auto& known : kFolders) {
        if (token.CompareNoCase(known.token) != 0) continue;
        CStringA folder;
        // "%windir%\system32" becomes the Windows folder followed by "\system32". When the folder
        // lookup fails, the path stays as it was.
        if (GetShellFolder(known.csidl, &folder)) strPath = strPath.Left(first) + folder + strPath.Mid(second + 1);
        return;
    }
}

}  // namespace

int FindLastBackslash(const char* pszText, UINT codePage) {
    if (!pszText) return -1;
    int last = -1;
    for (const char* p = pszText; *p; ++p) {
        // A lead byte followed by a non-NUL byte skips the pair. A lead byte at the very end is
        // checked as a single byte.
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\') last = static_cast<int>(p - pszText);
    }
    return last;
}

bool RzUtilsCreateDirectoryPath(const char* pszPath) {
    return CatchAtBoundary<bool>("RzUtilsCreateDirectoryPath", false, false, [&]() -> bool {
        if (!pszPath) return false;
        if (CreateDirectoryA(pszPath, nullptr)) return true;
        // Only a missing parent is worth recursing for, and paths shorter than 4 characters, such
        // as "C:\", stop here.
        if (GetLastError() != ERROR_PATH_NOT_FOUND || strlen(pszPath) < 4) return false;
        int last = FindLastBackslash(pszPath);
        // last >= 3 keeps the recursion from trying a drive root. "C:\a\b" first creates "C:\a",
        // then "C:\a\b". The recursive result is ignored; the final creation decides the answer.
        if (last >= 3) RzUtilsCreateDirectoryPath(CStringA(pszPath, last));
        return CreateDirectoryA(pszPath, nullptr) != FALSE;
    });
}

bool RzUtilsGetFolderOfPath(const CStringA& strPath, bool bLeaveOutSeparator, CStringA* pstrFolder) {
    return CatchAtBoundary<bool>("RzUtilsGetFolderOfPath", false, false, [&]() -> bool {
        int last = FindLastBackslash(strPath);
        // "C:\" has its last backslash at index 2, so it gives false.
        if (last < 3 || !pstrFolder) return false;
        *pstrFolder = strPath.Left(bLeaveOutSeparator ? last : last + 1);
        return true;
    });
}

void RzUtilsExpandPath(CStringA& strPath) {
    CatchAtBoundary("RzUtilsExpandPath", [&] {
        // A failed or oversized expansion leaves the string unchanged for that pass. A pass with
        // no change from the environment then tries one known-folder token, and a pass with no
        // change at all ends the loop.
        for (int pass = 0; pass < kMaxExpandPasses; ++pass) {
            const CStringA original = strPath;
            char expanded[kExpandChars] = {};
            DWORD n = ExpandEnvironmentStringsA(strPath, expanded, kExpandChars);
            if (n != 0 && n <= kExpandChars) strPath = expanded;
            if (strPath == original && !strPath.IsEmpty()) ExpandKnownFolderToken(strPath);
            if (strPath == original) break;
        }
        // Only paths starting with two backslashes are mapped to drive letters.
        if (strncmp(strPath, "\\\\", 2) == 0) {
            CStringA drivePath;
            if (UNCPathToDrivePath(strPath, &drivePath)) strPath = drivePath;
        }
    });
}

bool RzUtilsFoldProgramFilesPath(CStringA& strPath) {
    CStringA folder;
    if (!GetShellFolder(CSIDL_PROGRAM_FILES, &folder) || folder.IsEmpty()) return false;
    if (strPath.GetLength() < folder.GetLength()) return false;
    if (strPath.Left(folder.GetLength()).CompareNoCase(folder) != 0) return false;
    // "C:\Program Files\App\x.exe" becomes "%ProgramFiles%\App\x.exe".
    strPath = "%ProgramFiles%" + strPath.Mid(folder.GetLength());
    return true;
}

bool FileExists(const char* pszPath) {
    DWORD attributes = GetFileAttributesA(pszPath);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CStringA SetFileAside(const char* pszPath, const char* pszLabel) {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    CStringA stem;
    stem.Format("%s.%s-%04u%02u%02u-%02u%02u%02u", pszPath, pszLabel, now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
    // Up to 100 names are tried. Only "already exists" errors go on to the next suffix; any other
    // error ends the attempt with an empty result.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        CStringA aside = stem;
        if (attempt > 1) aside.AppendFormat("-%d", attempt);
        if (MoveFileExA(pszPath, aside, MOVEFILE_WRITE_THROUGH)) return aside;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            SetLastError(error);
            return CStringA();
        }
    }
    // All 100 names were taken, so this reports ERROR_ALREADY_EXISTS.
    SetLastError(ERROR_ALREADY_EXISTS);
    return CStringA();
}

unsigned long GetFileSizeByName(const char* pszPath) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pszPath, &data);
    // Only the first match's size is used, and the search handle is closed at once.
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    return data.nFileSizeLow;
}

int ReplaceBackslashWithDash(CStringA& strText, UINT codePage) {
    return CatchAtBoundary<int>("ReplaceBackslashWithDash", 0, 0, [&]() -> int {
        int replaced = 0;
        // Works in place on the string's buffer, one byte at a time.
        char* p = strText.GetBuffer();
        for (; *p; ++p) {
            if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*p)) && p[1]) {
                ++p;
                continue;
            }
            if (*p == '\\') {
                *p = '-';
                ++replaced;
            }
        }
        // The length is passed unchanged because replacing one byte with another never changes the
        // count.
        strText.ReleaseBufferSetLength(strText.GetLength());
        return replaced;
    });
}
