// ATL's IDispatch for a dual interface, served from its type library.
#pragma once

#include "CAtlModule.h"
#include "CComTypeInfoHolder.h"

namespace ATL {

// T: the dual interface; piid: its IID (null: __uuidof(T)); plibid, wMajor, wMinor: the type
// library that describes it, by default the module's own.
template <class T, const IID* piid = nullptr, const GUID* plibid = &CAtlModule::m_libid, WORD wMajor = 1,
          WORD wMinor = 0, class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
public:
    typedef tihclass _tihclass;

    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
        return Holder().GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override {
        return Holder().GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override {
        return Holder().Invoke(static_cast<T*>(this), dispidMember, riid, lcid, wFlags, pdispparams, pvarResult,
                               pexcepinfo, puArgErr);
    }

private:
    static const IID* Iid() noexcept { return piid; }
    static tihclass& Holder() {
        static tihclass s_tih(Iid() ? Iid() : &__uuidof(T), plibid, wMajor, wMinor);
        return s_tih;
    }
};

}  // namespace ATL
