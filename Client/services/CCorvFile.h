// One open file of the export directory: coclass CorvFile of CorvCliLib ("CorvCli.CorvFile").
// Only ExportDirectory.OpenFile creates it and opens its file (through ICorvFilePriv), so the
// directory's path rule and caller check stand in front of every file object. A file is read and
// written as bytes (CONV_NONE: a byte string, a BSTR holding bytes) or as text in UTF-8 or the
// ANSI code page.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>

#include "CCorvFileBase.h"
#include "CorvCli.h"
#include "CorvCliResource.h"

class ATL_NO_VTABLE CCorvFile
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCorvFile, &CLSID_CorvFile>,
      public IDispatchImpl<ICorvFile, &IID_ICorvFile, &LIBID_CorvCliLib, 1, 0>,
      public IObjectWithSiteImpl<CCorvFile>,
      public IObjectSafetyImpl<CCorvFile, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA>,
      public IProvideClassInfo2Impl<&CLSID_CorvFile, nullptr, &LIBID_CorvCliLib>,
      public ISupportErrorInfoImpl<&IID_ICorvFile>,
      public ICorvFilePriv,
      public CCorvFileBase {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CCorvFile)
    COM_INTERFACE_ENTRY(ICorvFile)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IObjectSafety)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ICorvFilePriv)
    END_COM_MAP()

    STDMETHOD(get_ConversionMode)(ECONVERSIONMODE* pMode) override;
    STDMETHOD(put_ConversionMode)(ECONVERSIONMODE mode) override;
    STDMETHOD(SetFilePointer)(LONG lDistanceToMove, EFPBASE eMoveMethod, LONG* plNewPosition) override;
    STDMETHOD(Read)(LONG lBytesToRead, BSTR* pbstrData) override;
    STDMETHOD(Write)(BSTR bstrData) override;
    STDMETHOD(Close)() override;
    STDMETHOD(ReadBOM)() override;
    STDMETHOD(WriteUnicodeBOM)() override;
    STDMETHOD(WriteUTF8BOM)() override;

    STDMETHOD(PrivOpenFile)(LPCSTR path, EACCESSMODE mode) override;

private:
    HRESULT CheckCaller();
    // E_UNEXPECTED without a file or when the file pointer is not at the start.
    HRESULT RequireStart();
};
