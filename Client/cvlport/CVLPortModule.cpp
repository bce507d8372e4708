/*
 * Writes or removes the application id registry script, with APPID filled from GetAppId.
 */
#include "CVLPortModule.h"

CCVLPortModule _AtlModule;

HRESULT WINAPI CCVLPortModule::UpdateRegistryAppId(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};
    return _AtlModule.UpdateRegistryFromResource(IDR_CVLPORT_APPID, bRegister, entries);
}
