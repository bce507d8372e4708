/*
 * Locates, deletes and moves the PDF that a print from one thread produces. The file is named from
 * a machine-wide registry folder and the thread id. GetPDFCaptureFileName builds the path that the
 * other two functions use. MovePDFCapture checks that the file exists. It deletes a capture whose
 * last write is over three minutes old, and otherwise moves it over the target, reporting the
 * outcome in *status beside the HRESULT.
 */
#include "PDFCapture.h"

#include "CatchAtBoundary.h"
#include "RzUtils.h"

void GetPDFCaptureFileName(unsigned long threadId, CStringA* pstrFileName) {
    CatchAtBoundary("GetPDFCaptureFileName", [&] {
        if (!pstrFileName) return;
        CStringA folder;
        GetCorvRegStringValue("Software\\ZEP\\PDFDirectory", &folder, CORVREG_MACHINE_ONLY);
        folder.Trim();
        // For example, folder "C:\Caps" and thread 42 give "C:\Caps\Tid42.pdf"; Trim drops stray
        // whitespace around the registry value.
        pstrFileName->Format("%s\\Tid%ld.pdf", folder.GetString(), static_cast<long>(threadId));
    });
}

void DeletePDFCapture(unsigned long threadId) {
    CStringA capture;
    GetPDFCaptureFileName(threadId, &capture);
    DeleteFileA(capture);
}

namespace {

const ULONGLONG kStaleSeconds = 3 * 60;

// The capture's age in whole seconds, local time against local time; false when it cannot be
// computed.
bool CaptureAgeSeconds(const FILETIME& lastWrite, LONGLONG* age) {
    FILETIME localWrite = {}, localNow = {};
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    if (!FileTimeToLocalFileTime(&lastWrite, &localWrite) || !SystemTimeToFileTime(&now, &localNow)) return false;
    // FILETIME counts 100-nanosecond units, so the difference divided by 10,000,000 is whole
    // seconds, truncated toward zero; a write time later than now gives a negative age.
    ULARGE_INTEGER a, b;
    a.LowPart = localNow.dwLowDateTime;
    a.HighPart = localNow.dwHighDateTime;
    b.LowPart = localWrite.dwLowDateTime;
    b.HighPart = localWrite.dwHighDateTime;
    *age = (static_cast<LONGLONG>(a.QuadPart) - static_cast<LONGLONG>(b.QuadPart)) / 10000000;
    return true;
}

}  // namespace

HRESULT MovePDFCapture(unsigned long threadId, const CStringA& target, long* status) {
    CStringA capture;
    GetPDFCaptureFileName(threadId, &capture);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(capture, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *status = kCaptureMissing;
        return E_INVALIDARG;
    }
    LONGLONG age = 0;
    // An age that cannot be computed counts as fresh, so the file is moved; 180 seconds is still
    // fresh, 181 is stale.
    if (CaptureAgeSeconds(data.ftLastWriteTime, &age) && age > static_cast<LONGLONG>(kStaleSeconds)) {
        DeleteFileA(capture);
        *status = kCaptureStale;
        return E_INVALIDARG;
    }
    // MOVEFILE_COPY_ALLOWED lets the move cross volumes by copying and deleting.
    if (!MoveFileExA(capture, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        *status = kCaptureMoveFailed;
        return HRESULT_FROM_WIN32(GetLastError());
    }
    *status = kCaptureMoved;
    return S_OK;
}
