// ATL's module: the lock count, the class-object map, the type-library binding and registration.
// Every DLL or EXE that links this library has its own copy of the module state below.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include "CRegObject.h"

namespace ATL {

typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);

struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

// One class of the module's class-object map.
struct _ATL_OBJMAP_ENTRY {
    const CLSID* pclsid;
    HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject;  // creates the class object, given pfnCreateInstance
    _ATL_CREATORFUNC* pfnCreateInstance;
    IUnknown* pCF;     // the class object, once made
    DWORD dwRegister;  // a local server's CoRegisterClassObject cookie
    _ATL_OBJMAP_ENTRY* pNext;
};

// An entry that adds itself to the module's map when the module starts (OBJECT_ENTRY_AUTO).
// Its translation unit must be linked into the module itself (not left in an unreferenced
// static library member), or the class is silently missing.
struct _ATL_OBJMAP_AUTO_ENTRY : _ATL_OBJMAP_ENTRY {
    _ATL_OBJMAP_AUTO_ENTRY(const CLSID* pclsid, HRESULT(WINAPI* pfnUpdateRegistry)(BOOL),
                           _ATL_CREATORFUNC* pfnGetClassObject, _ATL_CREATORFUNC* pfnCreateInstance) noexcept;
};

// The module's instance handles. The resource instance is the module itself unless set.
class CAtlBaseModule {
public:
    HINSTANCE GetModuleInstance() const noexcept;
    HINSTANCE GetResourceInstance() const noexcept;
    HINSTANCE SetResourceInstance(HINSTANCE hInst) noexcept;
    // A DLL's DllMain refuses to load when this is set.
    static bool m_bInitFailed;

    HINSTANCE m_hInstResource;
};
extern CAtlBaseModule _AtlBaseModule;

class CAtlModule {
public:
    CAtlModule() noexcept;
    virtual ~CAtlModule();
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    virtual LONG Lock() noexcept { return InterlockedIncrement(&m_nLockCnt); }
    virtual LONG Unlock() noexcept { return InterlockedDecrement(&m_nLockCnt); }
    virtual LONG GetLockCount() noexcept { return m_nLockCnt; }
    // Whether outside references to a cached class object count as a lock (an in-process server
    // stays loaded while a client holds its class object; a local server does not stay running).
    virtual bool ClassObjectRefsLock() const noexcept { return true; }

    // Adds the module-wide replacements (APPID) for the registry scripts.
    virtual HRESULT AddCommonRGSReplacements(CRegObject* pRegistrar) = 0;
    // Applies REGISTRY resource nResID of this module. MODULE is the module's path with each
    // single quotation mark doubled (for use inside '...'), MODULE_RAW the path as it is.
    HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);

    static GUID m_libid;
    LONG m_nLockCnt;
};
extern CAtlModule* _pAtlModule;

// The class-object map of this module.
HRESULT AtlComModuleGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT AtlComModuleRegisterClassObjects(DWORD dwClsContext, DWORD dwFlags);
HRESULT AtlComModuleRevokeClassObjects();
// Runs every class's registry script (or only pCLSID's) and registers the type library.
HRESULT AtlComModuleRegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID = nullptr);
HRESULT AtlComModuleUnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr);

// The type library of a module: its TYPELIB resource (1, or lpszIndex), else the file beside it
// named like the module with the extension ".tlb". pbstrPath receives the path it was loaded from.
HRESULT AtlLoadTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex, BSTR* pbstrPath, ITypeLib** ppTypeLib);
HRESULT AtlRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex);
HRESULT AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex);

template <class T>
class CAtlModuleT : public CAtlModule {
public:
    CAtlModuleT() noexcept { T::InitLibId(); }

    static void InitLibId() noexcept {}
    static LPCOLESTR GetAppId() noexcept { return L""; }
    static HRESULT WINAPI UpdateRegistryAppId(BOOL) noexcept { return S_OK; }

    HRESULT AddCommonRGSReplacements(CRegObject* pRegistrar) override {
        LPCOLESTR pszAppId = T::GetAppId();
        return (pszAppId && *pszAppId) ? pRegistrar->AddReplacement(L"APPID", pszAppId) : S_OK;
    }
    // The application id first, then the classes and the type library.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
        HRESULT hr = T::UpdateRegistryAppId(TRUE);
        if (FAILED(hr)) return hr;
        return AtlComModuleRegisterServer(bRegTypeLib, pCLSID);
    }
    // The reverse: the classes and the type library, then the application id.
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr) {
        HRESULT hr = AtlComModuleUnregisterServer(bUnRegTypeLib, pCLSID);
        if (FAILED(hr)) return hr;
        return T::UpdateRegistryAppId(FALSE);
    }
};

}  // namespace ATL

// In a class: its registry script.
#define DECLARE_REGISTRY_RESOURCEID(x)                                   \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {               \
        return ATL::_pAtlModule->UpdateRegistryFromResource(x, bRegister); \
    }

// In the module class: the type library of the module.
#define DECLARE_LIBID(libid) \
    static void InitLibId() noexcept { ATL::CAtlModule::m_libid = libid; }

// In the module class: the application id and its registry script; APPID is then replaced in
// every script of the module.
#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                                        \
    static LPCOLESTR GetAppId() noexcept { return L##appid; }                                  \
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister) {                                \
        ATL::_ATL_REGMAP_ENTRY aMapEntries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}}; \
        return ATL::_pAtlModule->UpdateRegistryFromResource(resid, bRegister, aMapEntries);   \
    }

// Adds a creatable class to the module's class-object map.
#define OBJECT_ENTRY_AUTO(clsid, class)                                                       \
    static ATL::_ATL_OBJMAP_AUTO_ENTRY atlObjMapEntry_##class(                                \
        &(clsid), class ::UpdateRegistry, class ::_ClassFactoryCreatorClass::CreateInstance, \
        class ::_CreatorClass::CreateInstance);
