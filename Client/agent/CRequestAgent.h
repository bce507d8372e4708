// The request agent: coclass RequestAgent of CorvUserLib ("CorvUser.RequestAgent"). CorvCli's
// request object inside Protected-Mode Internet Explorer forwards its work to it; it holds a
// Request of CorvUser's own process and hands every call on unchanged, except:
// - a null out pointer gives E_POINTER;
// - EnqueueRequest takes a non-empty export name only inside the export directory: a bare name
//   is taken there, a path must pass the export directory's path rule; anything else
//   (another folder, "..", a device or UNC name, a path of MAX_PATH characters or more, a name
//   the system code page cannot hold) is
//   E_ACCESSDENIED and touches no file. Unchecked, a caller below the integrity boundary could
//   have this process read, wipe and delete any file of the user;
// - LogRequestClose and LogRequestCloseEncrypt first append the diary records that the caller
//   gathered (one text) to the inner object's diary (IRequestPriv::PrivAppendLogText, whose
//   result is not looked at), then close it.
//
// Clients reach it by the interface's IID only: it answers neither IDispatch nor IObjectSafety.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>

#include "AgentCreator.h"
#include "CorvCli.h"
#include "CorvUser.h"
#include "CorvUserResource.h"

class ATL_NO_VTABLE CRequestAgent
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CRequestAgent, &CLSID_RequestAgent>,
      public IDispatchImpl<IRequestAgent, &IID_IRequestAgent, &LIBID_CorvUserLib, 1, 0>,
      public ISupportErrorInfoImpl<&IID_IRequestAgent> {
public:
    DECLARE_AGENT_CREATOR(CRequestAgent)
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CRequestAgent)
    COM_INTERFACE_ENTRY(IRequestAgent)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Creates the request object; fails without it or its IRequestPriv.
    HRESULT FinalConstruct();
    // IRequestPriv, then IRequest.
    void FinalRelease();

    // IRequestAgent
    STDMETHOD(EnqueueRequest)(BSTR bstrExportFile, VARIANT varURLParams, BSTR* pbstrKeyFileName) override;
    STDMETHOD(EnqueueTextRequest)(BSTR bstrExportText, VARIANT varURLParams, BSTR* pbstrKeyFileName) override;
    STDMETHOD(RequestContent)(BSTR bstrKey, BSTR* pbstrFileContent) override;
    STDMETHOD(LogRequestOpen)(BSTR bstrKeyFileBase, BOOL* pboolOpened) override;
    STDMETHOD(LogRequestClose)(BSTR bstrLogText) override;
    STDMETHOD(LogRequestCloseEncrypt)(BSTR bstrLogText) override;
    STDMETHOD(RequestComplete)(BSTR bstrKey) override;
    STDMETHOD(UploadFile)(BSTR bstrFQFileName, BSTR bstrUploadScript, BSTR bstrScriptParameters) override;

private:
    CComPtr<IRequest> m_request;
    CComPtr<IRequestPriv> m_requestPriv;
};
