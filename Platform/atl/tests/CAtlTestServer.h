// The local server's test class.
#pragma once

#include <atlctl.h>
#include "CorvAtlTestServer.h"
#include "CorvAtlTestServerResource.h"

// A COM class whose map offers its dual interface, IDispatch and ISupportErrorInfo; the last tells
// callers of Fail that error info for IID_IAtlTestServer can be fetched.
class ATL_NO_VTABLE CAtlTestServer
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CAtlTestServer, &CLSID_AtlTestServer>,
      public IDispatchImpl<IAtlTestServer, &IID_IAtlTestServer, &LIBID_CorvAtlTestServerLib, 1, 0>,
      public ISupportErrorInfoImpl<&IID_IAtlTestServer> {
public:
    // Registration runs the script in resource IDR_ATLTESTSERVER.
    DECLARE_REGISTRY_RESOURCEID(IDR_ATLTESTSERVER)

    BEGIN_COM_MAP(CAtlTestServer)
    COM_INTERFACE_ENTRY(IAtlTestServer)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(get_ProcessId)(LONG* pVal) override;
    STDMETHOD(Add)(LONG a, LONG b, LONG* pResult) override;
    STDMETHOD(Fail)(BSTR description) override;
};
