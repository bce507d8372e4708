/*
 * Implements the scriptable SSO object's methods, most of them run inside CatchAtComBoundary and
 * gated first by CheckCaller on the site that SetSite records. FinalConstruct creates the
 * credential manager and, only in agent mode, gets the agent that parameter and playback calls are
 * mirrored or handed to. AddParameter and ClearParameters keep m_parameters here and echo each
 * change to the agent. PlaybackByUser either passes the whole call to the agent or runs PlayBack
 * locally. PlayBack passes a login gate, checks the credentials, script name and server, makes
 * sure the bootstrap file exists, then starts the script host without waiting for it.
 */
#include "CSSOScript.h"

#include <wchar.h>

#include "CatchAtBoundary.h"
#include "CEFS.h"
#include "CorvCliGuids.h"
#include "LoginPrompts.h"
#include "PlaybackBootstrap.h"
#include "PlaybackServerRule.h"
#include "RzUtils.h"
#include "ScriptableCaller.h"
#include "WideText.h"

namespace {

const CorvLogLevel kLogConstruction = 0x01;
const CorvLogLevel kLogPlayback = 0x04;
const CorvLogLevel kTracePlayback = 0x30000000 | kLogPlayback;

// What the log shows in place of a credential.
const wchar_t kMasked[] = L"****";

// A null BSTR becomes an empty string. The length comes from SysStringLen, so embedded nulls are
// kept and the string is not cut at the first one.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Accepts only the two listed names, compared without regard to case. The size check comes first
// because _wcsicmp stops at a null: a name of "main", an embedded null and more text has size 6
// and is refused, although the comparison alone would match.
bool IsScriptName(const std::wstring& name) {
    for (const wchar_t* known : {L"main", L"autovelora"})
        if (name.size() == wcslen(known) && _wcsicmp(name.c_str(), known) == 0) return true;
    return false;
}

// SecureZeroMemory overwrites the characters in place and is not removed by the optimiser. The
// buffer therefore holds no credential once the string is cleared.
void Wipe(std::wstring* text) {
    if (!text->empty()) SecureZeroMemory(&(*text)[0], text->size() * sizeof(wchar_t));
    text->clear();
}

}  // namespace

// Status texts that PlayBack writes into *pbstrStatus. A started playback leaves the status empty.
const wchar_t CSSOScript::kNotLoggedIn[] = L"Not logged in";
const wchar_t CSSOScript::kNoSuchScript[] = L"Cannot find script for the site you indicated";
const wchar_t CSSOScript::kServerRefused[] = L"Playback refused: server is not the service server";
const wchar_t CSSOScript::kValueRefused[] = L"Playback refused: a value holds a quote or a control character";
const wchar_t CSSOScript::kBootstrapFailed[] = L"could not write script file";
const wchar_t CSSOScript::kNoProcess[] = L"could not create process";

HRESULT WINAPI CSSOScript::UpdateRegistry(BOOL bRegister) {
    // Supplies the CLSID text to the registry script of resource IDR_SSOSCRIPT. The pair of nulls
    // ends the replacement table.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_SSOScript)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_SSOSCRIPT, bRegister, entries);
}

// Construction order matters: the EFS object first, then its private interface, and the agent only
// when that interface reports agent mode. Any failure here fails creation of the whole object.
HRESULT CSSOScript::FinalConstruct() {
    return CatchAtComBoundary("CSSOScript::FinalConstruct", [&]() -> HRESULT {
        HRESULT hr = CEFS::CreateInstance(&m_efs);
        if (FAILED(hr)) {
            RzUtilsLog(kLogConstruction, "CSSOScript::CSSOScript - failed to create EFS object");
            return hr;
        }
        hr = m_efs->QueryInterface(IID_IEFSPriv, reinterpret_cast<void**>(&m_efsPriv));
        if (FAILED(hr)) {
            RzUtilsLog(kLogConstruction, "CSSOScript::CSSOScript - failed to get EFSPriv pointer");
            return hr;
        }
        VARIANT_BOOL agentMode = VARIANT_FALSE;
        hr = m_efsPriv->PrivIsAgentMode(&agentMode);
        // A failed query fails construction. Outside agent mode hr is a success, m_agent stays
        // null, and every later call runs locally.
        if (FAILED(hr) || agentMode != VARIANT_TRUE) return hr;
        // The credential manager works through the user's CorvUser agent: this object shares it, and
        // with it the login.
        CComPtr<IUnknown> agent;
        hr = m_efsPriv->PrivGetAgent(&agent);
        // The test is on the pointer, not on hr. A success code that returns no agent still fails,
        // with E_FAIL.
        if (!agent) {
            RzUtilsLog(kLogConstruction, "CSSOScript::CSSOScript - failed to create SSO Agent object");
            return FAILED(hr) ? hr : E_FAIL;
        }
        return agent->QueryInterface(IID_ISSOAgent, reinterpret_cast<void**>(&m_agent));
    });
}

