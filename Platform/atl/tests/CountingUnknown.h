// An IUnknown that counts its references and never deletes itself: a site, or the outer object
// of an aggregate (which hands its inner object's interfaces out).
#pragma once

#include <objbase.h>

class CountingUnknown : public IUnknown {
public:
    virtual ~CountingUnknown() {
        if (m_pInner) m_pInner->Release();
    }

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (InlineIsEqualGUID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_pInner ? m_pInner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(InterlockedDecrement(&m_ref)); }

    LONG m_ref = 1;
    IUnknown* m_pInner = nullptr;  // the inner object's own IUnknown, owned
};
