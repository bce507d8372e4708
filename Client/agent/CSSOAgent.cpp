/*
 * Implements the credential agent over three objects that FinalConstruct gathers: an SSOScript,
 * the credential manager it hands out as IEFS, and that manager's IEFSPriv. Playback and parameter
 * calls go to the script, credential calls to IEFS, and PrivTouchSession alone to IEFSPriv. Each
 * method with an out pointer rejects null with E_POINTER before forwarding; the four record
 * methods of the private interface never forward and always refuse.
 */
#include "CSSOAgent.h"

#include "CorvCliGuids.h"

HRESULT WINAPI CSSOAgent::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVUSER_CLSID_SSOAgent)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_SSOAGENT, bRegister, entries);
}

HRESULT CSSOAgent::FinalConstruct() {
    // Each step runs only when the one before succeeded, so the first failure is the result
    // returned.
    HRESULT hr = m_script.CoCreateInstance(CLSID_SSOScript, nullptr, CLSCTX_ALL);
    CComPtr<IUnknown> manager;
    if (SUCCEEDED(hr)) hr = m_script->ObtainSSOObject(&manager);
    // A success with no object is turned into E_NOINTERFACE, so the agent is never created without
    // a manager to forward to.
    if (SUCCEEDED(hr) && !manager) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = manager->QueryInterface(IID_IEFS, reinterpret_cast<void**>(&m_efs));
    if (SUCCEEDED(hr)) hr = m_efs->QueryInterface(IID_IEFSPriv, reinterpret_cast<void**>(&m_efsPriv));
    // On any failure all three pointers are released, whichever of them had been set, so nothing
    // stays referenced.
    if (FAILED(hr)) FinalRelease();
    return hr;
}

void CSSOAgent::FinalRelease() {
    // Released in the reverse of the order they were obtained.
    m_efsPriv.Release();
    m_efs.Release();
    m_script.Release();
}

STDMETHODIMP CSSOAgent::PlaybackByUser(long lSessionHandle, BSTR bstrScriptName, BSTR bstrUserName,
                                       BSTR bstrPassword, BSTR bstrPIN, BSTR bstrCarrierCode, BSTR* pbstrStatus) {
    if (!pbstrStatus) return E_POINTER;
    // Session handles are passed on as the caller gives them; this agent keeps no record of them
    // and checks none.
    return m_script->PlaybackByUser(lSessionHandle, bstrScriptName, bstrUserName, bstrPassword, bstrPIN,
                                    bstrCarrierCode, pbstrStatus);
}

STDMETHODIMP CSSOAgent::AddParameter(BSTR parmname, BSTR parmvalue, long* plStatus) {
    if (!plStatus) return E_POINTER;
    return m_script->AddParameter(parmname, parmvalue, plStatus);
}

STDMETHODIMP CSSOAgent::ClearParameters(long* plStatus) {
    if (!plStatus) return E_POINTER;
    return m_script->ClearParameters(plStatus);
}

STDMETHODIMP CSSOAgent::SSOInit(BSTR InitString, long* plStatus) {
    if (!plStatus) return E_POINTER;
    // From here the credential calls go to m_efs, the manager the script handed out, not to the
    // script.
    return m_efs->SSOInit(InitString, plStatus);
}

// The session handle comes back from the manager; later calls hand it back in unchanged.
STDMETHODIMP CSSOAgent::SSOLogin(BSTR bstrUserName, BSTR bstrPassword, long* plSessionHandle) {
    if (!plSessionHandle) return E_POINTER;
    return m_efs->SSOLogin(bstrUserName, bstrPassword, plSessionHandle);
}

STDMETHODIMP CSSOAgent::SSOWriteMaster(BSTR bstrUserName, BSTR bstrPassword1, BSTR bstrPassword2, BSTR bstrPIN,
                                       BSTR bstrComment, long* plSessionHandle) {
    if (!plSessionHandle) return E_POINTER;
    return m_efs->SSOWriteMaster(bstrUserName, bstrPassword1, bstrPassword2, bstrPIN, bstrComment, plSessionHandle);
}

