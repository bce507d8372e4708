// A download into memory by way of a temporary file "CVT*.tmp", which is wiped and deleted
// whatever the outcome.
#include <windows.h>
#include <wininet.h>

#include <new>

#include "HttpHelpers.h"
#include "ScopedHandle.h"

namespace {

// The prefix of every log line in this file.
const char kName[] = "InternetDownloadToBuffer";

// The downloaded file's bytes and a terminating zero; null when it cannot be read.
std::unique_ptr<char[]> ReadDownloadedFile(const char* pszFile, int* pnLength) {
    // Opened with no sharing, so other opens of the temporary file fail while it is read and
    // wiped.
    CScopedHandle file(CreateFileA(pszFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        RzUtilsLog(0x80, "%s open of downloaded file '%s' failed, hr=0x%08x", kName, pszFile,
                   static_cast<unsigned>(HResultFromWin32Error(GetLastError())));
        return nullptr;
    }
    WIN32_FILE_ATTRIBUTE_DATA entry = {};
    // The size is the low 32 bits from the file's attributes, or 0 when they cannot be read; then
    // only the terminator is stored.
    const DWORD size = GetFileAttributesExA(pszFile, GetFileExInfoStandard, &entry) ? entry.nFileSizeLow : 0;
    // One byte more for the terminating zero. A failed allocation leaves the pointer null, and the
    // function returns null instead of throwing.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    DWORD read = 0;
    if (buffer && ReadFile(file.Get(), buffer.get(), size, &read, nullptr)) {
        // The zero goes after the bytes actually read, which are at most size, so it always lands
        // inside the buffer.
        buffer[read] = '\0';
        *pnLength = static_cast<int>(read);
    } else {
        buffer.reset();
    }
    // The file is wiped whether or not the read succeeded.
    WipeFile(file.Get());
    return buffer;
}

}  // namespace

std::unique_ptr<char[]> InternetDownloadToBuffer(int* pnLength, const char* pszURL) {
    if (!pszURL || !pnLength) return nullptr;
    const CStringA logUrl = UrlWithoutQuery(pszURL);
    RzUtilsLog(0x30000080, "%s downloading '%s'", kName, logUrl.GetString());
    *pnLength = 0;

    char folder[MAX_PATH + 1] = {};
    char file[MAX_PATH] = {};
    const DWORD cchFolder = GetTempPathA(MAX_PATH, folder);
    // With prefix "CVT" and unique number 0, GetTempFileName creates an empty file, so there is a
    // file to delete afterwards.
    const bool haveFile = cchFolder != 0 && cchFolder <= MAX_PATH && GetTempFileNameA(folder, "CVT", 0, file) != 0;

    std::unique_ptr<char[]> buffer;
    // Without a temporary file the download is not tried, and E_POINTER is what gets logged.
    const HRESULT hr = haveFile ? InternetDownloadToFile(pszURL, file) : E_POINTER;
    if (hr != S_OK) {
        RzUtilsLog(0x80, "%s(%s) failed, hr=0x%08x", kName, logUrl.GetString(), static_cast<unsigned>(hr));
    } else {
        RzUtilsLog(0x30000080, "%s downloaded to '%s'", kName, file);
        buffer = ReadDownloadedFile(file, pnLength);
    }
    if (haveFile) DeleteFileA(file);
    // Removes the URL's cache entry so the downloaded content does not stay in the WinINet cache.
    DeleteUrlCacheEntryA(pszURL);
    return buffer;
}
