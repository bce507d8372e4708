// The export-directory path rule: every path that the request queue and the export-directory
// objects touch must name a file directly inside the export directory.
#pragma once

#include <windows.h>

#include <atlstr.h>

// S_OK for a path whose folder (up to its last "\") is the export directory (RzUtilsGetExportDir,
// expanded, compared without regard to case by the system code page's characters) and that
// holds no parent-folder part; S_FALSE, unchecked, for a path with no "\" after its first
// character; E_INVALIDARG otherwise. Refused whatever its folder: "/", a ":" other than a drive's,
// a DOS device name as the file name, the "\\?\" and "\\.\" forms, and wildcards.
HRESULT ValidateExportDirPath(const char* pszPath);

// The same rule for a search pattern: "*" and "?" are allowed in the file name.
HRESULT ValidateExportDirPattern(const char* pszPattern);

// A name without "\" gets the export directory in front of it; then the path rule.
HRESULT ResolveExportPath(CStringA* pstrPath);
