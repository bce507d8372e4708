/*
 * Runs a dialog-closing request on a thread of its own. StartDialogThread copies the caption into
 * a heap DialogRequest, takes a module reference and starts DialogThreadProc, which owns and frees
 * both. The starter never waits for the thread.
 */
#include "DialogThread.h"

#include <atlbase.h>

#include <new>

#include "BrowserDialogs.h"
#include "CatchAtBoundary.h"
#include "RzUtils.h"

namespace {

struct DialogRequest {
    ATL::CComBSTR caption;
    HWND hwndIE;
    DWORD delayMs;
    long attempts;
    HMODULE module;  // the reference that keeps this code loaded while the thread runs
};

DWORD WINAPI DialogThreadProc(LPVOID parameter) {
    auto* request = static_cast<DialogRequest*>(parameter);
    CatchAtBoundary("DialogThreadProc", [&] {
        for (long i = 0; i < request->attempts; ++i) {
            // Each attempt waits first, so 3 attempts with a delay of 500 look at about 500, 1000
            // and 1500 ms. The loop stops at the first dialog found, whatever the press did.
            Sleep(request->delayMs);
            if (HWND dialog = FindPrecedingDialog(request->hwndIE)) {
                long status = -1;
                ClickDialogButton(request->caption, dialog, ButtonPress::Post, &status);
                break;
            }
        }
    });
    // The module is read before the request is freed, and FreeLibraryAndExitThread drops the
    // reference without returning into this code.
    HMODULE module = request->module;
    delete request;
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

HRESULT StartDialogThread(BSTR caption, HWND hwndIE, long delayMs, long attempts) {
    auto* request = new (std::nothrow) DialogRequest{ATL::CComBSTR(), hwndIE, delayMs > 0 ? static_cast<DWORD>(delayMs) : 0,
                                                     attempts, nullptr};
    if (!request) return E_OUTOFMEMORY;
    request->caption = caption;
    // A null caption copies as null, so only a non-null caption that ends up null means the copy
    // failed.
    if (caption && !request->caption) {
        delete request;
        return E_OUTOFMEMORY;
    }
    // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT this adds a reference to the module
    // holding DialogThreadProc, the reference the thread later frees.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&DialogThreadProc), &request->module)) {
        const DWORD error = GetLastError();
        delete request;
        return HRESULT_FROM_WIN32(error);
    }
    HANDLE thread = CreateThread(nullptr, 0, DialogThreadProc, request, 0, nullptr);
    if (!thread) {
        const DWORD error = RzUtilsLogError(GetLastError(), 0x40,
                                            "CNetIEEmulator::CloseChildDialogByButtonAsync CreateThread");
        FreeLibrary(request->module);
        delete request;
        return HRESULT_FROM_WIN32(error);
    }
    CloseHandle(thread);
    return S_OK;
}
