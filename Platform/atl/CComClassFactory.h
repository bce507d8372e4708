// ATL's class factory: creates objects through the creator function it is given.
#pragma once

#include "CAtlModule.h"
#include "CComObjectRootEx.h"

namespace ATL {

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComSingleThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    CComClassFactory() noexcept : m_pfnCreateInstance(nullptr) {}
    virtual ~CComClassFactory() {}

    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override {
        if (!ppvObj) return E_POINTER;
        *ppvObj = nullptr;
        if (!m_pfnCreateInstance) return E_UNEXPECTED;
        // An aggregate's inner object can only be handed out as its IUnknown.
        if (pUnkOuter && !InlineIsEqualGUID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    STDMETHOD(LockServer)(BOOL fLock) override {
        if (_pAtlModule) {
            if (fLock)
                _pAtlModule->Lock();
            else
                _pAtlModule->Unlock();
        }
        return S_OK;
    }

    // The creator function arrives through the creator's pv.
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

    _ATL_CREATORFUNC* m_pfnCreateInstance;
};

}  // namespace ATL
