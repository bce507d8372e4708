/*
 * Loads a file's whole version resource into a buffer and takes the first language and code-page
 * pair from its translation table. It then queries that pair's FileVersion string and returns it
 * up to its first zero byte.
 */
#include "FileVersionText.h"

#include <windows.h>

#include <string.h>

#include <vector>

bool GetFileVersionText(const char* pszPath, CStringA* pstrVersion) {
    if (!pszPath || !*pszPath || !pstrVersion) return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(pszPath, &handle);
    if (size == 0) return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(pszPath, 0, size, block.data())) return false;

    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* table = nullptr;
    UINT tableSize = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &table, &tableSize) || !table ||
        tableSize < sizeof(Translation))
        return false;
    Translation first;
    memcpy(&first, table, sizeof first);

    char query[256];
    // For example, language 0x0409 and code page 0x04b0 give
    // "\\StringFileInfo\\040904b0\\FileVersion".
    _snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", first.language, first.codePage);
    query[sizeof query - 1] = 0;
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query, &text, &length) || !text || length == 0) return false;
    const char* value = static_cast<const char*>(text);
    // Bounded by length, so a value with no zero byte is still read only within the block.
    const int n = static_cast<int>(strnlen(value, length));
    if (n == 0) return false;
    *pstrVersion = CStringA(value, n);
    return true;
}
