/*
 * Wraps one exclusive handle on an export file, and sets a failed export aside. Open must succeed
 * first; Size, AgeMs, ReadAll and MarkForDeletion then all work through that handle. Each failing
 * call keeps its Windows error in m_error for LastError. SetExportAside works on the path alone.
 */
#include "ExportFile.h"

#include <algorithm>

#include "HttpHelpers.h"
#include "PathUtils.h"

namespace {

const int kMaxAsideNames = 1000;

}  // namespace

ExportFile::OpenResult ExportFile::Open(const char* path) {
    // Share mode 0 makes any other open handle fail this call with a sharing violation, which is
    // reported as Busy. DELETE access is what MarkForDeletion needs later.
    m_file.Reset(CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_file.IsValid()) return OpenResult::Opened;
    m_error = GetLastError();
    switch (m_error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return OpenResult::Busy;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenResult::Gone;
        default:
            return OpenResult::Failed;
    }
}

ULONGLONG ExportFile::Size() const {
    LARGE_INTEGER size = {};
    // A failure gives 0, the same result as an empty file.
    return GetFileSizeEx(m_file.Get(), &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
}

ULONGLONG ExportFile::AgeMs() const {
    FILETIME written = {}, now = {};
    if (!GetFileTime(m_file.Get(), nullptr, nullptr, &written)) return 0;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER a, b;
    a.LowPart = written.dwLowDateTime;
    a.HighPart = written.dwHighDateTime;
    b.LowPart = now.dwLowDateTime;
    b.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds: 25,000,000
    // units are 2500 ms. A write time later than now gives 0.
    return b.QuadPart > a.QuadPart ? (b.QuadPart - a.QuadPart) / 10000 : 0;
}

bool ExportFile::ReadAll(std::string* bytes) const {
    const ULONGLONG size = Size();
    bytes->assign(static_cast<size_t>(size), '\0');
    LARGE_INTEGER start = {};
    // The handle's position may have moved, so reading starts again from offset 0.
    if (!SetFilePointerEx(m_file.Get(), start, nullptr, FILE_BEGIN)) {
        m_error = GetLastError();
        return false;
    }
    size_t done = 0;
    while (done < bytes->size()) {
        // Reads in chunks of at most 1 MiB, so each count fits ReadFile's DWORD. Bytes beyond the
        // size taken at the start are not read, and a short file is shrunk to what was read.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 1 << 20));
        DWORD got = 0;
        if (!ReadFile(m_file.Get(), &(*bytes)[done], want, &got, nullptr)) {
            m_error = GetLastError();
            return false;
        }
        if (got == 0) break;
        done += got;
    }
    bytes->resize(done);
    return true;
}

bool ExportFile::MarkForDeletion() const {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(m_file.Get(), FileDispositionInfo, &disposition, sizeof disposition)) return true;
    m_error = GetLastError();
    return false;
}

void ExportFile::WipeAndClose() {
    if (m_file.IsValid()) WipeFile(m_file.Get());
    m_file.Close();
}

bool SetExportAside(const CStringA& path, CStringA* newPath) {
    // A path without a backslash gives an empty folder, with the whole path as the name.
    const int last = FindLastBackslash(path);
    const CStringA folder = path.Left(last + 1);
    const CStringA name = path.Mid(last + 1);
    // Tries up to 1000 names: "Failed-a.txt.fail", then "Failed-a.txt.1.fail" through
    // "Failed-a.txt.999.fail". Any error other than an existing target stops the loop at once.
    for (int n = 0; n < kMaxAsideNames; ++n) {
        CStringA target = folder + "Failed-" + name;
        if (n > 0) target.AppendFormat(".%d", n);
        target += ".fail";
        if (MoveFileA(path, target)) {
            if (newPath) *newPath = target;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    return false;
}
