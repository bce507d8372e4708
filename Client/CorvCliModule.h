// CorvCli.dll's ATL module: the module handle, the lock count and the class-object map of the
// library's classes, bound to the type library CorvCliLib and to the application id of registry
// script 101.
#pragma once

#include <atlbase.h>

#include "CorvCli.h"
#include "CorvCliGuids.h"
#include "CorvCliResource.h"

class CCorvCliModule : public ATL::CAtlDllModuleT<CCorvCliModule> {
public:
    DECLARE_LIBID(LIBID_CorvCliLib)

    // DECLARE_REGISTRY_APPID_RESOURCEID takes only a literal; the id lives in CorvCliGuids.h.
    static LPCOLESTR GetAppId() noexcept { return CORVCLI_GUID_TEXT(CORVCLI_APPID); }
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister);

    // The application id (APPID) and the type library id (LIBID) for every registry script.
    HRESULT AddCommonRGSReplacements(ATL::CRegObject* pRegistrar) override;
};

// The one module object of CorvCli.dll.
extern CCorvCliModule _AtlModule;
