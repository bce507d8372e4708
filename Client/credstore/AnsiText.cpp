/*
 * Converts a BSTR to the thread's ANSI code page and accepts the result only when converting it
 * back yields exactly the same UTF-16 text, zeroing the temporary copies before they are freed.
 */
#include "AnsiText.h"

#include <wchar.h>

#include <vector>

bool ToAnsiExactly(BSTR wide, CStringA* text) {
    text->Empty();
    const int length = wide ? static_cast<int>(SysStringLen(wide)) : 0;
    if (length == 0) return true;
    // An embedded NUL is refused because the narrow text would appear to end there.
    if (wmemchr(wide, L'\0', static_cast<size_t>(length))) return false;
    const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    CStringA narrow;
    WideCharToMultiByte(CP_THREAD_ACP, 0, wide, length, narrow.GetBuffer(bytes), bytes, nullptr, nullptr);
    narrow.ReleaseBufferSetLength(bytes);
    // Exact when the text comes back as it was given.
    std::vector<wchar_t> back(static_cast<size_t>(length) + 1);
    const int chars = MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, narrow.GetString(), bytes,
                                          back.data(), length + 1);
    // Both the character count and every character must come back unchanged. For example, a letter
    // the code page lacks returns as "?" or a look-alike and fails here.
    const bool exact = chars == length && wmemcmp(back.data(), wide, static_cast<size_t>(length)) == 0;
    SecureZeroMemory(back.data(), back.size() * sizeof(wchar_t));
    if (!exact) {
        SecureZeroMemory(narrow.GetBuffer(), static_cast<size_t>(narrow.GetLength()));
        return false;
    }
    *text = narrow;
    SecureZeroMemory(narrow.GetBuffer(), static_cast<size_t>(narrow.GetLength()));
    return true;
}
