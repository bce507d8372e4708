// typelibps.dll: the proxy/stub factory of the document engine's interfaces in the test prefix.
//
// Those interfaces (IHTMLDocument2, IHTMLElement, ...) are marshaled from their type library
// (mshtml.tlb, 1.2 MB) by oleaut32's universal marshaler. Wine's oleaut32 reads the whole library
// for every proxy and stub it makes and frees it with the last of them: 115 ms a time under
// wine64, several times that under emulation, so one browser automation call that looks at a page
// in the browser's process (a few DOM interfaces, a proxy here and a stub there for each) took
// 400 ms. Windows maps the library once.
//
// This factory makes proxies and stubs with oleaut32's own factory, but first loads the type
// library of the interface and keeps it loaded for the life of the process, so Wine reads it once
// a process. DllRegisterServer makes it the ProxyStubClsid32 of every interface of that library
// that oleaut32 marshals; DllUnregisterServer gives them back to oleaut32.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "TypeLibPSGuids.h"

namespace {

// oleaut32's marshaler of the interfaces that a type library describes.
const CLSID kUniversalMarshaler = {0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const wchar_t kUniversalMarshalerText[] = L"{00020424-0000-0000-C000-000000000046}";
// The document engine's type library.
const wchar_t kDocumentLibraryText[] = L"{3050F1C5-98B5-11CF-BB82-00AA00BDCE0B}";
const std::wstring kClassKey = std::wstring(L"CLSID\\") + TYPELIBPS_CLSID_TEXT;

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

bool ReadString(HKEY root, const std::wstring& key, const wchar_t* name, std::wstring* value) {
    wchar_t buffer[128] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return false;
    *value = buffer;
    return true;
}

LONG WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

struct HeldLibrary {
    GUID libid;
    ITypeLib* library;
};

// The libraries loaded so far; never released: the process keeps this DLL to its end.
class LibraryHolder {
public:
    void HoldLibraryOf(REFIID riid) {
        const std::wstring key = L"Interface\\" + GuidText(riid) + L"\\TypeLib";
        std::wstring libText, version;
        GUID libid;
        if (!ReadString(HKEY_CLASSES_ROOT, key, nullptr, &libText) || FAILED(CLSIDFromString(libText.c_str(), &libid)))
            return;
        unsigned major = 0, minor = 0;
        if (ReadString(HKEY_CLASSES_ROOT, key, L"Version", &version)) swscanf(version.c_str(), L"%x.%x", &major, &minor);
        AcquireSRWLockExclusive(&lock_);
        bool held = false;
        for (const HeldLibrary& h : held_) held = held || IsEqualGUID(h.libid, libid);
        ITypeLib* library = nullptr;
        if (!held && SUCCEEDED(LoadRegTypeLib(libid, static_cast<WORD>(major), static_cast<WORD>(minor), 0, &library)))
            held_.push_back({libid, library});
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<HeldLibrary> held_;
};

class Factory : public IPSFactoryBuffer {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPSFactoryBuffer)) return E_NOINTERFACE;
        *ppv = static_cast<IPSFactoryBuffer*>(this);
        return S_OK;
    }
    // One object for the life of the DLL.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateProxy(IUnknown* outer, REFIID riid, IRpcProxyBuffer** proxy, void** ppv) override {
        IPSFactoryBuffer* marshaler = nullptr;
        HRESULT hr = Marshaler(riid, &marshaler);
        if (FAILED(hr)) return hr;
        hr = marshaler->CreateProxy(outer, riid, proxy, ppv);
        marshaler->Release();
        return hr;
    }
    STDMETHODIMP CreateStub(REFIID riid, IUnknown* server, IRpcStubBuffer** stub) override {
        IPSFactoryBuffer* marshaler = nullptr;
        HRESULT hr = Marshaler(riid, &marshaler);
        if (FAILED(hr)) return hr;
        hr = marshaler->CreateStub(riid, server, stub);
        marshaler->Release();
        return hr;
    }

private:
    HRESULT Marshaler(REFIID riid, IPSFactoryBuffer** marshaler) {
        libraries_.HoldLibraryOf(riid);
        return CoGetClassObject(kUniversalMarshaler, CLSCTX_INPROC_SERVER, nullptr, IID_IPSFactoryBuffer,
                                reinterpret_cast<void**>(marshaler));
    }

    LibraryHolder libraries_;
};

Factory g_factory;
HMODULE g_module = nullptr;

std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    return n && n < MAX_PATH ? path : L"";
}

// Sets the ProxyStubClsid32 of every interface of the document engine's library that names
// `from` to `to`.
LONG Redirect(const wchar_t* from, const std::wstring& to) {
    HKEY interfaces = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Interface", 0, KEY_READ, &interfaces);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<std::wstring> keys;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD size = 64;
        if (RegEnumKeyExW(interfaces, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        keys.push_back(std::wstring(L"Interface\\") + name);
    }
    RegCloseKey(interfaces);
    for (const std::wstring& key : keys) {
        std::wstring library, marshaler;
        if (!ReadString(HKEY_CLASSES_ROOT, key + L"\\TypeLib", nullptr, &library) ||
            _wcsicmp(library.c_str(), kDocumentLibraryText) != 0)
            continue;
        if (!ReadString(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32", nullptr, &marshaler) ||
            _wcsicmp(marshaler.c_str(), from) != 0)
            continue;
        rc = WriteString(HKEY_CLASSES_ROOT, key + L"\\ProxyStubClsid32", nullptr, to);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_TypeLibPS)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// The libraries it holds stay loaded with it.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

extern "C" HRESULT WINAPI DllRegisterServer() {
    const std::wstring path = ModulePath();
    if (path.empty()) return E_FAIL;
    const std::wstring server = kClassKey + L"\\InprocServer32";
    LONG rc = WriteString(HKEY_CLASSES_ROOT, kClassKey, nullptr, L"Corvanelink type library marshaler stand-in");
    if (rc == ERROR_SUCCESS) rc = WriteString(HKEY_CLASSES_ROOT, server, nullptr, path);
    if (rc == ERROR_SUCCESS) rc = WriteString(HKEY_CLASSES_ROOT, server, L"ThreadingModel", L"Both");
    if (rc == ERROR_SUCCESS) rc = Redirect(kUniversalMarshalerText, TYPELIBPS_CLSID_TEXT);
    return HRESULT_FROM_WIN32(rc);
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    LONG rc = Redirect(TYPELIBPS_CLSID_TEXT, kUniversalMarshalerText);
    LONG deleted = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey.c_str());
    if (rc == ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) rc = deleted;
    return HRESULT_FROM_WIN32(rc);
}
