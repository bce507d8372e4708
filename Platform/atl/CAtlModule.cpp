/*
 * Keeps the module's class-object map as a singly linked list that OBJECT_ENTRY_AUTO entries
 * append to during static initialisation. The entry points use it to look up a class, to register
 * and revoke class objects for a local server, and to run registry scripts and the type library
 * for register and unregister. Class objects are made on first need under a mutex and cached in
 * their entries until the module object is destroyed. The type library is registered per user or
 * machine-wide, as AtlGetPerUserRegistration reports.
 */
#include "CAtlModule.h"

#include <mutex>
#include <string>

// The linker places this symbol at the load address of the image it is linked into, so its address
// is this DLL's or EXE's own HINSTANCE, not the process's main module.
extern "C" IMAGE_DOS_HEADER __ImageBase;

// oleaut32 exports these; MinGW's headers do not declare them.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* ptlib, OLECHAR* szFullPath, OLECHAR* szHelpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libID, WORD wMajorVerNum, WORD wMinorVerNum, LCID lcid,
                                                   SYSKIND syskind);

namespace ATL {

CAtlBaseModule _AtlBaseModule;
bool CAtlBaseModule::m_bInitFailed = false;
CAtlModule* _pAtlModule = nullptr;
GUID CAtlModule::m_libid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

// The class-object map, in the order the entries were added. Constant-initialised, so entries
// may add themselves from any static constructor.
_ATL_OBJMAP_ENTRY* g_pObjMapHead = nullptr;
// The tail pointer lets each new entry be appended in constant time.
_ATL_OBJMAP_ENTRY* g_pObjMapTail = nullptr;
// Guards only the creation of class objects; the list itself is linked during static
// initialisation without it.
std::mutex g_objMapLock;

// Grows the buffer until the path fits, because GetModuleFileNameW returns the buffer size when it
// truncates: a 300-character path gives 260 first, then 300 in a 520 buffer. The result is empty
// on failure, with GetLastError left for the caller.
std::wstring ModulePath(HINSTANCE hInst) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(hInst, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Makes the class object of an entry once; the map keeps that reference.
HRESULT EnsureClassObject(_ATL_OBJMAP_ENTRY* pEntry) {
    // Without the lock two threads could both create the object, and the second would overwrite
    // pCF and lose the first reference.
    std::lock_guard<std::mutex> lock(g_objMapLock);
    if (pEntry->pCF) return S_OK;
    // The instance creator goes in as pv for the class object to use, and the reference lands
    // directly in pCF.
    return pEntry->pfnGetClassObject(reinterpret_cast<void*>(pEntry->pfnCreateInstance), IID_IUnknown,
                                     reinterpret_cast<void**>(&pEntry->pCF));
}

}  // namespace

_ATL_OBJMAP_AUTO_ENTRY::_ATL_OBJMAP_AUTO_ENTRY(const CLSID* clsid, HRESULT(WINAPI* updateRegistry)(BOOL),
                                               _ATL_CREATORFUNC* getClassObject,
                                               _ATL_CREATORFUNC* createInstance) noexcept {
    pclsid = clsid;
    pfnUpdateRegistry = updateRegistry;
    pfnGetClassObject = getClassObject;
    pfnCreateInstance = createInstance;
    pCF = nullptr;
    dwRegister = 0;
    pNext = nullptr;
    // The first entry also becomes the head. Order across translation units follows static
    // initialisation, which the language leaves unspecified.
    if (g_pObjMapTail)
        g_pObjMapTail->pNext = this;
    else
        g_pObjMapHead = this;
    g_pObjMapTail = this;
}

HINSTANCE CAtlBaseModule::GetModuleInstance() const noexcept { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

HINSTANCE CAtlBaseModule::GetResourceInstance() const noexcept {
    return m_hInstResource ? m_hInstResource : GetModuleInstance();
}

HINSTANCE CAtlBaseModule::SetResourceInstance(HINSTANCE hInst) noexcept {
    HINSTANCE old = m_hInstResource;
    m_hInstResource = hInst;
    return old;
}

CAtlModule::CAtlModule() noexcept : m_nLockCnt(0) { _pAtlModule = this; }

CAtlModule::~CAtlModule() {
    for (_ATL_OBJMAP_ENTRY* p = g_pObjMapHead; p; p = p->pNext) {
        if (p->pCF) {
            IUnknown* pCF = p->pCF;
            p->pCF = nullptr;
            pCF->Release();
        }
    }
    if (_pAtlModule == this) _pAtlModule = nullptr;
}

HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
    CRegObject ro;
    HRESULT hr = AddCommonRGSReplacements(&ro);
    if (FAILED(hr)) return hr;
    std::wstring path = ModulePath(_AtlBaseModule.GetModuleInstance());
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    // The path goes inside '...' in the scripts.
    std::wstring quoted;
    for (wchar_t c : path) {
        quoted += c;
        // Doubling keeps the path valid inside '...', so C:\a'b\x.dll becomes C:\a''b\x.dll.
        if (c == L'\'') quoted += c;
    }
    hr = ro.AddReplacement(L"MODULE", quoted.c_str());
    // pMapEntries ends at the first entry with a null szKey. A null array adds nothing, and the
    // loop stops at the first failed replacement.
    for (_ATL_REGMAP_ENTRY* p = pMapEntries; SUCCEEDED(hr) && p && p->szKey; ++p)
        hr = ro.AddReplacement(p->szKey, p->szData);
    if (FAILED(hr)) return hr;
    HINSTANCE hInst = _AtlBaseModule.GetResourceInstance();
    // The script comes from the resource instance, which may be a different module from the one
    // whose path is MODULE.
    return bRegister ? ro.ResourceRegister(hInst, nResID, L"REGISTRY") : ro.ResourceUnregister(hInst, nResID, L"REGISTRY");
}

// The first map entry with the CLSID wins. QueryInterface gives the caller its own reference while
// the map keeps the cached one.
HRESULT AtlComModuleGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_ENTRY* p = g_pObjMapHead; p; p = p->pNext) {
        if (!InlineIsEqualGUID(rclsid, *p->pclsid)) continue;
        HRESULT hr = EnsureClassObject(p);
        if (FAILED(hr)) return hr;
        return p->pCF->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Returns S_FALSE when the map is empty, which PreMessageLoop takes as nothing to serve. On a
// failure, the entries already registered stay registered.
HRESULT AtlComModuleRegisterClassObjects(DWORD dwClsContext, DWORD dwFlags) {
    HRESULT hr = S_FALSE;
    for (_ATL_OBJMAP_ENTRY* p = g_pObjMapHead; p; p = p->pNext) {
        hr = EnsureClassObject(p);
        if (SUCCEEDED(hr)) hr = CoRegisterClassObject(*p->pclsid, p->pCF, dwClsContext, dwFlags, &p->dwRegister);
        if (FAILED(hr)) return hr;
    }
    return hr;
}

HRESULT AtlComModuleRevokeClassObjects() {
    HRESULT hrFirst = S_OK;
    for (_ATL_OBJMAP_ENTRY* p = g_pObjMapHead; p; p = p->pNext) {
        if (!p->dwRegister) continue;
        HRESULT hr = CoRevokeClassObject(p->dwRegister);
        p->dwRegister = 0;
        // Every nonzero cookie is revoked and zeroed even after a failure, so a second call skips
        // them; only the first error is returned.
        if (FAILED(hr) && SUCCEEDED(hrFirst)) hrFirst = hr;
    }
    return hrFirst;
}

HRESULT AtlComModuleRegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID) {
    for (_ATL_OBJMAP_ENTRY* p = g_pObjMapHead; p; p = p->pNext) {
        // A null pCLSID selects every class. The first failing script ends the loop before the
        // type library is touched.
        if (pCLSID && !InlineIsEqualGUID(*pCLSID, *p->pclsid)) continue;
        HRESULT hr = p->pfnUpdateRegistry(TRUE);
        if (FAILED(hr)) return hr;
    }
    return bRegTypeLib ? AtlRegisterTypeLib(_AtlBaseModule.GetModuleInstance(), nullptr) : S_OK;
}

