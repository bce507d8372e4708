// The test class: a scriptable apartment-threaded class with a dual interface, built the way the
// product's classes are.
#pragma once

#include <atlctl.h>
#include "CorvAtlTest.h"
#include "CorvAtlTestResource.h"

// An apartment-threaded COM class: CComCoClass supplies its class factory, IDispatchImpl serves
// the dual interface from the type library, and QueryInterface hands out only the interfaces in
// the COM map.
class ATL_NO_VTABLE CAtlTestObject
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CAtlTestObject, &CLSID_AtlTestObject>,
      public IDispatchImpl<IAtlTestObject, &IID_IAtlTestObject, &LIBID_CorvAtlTestLib, 1, 0>,
      public ISupportErrorInfoImpl<&IID_IAtlTestObject>,
      public IObjectSafetyImpl<CAtlTestObject, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA>,
      public IObjectWithSiteImpl<CAtlTestObject>,
      public IProvideClassInfo2Impl<&CLSID_AtlTestObject, &DIID__IAtlTestObjectEvents, &LIBID_CorvAtlTestLib> {
public:
    // Registration and unregistration run the registry script stored in resource
    // IDR_ATLTESTOBJECT.
    DECLARE_REGISTRY_RESOURCEID(IDR_ATLTESTOBJECT)
    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CAtlTestObject)
    COM_INTERFACE_ENTRY(IAtlTestObject)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IObjectSafety)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    END_COM_MAP()

    HRESULT FinalConstruct();

    // Fails with E_POINTER on a null result pointer; the sum is not checked for overflow.
    STDMETHOD(Add)(LONG a, LONG b, LONG* pResult) override;
    STDMETHOD(get_Name)(BSTR* pVal) override;
    STDMETHOD(put_Name)(BSTR newVal) override;
    STDMETHOD(Fail)(BSTR description) override;
    STDMETHOD(FailNextConstruct)(LONG hr) override;

private:
    // Set to "initial" by a successful FinalConstruct; get_Name hands out a copy that the caller
    // frees.
    CComBSTR m_name;
};
