/*
 * Finds a running monitor window by class, title and the program file its process runs, then sends
 * it command lines or terminates its process. FindMonitorWindow walks every matching top-level
 * window and accepts one only when ProgramOfWindow and SameProgramPath agree with the expected
 * program. Paths are compared in UTF-16 after widening from the system code page, resolving
 * relative and short forms only when a plain case-insensitive comparison fails. SendMonitorCommand
 * sorts the reply into acknowledged, refused or unanswered, and the acknowledgement wait can be
 * overridden per user in the registry.
 */
#include "MonitorLink.h"

#include "ScopedHandle.h"

const char kMonitorWindowClass[] = "CORVExportMonitor";
const char kMonitorWindowTitle[] = "Corvanelink Export Monitor";
const char kMonitorAckTimeoutValue[] = "TestMonitorAckTimeoutMs";

namespace {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";

// The full, long form of a path; the path itself when the file system cannot say.
std::wstring LongFullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    // On success n is the length without terminator; when the buffer is too small it is the size
    // needed, so only n < size means the text fit.
    DWORD n = GetFullPathNameW(path.c_str(), ARRAYSIZE(full), full, nullptr);
    std::wstring result = (n > 0 && n < ARRAYSIZE(full)) ? std::wstring(full) : path;
    wchar_t longPath[MAX_PATH * 2] = {};
    // Fails for a path that does not exist, leaving the full form as the result.
    n = GetLongPathNameW(result.c_str(), longPath, ARRAYSIZE(longPath));
    return (n > 0 && n < ARRAYSIZE(longPath)) ? std::wstring(longPath) : result;
}

bool IsRegularFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring Widen(const char* pszText) {
    int n = MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
    // n counts the terminator, so 1 is an empty text and 0 a failed conversion; both give an empty
    // string.
    if (n <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, pszText, -1, &wide[0], n);
    // Drops the terminator written into the last slot.
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::wstring Trimmed(const std::wstring& text) {
    // Only spaces and tabs are trimmed here.
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

UINT MonitorAckTimeoutMs(UINT defaultMs) {
    DWORD value = 0, cb = sizeof value;
    // RRF_RT_REG_DWORD rejects any other value type; a stored 0 counts as unset.
    if (RegGetValueA(HKEY_CURRENT_USER, kConfigKey, kMonitorAckTimeoutValue, RRF_RT_REG_DWORD, nullptr, &value, &cb) ==
            ERROR_SUCCESS &&
        value != 0)
        return value;
    return defaultMs;
}

std::wstring OwnProgramPath() {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
    // A path cut off at the buffer's end (n equal to its size) gives an empty string rather than a
    // wrong path.
    return (n > 0 && n < ARRAYSIZE(path)) ? std::wstring(path) : std::wstring();
}

std::wstring ProgramOfCommandLine(const char* pszCommandLine) {
    const std::wstring line = Trimmed(Widen(pszCommandLine ? pszCommandLine : ""));
    if (line.empty()) return line;
    // A quoted start ends at the next quote; without one, the rest of the line is the program.
    if (line[0] == L'"') {
        size_t close = line.find(L'"', 1);
        return close == std::wstring::npos ? line.substr(1) : line.substr(1, close - 1);
    }
    // Prefixes ending before each space, shortest first. For "C:\Program Files\x.exe shutdown",
    // "C:\Program" is tried, then "C:\Program Files\x.exe", which is returned when that file
    // exists.
    for (size_t blank = line.find(L' '); blank != std::wstring::npos; blank = line.find(L' ', blank + 1)) {
        std::wstring candidate = line.substr(0, blank);
        if (IsRegularFile(candidate)) return candidate;
    }
    if (IsRegularFile(line)) return line;
    // With no space, find gives npos and the whole line is returned.
    return line.substr(0, line.find(L' '));
}

bool SameProgramPath(const std::wstring& a, const std::wstring& b) {
    // An empty path never matches, so a process whose image cannot be read is never taken for the
    // monitor.
    if (a.empty() || b.empty()) return false;
    if (EqualIgnoringCase(a, b)) return true;
    // Short (8.3) or relative forms name the same file only once both are resolved.
    return EqualIgnoringCase(LongFullPath(a), LongFullPath(b));
}

std::wstring ProgramOfProcess(HANDLE hProcess) {
    wchar_t image[MAX_PATH * 2] = {};
    DWORD cch = ARRAYSIZE(image);
    // cch goes in as the buffer size and comes back as the length without terminator.
    if (!hProcess || !QueryFullProcessImageNameW(hProcess, 0, image, &cch)) return std::wstring();
    return std::wstring(image, cch);
}

std::wstring ProgramOfWindow(HWND hWnd) {
    DWORD processId = 0;
    GetWindowThreadProcessId(hWnd, &processId);
    if (processId == 0) return std::wstring();
    // Limited-information access is the least that QueryFullProcessImageNameW needs.
    CScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process.IsValid() ? ProgramOfProcess(process.Get()) : std::wstring();
}

HWND FindMonitorWindow(const std::wstring& programPath) {
    HWND hWnd = nullptr;
    // Each search resumes after the last window that was skipped.
    while ((hWnd = FindWindowExA(nullptr, hWnd, kMonitorWindowClass, kMonitorWindowTitle)) != nullptr)
        if (SameProgramPath(ProgramOfWindow(hWnd), programPath)) return hWnd;
    return nullptr;
}

MonitorReply SendMonitorCommand(HWND hWnd, const char* pszLine, UINT timeoutMs) {
    DWORD_PTR reply = 0;
    // SMTO_ABORTIFHUNG fails at once for a hung window instead of waiting the whole time-out; the
    // window procedure's return value lands in reply.
    if (!SendMessageTimeoutA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszLine ? pszLine : ""),
                             SMTO_ABORTIFHUNG, timeoutMs, &reply))
        return MonitorReply::NoAnswer;
    return reply == MONITOR_ACK ? MonitorReply::Acknowledged : MonitorReply::Refused;
}

bool TerminateMonitor(HWND hWnd, DWORD waitMs, DWORD* pProcessId) {
    DWORD processId = 0;
    GetWindowThreadProcessId(hWnd, &processId);
    // Reported even when the process then cannot be opened.
    if (pProcessId) *pProcessId = processId;
    if (processId == 0) return false;
    CScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
    if (!process.IsValid()) return false;
    // A process that refuses to be terminated may still be ending by itself.
    const bool terminated = TerminateProcess(process.Get(), MONITOR_KILL_EXIT_CODE) != FALSE;
    // When termination fails, a zero wait only checks whether the process has already ended.
    return WaitForSingleObject(process.Get(), terminated ? waitMs : 0) == WAIT_OBJECT_0;
}