HRESULT AtlComModuleUnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID) {
    for (_ATL_OBJMAP_ENTRY* p = g_pObjMapHead; p; p = p->pNext) {
        if (pCLSID && !InlineIsEqualGUID(*pCLSID, *p->pclsid)) continue;
        HRESULT hr = p->pfnUpdateRegistry(FALSE);
        if (FAILED(hr)) return hr;
    }
    return bUnRegTypeLib ? AtlUnRegisterTypeLib(_AtlBaseModule.GetModuleInstance(), nullptr) : S_OK;
}

HRESULT AtlLoadTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex, BSTR* pbstrPath, ITypeLib** ppTypeLib) {
    if (!pbstrPath || !ppTypeLib) return E_POINTER;
    *pbstrPath = nullptr;
    *ppTypeLib = nullptr;
    std::wstring module = ModulePath(hInstTypeLib);
    if (module.empty()) return HRESULT_FROM_WIN32(GetLastError());
    std::wstring path = module;
    // lpszIndex is appended to the module path, so "\2" selects TYPELIB resource 2. REGKIND_NONE
    // loads the library without registering it.
    if (lpszIndex) path += lpszIndex;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, ppTypeLib);
    if (FAILED(hr)) {
        // A program may ship its type library as a file of its own beside it.
        size_t dot = module.find_last_of(L".\\/");
        // The extension is stripped only when the last '.', '\' or '/' is a dot: C:\x\srv.exe
        // gives C:\x\srv.tlb, and C:\x.y\srv gives C:\x.y\srv.tlb. If the file fails too, the
        // resource's error is returned.
        path = (dot != std::wstring::npos && module[dot] == L'.') ? module.substr(0, dot) : module;
        path += L".tlb";
        HRESULT hrFile = LoadTypeLibEx(path.c_str(), REGKIND_NONE, ppTypeLib);
        if (FAILED(hrFile)) return hr;
        hr = hrFile;
    }
    *pbstrPath = SysAllocString(path.c_str());
    // On allocation failure the library is released, so both outputs are null.
    if (!*pbstrPath) {
        (*ppTypeLib)->Release();
        *ppTypeLib = nullptr;
        return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT AtlRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex) {
    BSTR bstrPath = nullptr;
    ITypeLib* pTypeLib = nullptr;
    HRESULT hr = AtlLoadTypeLib(hInstTypeLib, lpszIndex, &bstrPath, &pTypeLib);
    if (FAILED(hr)) return hr;
    bool bPerUser = false;
    AtlGetPerUserRegistration(&bPerUser);
    hr = bPerUser ? RegisterTypeLibForUser(pTypeLib, bstrPath, nullptr) : RegisterTypeLib(pTypeLib, bstrPath, nullptr);
    pTypeLib->Release();
    SysFreeString(bstrPath);
    return hr;
}

HRESULT AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex) {
    BSTR bstrPath = nullptr;
    ITypeLib* pTypeLib = nullptr;
    HRESULT hr = AtlLoadTypeLib(hInstTypeLib, lpszIndex, &bstrPath, &pTypeLib);
    if (FAILED(hr)) return hr;
    SysFreeString(bstrPath);
    TLIBATTR* pAttr = nullptr;
    hr = pTypeLib->GetLibAttr(&pAttr);
    if (SUCCEEDED(hr)) {
        bool bPerUser = false;
        AtlGetPerUserRegistration(&bPerUser);
        hr = bPerUser ? UnRegisterTypeLibForUser(pAttr->guid, pAttr->wMajorVerNum, pAttr->wMinorVerNum, pAttr->lcid,
                                                 pAttr->syskind)
                      : UnRegisterTypeLib(pAttr->guid, pAttr->wMajorVerNum, pAttr->wMinorVerNum, pAttr->lcid,
                                          pAttr->syskind);
        pTypeLib->ReleaseTLibAttr(pAttr);
    }
    pTypeLib->Release();
    return hr;
}

}  // namespace ATL
