// The other process of the conversion tests. The installation folder is read once per process, so
// every case of the library's loading and every conversion runs in a process of its own:
//   load RESULT            loads WMX.DLL as the store does; RESULT gets "loaded", "module",
//                          "version", "build" and "path"
//   convert RESULT [READY] DBTOESE of the credential manager made by class id; RESULT gets "hr".
//                          READY (an event) is signalled right before the call.
//   login RESULT USER PASSWORD SITES
//                          SSOLogin of the object made by class id, then sites 0 .. SITES-1 read
//                          through the session; RESULT gets "handle", "error", "read" (the sites
//                          whose four values are right) and "dialogs" (windows of the dialog class
//                          that the login tried to open: each was refused, so that a login that
//                          asks for a new master login fails instead of waiting for a person).
#include <windows.h>
#include <objbase.h>

#include <atlbase.h>

#include <stdlib.h>

#include <string>

#include "CWmxLibrary.h"
#include "CorvCli.h"
#include "LoginTestData.h"
#include "StoreTestSupport.h"

namespace {

long g_dialogs = 0;

LRESULT CALLBACK RefuseDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        // The dialog class: the atom 32770, or its name.
        const char* name = create && create->lpcs ? create->lpcs->lpszClass : nullptr;
        const bool dialog = name && (IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) == 32770
                                                          : lstrcmpiA(name, "#32770") == 0);
        if (dialog) {
            ++g_dialogs;
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::string Text(const BSTR text) { return text ? std::string(CStringA(text).GetString()) : std::string(); }

int Login(logintest::ResultFile& result, const char* user, const char* password, int sites) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseDialogs, nullptr, GetCurrentThreadId());
    if (!hook) return 4;
    {
        CComPtr<IEFS> efs;
        if (FAILED(efs.CoCreateInstance(CLSID_EFS, nullptr, CLSCTX_INPROC_SERVER))) return 5;
        long handle = 0;
        efs->SSOLogin(CComBSTR(user), CComBSTR(password), &handle);
        SSOERRORCODE error = SSOERR_OK;
        efs->LastError(&error);
        int read = 0;
        for (int i = 0; handle != 0 && i < sites; ++i) {
            long site = 0;
            if (efs->SSOGetSiteHandle(handle, CComBSTR(logintest::SiteKey(i).c_str()), &site) != S_OK || site == 0)
                continue;
            CComBSTR values[4];
            efs->SSOGetUserName(handle, site, &values[0]);
            efs->SSOGetPassword(handle, site, &values[1]);
            efs->SSOGetPIN(handle, site, &values[2]);
            efs->SSOGetComment(handle, site, &values[3]);
            const logintest::SiteValues expected = logintest::Site(i);
            bool right = true;
            for (int f = 0; f < 4; ++f) right = right && Text(values[f]) == expected.field[f];
            if (right) ++read;
        }
        if (handle != 0) efs->SSOLogOut(handle);
        result.Put("handle", handle);
        result.Put("error", static_cast<long long>(static_cast<unsigned long>(error)));
        result.Put("read", read);
        result.Put("dialogs", g_dialogs);
    }
    UnhookWindowsHookEx(hook);
    CoUninitialize();
    return 0;
}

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
    if (verb == "login" && argc == 6) return Login(result, argv[3], argv[4], atoi(argv[5]));
    return 1;
}
