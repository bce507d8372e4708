// The thread of an asynchronous dialog-closing request: it waits, looks for the browser's dialog
// and presses a button by posting, attempt after attempt. It owns its request and a reference on
// this library's module, so it may outlive the automation object and the library's last COM user.
#pragma once

#include <windows.h>

// Starts the thread for the caption (copied), the IE window, the delay before each attempt and
// the number of attempts (none when 0 or less; a negative delay counts as 0). S_OK once started;
// E_OUTOFMEMORY, or the error of CreateThread (logged) when nothing was started.
HRESULT StartDialogThread(BSTR caption, HWND hwndIE, long delayMs, long attempts);
