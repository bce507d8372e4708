/*
 * Appends one UTF-8 line per call to the file named by OpenJournal, with the process id first.
 * Until a non-empty path is named, every call does nothing. A named mutex shared across processes
 * orders the appends, and the file is reopened while another reader blocks it.
 */
#include "Journal.h"

#include <windows.h>

namespace {

std::wstring g_path;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call measures the UTF-8 length and the second fills a string of that size.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

void OpenJournal(const std::wstring& path) { g_path = path; }

void Journal(const char* what, const std::wstring& details) {
    if (g_path.empty()) return;
    std::string line = std::to_string(GetCurrentProcessId()) + " " + what;
    if (!details.empty()) line += " " + Utf8(details);
    line += "\r\n";
    // Appends of several processes to one file overwrite each other under Wine without a lock.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"CorvIEStandInJournal");
    // If the mutex is not obtained within five seconds, the line is written anyway.
    if (mutex) WaitForSingleObject(mutex, 5000);
    // A reader that shares no writing holds it for a moment (Wine's FileSystemObject reads so).
    HANDLE file = INVALID_HANDLE_VALUE;
    // The open is tried up to 40 times, 25 ms apart, which is about a second, and is repeated only
    // on a sharing violation.
    for (int attempt = 0; attempt < 40; ++attempt) {
        // FILE_APPEND_DATA puts each write at the end of the file, and OPEN_ALWAYS creates the
        // file on first use.
        file = CreateFileW(g_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(25);
    }
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}