STDMETHODIMP CSSOAgent::SSOWriteSiteInfo(BSTR bstrSiteKey, BSTR bstrUserName, BSTR bstrPassword1,
                                         BSTR bstrPassword2, BSTR bstrPIN, BSTR bstrComment, long* plStatus) {
    if (!plStatus) return E_POINTER;
    return m_efs->SSOWriteSiteInfo(bstrSiteKey, bstrUserName, bstrPassword1, bstrPassword2, bstrPIN, bstrComment,
                                   plStatus);
}

STDMETHODIMP CSSOAgent::SSOGetSiteHandle(long lSessionHandle, BSTR bstrSiteKey, long* plSiteHandle) {
    if (!plSiteHandle) return E_POINTER;
    return m_efs->SSOGetSiteHandle(lSessionHandle, bstrSiteKey, plSiteHandle);
}

STDMETHODIMP CSSOAgent::SSOGetUserName(long lSessionHandle, long lSiteHandle, BSTR* pbstrUserName) {
    if (!pbstrUserName) return E_POINTER;
    return m_efs->SSOGetUserName(lSessionHandle, lSiteHandle, pbstrUserName);
}

STDMETHODIMP CSSOAgent::SSOGetPassword(long lSessionHandle, long lSiteHandle, BSTR* pbstrPassword) {
    if (!pbstrPassword) return E_POINTER;
    return m_efs->SSOGetPassword(lSessionHandle, lSiteHandle, pbstrPassword);
}

STDMETHODIMP CSSOAgent::SSOGetPIN(long lSessionHandle, long lSiteHandle, BSTR* pbstrPIN) {
    if (!pbstrPIN) return E_POINTER;
    return m_efs->SSOGetPIN(lSessionHandle, lSiteHandle, pbstrPIN);
}

STDMETHODIMP CSSOAgent::SSOGetComment(long lSessionHandle, long lSiteHandle, BSTR* pbstrComment) {
    if (!pbstrComment) return E_POINTER;
    return m_efs->SSOGetComment(lSessionHandle, lSiteHandle, pbstrComment);
}

// GetSites and GetSiteValues fill a caller's dictionary; the pointer goes on unchecked, null
// included.
STDMETHODIMP CSSOAgent::GetSites(long lSessionHandle, IDispatch* pdispDictionary, SSOMATCHTYPE eMatchType,
                                 BSTR bstrMatchValue) {
    return m_efs->GetSites(lSessionHandle, pdispDictionary, eMatchType, bstrMatchValue);
}

STDMETHODIMP CSSOAgent::GetSiteValues(long lSessionHandle, BSTR bstrSiteKey, IDispatch* pdispDictionary) {
    return m_efs->GetSiteValues(lSessionHandle, bstrSiteKey, pdispDictionary);
}

STDMETHODIMP CSSOAgent::SSOSessionTimeRemaining(long* plRemainingSeconds) {
    if (!plRemainingSeconds) return E_POINTER;
    return m_efs->SSOSessionTimeRemaining(plRemainingSeconds);
}

STDMETHODIMP CSSOAgent::Resume(BSTR bstrReserved, long* plSessionHandle) {
    if (!plSessionHandle) return E_POINTER;
    return m_efs->Resume(bstrReserved, plSessionHandle);
}

STDMETHODIMP CSSOAgent::SSOLogOut(long lSessionHandle) { return m_efs->SSOLogOut(lSessionHandle); }

STDMETHODIMP CSSOAgent::SSOClose() { return m_efs->SSOClose(); }

STDMETHODIMP CSSOAgent::UploadFile(long mode, BSTR localFileName, BSTR urlOrServerPath, BSTR ServerFileName,
                                   long maxFileSizeBytes, long* plStatus) {
    if (!plStatus) return E_POINTER;
    // The upload arguments, mode and size limit included, go to the manager unchecked.
    return m_efs->UploadFile(mode, localFileName, urlOrServerPath, ServerFileName, maxFileSizeBytes, plStatus);
}

STDMETHODIMP CSSOAgent::GetWebAdminURL(BSTR* pbstrKWAdminURL) {
    if (!pbstrKWAdminURL) return E_POINTER;
    return m_efs->GetWebAdminURL(pbstrKWAdminURL);
}

