// ATL's in-process server module: what a COM DLL's entry points call.
#pragma once

#include "CAtlModule.h"

namespace ATL {

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
public:
    // Refuses the load when the module could not initialise.
    BOOL WINAPI DllMain(DWORD dwReason, LPVOID /*lpReserved*/) noexcept {
        if (dwReason == DLL_PROCESS_ATTACH && CAtlBaseModule::m_bInitFailed) return FALSE;
        return TRUE;
    }
    HRESULT DllCanUnloadNow() noexcept { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept {
        return AtlComModuleGetClassObject(rclsid, riid, ppv);
    }
    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) { return static_cast<T*>(this)->RegisterServer(bRegTypeLib); }
    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) {
        return static_cast<T*>(this)->UnregisterServer(bUnRegTypeLib);
    }
};

}  // namespace ATL
