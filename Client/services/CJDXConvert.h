// The desktop client's older credential store converted for the export monitor's conversion
// command: coclass JDXConvert ("tempatl.JDXConvert"). The monitor passes its own credential
// manager; only a credential manager of this process is accepted.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>

#include "CorvCli.h"
#include "CorvCliResource.h"

class ATL_NO_VTABLE CJDXConvert
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CJDXConvert, &CLSID_JDXConvert>,
      public IDispatchImpl<IJDXConvert, &IID_IJDXConvert, &LIBID_CorvCliLib, 1, 0> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CJDXConvert)
    COM_INTERFACE_ENTRY(IJDXConvert)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    // Converts the older store of the credential manager's process (IEFSPriv::DBTOESE) and reads
    // the converted store back once. *pErrorCode is JDXCONVERT_OK only when the conversion
    // succeeded; an argument that is not a credential manager of this process gives
    // JDXCONVERTERR_DB_ERROR as result and code, a failed conversion its own result.
    STDMETHOD(ConvertDesktopClient)(IUnknown* pCredentialManager, JDXCONVERTERRORCODE* pErrorCode) override;
};
