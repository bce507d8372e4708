// ATL's creatable-class mix-in: the class id, the creators and the class factory of a class, and
// its error reporting.
#pragma once

#include "AtlReportError.h"
#include "CComAggObject.h"
#include "CComClassFactory.h"
#include "CComCreator.h"
#include "CComObject.h"
#include "CComObjectCached.h"

// A class that can be created on its own and as the inner object of an aggregate.
#define DECLARE_AGGREGATABLE(x)                                                        \
public:                                                                                \
    typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                    \
                              ATL::CComCreator<ATL::CComAggObject<x>>> _CreatorClass;

#define DECLARE_CLASSFACTORY_EX(cf) \
    typedef ATL::CComCreator<ATL::CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(ATL::CComClassFactory)

namespace ATL {

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)

    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }

    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    static HRESULT WINAPI Error(LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }

    // Creates an object of this class, plain or aggregated, for interface Q.
    template <class Q>
    static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
        return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp) {
        return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
};

}  // namespace ATL
