// The SSO agent: coclass SSOAgent of CorvUserLib ("CorvUser.SSOAgent"). CorvCli's credential
// manager and script object inside Protected-Mode Internet Explorer forward their work to it; it
// holds an SSOScript of CorvUser's own process and that script object's credential manager (IEFS
// and IEFSPriv), so a playback started through the agent and the credential calls made through
// it share one credential manager and one login.
//
// Every method hands its arguments unchanged to the method of the same name and returns its
// result, with two exceptions: a null out pointer gives E_POINTER, and the raw record methods
// (PrivInsertRecord, PrivReplaceRecord, PrivDeleteRecord, PrivLookupRecord) answer
// E_ACCESSDENIED with the status -1. Their callers sit below an integrity boundary, and the
// records hold the master login and the lockout state; the store's own writes (logins, sites)
// run inside this process.
//
// Clients reach it by the interface's IID only: it answers neither IDispatch (no script can
// create it) nor IObjectSafety.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <atlcom.h>

#include "AgentCreator.h"
#include "CorvCli.h"
#include "CorvUser.h"
#include "CorvUserResource.h"

class ATL_NO_VTABLE CSSOAgent
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CSSOAgent, &CLSID_SSOAgent>,
      public IDispatchImpl<ISSOAgent, &IID_ISSOAgent, &LIBID_CorvUserLib, 1, 0>,
      public ISupportErrorInfoImpl<&IID_ISSOAgent> {
public:
    DECLARE_AGENT_CREATOR(CSSOAgent)
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CSSOAgent)
    COM_INTERFACE_ENTRY(ISSOAgent)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // Creates the script object and takes its credential manager; fails without all three.
    HRESULT FinalConstruct();
    // IEFSPriv, then IEFS, then the script object.
    void FinalRelease();

    // ISSOAgent
    STDMETHOD(PlaybackByUser)(long lSessionHandle, BSTR bstrScriptName, BSTR bstrUserName, BSTR bstrPassword,
                              BSTR bstrPIN, BSTR bstrCarrierCode, BSTR* pbstrStatus) override;
    STDMETHOD(AddParameter)(BSTR parmname, BSTR parmvalue, long* plStatus) override;
    STDMETHOD(ClearParameters)(long* plStatus) override;
    STDMETHOD(SSOInit)(BSTR InitString, long* plStatus) override;
    STDMETHOD(SSOLogin)(BSTR bstrUserName, BSTR bstrPassword, long* plSessionHandle) override;
    STDMETHOD(SSOWriteMaster)(BSTR bstrUserName, BSTR bstrPassword1, BSTR bstrPassword2, BSTR bstrPIN,
                              BSTR bstrComment, long* plSessionHandle) override;
    STDMETHOD(SSOWriteSiteInfo)(BSTR bstrSiteKey, BSTR bstrUserName, BSTR bstrPassword1, BSTR bstrPassword2,
                                BSTR bstrPIN, BSTR bstrComment, long* plStatus) override;
    STDMETHOD(SSOGetSiteHandle)(long lSessionHandle, BSTR bstrSiteKey, long* plSiteHandle) override;
    STDMETHOD(SSOGetUserName)(long lSessionHandle, long lSiteHandle, BSTR* pbstrUserName) override;
    STDMETHOD(SSOGetPassword)(long lSessionHandle, long lSiteHandle, BSTR* pbstrPassword) override;
    STDMETHOD(SSOGetPIN)(long lSessionHandle, long lSiteHandle, BSTR* pbstrPIN) override;
    STDMETHOD(SSOGetComment)(long lSessionHandle, long lSiteHandle, BSTR* pbstrComment) override;
    STDMETHOD(GetSites)(long lSessionHandle, IDispatch* pdispDictionary, SSOMATCHTYPE eMatchType,
                        BSTR bstrMatchValue) override;
    STDMETHOD(GetSiteValues)(long lSessionHandle, BSTR bstrSiteKey, IDispatch* pdispDictionary) override;
    STDMETHOD(SSOSessionTimeRemaining)(long* plRemainingSeconds) override;
    STDMETHOD(Resume)(BSTR bstrReserved, long* plSessionHandle) override;
    STDMETHOD(SSOLogOut)(long lSessionHandle) override;
    STDMETHOD(SSOClose)() override;
    STDMETHOD(UploadFile)(long mode, BSTR localFileName, BSTR urlOrServerPath, BSTR ServerFileName,
                          long maxFileSizeBytes, long* plStatus) override;
    STDMETHOD(GetWebAdminURL)(BSTR* pbstrKWAdminURL) override;
    STDMETHOD(SSOGetCurrentSite)(BSTR* pbstrSiteKey) override;
    STDMETHOD(PrivInsertRecord)(BSTR key, BSTR value, long valueLength, long* status) override;
    STDMETHOD(PrivReplaceRecord)(BSTR key, BSTR value, long valueLength, long* status) override;
    STDMETHOD(PrivDeleteRecord)(BSTR key, long* status) override;
    STDMETHOD(PrivLookupRecord)(BSTR key, BSTR* value, long* status) override;
    STDMETHOD(PrivTouchSession)() override;
    STDMETHOD(ReadCORVUserFlags)(long lSessionHandle, BSTR* flags) override;
    STDMETHOD(WriteCORVUserFlags)(long lSessionHandle, BSTR flags) override;
    STDMETHOD(ReadCORVMachineFlags)(long lSessionHandle, BSTR* flags) override;
    STDMETHOD(WriteCORVMachineFlags)(long lSessionHandle, BSTR flags) override;
    STDMETHOD(ReadUserEmailAddress)(long lSessionHandle, BSTR* emailAddress) override;
    STDMETHOD(WriteUserEmailAddress)(long lSessionHandle, BSTR emailAddress) override;
    STDMETHOD(DisconnectESE)() override;
    STDMETHOD(ConvertToESE)() override;
    STDMETHOD(LastError)(SSOERRORCODE* pErrorCode) override;
    STDMETHOD(LastErrorCode)(long* pErrorCode) override;

private:
    CComPtr<ISSOScript> m_script;
    CComPtr<IEFS> m_efs;
    CComPtr<IEFSPriv> m_efsPriv;
};
