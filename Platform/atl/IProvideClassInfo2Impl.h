// ATL's IProvideClassInfo2: the coclass's type information and its default source interface.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include "CAtlModule.h"
#include "CComTypeInfoHolder.h"

namespace ATL {

// pcoclsid: the coclass; psrcid: its default outgoing interface, or null when it has none.
template <const CLSID* pcoclsid, const IID* psrcid, const GUID* plibid = &CAtlModule::m_libid, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
public:
    STDMETHOD(GetClassInfo)(ITypeInfo** pptinfo) override { return Holder().GetTypeInfo(0, LOCALE_USER_DEFAULT, pptinfo); }
    STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) override {
        if (!pGUID) return E_POINTER;
        *pGUID = GUID_NULL;
        if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        const IID* pSource = SourceIid();
        if (!pSource) return E_FAIL;
        *pGUID = *pSource;
        return S_OK;
    }

private:
    static const IID* SourceIid() noexcept { return psrcid; }
    static tihclass& Holder() {
        static tihclass s_tih(pcoclsid, plibid, wMajor, wMinor);
        return s_tih;
    }
};

}  // namespace ATL
