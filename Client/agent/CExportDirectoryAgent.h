// The export-directory agent: coclass ExportDirectoryAgent of CorvUserLib
// ("CorvUser.ExportDirectoryAgent"). CorvCli's export-directory object inside Protected-Mode
// Internet Explorer forwards its work to it; it holds an ExportDirectory of CorvUser's own
// process and hands every call on unchanged (a null out pointer gives E_POINTER). The file
// objects that OpenFile returns live in this process; the caller uses them through IDispatch.
//
// It answers IDispatch (a script host may use it), but not IObjectSafety: no page may script it.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>

#include "AgentCreator.h"
#include "CorvCli.h"
#include "CorvUser.h"
#include "CorvUserResource.h"

class ATL_NO_VTABLE CExportDirectoryAgent
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CExportDirectoryAgent, &CLSID_ExportDirectoryAgent>,
      public IDispatchImpl<IExportDirectoryAgent, &IID_IExportDirectoryAgent, &LIBID_CorvUserLib, 1, 0>,
      public ISupportErrorInfoImpl<&IID_IExportDirectoryAgent> {
public:
    DECLARE_AGENT_CREATOR(CExportDirectoryAgent)
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CExportDirectoryAgent)
    COM_INTERFACE_ENTRY(IExportDirectoryAgent)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Creates the export-directory object; fails without it.
    HRESULT FinalConstruct();
    void FinalRelease();

    // IExportDirectoryAgent
    STDMETHOD(ListFiles)(VARIANT varFileMask, VARIANT* pvarFiles) override;
    STDMETHOD(FileInfo)(BSTR bstrFilename, BSTR bstrAttributeName, VARIANT* pvarAttributeValue) override;
    STDMETHOD(OpenFile)(BSTR bstrFilename, EACCESSMODE eAccessMode, IDispatch** ppDispFile) override;
    STDMETHOD(CopyFile)(BSTR bstrExistingFileName, BSTR bstrNewFileName, VARIANT varOverwriteExisting) override;
    STDMETHOD(RenameFile)(BSTR bstrExistingFileName, BSTR bstrNewFileName) override;
    STDMETHOD(DeleteFile)(BSTR bstrFilename) override;
    STDMETHOD(UploadFile)(BSTR bstrFilename, BSTR bstrUploadScript, BSTR bstrScriptParameters) override;

private:
    CComPtr<IExportDirectory> m_directory;
};