STDMETHODIMP CSSOAgent::SSOGetCurrentSite(BSTR* pbstrSiteKey) {
    if (!pbstrSiteKey) return E_POINTER;
    return m_efs->SSOGetCurrentSite(pbstrSiteKey);
}

// Reading or writing raw records is refused to the agent's callers: status becomes -1 and the
// result is E_ACCESSDENIED, with the other arguments ignored.
STDMETHODIMP CSSOAgent::PrivInsertRecord(BSTR, BSTR, long, long* status) {
    if (!status) return E_POINTER;
    *status = -1;
    return E_ACCESSDENIED;
}

STDMETHODIMP CSSOAgent::PrivReplaceRecord(BSTR, BSTR, long, long* status) {
    if (!status) return E_POINTER;
    *status = -1;
    return E_ACCESSDENIED;
}

STDMETHODIMP CSSOAgent::PrivDeleteRecord(BSTR, long* status) {
    if (!status) return E_POINTER;
    *status = -1;
    return E_ACCESSDENIED;
}

STDMETHODIMP CSSOAgent::PrivLookupRecord(BSTR, BSTR* value, long* status) {
    // Both out pointers are checked before either is written, so a null in one leaves the other
    // untouched.
    if (!value || !status) return E_POINTER;
    *value = nullptr;
    *status = -1;
    return E_ACCESSDENIED;
}

// The one IEFSPriv method that is forwarded, and the reason FinalConstruct needs that interface.
STDMETHODIMP CSSOAgent::PrivTouchSession() { return m_efsPriv->PrivTouchSession(); }

STDMETHODIMP CSSOAgent::ReadCORVUserFlags(long lSessionHandle, BSTR* flags) {
    if (!flags) return E_POINTER;
    return m_efs->ReadCORVUserFlags(lSessionHandle, flags);
}

// The write methods have no out pointer, so no check precedes them; the flags and the address go
// on as given.
STDMETHODIMP CSSOAgent::WriteCORVUserFlags(long lSessionHandle, BSTR flags) {
    return m_efs->WriteCORVUserFlags(lSessionHandle, flags);
}

STDMETHODIMP CSSOAgent::ReadCORVMachineFlags(long lSessionHandle, BSTR* flags) {
    if (!flags) return E_POINTER;
    return m_efs->ReadCORVMachineFlags(lSessionHandle, flags);
}

STDMETHODIMP CSSOAgent::WriteCORVMachineFlags(long lSessionHandle, BSTR flags) {
    return m_efs->WriteCORVMachineFlags(lSessionHandle, flags);
}

STDMETHODIMP CSSOAgent::ReadUserEmailAddress(long lSessionHandle, BSTR* emailAddress) {
    if (!emailAddress) return E_POINTER;
    return m_efs->ReadUserEmailAddress(lSessionHandle, emailAddress);
}

STDMETHODIMP CSSOAgent::WriteUserEmailAddress(long lSessionHandle, BSTR emailAddress) {
    return m_efs->WriteUserEmailAddress(lSessionHandle, emailAddress);
}

// DisconnectESE and ConvertToESE take no arguments and return the manager's result unchanged.
STDMETHODIMP CSSOAgent::DisconnectESE() { return m_efs->DisconnectESE(); }

STDMETHODIMP CSSOAgent::ConvertToESE() { return m_efs->ConvertToESE(); }

// Both error queries forward to the manager and return whatever it reports.
STDMETHODIMP CSSOAgent::LastError(SSOERRORCODE* pErrorCode) {
    if (!pErrorCode) return E_POINTER;
    return m_efs->LastError(pErrorCode);
}

STDMETHODIMP CSSOAgent::LastErrorCode(long* pErrorCode) {
    if (!pErrorCode) return E_POINTER;
    return m_efs->LastErrorCode(pErrorCode);
}

// Adds the class to ATL's object map, so the module registers it and serves its class object under
// CLSID_SSOAgent.
OBJECT_ENTRY_AUTO(CLSID_SSOAgent, CSSOAgent)
