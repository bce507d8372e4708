#include "KWServerProxyThread.h"

#include <string.h>

#include <memory>
#include <new>

#include "CatchAtBoundary.h"
#include "HttpHelpers.h"
#include "RzUtils.h"
#include "ScopedHandle.h"
#include "SessionSharedMemory.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;
const CorvLogLevel kLogDetail = 0x30000001;
const char kName[] = "KWServerProxyThreadProc";

// What the thread is given; the thread owns it.
struct ProxyThreadStart {
    CStringA mappingName;
    HANDLE started = nullptr;  // the thread's own duplicate of the start event
    HMODULE module = nullptr;  // a reference to this module, which the thread's end gives back
};

// Finds the proxy and publishes it in the view.
void LookUp(SessionSharedMemory* view) {
    if (InterlockedCompareExchange(&view->proxyState, 2, 0) != 0) return;  // another looks or looked
    CStringA server;
    GetCorvRegStringValue("CVLMServer", &server, CORVREG_USER_THEN_MACHINE);
    CStringA proxy, bypass;
    int source = -1;
    // A step that failed before (automatic detection, mostly) does not void a proxy found after it.
    FindURLProxy("https://" + server, &proxy, &bypass, &source);
    if (!proxy.IsEmpty()) {
        StoreProxyField(view->proxy, proxy);
        if (!bypass.IsEmpty()) StoreProxyField(view->proxyBypass, bypass);
        RzUtilsLog(kLogDetail, "KW Server Proxy: proxy='%s', bypass='%s', source=%d", view->proxy, view->proxyBypass,
                   source);
    }
    InterlockedExchange(&view->proxyState, 1);
}

DWORD Run(ProxyThreadStart* start) {
    CScopedHandle mapping(OpenFileMappingA(FILE_MAP_WRITE | FILE_MAP_READ, FALSE, start->mappingName));
    const DWORD openError = GetLastError();
    SetEvent(start->started);
    if (!mapping.IsValid()) {
        RzUtilsLogError(openError, kLogFailure, "%s OpenFileMapping", kName);
        return 0;
    }
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_WRITE | FILE_MAP_READ, 0, 0, sizeof(SessionSharedMemory));
    if (!view) {
        RzUtilsLogError(GetLastError(), kLogFailure, "%s MapViewOfFile", kName);
        return 0;
    }
    LookUp(static_cast<SessionSharedMemory*>(view));
    UnmapViewOfFile(view);
    return 0;
}

}  // namespace

void StoreProxyField(char (&field)[128], const CStringA& text) {
    const int limit = static_cast<int>(sizeof field) - 1;
    int length = text.GetLength();
    if (length > limit) {
        length = 0;
        for (int i = limit; i > 0; --i) {
            if (text[i] == ';') {
                length = i;
                break;
            }
        }
    }
    memset(field, 0, sizeof field);
    memcpy(field, text.GetString(), static_cast<size_t>(length));
}

DWORD WINAPI KWServerProxyThreadProc(LPVOID parameter) {
    std::unique_ptr<ProxyThreadStart> start(static_cast<ProxyThreadStart*>(parameter));
    CatchAtBoundary(kName, [&] { Run(start.get()); });
    CloseHandle(start->started);
    const HMODULE module = start->module;
    start.reset();
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool StartKWServerProxyThread(const CStringA& mappingName) {
    CScopedHandle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::unique_ptr<ProxyThreadStart> start(new (std::nothrow) ProxyThreadStart);
    HANDLE threadCopy = nullptr;
    if (!started.IsValid() || !start ||
        !DuplicateHandle(GetCurrentProcess(), started.Get(), GetCurrentProcess(), &threadCopy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        RzUtilsLogError(GetLastError(), kLogFailure, "KW Server Proxy Check Thread Creation");
        return false;
    }
    start->mappingName = mappingName;
    start->started = threadCopy;
    // The thread keeps this module loaded until it has ended.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&KWServerProxyThreadProc),
                       &start->module);
    CScopedHandle thread(CreateThread(nullptr, 512, &KWServerProxyThreadProc, start.get(), 0, nullptr));
    if (!thread.IsValid()) {
        RzUtilsLogError(GetLastError(), kLogFailure, "KW Server Proxy Check Thread Creation");
        CloseHandle(threadCopy);
        if (start->module) FreeLibrary(start->module);
        return false;
    }
    start.release();
    // Until the thread has opened the mapping; a thread that ends without that ends the wait too.
    HANDLE waits[] = {started.Get(), thread.Get()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    return true;
}
