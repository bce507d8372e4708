// The ATL module of a program built on this framework: ATL's objects count against the
// application's lock (AfxOleLockApp), the class objects are registered as a local server's.
//
// As in ATL, the module's own DECLARE_LIBID and DECLARE_REGISTRY_APPID_RESOURCEID are not
// reached through the base: the program calls its UpdateRegistryAppId itself, and
// RegisterServer/UnregisterServer register the type library from the program's TYPELIB
// resource.
#pragma once

#include <atlbase.h>
#include "AfxGlobals.h"

namespace ATL {

class CAtlMfcModule : public ATL::CAtlModuleT<CAtlMfcModule> {
public:
    LONG Lock() noexcept override {
        AfxOleLockApp();
        return AfxOleGetLockCount();
    }
    LONG Unlock() noexcept override {
        AfxOleUnlockApp();
        return AfxOleGetLockCount();
    }
    LONG GetLockCount() noexcept override { return AfxOleGetLockCount(); }
    bool ClassObjectRefsLock() const noexcept override { return false; }

    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags) noexcept {
        return AtlComModuleRegisterClassObjects(dwClsContext, dwFlags);
    }
    HRESULT RevokeClassObjects() noexcept { return AtlComModuleRevokeClassObjects(); }
};

}  // namespace ATL
