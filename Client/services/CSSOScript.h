// The script object: coclass SSOScript of CorvCliLib ("CorvCli.Velora", "KelSSO.SSOScript").
//
// A page starts a carrier-login playback with it: the named arguments it collects
// (AddParameter) and the user's carrier credentials go to the Windows Script Host, which runs
// the bootstrap "CorvPPt.js" of the export directory; the bootstrap fetches the carrier's
// playback script from the service server that the "server" argument names and runs it. The
// object also hands out the credential manager it holds, reports the client version, and
// removes old key files and temporary files from the export directory (for the export monitor).
//
// The arguments reach the script host unchanged and each as one argument: names are letters,
// digits and "_", values are quoted as the command-line parser reads them, and quotes, control
// characters and the names of the credential switches are refused. A playback starts only for a
// "server" of the configured service server, over https.
//
// Callers: as every scriptable object of the library, a page is served only when the configured
// service server delivered it over https; script hosts and programs are served. The object gives
// its site to its credential manager, which applies the same rule.
//
// Inside Protected-Mode Internet Explorer its credential manager works through an agent in the
// user's CorvUser; this object uses the same agent, so that a playback started there and the
// credential calls share one login. The parameters are checked and kept here and mirrored to the
// agent's object, whose playback then runs in CorvUser.
#pragma once

#include <windows.h>

#include <string>

#include <atlbase.h>
#include <atlcom.h>
#include <atlctl.h>
#include <atlstr.h>

#include "CorvCli.h"
#include "CorvUser.h"
#include "CorvCliResource.h"
#include "PlaybackParameters.h"

class ATL_NO_VTABLE CSSOScript
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CSSOScript, &CLSID_SSOScript>,
      public IDispatchImpl<ISSOScript, &IID_ISSOScript, &LIBID_CorvCliLib, 1, 0>,
      public IObjectWithSiteImpl<CSSOScript>,
      public IObjectSafetyImpl<CSSOScript, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA> {
public:
    ~CSSOScript();

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CSSOScript)
    COM_INTERFACE_ENTRY(ISSOScript)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IObjectWithSite)
    COM_INTERFACE_ENTRY(IObjectSafety)
    END_COM_MAP()

    HRESULT FinalConstruct();

    // ISSOScript
    STDMETHOD(ObtainSSOObject)(IUnknown** punkSSOCredMgr) override;
    STDMETHOD(PlaybackByUser)(long lSessionHandle, BSTR bstrScriptName, BSTR bstrUserName, BSTR bstrPassword,
                              BSTR bstrPIN, BSTR bstrCarrierCode, BSTR* pbstrStatus) override;
    STDMETHOD(SSOInit)(BSTR InitString, long* plStatus) override;
    STDMETHOD(AddParameter)(BSTR parmname, BSTR parmvalue, long* plStatus) override;
    STDMETHOD(ClearParameters)(long* plStatus) override;
    STDMETHOD(GetVersion)(BSTR* version) override;
    STDMETHOD(SetLumenMode)() override;
    STDMETHOD(DeleteNrXmlFiles)(BOOL boolIgnoreAge) override;
    STDMETHOD(DeleteZEPTempFiles)(BOOL boolIgnoreAge) override;
    STDMETHOD(ValidateDiaryProgram)() override;
    STDMETHOD(UpdateFromServer)(BOOL boolForceCheck) override;

    // IObjectWithSite: the credential manager gets the same site.
    STDMETHOD(SetSite)(IUnknown* pUnkSite) override;

    // Deletes every file of the export directory matching "*." + extension whose last write is at
    // least ageSeconds old (or whose time cannot be read), as long as accept (when given) takes
    // its name; a file that cannot be deleted is logged and skipped. Nothing for product 'S'.
    static void RemoveUserDataFiles(const char* extension, ULONGLONG ageSeconds,
                                    bool (*accept)(const char* name) = nullptr);

    // The status texts of PlaybackByUser.
    static const wchar_t kNotLoggedIn[];
    static const wchar_t kNoSuchScript[];
    static const wchar_t kServerRefused[];
    static const wchar_t kValueRefused[];
    static const wchar_t kBootstrapFailed[];
    static const wchar_t kNoProcess[];

protected:
    // S_OK for a caller this object serves; E_ACCESSDENIED, logged, for any other page.
    HRESULT CheckCaller();

    // ---- automatic update ----

private:
    bool PassesLoginGate();
    // The playback in this process; the status text into *status.
    void PlayBack(BSTR scriptName, BSTR userName, BSTR password, BSTR pin, BSTR carrier, std::wstring* status);

    CComPtr<IEFS> m_efs;
    CComPtr<IEFSPriv> m_efsPriv;
    PlaybackParameters m_parameters;
    // The agent the credential manager forwards to (agent mode only).
    CComPtr<ISSOAgent> m_agent;
};
