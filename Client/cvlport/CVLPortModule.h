// CVLPort's ATL module: the type library CVLPortLib and the application id of registry script
// 103. Its one class, the browser object, is neither creatable nor registered.
#pragma once

#include <afxdisp.h>

#include "CVLPort.h"
#include "CVLPortGuids.h"
#include "CVLPortResource.h"

class CCVLPortModule : public ATL::CAtlMfcModule {
public:
    CCVLPortModule() noexcept { ATL::CAtlModule::m_libid = LIBID_CVLPortLib; }
    static LPCOLESTR GetAppId() noexcept { return CVLPORT_GUID_TEXT(CVLPORT_APPID); }
    // Script 103: the application id's entries (removed with bRegister FALSE).
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister);
};

extern CCVLPortModule _AtlModule;
