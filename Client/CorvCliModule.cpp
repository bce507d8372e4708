/*
 * Defines the library's one module object and fills its registry scripts: the application-id
 * script gets APPID, and every script gets LIBID on top of ATL's common replacements.
 */
#include "CorvCliModule.h"

CCorvCliModule _AtlModule;

HRESULT WINAPI CCorvCliModule::UpdateRegistryAppId(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};
    return _AtlModule.UpdateRegistryFromResource(IDR_CORVCLI_APPID, bRegister, entries);
}

HRESULT CCorvCliModule::AddCommonRGSReplacements(ATL::CRegObject* pRegistrar) {
    HRESULT hr = CAtlDllModuleT<CCorvCliModule>::AddCommonRGSReplacements(pRegistrar);
    if (FAILED(hr)) return hr;
    return pRegistrar->AddReplacement(L"LIBID", CORVCLI_GUID_TEXT(CORVCLI_LIBID));
}
