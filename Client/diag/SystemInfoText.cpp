/*
 * Turns Win32 machine queries into the text the report shows. Name lookups fall back to "Unknown",
 * and folder lookups give empty text when the result is unusable.
 */
#include "SystemInfoText.h"

#include <lmcons.h>

#include <vector>

CStringA GetComputerNameText() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Size in characters, including room for the terminating zero.
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? CStringA(name) : CStringA("Unknown");
}

CStringA GetUserNameText() {
    char name[UNLEN + 1] = {};
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? CStringA(name) : CStringA("Unknown");
}

CStringA GetSystemDirectoryText() {
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // The return value is the copied length when it fits. It is the needed size, at least
    // MAX_PATH, when the path is too long, which gives empty text. 0 on failure also gives empty
    // text.
    return n < MAX_PATH ? CStringA(folder, static_cast<int>(n)) : CStringA();
}

CStringA GetWindowsDirectoryText() {
    char folder[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    return n < MAX_PATH ? CStringA(folder, static_cast<int>(n)) : CStringA();
}

CStringA GetTempPathText(TempPathReader read) {
    char folder[MAX_PATH] = {};
    const DWORD n = read(MAX_PATH, folder);
    // A result below MAX_PATH is the copied length. Exactly MAX_PATH gives empty text, and 0
    // (failure) does too.
    if (n <= MAX_PATH) return CStringA(folder, static_cast<int>(n < MAX_PATH ? n : 0));
    // Too long for the usual buffer: n is the size it needs.
    std::vector<char> whole(65536);
    const DWORD m = read(static_cast<DWORD>(whole.size()), whole.data());
    // The text is kept only when the second read reports a length below 65,536.
    return m < whole.size() ? CStringA(whole.data(), static_cast<int>(m)) : CStringA();
}

CStringA GetProcessorCountText(const SYSTEM_INFO& info) { return FormatLong(static_cast<long>(info.dwNumberOfProcessors)); }

CStringA FormatLong(long value) {
    CStringA text;
    text.Format("%ld", value);
    return text;
}

CStringA MemoryText(DWORDLONG ullAvailable, DWORDLONG ullTotal) {
    CStringA text;
    // Shifting right by 20 divides by 1,048,576 and truncates: 3,221,225,472 bytes print as 3072.
    text.Format("%I64u/%I64u", ullAvailable >> 20, ullTotal >> 20);
    return text;
}
