// Folder chains, folder parts, environment references and file facts of 8-bit paths.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "CorvCliApi.h"

// Creates the folder and its missing parents; true only when the last creation succeeded (so an
// existing folder gives false).
CORVCLI_API bool RzUtilsCreateDirectoryPath(const char* pszPath);

// The text up to and with its last "\" (without it when bLeaveOutSeparator). False, with the
// result untouched, when there is no "\" or the last one stands at index 0, 1 or 2.
CORVCLI_API bool RzUtilsGetFolderOfPath(const CStringA& strPath, bool bLeaveOutSeparator, CStringA* pstrFolder);

// Expands environment references, and "%APPDATA%", "%ProgramFiles%" and "%windir%" even when the
// environment lacks them, until nothing changes; then maps a "\\server" path to a drive.
CORVCLI_API void RzUtilsExpandPath(CStringA& strPath);

// Replaces a leading Program Files folder (any case) by "%ProgramFiles%"; true when it did.
bool RzUtilsFoldProgramFilesPath(CStringA& strPath);

// True when the path's attributes can be read and it is not a folder.
CORVCLI_API bool FileExists(const char* pszPath);

// Moves a file to a new name beside it, "<file>.<label>-<local time>", with "-2", "-3", ... when
// that name is taken: never over another file. The new name, or empty (GetLastError tells why)
// when the file could not be moved.
CORVCLI_API CStringA SetFileAside(const char* pszPath, const char* pszLabel);

// The low 32 bits of the size of the first file matching the path (wildcards allowed); 0 if none.
unsigned long GetFileSizeByName(const char* pszPath);

// Turns every "\" into "-", stepping over double-byte characters of the code page; returns how
// many it replaced.
CORVCLI_API int ReplaceBackslashWithDash(CStringA& strText, UINT codePage = CP_ACP);

// Index of the last "\" of the text (stepping over double-byte characters), or -1.
int FindLastBackslash(const char* pszText, UINT codePage = CP_ACP);
