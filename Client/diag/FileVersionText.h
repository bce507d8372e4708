// The "FileVersion" text of a program's version resource, in the first language and code page
// its translation table names.
#pragma once

#include <atlstr.h>

// False, with *pstrVersion untouched, when the file has no version resource, its translation
// table holds no whole entry, or the text is missing or empty.
bool GetFileVersionText(const char* pszPath, CStringA* pstrVersion);
