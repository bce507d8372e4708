// A page's performance line in the client log: coclass CorvUtil of CorvCliLib ("CorvCli.CorvUtil").
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "CorvCli.h"
#include "CorvCliResource.h"

class ATL_NO_VTABLE CCorvUtil
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCorvUtil, &CLSID_CorvUtil>,
      public IDispatchImpl<ICorvUtil, &IID_ICorvUtil, &LIBID_CorvCliLib, 1, 0>,
      public IObjectWithSiteImpl<CCorvUtil>,
      public IObjectSafetyImpl<CCorvUtil, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CCorvUtil)
    COM_INTERFACE_ENTRY(ICorvUtil)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IObjectSafety)
    END_COM_MAP()

    // Writes the entry as it is (a "%" stays a "%") as one performance line.
    STDMETHOD(LogPerfEntry)(BSTR bstrLogEntry) override;
};
