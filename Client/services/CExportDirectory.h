// The export directory for the service's pages and playback scripts: coclass ExportDirectory of
// CorvCliLib ("CorvCli.ExportDirectory"). It lists, inspects, opens (as CorvFile objects), copies,
// renames and deletes the files of the export directory and runs upload scripts; every name it
// is given must resolve to a file directly inside that directory (ExportDirPath.h). Callers: a
// page only when the configured service server delivered it over https.
//
// Inside Protected-Mode Internet Explorer every method but OpenEncryptedFile is handed, after the
// caller's check, to the object's agent in the user's CorvUser (IExportDirectoryAgent): the file
// objects it opens live there and are used through IDispatch, and a failure comes back as the
// HRESULT alone (the marshaller drops error objects).
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <atlstr.h>

#include "CorvCli.h"
#include "CorvUser.h"
#include "CorvCliResource.h"

class ATL_NO_VTABLE CExportDirectory
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CExportDirectory, &CLSID_ExportDirectory>,
      public IDispatchImpl<IExportDirectory, &IID_IExportDirectory, &LIBID_CorvCliLib, 1, 0>,
      public IObjectWithSiteImpl<CExportDirectory>,
      public IObjectSafetyImpl<CExportDirectory, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA>,
      public IProvideClassInfo2Impl<&CLSID_ExportDirectory, nullptr, &LIBID_CorvCliLib>,
      public ISupportErrorInfoImpl<&IID_IExportDirectory> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CExportDirectory)
    COM_INTERFACE_ENTRY(IExportDirectory)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IObjectSafety)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT FinalConstruct();

    STDMETHOD(ListFiles)(VARIANT varFileMask, VARIANT* pvarFiles) override;
    STDMETHOD(FileInfo)(BSTR bstrFilename, BSTR bstrAttributeName, VARIANT* pvarAttributeValue) override;
    STDMETHOD(OpenFile)(BSTR bstrFilename, EACCESSMODE eAccessMode, IDispatch** ppDispFile) override;
    STDMETHOD(OpenEncryptedFile)(BSTR bstrFilename, IDispatch* pDispCrypto, EACCESSMODE eAccessMode,
                                 IDispatch** ppDispEncFile) override;
    STDMETHOD(CopyFile)(BSTR bstrExistingFileName, BSTR bstrNewFileName, VARIANT varOverwriteExisting) override;
    STDMETHOD(RenameFile)(BSTR bstrExistingFileName, BSTR bstrNewFileName) override;
    STDMETHOD(DeleteFile)(BSTR bstrFilename) override;
    STDMETHOD(UploadFile)(BSTR bstrFilename, BSTR bstrUploadScript, BSTR bstrScriptParameters) override;

    // Both names resolved in the export directory: E_INVALIDARG when either is empty; else the
    // first result of the path rule that is not S_OK.
    virtual HRESULT ResolvePathPair(BSTR first, BSTR second, CStringA* firstPath, CStringA* secondPath);

private:
    HRESULT CheckCaller();

    // Set only inside Protected-Mode Internet Explorer.
    CComPtr<IExportDirectoryAgent> m_agent;
};
