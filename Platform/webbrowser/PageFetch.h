// One page request of the stand-in: sent by WinINet on a thread of its own, so the user-interface
// thread keeps pumping while the server answers. When the answer (or the failure) is in, the
// thread posts `doneMessage` with the fetch's id as wParam to `notifyWindow`; the UI thread then
// reads the result from the fetch it still holds.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace webstub {

struct PageFetch {
    // What to send.
    std::wstring url;
    std::wstring headers;
    std::vector<BYTE> postData;
    // Who to tell.
    HWND notifyWindow = nullptr;
    UINT doneMessage = 0;
    WPARAM id = 0;
    // The answer, written by the worker before it posts.
    std::atomic<bool> cancelled{false};
    DWORD error = 0;      // a WinINet/Win32 error; 0 when the server answered
    DWORD status = 0;     // the HTTP status
    std::string body;
};

// Starts the request on a new thread (about: URLs never get here). False when no thread starts.
bool StartPageFetch(const std::shared_ptr<PageFetch>& fetch);

}  // namespace webstub
