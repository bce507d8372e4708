// The stand-in DLL's COM entry points: the class object of WebBrowserControl and its
// registration under its own class id (the prefix step, not this DLL, names it as the WebBrowser
// control's TreatAs class).
#include <windows.h>
#include <objbase.h>

#include <string>

#include "WebBrowserControl.h"
#include "WebBrowserGuids.h"

namespace {

// Counts LockServer calls, incremented on lock and decremented on unlock.
LONG g_locks = 0;

// The single class object that DllGetClassObject hands out. It is a global with static lifetime,
// so AddRef and Release return fixed values instead of counting, and nothing ever deletes it.
class ControlFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!InlineIsEqualGUID(riid, IID_IUnknown) && !InlineIsEqualGUID(riid, IID_IClassFactory)) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Clears the out pointer before any failure can return and refuses aggregation. Checking the
    // interface and building the object are left to WebBrowserControl::Create.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv) *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return webstub::WebBrowserControl::Create(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&g_locks);
        else InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

ControlFactory g_factory;

// Asks for the module that holds this function's own code, so the path is this DLL's and not the
// host program's. The unchanged-refcount flag means no FreeLibrary is owed. A result of exactly
// MAX_PATH characters means the name was cut short, so it yields an empty string, the same as a
// failure.
std::wstring ModulePath() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModulePath), &module);
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

const std::wstring kClassKey = std::wstring(L"CLSID\\") + CORV_WEBBROWSER_STANDIN_CLSID_TEXT;

}  // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!InlineIsEqualGUID(rclsid, CLSID_CorvWebBrowserStandIn)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// Page fetches may still run on threads of this DLL: it stays loaded.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer() {
    const std::wstring path = ModulePath();
    if (path.empty()) return E_FAIL;
    const std::wstring server = kClassKey + L"\\InprocServer32";
    // REG_SZ sizes count bytes including the terminating null. For example, "Apartment" is (9 + 1)
    // * 2 = 20 bytes.
    const auto bytes = [](const std::wstring& s) { return static_cast<DWORD>((s.size() + 1) * sizeof(wchar_t)); };
    const std::wstring name = L"Corvanelink WebBrowser stand-in", model = L"Apartment";
    // Writes the three values in order, each only if the one before succeeded. The first failure
    // becomes the result, and values already written stay in place.
    LONG rc = RegSetKeyValueW(HKEY_CLASSES_ROOT, kClassKey.c_str(), nullptr, REG_SZ, name.c_str(), bytes(name));
    if (rc == ERROR_SUCCESS)
        rc = RegSetKeyValueW(HKEY_CLASSES_ROOT, server.c_str(), nullptr, REG_SZ, path.c_str(), bytes(path));
    if (rc == ERROR_SUCCESS)
        rc = RegSetKeyValueW(HKEY_CLASSES_ROOT, server.c_str(), L"ThreadingModel", REG_SZ, model.c_str(), bytes(model));
    return HRESULT_FROM_WIN32(rc);
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey.c_str());
    // Removes the key and everything under it. A key that is already absent counts as success, so
    // unregistering twice returns S_OK both times.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}
