// Starting a downloaded update program only when its Authenticode signature verifies.
#pragma once

#include <windows.h>

// Opens the file so that nobody can change or delete it, verifies its code signature through
// that handle (no user interface, no revocation check) and, when it verifies, starts it as a
// program without a command line and without handing it any of this process's handles; the
// file stays locked until the start has returned. A file that does not verify is deleted.
// S_OK when the program was started; else the failure (each is logged).
HRESULT StartVerifiedProgram(const char* pszPath);

// WinVerifyTrust's result for the open file (ERROR_SUCCESS when the signature verifies).
LONG VerifyFileSignature(HANDLE hFile, const wchar_t* pwszPath);