CSSOScript::~CSSOScript() {
    m_efsPriv.Release();
    m_efs.Release();
    m_agent.Release();
}

// Judges the caller from m_spUnkSite, the site that SetSite stores. Before any site is set, the
// decision rests on a null site.
HRESULT CSSOScript::CheckCaller() { return CheckScriptableCaller(m_spUnkSite, "CSSOScript", kLogPlayback); }

STDMETHODIMP CSSOScript::SetSite(IUnknown* pUnkSite) {
    return CatchAtComBoundary("CSSOScript::SetSite", [&]() -> HRESULT {
        // The base class stores the site first, and its result is what this method returns.
        // Whether the credential manager accepts the site is not reported.
        HRESULT hr = IObjectWithSiteImpl<CSSOScript>::SetSite(pUnkSite);
        // The credential manager handed out by ObtainSSOObject must refuse the same pages.
        CComPtr<IObjectWithSite> efsSite;
        if (m_efs && SUCCEEDED(m_efs->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&efsSite))))
            efsSite->SetSite(pUnkSite);
        return hr;
    });
}

STDMETHODIMP CSSOScript::ObtainSSOObject(IUnknown** punkSSOCredMgr) {
    return CatchAtComBoundary("CSSOScript::ObtainSSOObject", [&]() -> HRESULT {
        // The caller check runs before the pointer check, so a refused page gets E_ACCESSDENIED
        // even with a null out-pointer.
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!punkSSOCredMgr) return E_POINTER;
        *punkSSOCredMgr = nullptr;
        if (!m_efs) return E_UNEXPECTED;
        return m_efs->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(punkSSOCredMgr));
    });
}

STDMETHODIMP CSSOScript::SSOInit(BSTR InitString, long* plStatus) {
    return CatchAtComBoundary("CSSOScript::SSOInit", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!m_efs) return E_UNEXPECTED;
        // plStatus is passed on to the credential manager unchecked.
        return m_efs->SSOInit(InitString, plStatus);
    });
}

STDMETHODIMP CSSOScript::AddParameter(BSTR parmname, BSTR parmvalue, long* plStatus) {
    return CatchAtComBoundary("CSSOScript::AddParameter", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!plStatus) return E_POINTER;
        *plStatus = 0;
        // The local store decides acceptance. A refused pair is never mirrored to the agent. The
        // log names the parameter only when IsSwitchName accepts it, so a malformed name is not
        // copied into the log.
        if (HRESULT hr = m_parameters.Add(Text(parmname), Text(parmvalue)); FAILED(hr)) {
            RzUtilsLog(kLogPlayback, "CSSOScript::AddParameter refused the parameter '%s'",
                       IsSwitchName(Text(parmname)) ? ToAnsi(Text(parmname)).c_str() : "(not a name)");
            return hr;
        }
        if (m_agent) {
            // The agent's object holds the same parameters; its answer is not looked at.
            long ignored = 0;
            // Called only after the local Add succeeded, so the agent's object never holds a
            // parameter this object refused.
            m_agent->AddParameter(parmname, parmvalue, &ignored);
        }
        return S_OK;
    });
}

STDMETHODIMP CSSOScript::ClearParameters(long* plStatus) {
    return CatchAtComBoundary("CSSOScript::ClearParameters", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        // Checked before Clear, so a null status pointer leaves the stored parameters untouched.
        if (!plStatus) return E_POINTER;
        m_parameters.Clear();
        *plStatus = 0;
        if (m_agent) {
            long ignored = 0;
            m_agent->ClearParameters(&ignored);
        }
        return S_OK;
    });
}

