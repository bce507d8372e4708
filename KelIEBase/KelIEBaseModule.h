// KelIEBase.dll's ATL module and the process-wide values the browser automation object shares:
// the id of the registered message "WM_HTML_GETOBJECT", the Vista flag, the empty VARIANT passed
// for a browser argument left out, and the POST header VARIANT.
#pragma once

#include <atlbase.h>

#include "KelIEBase.h"
#include "KelIEBaseGuids.h"
#include "KelIEBaseResource.h"

class CKelIEBaseModule : public ATL::CAtlDllModuleT<CKelIEBaseModule> {
public:
    DECLARE_LIBID(LIBID_KelIEBaseLib)

    static LPCOLESTR GetAppId() noexcept { return KELIEBASE_GUID_TEXT(KELIEBASE_APPID); }
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister);
    HRESULT AddCommonRGSReplacements(ATL::CRegObject* pRegistrar) override;

    // On every call the message id is registered again; on attach the Vista flag is read and the
    // empty VARIANT made; on detach the VARIANTs are released.
    BOOL WINAPI DllMain(DWORD dwReason, LPVOID lpReserved) noexcept;

    UINT HtmlGetObjectMessage() const noexcept { return m_htmlGetObjectMessage; }
    bool IsVista() const noexcept { return m_bVista; }
    VARIANT* EmptyVariant() noexcept { return &m_varEmpty; }
    // "Content-Type: application/x-www-form-urlencoded" CR LF, made on first use; null when the
    // string cannot be allocated (the next call tries again).
    VARIANT* PostHeaderVariant() noexcept;

private:
    UINT m_htmlGetObjectMessage = 0;
    bool m_bVista = false;
    VARIANT m_varEmpty = {};
    VARIANT m_varPostHeader = {};
};

extern CKelIEBaseModule _AtlModule;
