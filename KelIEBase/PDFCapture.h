// PDF capture files: the workstation's PDF printer writes what a browser thread prints to
// "<capture folder>\Tid<thread id>.pdf"; the folder is a machine-wide setting.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "KelIEBaseApi.h"

// The capture file name for the thread; nothing for a null pointer.
extern "C" KELIEBASE_API void GetPDFCaptureFileName(unsigned long threadId, CStringA* pstrFileName);

// Removes a capture left for the thread by an earlier browser; a failure is ignored.
void DeletePDFCapture(unsigned long threadId);

// Outcomes of moving a capture to the script's file name.
enum PDFCaptureStatus : long {
    kCaptureMoved = 0,
    kCaptureMissing = -1,     // no capture for the thread (E_INVALIDARG)
    kCaptureStale = -2,       // the capture was older than 3 minutes: deleted (E_INVALIDARG)
    kCaptureMoveFailed = -3,  // the move failed: its error; the target stays as it was
};

// Moves the thread's fresh capture over the target (replacing it only once the capture is
// there); a stale capture is deleted instead. Nothing is deleted before a fresh capture exists.
HRESULT MovePDFCapture(unsigned long threadId, const CStringA& target, long* status);