STDMETHODIMP CSSOScript::GetVersion(BSTR* version) {
    return CatchAtComBoundary("CSSOScript::GetVersion", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!version) return E_POINTER;
        CStringA installed;
        RzUtilsGetInstalledVersion(&installed, false);
        *version = CComBSTR(installed.GetString()).Detach();
        // E_OUTOFMEMORY when the BSTR could not be allocated.
        return *version ? S_OK : E_OUTOFMEMORY;
    });
}

// Does nothing beyond the caller check, whose result it returns.
STDMETHODIMP CSSOScript::SetLumenMode() { return CheckCaller(); }

STDMETHODIMP CSSOScript::PlaybackByUser(long lSessionHandle, BSTR bstrScriptName, BSTR bstrUserName,
                                        BSTR bstrPassword, BSTR bstrPIN, BSTR bstrCarrierCode, BSTR* pbstrStatus) {
    return CatchAtComBoundary("CSSOScript::PlaybackByUser", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrStatus) return E_POINTER;
        *pbstrStatus = nullptr;
        // In agent mode the whole call goes to the agent, including lSessionHandle, which the
        // local path never uses.
        if (m_agent) {
            return m_agent->PlaybackByUser(lSessionHandle, bstrScriptName, bstrUserName, bstrPassword, bstrPIN,
                                           bstrCarrierCode, pbstrStatus);
        }
        // Locally the method returns S_OK whether or not the playback started. The outcome is the
        // status text, which is empty on success.
        std::wstring status;
        PlayBack(bstrScriptName, bstrUserName, bstrPassword, bstrPIN, bstrCarrierCode, &status);
        *pbstrStatus = SysAllocStringLen(status.data(), static_cast<UINT>(status.size()));
        return *pbstrStatus ? S_OK : E_OUTOFMEMORY;
    });
}

// The checks run in order: a test flag, the product code with the SSO option, the credential
// manager's login state, and finally a login prompt. A failed LoggedIn call also ends at the
// prompt.
bool CSSOScript::PassesLoginGate() {
    if (RzUtilsIsTestFlagSet(0x04)) return true;
    if (RzUtilsGetDOVProductCode() == 'E' && RzUtilsGetSSOOption() == 0) return true;
    VARIANT_BOOL loggedIn = VARIANT_FALSE;
    if (SUCCEEDED(m_efs->LoggedIn(&loggedIn)) && loggedIn == VARIANT_TRUE) return true;
    return PromptLogin(m_efs);
}

