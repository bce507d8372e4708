/*
 * Defines the DLL's single module object and its registration and attach work. Script 101 gets the
 * APPID replacement, and scripts run through the module get LIBID on top of ATL's common
 * replacements. The shared VARIANTs exist from process attach to detach, and the POST header one
 * is filled on first use.
 */
#include "KelIEBaseModule.h"

#include "WindowsVersion.h"

CKelIEBaseModule _AtlModule;

HRESULT WINAPI CKelIEBaseModule::UpdateRegistryAppId(BOOL bRegister) {
    // The map ends with a null pair; %APPID% in script 101 becomes the braced GUID text.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};
    return _AtlModule.UpdateRegistryFromResource(IDR_KELIEBASE_APPID, bRegister, entries);
}

HRESULT CKelIEBaseModule::AddCommonRGSReplacements(ATL::CRegObject* pRegistrar) {
    HRESULT hr = CAtlDllModuleT<CKelIEBaseModule>::AddCommonRGSReplacements(pRegistrar);
    if (FAILED(hr)) return hr;
    // Added after the base replacements succeed, so a registry script may write %LIBID% for the
    // type library.
    return pRegistrar->AddReplacement(L"LIBID", KELIEBASE_GUID_TEXT(KELIEBASE_LIBID));
}

BOOL WINAPI CKelIEBaseModule::DllMain(DWORD dwReason, LPVOID lpReserved) noexcept {
    m_htmlGetObjectMessage = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
    if (dwReason == DLL_PROCESS_ATTACH) {
        m_bVista = RzUtilsIsVistaOrLater();
        VariantInit(&m_varEmpty);
        VariantInit(&m_varPostHeader);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        VariantClear(&m_varPostHeader);
        VariantClear(&m_varEmpty);
    }
    return CAtlDllModuleT<CKelIEBaseModule>::DllMain(dwReason, lpReserved);
}

VARIANT* CKelIEBaseModule::PostHeaderVariant() noexcept {
    // Once a BSTR is stored it is reused; the VARIANT stays VT_EMPTY until an allocation succeeds.
    if (V_VT(&m_varPostHeader) == VT_BSTR) return &m_varPostHeader;
    BSTR header = SysAllocString(L"Content-Type: application/x-www-form-urlencoded\r\n");
    if (!header) return nullptr;
    V_VT(&m_varPostHeader) = VT_BSTR;
    V_BSTR(&m_varPostHeader) = header;
    return &m_varPostHeader;
}
