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
