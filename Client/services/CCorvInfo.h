// Facts about the client and its login server, asked by property name: coclass CorvInfo of
// CorvCliLib ("CorvCli.CorvInfo"). The service's pages, the diagnostic program and the option
// program use it. The login server's proxy and version are learned on the first KWServerInfo call
// and kept for the object's life. Callers: a page only when the configured service server
// delivered it over https.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <atlstr.h>

#include "CorvCli.h"
#include "CorvCliResource.h"

class ATL_NO_VTABLE CCorvInfo
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCorvInfo, &CLSID_CorvInfo>,
      public IDispatchImpl<ICorvInfo, &IID_ICorvInfo, &LIBID_CorvCliLib, 1, 0>,
      public IObjectWithSiteImpl<CCorvInfo>,
      public IObjectSafetyImpl<CCorvInfo, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CCorvInfo)
    COM_INTERFACE_ENTRY(ICorvInfo)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IObjectSafety)
    END_COM_MAP()

    // Scripts call the properties as methods with the name as argument; Wine's JScript asks for
    // such a call with DISPATCH_METHOD alone, which is answered as the property's get.
    STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    STDMETHOD(get_ClientInfo)(BSTR bstrPropertyName, VARIANT* pvarValue) override;
    STDMETHOD(get_KWServerInfo)(BSTR bstrPropertyName, VARIANT* pvarValue) override;
    STDMETHOD(get_ClientVersionInfo)(CLIENTVERSIONID eClientVersionID, BSTR* pbstrClientVersion) override;

    // One row of the property table.
    struct ClientInfoProperty {
        const char* name;  // lower case
        int id;
        unsigned long flags;
    };
    enum : unsigned long {
        kAskedByBoth = 0x1,
        kAskedByClientInfo = 0x2,
        kAskedByKWServerInfo = 0x4,
        kBoolValue = 0x100,
        kTextValue = 0x200,
        kUrlValue = 0x1000000,
    };

    // The row of the name (any case), or null.
    static const ClientInfoProperty* FindProperty(BSTR name);

private:
    HRESULT CheckCaller();
    // The login server's proxy and version, asked once per object.
    void LearnKWServer();
    HRESULT KWServerUrl(const ClientInfoProperty& row, CStringA* url);

    CStringA m_proxy;
    CStringA m_proxyBypass;
    bool m_proxyFound = false;
    ULONGLONG m_serverVersion = ~0ULL;
    bool m_newerServer = false;
};
