// ATL's IObjectWithSite: the object keeps a reference to the site its container gives it.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include "CComPtr.h"

namespace ATL {

template <class T>
class IObjectWithSiteImpl : public IObjectWithSite {
public:
    STDMETHOD(SetSite)(IUnknown* pUnkSite) override {
        m_spUnkSite = pUnkSite;
        return S_OK;
    }
    // E_FAIL when there is no site.
    STDMETHOD(GetSite)(REFIID riid, void** ppvSite) override {
        if (!ppvSite) return E_POINTER;
        *ppvSite = nullptr;
        if (!m_spUnkSite) return E_FAIL;
        return m_spUnkSite->QueryInterface(riid, ppvSite);
    }

    CComPtr<IUnknown> m_spUnkSite;
};

}  // namespace ATL
