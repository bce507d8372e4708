// The other process of the conversion tests. The installation folder is read once per process, so
// every case of the library's loading and every conversion runs in a process of its own:
//   load RESULT            loads WMX.DLL as the store does; RESULT gets "loaded", "module",
//                          "version", "build" and "path"
//   convert RESULT [READY] DBTOESE of the credential manager made by class id; RESULT gets "hr".
//                          READY (an event) is signalled right before the call.
#include <windows.h>
#include <objbase.h>

#include <atlbase.h>

#include <string>

#include "CWmxLibrary.h"
#include "CorvCli.h"
#include "LoginTestData.h"
#include "StoreTestSupport.h"

namespace {

int Load(logintest::ResultFile& result) {
    CWmxLibrary library;
    bool loaded = library.Load();
    result.Put("loaded", loaded ? 1 : 0);
    result.Put("module", library.IsLoaded() ? 1 : 0);
    result.Put("version", library.LibraryVersion());
    result.Put("build", static_cast<long long>(library.FileVersionBuild()));
    result.Put("path", library.ModulePath().IsEmpty() ? std::string("-") : std::string(library.ModulePath().GetString()));
    return 0;
}

int Convert(logintest::ResultFile& result, const char* ready) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    HRESULT hr = E_UNEXPECTED;
    {
        CComPtr<IEFSPriv> priv;
        hr = priv.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_INPROC_SERVER);
        if (SUCCEEDED(hr)) {
            if (ready) {
                HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
                if (event) SetEvent(event);
                if (event) CloseHandle(event);
            }
            hr = priv->DBTOESE();
        }
    }
    result.Put("hr", static_cast<long long>(static_cast<unsigned long>(hr)));
    CoUninitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    storetest::LogToScratchFile();
    logintest::ResultFile result(argv[2]);
    const std::string verb = argv[1];
    if (verb == "load") return Load(result);
    if (verb == "convert") return Convert(result, argc > 3 ? argv[3] : nullptr);
    return 1;
}
