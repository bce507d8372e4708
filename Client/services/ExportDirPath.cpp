/*
 * Checks that a path or a search pattern names a file directly in the export directory. Both entry
 * points share Validate, which refuses device prefixes, forbidden characters and device file names
 * before it looks at the folder. ResolveExportPath puts the export directory in front of a bare
 * name and then applies the same check.
 */
#include "ExportDirPath.h"

#include <string.h>

#include <initializer_list>

#include "PathUtils.h"
#include "RzUtils.h"

namespace {

CStringA Lower(CStringA text) {
    text.MakeLower();
    return text;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$ and CONOUT$, with any extension or trailing blanks
// and dots: Windows opens the device whatever folder is named in front of them.
bool IsDeviceName(const char* name) {
    // Examples: "nul.txt" and "COM1.log" are devices, while "com0" and "console" are not. The text
    // is cut at its first dot and then loses its trailing blanks.
    CStringA base(name);
    int dot = base.Find('.');
    if (dot >= 0) base = base.Left(dot);
    base.TrimRight(" ");
    base = Lower(base);
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (base == device) return true;
    if (base.GetLength() == 4 && (base.Left(3) == "com" || base.Left(3) == "lpt") && base[3] >= '1' && base[3] <= '9')
        return true;
    return false;
}

HRESULT Validate(const char* pszPath, bool pattern) {
    if (!pszPath) return E_INVALIDARG;
    const CStringA path(pszPath);
    if (path.Left(4) == "\\\\?\\" || path.Left(4) == "\\\\.\\" || path.Left(4) == "\\??\\") return E_INVALIDARG;
    for (int i = 0; i < path.GetLength(); ++i) {
        const char c = path[i];
        // A colon is allowed only at index 1, as in "C:\".
        if (c == '/' || (c == ':' && i != 1) || c == '<' || c == '>' || c == '"' || c == '|') return E_INVALIDARG;
        if ((c == '*' || c == '?') && !pattern) return E_INVALIDARG;
    }
    const int last = FindLastBackslash(path);
    if (IsDeviceName(path.Mid(last + 1))) return E_INVALIDARG;
    // A path with no backslash, or with one only at the very start, returns S_FALSE before the
    // folder check; a device name such as "nul" has already been refused by then.
    if (last <= 0) return S_FALSE;
    if (pattern && path.Left(last).FindOneOf("*?") >= 0) return E_INVALIDARG;

    CStringA exportDir;
    RzUtilsGetExportDir(&exportDir, true);
    // The folder keeps its trailing backslash. With export directory "C:\Exp\", the path
    // "C:\EXP\a.txt" passes, but "C:\Exp\sub\a.txt" fails because its folder is "C:\Exp\sub\".
    if (exportDir.IsEmpty() || Lower(path.Left(last + 1)) != Lower(exportDir)) return E_INVALIDARG;
    for (const char* parent : {"..\\", "\\..", "../", "/.."})
        if (path.Find(parent) >= 0) return E_INVALIDARG;
    return S_OK;
}

}  // namespace

HRESULT ValidateExportDirPath(const char* pszPath) { return Validate(pszPath, false); }

HRESULT ValidateExportDirPattern(const char* pszPattern) { return Validate(pszPattern, true); }

HRESULT ResolveExportPath(CStringA* pstrPath) {
    if (!pstrPath) return E_POINTER;
    if (pstrPath->Find('\\') < 0) {
        CStringA exportDir;
        RzUtilsGetExportDir(&exportDir, true);
        *pstrPath = exportDir + *pstrPath;
    }
    // With an empty export directory the name stays bare, and the check returns S_FALSE.
    return ValidateExportDirPath(*pstrPath);
}