void CSSOScript::PlayBack(BSTR scriptName, BSTR userName, BSTR password, BSTR pin, BSTR carrier,
                          std::wstring* status) {
    // Cleared first so that an empty status means the script host was started.
    status->clear();
    if (!PassesLoginGate()) {
        *status = kNotLoggedIn;
        return;
    }
    std::wstring user = Text(userName), secret = Text(password), code = Text(pin);
    // Only user, password and PIN are checked here. The carrier value is used only in the log line
    // below.
    if (!IsSwitchValue(user) || !IsSwitchValue(secret) || !IsSwitchValue(code)) {
        Wipe(&secret);
        Wipe(&code);
        RzUtilsLog(kLogPlayback, "CSSOScript::PlaybackByUser refused: a credential holds a quote or a control character");
        *status = kValueRefused;
        return;
    }
    // The password and PIN are not logged. The carrier value appears under "Parms".
    RzUtilsLog(kTracePlayback, "CSSOScript::PlaybackByUser, User=%s, ScriptKey=%s, Parms=%s", ToAnsi(user).c_str(),
               ToAnsi(Text(scriptName)).c_str(), ToAnsi(Text(carrier)).c_str());
    // Only the two names that IsScriptName knows have a script. Any other name gets kNoSuchScript.
    if (!IsScriptName(Text(scriptName))) {
        RzUtilsLog(kTracePlayback, "CSSOScript::PlaybackByUser - exit 4, strlen is 0");
        *status = kNoSuchScript;
        Wipe(&secret);
        Wipe(&code);
        return;
    }

    std::wstring server;
    CStringA serviceUrl;
    RzUtilsGetCorvServerURL(&serviceUrl);
    // Playback needs a server argument in m_parameters, and IsServiceServerArgument must accept it
    // against the configured service URL. A missing argument is refused the same way as a wrong
    // one.
    if (!m_parameters.Server(&server) || !IsServiceServerArgument(server, serviceUrl)) {
        RzUtilsLog(kLogPlayback, "CSSOScript::PlaybackByUser refused the server '%s': not %s over https",
                   ToAnsi(server).c_str(), serviceUrl.GetString());
        *status = kServerRefused;
        Wipe(&secret);
        Wipe(&code);
        return;
    }

    CStringA bootstrap;
    RzUtilsGetExportDir(&bootstrap, true);
    // The bootstrap lives in the export directory under kPlaybackBootstrapName. failedStep only
    // chooses which log text describes a failure.
    bootstrap += kPlaybackBootstrapName;
    BootstrapStep failedStep = BootstrapStep::None;
    if (HRESULT hr = EnsurePlaybackBootstrap(bootstrap, &failedStep); FAILED(hr)) {
        RzUtilsLog(kLogPlayback,
                   failedStep == BootstrapStep::Create ? "CSSOScript::PlaybackByUser - Failed to create script file; hr = 0x%08lx"
                                                       : "CSSOScript::PlaybackByUser - Unable to write script file; hr = 0x%08lx",
                   static_cast<unsigned long>(hr));
        *status = kBootstrapFailed;
        Wipe(&secret);
        Wipe(&code);
        return;
    }

    const std::wstring host = FromAnsi(GetWScriptExePath());
    // Host and bootstrap paths are each quoted, so spaces in them stay within one argument.
    std::wstring commandLine = L"\"" + host + L"\" \"" + FromAnsi(bootstrap) + L"\"";
    RzUtilsLog(kTracePlayback, "CSSOScript::PlaybackByUser - before AddParam: %s", ToAnsi(commandLine).c_str());
    // The copy is taken before any credential is added. The log line gets "****" for su, sw and sp
    // while the real command line gets the values.
    std::wstring logged = commandLine;
    AppendSwitch(&commandLine, L"su", user);
    AppendSwitch(&commandLine, L"sw", secret);
    AppendSwitch(&commandLine, L"sp", code);
    // sc is always appended with an empty value, on both lines.
    AppendSwitch(&commandLine, L"sc", std::wstring());
    for (const wchar_t* name : {L"su", L"sw", L"sp"}) AppendSwitch(&logged, name, kMasked);
    AppendSwitch(&logged, L"sc", std::wstring());
    RzUtilsLog(kTracePlayback, "CSSOScript::PlaybackByUser - comment: %s", "");
    // The same parameters go to both lines, so the logged command differs from the real one only
    // in the masked credentials.
    m_parameters.AppendTo(&commandLine);
    m_parameters.AppendTo(&logged);
    if (RzUtilsIsTestFlagSet(0x02)) {
        commandLine += L" /d";
        logged += L" /d";
    }
    // The separate credential copies are wiped here. The command line still holds them until the
    // process has been created.
    Wipe(&secret);
    Wipe(&code);

    RzUtilsLog(kTracePlayback, "CSSOScript::PlaybackByUser - createprocess: %s %s", ToAnsi(host).c_str(),
               ToAnsi(logged).c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // CreateProcessW may write into its command-line buffer, which is why commandLine's own buffer
    // is passed and not a constant.
    PROCESS_INFORMATION process = {};
    // The script host inherits no handle: it runs the service's script, which needs none of the
    // caller's (a page's process holds pipes and files of its own).
    const BOOL started = CreateProcessW(host.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    // Read immediately after CreateProcessW, before Wipe and the conversions for the log can
    // change the thread's last error.
    const DWORD error = GetLastError();
    // Wiped whether or not the process started.
    Wipe(&commandLine);
    if (!started) {
        RzUtilsLogError(error, kLogPlayback, "CSSOScript::PlaybackByUser CreateProcess(%s %s)", ToAnsi(host).c_str(),
                        ToAnsi(logged).c_str());
        *status = kNoProcess;
        return;
    }
    RzUtilsLog(kTracePlayback, "CSSOScript::PlaybackByUser - created new process %lu", process.dwProcessId);
    // Both handles are closed at once. The script host is never waited on, and its result does not
    // reach the status.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    RzUtilsLog(kTracePlayback, "CSSOScript::PlaybackByUser - exit normal");
}

// Enters the class in ATL's object map so the module can create and register it.
OBJECT_ENTRY_AUTO(CLSID_SSOScript, CSSOScript)
