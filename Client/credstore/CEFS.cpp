/*
 * Implements a COM object that keeps site credentials in a record store shared by the whole
 * process, enciphers their fields under the session's master password, and answers questions about
 * the user, machine and product. ProcessState, guarded by its mutex, holds that store, the cached
 * Protected Mode answer and a count of instances; the first instance creates the store and the
 * last one frees it. Inside Protected Mode the object maps no session memory and forwards most
 * calls to an agent created in a local server. Most public methods run inside CatchAtComBoundary,
 * check the calling page first, and record their outcome through ReportError, which LastError and
 * the error-info methods read back.
 */
#include "CEFS.h"

#include <string.h>

#include <mutex>

#include "CallerPage.h"
#include "CatchAtBoundary.h"
#include "CWmxLibrary.h"
#include "CorvCliGuids.h"
#include "CredentialListText.h"
#include "DataKeyCipher.h"
#include "IEFrame.h"
#include "InstallationDataKey.h"
#include "KWServerProxyThread.h"
#include "LoggedUrl.h"
#include "ProcessState.h"
#include "RzUtils.h"
#include "SSOErrorMessage.h"
#include "SSOInitText.h"
#include "SecretText.h"
#include "SiteDictionary.h"
#include "SiteKeys.h"
#include "SiteRecord.h"
#include "UserLoginName.h"
#include "WindowsVersion.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;
const CorvLogLevel kLogDenied = 0x10000001;
const CorvLogLevel kLogSiteTrace = 0x30000001;

// What a site getter answers for a field that cannot be deciphered.
const char kSiteFieldFailureText[] = "Check Error Code, SSO Error";

// The longest description the COM error object gets.
const int kMaxErrorDescription = 1024;

// E_NOTIMPL (no ieframe.dll, or no such entry point) counts as "no" and as success.
HRESULT AskProtectedMode(bool* isProtected) {
    // The answer is cached under the process lock, so ieframe is asked at most once while it
    // answers S_OK or E_NOTIMPL. Any other failure is returned without being cached, so the next
    // object asks again.
    ProcessState& process = Process();
    std::lock_guard<std::mutex> lock(process.lock);
    if (!process.protectedModeKnown) {
        BOOL answer = FALSE;
        HRESULT hr = CallIEIsProtectedModeProcess(&answer);
        if (hr == S_OK || hr == E_NOTIMPL) {
            process.protectedModeKnown = true;
            process.protectedMode = hr == S_OK && answer;
        } else if (FAILED(hr)) {
            return hr;
        }
    }
    *isProtected = process.protectedMode != FALSE;
    return S_OK;
}

HRESULT ReturnText(const CStringA& text, BSTR* out) {
    *out = text.AllocSysString();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A clear text that leaves the object's hands: zeroed before the string goes back to the allocator.
void WipeBstr(CComBSTR& text) {
    if (text.m_str) SecureZeroMemory(text.m_str, text.ByteLength());
    text.Empty();
}

// A BSTR for a "%ls" in a log line (msvcrt's printf reads a NULL one as "(null)").
const wchar_t* TextOrEmpty(BSTR text) { return text ? text : L""; }

// A status that is one of the store's SSOERRORCODE values rather than a database layer's result.
bool IsSSOErrorCode(long status) { return (static_cast<unsigned long>(status) & 0xFFFF0000UL) == 0x80040000UL; }

// The length comes from SysStringLen, so a NULL BSTR gives an empty string and embedded NULs are
// kept. Unlike ToAnsiExactly, the conversion does not check that characters survive.
CStringA Narrow(BSTR text) { return CStringA(text, text ? static_cast<int>(SysStringLen(text)) : 0); }

bool IsFolder(const CStringA& path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// SSOInit's test of a plain text as a database path: it names a folder, or one of its parent
// folders (cut at each last "\" until one exists or the "\" is the first character) exists.
bool NamesFolderOrParent(CStringA text) {
    if (text.IsEmpty()) return false;
    if (IsFolder(text)) return true;
    // Example for C:\Data\New\store: the tests run on the whole text, then C:\Data\New, C:\Data
    // and C:, stopping at the first folder. A "\" at index 0 ends the loop, so a text like \share
    // is tried only whole.
    for (int cut = text.ReverseFind('\\'); cut > 0; cut = text.ReverseFind('\\')) {
        text = text.Left(cut);
        if (IsFolder(text)) return true;
    }
    return false;
}

}  // namespace

CEFS::CEFS() {
    ProcessState& process = Process();
    std::lock_guard<std::mutex> lock(process.lock);
    // Only the first instance creates the store, loads the ESE library into it and reads the two
    // lockout settings. Later instances reuse all of these.
    if (process.instances == 0) {
        process.store.reset(new CMSESE());
        process.store->LoadEseLibrary();
        process.store->SetOlderFormatProbe(HoldsOlderStore);
        process.failedLoginLockoutSeconds = RzUtilsGetFailedLoginLockoutSeconds();
        process.inactiveDaysLockout = RzUtilsGetInactiveDaysLockout();
    }
    ++process.instances;
    // Every instance's record view points at the one shared store.
    m_records.SetStore(process.store.get());
}

CEFS::~CEFS() {
    // The store must not keep the address of the tick in the view that goes away.
    m_records.WithdrawStoreChangeTick();
    m_session.Unmap();
    {
        ProcessState& process = Process();
        std::lock_guard<std::mutex> lock(process.lock);
        // Only the instance that brings the count to zero frees the store; the others just drop
        // their share.
        if (--process.instances == 0) process.store.reset();
    }
    m_records.SetStore(nullptr);
    m_agent.Release();
    m_spUnkSite.Release();
    // m_k1 and m_k2 hold key material prepared from key texts such as the session password, so
    // they are zeroed before the object's memory goes back.
    SecureZeroMemory(&m_k1, sizeof m_k1);
    SecureZeroMemory(&m_k2, sizeof m_k2);
}

HRESULT WINAPI CEFS::UpdateRegistry(BOOL bRegister) {
    // Substitutes the class's CLSID text for the CLSID placeholder in the registry script.
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_EFS)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_EFS, bRegister, entries);
}

HRESULT CEFS::FinalConstruct() {
    return CatchAtComBoundary("CEFS::FinalConstruct", [&]() -> HRESULT {
        m_ssoOption = RzUtilsGetSSOOption();
        m_productCode = RzUtilsGetDOVProductCode();

        bool isProtected = false;
        HRESULT hr = AskProtectedMode(&isProtected);
        if (FAILED(hr)) return hr;
        if (isProtected) {
            // Inside Protected-Mode Internet Explorer the work belongs to the user's CorvUser agent;
            // this object opens no session mapping.
            CComPtr<ISSOAgent> agent;
            hr = agent.CoCreateInstance(CLSID_SSOAgent, nullptr, CLSCTX_LOCAL_SERVER);
            if (FAILED(hr)) {
                RzUtilsLog(kLogFailure, "CEFS failed to create SSOAgent, hr = 0x%08lx", static_cast<unsigned long>(hr));
                return hr;
            }
            UseAgent(agent);
            return S_OK;
        }
        // Outside Protected Mode the session memory must map, or object creation fails with
        // E_FAIL.
        if (!m_session.Map()) {
            RzUtilsLog(kLogFailure, "Process ID %lu CEFS::MapMemory failed, not in protected-mode IE.",
                       GetCurrentProcessId());
            return E_FAIL;
        }
        // The view's store-change tick is handed to the record view. The destructor and UseAgent
        // withdraw it before unmapping.
        m_records.SetStoreChangeTick(m_session.StoreChangeTick());
        // The proxy of the login server is looked up once per mapping, by the process that made it.
        if (m_ssoOption == 'D' && m_session.CreatedHere() && m_session.View()->proxyState == 0) {
            CStringA loginName;
            RzUtilsGetUserLoginName(&loginName);
            StartKWServerProxyThread(SessionMapping::NameFor(loginName));
        }
        return S_OK;
    });
}

// ---- errors ----

void CEFS::ReportError(LONG code) {
    // Stores the code as this object's last error. Code 0 clears the text and posts no error info.
    // Any other code's resource text replaces m_lastErrorText only if LoadStringA finds one;
    // otherwise the previous text is posted again. The text is posted cut to 1024 characters.
    m_lastError = static_cast<SSOERRORCODE>(code);
    m_lastErrorIsLocal = true;
    if (code == 0) {
        m_lastErrorText.Empty();
        return;
    }
    char text[kMaxErrorDescription + 1] = {};
    // The buffer holds 1025 chars, and LoadStringA's count includes the terminator, so at most
    // 1024 characters arrive.
    int length = LoadStringA(_AtlBaseModule.GetResourceInstance(), SSOErrorMessageId(code), text, sizeof text);
    if (length > 0) m_lastErrorText = CStringA(text, length);
    AtlReportError(CLSID_EFS, m_lastErrorText.Left(kMaxErrorDescription).GetString(), IID_IEFS, code);
}

// Used after a failed call on the agent. GetErrorInfo clears the thread's error info, so info left
// by the agent is set back for the client to see. Without such info, the agent's own last code is
// fetched and reported here instead. m_agent must be set when this runs.
HRESULT CEFS::PublishAgentError(HRESULT hr) {
    if (SUCCEEDED(hr)) return hr;
    CComPtr<IErrorInfo> arrived;
    if (GetErrorInfo(0, &arrived) == S_OK && arrived) {
        SetErrorInfo(0, arrived);
        return hr;
    }
    SSOERRORCODE code = SSOERR_OK;
    if (SUCCEEDED(m_agent->LastError(&code)) && code != SSOERR_OK) {
        ReportError(code);
        // The agent holds the same code: LastError may ask it again.
        m_lastErrorIsLocal = false;
    }
    return hr;
}

STDMETHODIMP CEFS::LastError(SSOERRORCODE* pErrorCode) {
    return CatchAtComBoundary("CEFS::LastError", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pErrorCode) return E_POINTER;
        // In agent mode the agent is asked unless the last error was set locally, for example by
        // CheckCaller or a bad site key before forwarding.
        if (m_agentMode && !m_lastErrorIsLocal)
            return Forward([&](ISSOAgent* agent) { return agent->LastError(pErrorCode); });
        *pErrorCode = m_lastError;
        return S_OK;
    });
}

STDMETHODIMP CEFS::LastErrorCode(long* pErrorCode) {
    return CatchAtComBoundary("CEFS::LastErrorCode", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pErrorCode) return E_POINTER;
        if (m_agentMode && !m_lastErrorIsLocal)
            return Forward([&](ISSOAgent* agent) { return agent->LastErrorCode(pErrorCode); });
        *pErrorCode = static_cast<long>(static_cast<unsigned long>(m_lastError) & 0xFFFF);
        return S_OK;
    });
}

STDMETHODIMP CEFS::GetGUID(GUID* pGUID) {
    if (!pGUID) return E_POINTER;
    *pGUID = IID_IEFS;
    return S_OK;
}

STDMETHODIMP CEFS::GetSource(BSTR* pBstrSource) {
    if (!pBstrSource) return E_POINTER;
    *pBstrSource = SysAllocString(L"CorvCli.SSOCredMgr");
    return *pBstrSource ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CEFS::GetDescription(BSTR* pBstrDescription) {
    return CatchAtComBoundary("CEFS::GetDescription", [&]() -> HRESULT {
        if (!pBstrDescription) return E_POINTER;
        // Returns the text ReportError last kept, in agent mode as well.
        return ReturnText(m_lastErrorText, pBstrDescription);
    });
}

STDMETHODIMP CEFS::GetHelpFile(BSTR* pBstrHelpFile) {
    if (!pBstrHelpFile) return E_POINTER;
    *pBstrHelpFile = nullptr;
    return S_OK;
}

STDMETHODIMP CEFS::GetHelpContext(DWORD* pdwHelpContext) {
    if (!pdwHelpContext) return E_POINTER;
    *pdwHelpContext = 0;
    return S_OK;
}

// ---- callers ----

HRESULT CEFS::CheckCaller() {
    // With no site set, every call is allowed. Otherwise CallerPage::Serves decides. A refused
    // page is logged by its URL without the query string, recorded as SSOERR_ACCESS_DENIED and
    // returned as E_ACCESSDENIED.
    if (!m_spUnkSite) return S_OK;
    CStringA page;
    if (CallerPage::Serves(m_spUnkSite, &page)) return S_OK;
    RzUtilsLog(kLogDenied, "CEFS refused the page %s: the service server did not deliver it over https",
               page.IsEmpty() ? "(unknown)" : UrlWithoutQuery(page).GetString());
    ReportError(SSOERR_ACCESS_DENIED);
    return E_ACCESSDENIED;
}

// ---- initialisation and the small methods ----

STDMETHODIMP CEFS::SSOInit(BSTR InitString, long* plStatus) {
    // A string starting with "<" is read as XML. A key length that does not parse, or cannot be
    // stored, refuses the whole call before any setting changes. The client and key length are
    // applied locally even in agent mode, and then the call also goes to the agent. A path
    // candidate that differs from the opened path is answered with SSOERR_CHANGE_DB_PATH and
    // E_UNEXPECTED. The path itself is never changed here.
    return CatchAtComBoundary("CEFS::SSOInit", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        const CStringA text = Narrow(InitString);
        bool hasCandidate = false;
        CStringA candidate;
        if (InitString && InitString[0] == L'<') {
            SSOInitText xml;
            if (xml.Read(InitString)) {
                long keyLength = 0;
                if (xml.hasKeyLength &&
                    !(SSOInitText::ParseKeyLength(xml.keyLength, &keyLength) && IsStorableKeyLength(keyLength))) {
                    // Records could not be split at this length: refused, nothing changes.
                    ReportError(SSOERR_INVALID_VALUE);
                    if (plStatus) *plStatus = SSOERR_INVALID_VALUE;
                    return E_INVALIDARG;
                }
                if (xml.hasClient) m_ssoClient = xml.client;
                if (xml.hasKeyLength) m_records.SetKeyLength(keyLength);
                // Forwarding after the local settings keeps ProductType and the record view in
                // step with the agent.
                if (m_agentMode) return ForwardSSOInit(InitString, plStatus);
                if (xml.hasDatabasePath) {
                    candidate = xml.databasePath;
                    hasCandidate = true;
                }
            }
        }
        // Also catches plain strings and XML that failed to read, so in agent mode no path test is
        // ever run here.
        if (m_agentMode) return ForwardSSOInit(InitString, plStatus);
        // Reached for non-XML text, unreadable XML, and XML without a path. The raw text then
        // counts only if it passes NamesFolderOrParent.
        if (!hasCandidate && NamesFolderOrParent(text)) {
            candidate = text;
            hasCandidate = true;
        }
        LONG status = SSOERR_OK;
        HRESULT result = S_OK;
        // CStringA's comparison is case-sensitive, so C:\Db and c:\db count as different paths.
        if (hasCandidate && candidate != m_databasePath) {
            status = SSOERR_CHANGE_DB_PATH;
            result = E_UNEXPECTED;
        }
        ReportError(status);
        if (plStatus) *plStatus = status;
        return result;
    });
}

// The status is copied out even when the forward fails. It holds whatever the agent wrote, or
// SSOERR_OK if it wrote nothing.
HRESULT CEFS::ForwardSSOInit(BSTR initString, long* status) {
    long agentStatus = SSOERR_OK;
    HRESULT hr = Forward([&](ISSOAgent* agent) { return agent->SSOInit(initString, &agentStatus); });
    if (status) *status = agentStatus;
    return hr;
}

// Closing needs no work here; only the caller check runs.
STDMETHODIMP CEFS::SSOClose() {
    return CatchAtComBoundary("CEFS::SSOClose", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        return S_OK;
    });
}

STDMETHODIMP CEFS::SSOCloseSession(long /*lSessionHandle*/, long* /*plSetToZero*/) {
    return CatchAtComBoundary("CEFS::SSOCloseSession", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        return S_OK;
    });
}

STDMETHODIMP CEFS::SSOType(BSTR* pbstrSSOType) {
    return CatchAtComBoundary("CEFS::SSOType", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrSSOType) return E_POINTER;
        char option = RzUtilsGetSSOOption();
        // A zero option gives an empty string rather than a one-character string holding a NUL.
        return ReturnText(option ? CStringA(option) : CStringA(), pbstrSSOType);
    });
}

STDMETHODIMP CEFS::GetOperatingSystem(VARIANT_BOOL boolNumberOnly, BSTR* pbstrOperatingSystem) {
    return CatchAtComBoundary("CEFS::GetOperatingSystem", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrOperatingSystem) return E_POINTER;
        CStringA name, version;
        RzUtilsGetOSName(&name, &version);
        if (boolNumberOnly) return ReturnText(version, pbstrOperatingSystem);
        CStringA text;
        // For a name X and version 10.0 the text is "X - Version 10.0".
        text.Format("%s - Version ", name.GetString());
        return ReturnText(text + version, pbstrOperatingSystem);
    });
}

STDMETHODIMP CEFS::ProductType(BSTR* pbstrProdtype) {
    return CatchAtComBoundary("CEFS::ProductType", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrProdtype) return E_POINTER;
        // Returns the client as last set by an SSOInit XML text.
        return ReturnText(m_ssoClient, pbstrProdtype);
    });
}

STDMETHODIMP CEFS::DOVManagementType(BSTR* pbstrDOVtype) {
    return CatchAtComBoundary("CEFS::DOVManagementType", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrDOVtype) return E_POINTER;
        char code = RzUtilsGetDOVProductCode();
        return ReturnText(code ? CStringA(code) : CStringA(), pbstrDOVtype);
    });
}

STDMETHODIMP CEFS::CVLClientType(BSTR* pbstrclientType) {
    return CatchAtComBoundary("CEFS::CVLClientType", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrclientType) return E_POINTER;
        return ReturnText(CStringA(RzUtilsGetClientType()), pbstrclientType);
    });
}

STDMETHODIMP CEFS::GetUserRole(BSTR* pbstrRole) {
    return CatchAtComBoundary("CEFS::GetUserRole", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrRole) return E_POINTER;
        CStringA role;
        GetCorvRegStringValue("Role", &role, CORVREG_USER_ONLY);
        return ReturnText(role, pbstrRole);
    });
}

// Product code 'E' always reports an hour. Otherwise the last activity tick in shared memory is
// measured against now. For example, a 15-minute timeout (900 s) with activity 300,500 ms ago
// leaves 900 - 300 = 600 seconds. The unsigned tick subtraction stays correct across the
// GetTickCount wrap after about 49.7 days.
long CEFS::SessionSecondsRemaining() const {
    if (m_productCode == 'E') return 3600;
    const SessionSharedMemory* view = m_session.View();
    if (!view) return 0;
    DWORD activity = view->activityTick;
    if (activity == SessionSharedMemory::kNoTick) return 0;
    // Every site method checks the session: the setting is read again at most once a second.
    const DWORD now = GetTickCount();
    // m_timeout caches the registry value for one second, so repeated checks within a call
    // sequence do not re-read the registry.
    if (!m_timeout.known || now - m_timeout.readAt >= 1000) {
        m_timeout.minutes = RzUtilsGetTimeoutMinutes(CORVREG_USER_THEN_MACHINE);
        m_timeout.readAt = now;
        m_timeout.known = true;
    }
    unsigned long limit = m_timeout.minutes * 60;
    unsigned long elapsed = (now - activity) / 1000;
    // Once the elapsed time reaches the limit, the answer is 0 rather than a negative count.
    return elapsed < limit ? static_cast<long>(limit - elapsed) : 0;
}

// A zero handle in shared memory means nobody is logged in. The caller's handle must equal the
// current one, and time must remain.
bool CEFS::IsSessionActive(long sessionHandle) const {
    const SessionSharedMemory* view = m_session.View();
    if (!view) return false;
    LONG current = view->sessionHandle;
    return current != 0 && current == sessionHandle && SessionSecondsRemaining() > 0;
}

// Returns S_FALSE rather than a failure. The callers turn it into S_OK, leaving
// SSOERR_NOT_LOGGED_IN for LastError to report.
HRESULT CEFS::RequireSession(long sessionHandle) {
    if (IsSessionActive(sessionHandle)) return S_OK;
    ReportError(SSOERR_NOT_LOGGED_IN);
    return S_FALSE;
}

STDMETHODIMP CEFS::ReadCORVUserFlags(long lSessionHandle, BSTR* flags) {
    return CatchAtComBoundary("CEFS::ReadCORVUserFlags", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!flags) return E_POINTER;
        *flags = nullptr;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->ReadCORVUserFlags(lSessionHandle, flags); });
        if (RequireSession(lSessionHandle) != S_OK) return S_OK;
        CStringA text;
        RzUtilsGetCORVUserFlags(&text);
        return ReturnText(text, flags);
    });
}

STDMETHODIMP CEFS::WriteCORVUserFlags(long lSessionHandle, BSTR flags) {
    return CatchAtComBoundary("CEFS::WriteCORVUserFlags", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->WriteCORVUserFlags(lSessionHandle, flags); });
        if (RequireSession(lSessionHandle) != S_OK) return S_OK;
        // The flags are stored as Narrow converts them, without an exactness check.
        RzUtilsSetCORVUserFlags(Narrow(flags));
        return S_OK;
    });
}

STDMETHODIMP CEFS::ReadCORVMachineFlags(long lSessionHandle, BSTR* flags) {
    return CatchAtComBoundary("CEFS::ReadCORVMachineFlags", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!flags) return E_POINTER;
        *flags = nullptr;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->ReadCORVMachineFlags(lSessionHandle, flags); });
        if (RequireSession(lSessionHandle) != S_OK) return S_OK;
        CStringA text;
        RzUtilsGetCORVMachineFlags(&text);
        return ReturnText(text, flags);
    });
}

STDMETHODIMP CEFS::WriteCORVMachineFlags(long lSessionHandle, BSTR flags) {
    return CatchAtComBoundary("CEFS::WriteCORVMachineFlags", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->WriteCORVMachineFlags(lSessionHandle, flags); });
        if (RequireSession(lSessionHandle) != S_OK) return S_OK;
        RzUtilsSetCORVMachineFlags(Narrow(flags));
        return S_OK;
    });
}

STDMETHODIMP CEFS::ReadUserEmailAddress(long lSessionHandle, BSTR* emailAddress) {
    return CatchAtComBoundary("CEFS::ReadUserEmailAddress", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!emailAddress) return E_POINTER;
        *emailAddress = nullptr;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->ReadUserEmailAddress(lSessionHandle, emailAddress); });
        if (RequireSession(lSessionHandle) != S_OK) return S_OK;
        CStringA text;
        RzUtilsGetUserEmailAddress(&text);
        return ReturnText(text, emailAddress);
    });
}

STDMETHODIMP CEFS::WriteUserEmailAddress(long lSessionHandle, BSTR emailAddress) {
    return CatchAtComBoundary("CEFS::WriteUserEmailAddress", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->WriteUserEmailAddress(lSessionHandle, emailAddress); });
        if (RequireSession(lSessionHandle) != S_OK) return S_OK;
        RzUtilsSetUserEmailAddress(Narrow(emailAddress));
        return S_OK;
    });
}

// ---- the database ----

int CEFS::OpenSSODB() { return m_records.OpenSSODB(m_ssoOption, &m_databasePath); }

int CEFS::CountRecords() { return m_records.CountRecords(); }

HRESULT CEFS::RepairRecordIndex() { return m_records.RepairRecordIndex(); }

STDMETHODIMP CEFS::DisconnectESE() {
    return CatchAtComBoundary("CEFS::DisconnectESE", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        return m_records.DisconnectESE();
    });
}

// In agent mode the record methods reach the agent's; a status the caller gave no place for is
// still asked for, since nothing crosses for a null out pointer.
STDMETHODIMP CEFS::PrivInsertRecord(BSTR key, BSTR value, long valueLength, long* status) {
    return CatchAtComBoundary("CEFS::PrivInsertRecord", [&]() -> HRESULT {
        if (m_agentMode) {
            // Starting at -1 means a forward that fails before the agent writes a status hands the
            // caller -1.
            long agentStatus = -1;
            HRESULT hr = Forward([&](ISSOAgent* agent) { return agent->PrivInsertRecord(key, value, valueLength, &agentStatus); });
            if (status) *status = agentStatus;
            return hr;
        }
        return m_records.PrivInsertRecord(key, value, valueLength, status);
    });
}

STDMETHODIMP CEFS::PrivReplaceRecord(BSTR key, BSTR value, long valueLength, long* status) {
    return CatchAtComBoundary("CEFS::PrivReplaceRecord", [&]() -> HRESULT {
        if (m_agentMode) {
            long agentStatus = -1;
            HRESULT hr = Forward([&](ISSOAgent* agent) { return agent->PrivReplaceRecord(key, value, valueLength, &agentStatus); });
            if (status) *status = agentStatus;
            return hr;
        }
        return m_records.PrivReplaceRecord(key, value, valueLength, status);
    });
}

STDMETHODIMP CEFS::PrivDeleteRecord(BSTR key, long* status) {
    return CatchAtComBoundary("CEFS::PrivDeleteRecord", [&]() -> HRESULT {
        if (m_agentMode) {
            long agentStatus = -1;
            HRESULT hr = Forward([&](ISSOAgent* agent) { return agent->PrivDeleteRecord(key, &agentStatus); });
            if (status) *status = agentStatus;
            return hr;
        }
        return m_records.PrivDeleteRecord(key, status);
    });
}

STDMETHODIMP CEFS::PrivLookupRecord(BSTR key, BSTR* value, long* status) {
    return CatchAtComBoundary("CEFS::PrivLookupRecord", [&]() -> HRESULT {
        if (m_agentMode) {
            // Both out pointers are needed here, since the agent's call always receives local
            // ones.
            if (!value || !status) return E_POINTER;
            CComBSTR agentValue;
            long agentStatus = -1;
            HRESULT hr = Forward([&](ISSOAgent* agent) { return agent->PrivLookupRecord(key, &agentValue, &agentStatus); });
            // The caller's value is written only with a record found, as outside agent mode.
            if (agentValue) *value = agentValue.Detach();
            *status = agentStatus;
            return hr;
        }
        return m_records.PrivLookupRecord(key, value, status);
    });
}

STDMETHODIMP CEFS::PrivIsAgentMode(VARIANT_BOOL* agentMode) {
    if (!agentMode) return E_POINTER;
    *agentMode = m_agentMode ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// The order matches the destructor: the store stops using the tick in the view before the view is
// unmapped. After this, every forwarding method goes to the agent.
void CEFS::UseAgent(ISSOAgent* agent) {
    m_records.WithdrawStoreChangeTick();
    m_session.Unmap();
    m_agentMode = true;
    m_agent = agent;
}

STDMETHODIMP CEFS::PrivGetAgent(IUnknown** agent) {
    if (!agent) return E_POINTER;
    *agent = nullptr;
    if (!m_agent) return E_UNEXPECTED;
    // The caller owns the reference that QueryInterface adds. Without an agent the answer is
    // E_UNEXPECTED.
    return m_agent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(agent));
}

// ---- the cipher ----

std::unique_ptr<KeyMaterial> CEFS::PrepareKey(const CStringA& keyText, long* status) {
    // PrepareKeyMaterial fills m_k1 and m_k2 as a side effect. The callers here test the returned
    // object only for null. A short key maps to SSOERR_PWD_TOO_SHORT and a weak one to
    // SSOERR_CRYPT_INIT; both are reported and written to status.
    std::unique_ptr<KeyMaterial> material(new KeyMaterial);
    LONG code = SSOERR_OK;
    switch (PrepareKeyMaterial(keyText, material->bytes, m_k1, m_k2)) {
        case PrepareKeyResult::Ready:
            return material;
        case PrepareKeyResult::KeyTooShort:
            code = SSOERR_PWD_TOO_SHORT;
            break;
        case PrepareKeyResult::WeakKey:
            code = SSOERR_CRYPT_INIT;
            break;
    }
    ReportError(code);
    if (status) *status = code;
    return nullptr;
}

int CEFS::EncipherValue(const CStringA& value, long* status, const CStringA& keyText, CStringA* result,
                        bool readyKey) {
    if (result) result->Empty();
    // With readyKey the keys already in m_k1 and m_k2 are used and the output is Base64. Otherwise
    // the key text is prepared first and the output is hex.
    if (!readyKey && !PrepareKey(keyText, status)) return -1;
    CStringA text = readyKey ? EncipherValueBase64(value, m_k1, m_k2) : EncipherValueHex(value, m_k1, m_k2);
    // An empty cipher text counts as failure and becomes SSOERR_ENCRYPTION_ERROR.
    if (text.IsEmpty()) {
        if (status) *status = SSOERR_ENCRYPTION_ERROR;
        return -1;
    }
    if (result) *result = text;
    if (status) *status = SSOERR_OK;
    return 0;
}

int CEFS::DecipherValue(const CStringA& enciphered, const CStringA& keyText, CStringA* result, long* status,
                        bool readyKey) {
    if (result) result->Empty();
    CStringA value;
    bool wellFormed;
    if (readyKey) {
        wellFormed = DecipherValueBase64(enciphered, m_k1, m_k2, value);
    } else {
        // Hex needs two digits per byte, so an odd length (for example 7 characters) is refused
        // before any key is prepared.
        if (enciphered.GetLength() % 2 != 0) {
            if (status) *status = SSOERR_ENCRYPTION_ERROR;
            return -1;
        }
        if (!PrepareKey(keyText, status)) return -1;
        wellFormed = DecipherValueHex(enciphered, m_k1, m_k2, value);
    }
    if (!wellFormed) {
        if (status) *status = SSOERR_ENCRYPTION_ERROR;
        return -1;
    }
    if (result) *result = value;
    SecureZeroMemory(value.GetBuffer(), static_cast<size_t>(value.GetLength()));
    if (status) *status = SSOERR_OK;
    return 0;
}

void CEFS::WriteSiteRecord(const CStringA& keyText, long* status, SiteRecordMode mode, const CStringA& recordKey,
                           const CStringA& userName, const CStringA& password, const CStringA& pin,
                           const CStringA& comment) {
    long cipherStatus = SSOERR_OK;
    CStringA enciphered[4];  // user name, password, PIN, comment
    // The password is enciphered first and the first failure ends the write with its status. Each
    // call prepares keyText again, so m_k1 and m_k2 end up holding its keys. Only
    // SiteRecordMode::Site enciphers the PIN and comment; other modes leave those two fields empty
    // in the record.
    if (EncipherValue(password, &cipherStatus, keyText, &enciphered[1], false) != 0 ||
        EncipherValue(userName, &cipherStatus, keyText, &enciphered[0], false) != 0 ||
        (mode == SiteRecordMode::Site && (EncipherValue(pin, &cipherStatus, keyText, &enciphered[2], false) != 0 ||
                                          EncipherValue(comment, &cipherStatus, keyText, &enciphered[3], false) != 0))) {
        if (status) *status = cipherStatus;
        return;
    }
    int sizeHint = 0;
    std::unique_ptr<char[]> record = BuildSiteRecord(enciphered[0], enciphered[1], enciphered[2], enciphered[3], &sizeHint);
    if (!record) {
        RzUtilsLog(kLogFailure, "CMSESException %s", "out of memory");
        // -1 has 0xFFFF in its high word, so it is not an SSOERRORCODE and SSOWriteSiteInfo
        // reports it as SSOERR_DB_ERROR.
        if (status) *status = -1;
        return;
    }
    CComBSTR key(recordKey.GetString());
    CComBSTR value(record.get());
    // The size hint from BuildSiteRecord goes with the record to the store.
    m_records.WriteRecord(key, value, sizeHint, status);
}

STDMETHODIMP CEFS::EncryptData(BSTR /*bstrUserName*/, BSTR /*bstrPwd*/, BSTR /*bstrFilename*/, BSTR bstrClearData,
                               long /*cbDataLen*/, BSTR* pbstrEncryptedData) {
    return CatchAtComBoundary("CEFS::EncryptData", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!bstrClearData || !pbstrEncryptedData) return E_POINTER;
        *pbstrEncryptedData = nullptr;
        // The user name, password, file name and length arguments are ignored. The installation's
        // data key is zeroed on every path, whether or not reading it succeeded.
        BYTE key[kDataKeySize];
        HRESULT hr = ReadInstallationDataKey(key);
        if (SUCCEEDED(hr)) hr = EncryptDataText(key, bstrClearData, pbstrEncryptedData, m_k1, m_k2);
        SecureZeroMemory(key, sizeof key);
        return hr;
    });
}

STDMETHODIMP CEFS::DecryptData(BSTR /*bstrUserName*/, BSTR /*bstrPwd*/, BSTR bstrEncryptedData,
                               BSTR* pbstrClearData) {
    return CatchAtComBoundary("CEFS::DecryptData", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrClearData) return E_POINTER;
        *pbstrClearData = nullptr;
        // The same installation data key as EncryptData is used, and it is zeroed the same way.
        BYTE key[kDataKeySize];
        HRESULT hr = ReadInstallationDataKey(key);
        if (SUCCEEDED(hr)) hr = DecryptDataText(key, bstrEncryptedData, pbstrClearData, m_k1, m_k2);
        SecureZeroMemory(key, sizeof key);
        return hr;
    });
}

// ---- site credentials ----

HRESULT CEFS::CheckSiteHandle(long sessionHandle, long siteHandle) {
    // Returns an SSOERRORCODE for ReportError rather than a real HRESULT. The handle must be the
    // one SSOGetSiteHandle last gave out: the carrier handle for option 'D', the local handle
    // otherwise. The current site must also belong to the current session handle.
    if (!IsSessionActive(sessionHandle)) return SSOERR_NOT_LOGGED_IN;
    const long ownHandle = m_ssoOption == 'D' ? m_currentSite.CarrierHandle() : m_currentSite.LocalHandle();
    if (siteHandle != ownHandle || !m_currentSite.IsCurrentIn(SessionHandle())) return SSOERR_INVALID_VALUE;
    return S_OK;
}

// The session's master password is the key text. The password and the clear text are wiped when
// their ScopedWipe guards leave scope. On failure the caller receives kSiteFieldFailureText as the
// value and the error through LastError, not a failing HRESULT.
CComBSTR CEFS::DecipherSiteField(const CStringA& field) {
    CStringA password;
    ScopedWipe wipePassword(password);
    if (!ReadSessionPassword(&password)) {
        ReportError(SSOERR_ENCRYPTION_ERROR);
        return CComBSTR(kSiteFieldFailureText);
    }
    CStringA clear;
    ScopedWipe wipeClear(clear);
    long status = SSOERR_OK;
    if (DecipherValue(field, password, &clear, &status, false) != 0) {
        ReportError(status);
        return CComBSTR(kSiteFieldFailureText);
    }
    CComBSTR text;
    text.Attach(clear.AllocSysString());
    return text;
}

CComBSTR CEFS::CurrentSiteValue(SiteField field) {
    CComBSTR value;
    // Option 'D' values are held by m_currentSite and returned without deciphering.
    if (m_ssoOption == 'D') {
        value.Attach(m_currentSite.CarrierValue(field).AllocSysString());
        return value;
    }
    CStringA fields[kSiteFieldCount];
    // A malformed record leaves the fields after the fault empty: those fail to decipher.
    ParseSiteRecord(m_currentSite.Record(), fields[0], fields[1], fields[2], fields[3]);
    // This relies on each SiteField value being its field's index in the record: user name,
    // password, PIN, comment.
    return DecipherSiteField(fields[static_cast<int>(field)]);
}

HRESULT CEFS::GetSiteField(SiteField field, long sessionHandle, long siteHandle, BSTR* text) {
    if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
    if (!text) return E_POINTER;
    *text = nullptr;
    if (m_agentMode) {
        // Comment is handled after the switch so the lambda returns a value on every path.
        return Forward([&](ISSOAgent* agent) {
            switch (field) {
                case SiteField::UserName:
                    return agent->SSOGetUserName(sessionHandle, siteHandle, text);
                case SiteField::Password:
                    return agent->SSOGetPassword(sessionHandle, siteHandle, text);
                case SiteField::PIN:
                    return agent->SSOGetPIN(sessionHandle, siteHandle, text);
                case SiteField::Comment:
                    break;
            }
            return agent->SSOGetComment(sessionHandle, siteHandle, text);
        });
    }
    // A bad session or site handle is reported through LastError. The call still returns S_OK,
    // with a NULL text.
    if (HRESULT check = CheckSiteHandle(sessionHandle, siteHandle); check != S_OK) {
        ReportError(check);
        return S_OK;
    }
    CComBSTR value = CurrentSiteValue(field);
    // Only the user name is traced, and only outside option 'D'. The password, PIN and comment
    // never reach the log.
    if (field == SiteField::UserName && m_ssoOption != 'D')
        RzUtilsLog(kLogSiteTrace, "SSOGetUserName returning '%ls'", TextOrEmpty(value.m_str));
    PrivTouchSession();
    *text = value.Detach();
    return S_OK;
}

STDMETHODIMP CEFS::SSOGetUserName(long lSessionHandle, long lSiteHandle, BSTR* pbstrUserName) {
    return CatchAtComBoundary("CEFS::SSOGetUserName", [&]() -> HRESULT {
        return GetSiteField(SiteField::UserName, lSessionHandle, lSiteHandle, pbstrUserName);
    });
}

STDMETHODIMP CEFS::SSOGetPassword(long lSessionHandle, long lSiteHandle, BSTR* pbstrPassword) {
    return CatchAtComBoundary("CEFS::SSOGetPassword", [&]() -> HRESULT {
        return GetSiteField(SiteField::Password, lSessionHandle, lSiteHandle, pbstrPassword);
    });
}

STDMETHODIMP CEFS::SSOGetPIN(long lSessionHandle, long lSiteHandle, BSTR* pbstrPIN) {
    return CatchAtComBoundary("CEFS::SSOGetPIN", [&]() -> HRESULT {
        return GetSiteField(SiteField::PIN, lSessionHandle, lSiteHandle, pbstrPIN);
    });
}

STDMETHODIMP CEFS::SSOGetComment(long lSessionHandle, long lSiteHandle, BSTR* pbstrComment) {
    return CatchAtComBoundary("CEFS::SSOGetComment", [&]() -> HRESULT {
        return GetSiteField(SiteField::Comment, lSessionHandle, lSiteHandle, pbstrComment);
    });
}

STDMETHODIMP CEFS::SSOGetSiteHandle(long lSessionHandle, BSTR bstrSiteKey, long* plSiteHandle) {
    return CatchAtComBoundary("CEFS::SSOGetSiteHandle", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!plSiteHandle) return E_POINTER;
        *plSiteHandle = 0;
        if (!m_agentMode) RzUtilsLog(kLogSiteTrace, "%s(%ls)", "CEFS::SSOGetSiteHandle", TextOrEmpty(bstrSiteKey));
        const CStringA key = Narrow(bstrSiteKey);
        // The key is checked before forwarding, so an invalid key never reaches the agent.
        if (!IsUserSiteKey(key)) {
            ReportError(SSOERR_INVALID_SITE);
            return S_OK;
        }
        if (m_agentMode)
            return Forward([&](ISSOAgent* agent) { return agent->SSOGetSiteHandle(lSessionHandle, bstrSiteKey, plSiteHandle); });
        if (!IsSessionActive(lSessionHandle)) {
            // The refusal is logged only when the argument-less IsSessionActive() passes, meaning
            // some session exists but this handle does not match it.
            if (IsSessionActive()) RzUtilsLog(kLogDenied, "%s invalid session handle", "CEFS::SSOGetSiteHandle");
            ReportError(SSOERR_NOT_LOGGED_IN);
            return S_OK;
        }
        // Clearing the error first leaves SSOERR_OK in LastError whenever a site is found.
        ReportError(SSOERR_OK);
        if (m_ssoOption == 'D') {
            RefreshCarrierList();
            RzUtilsLog(kLogSiteTrace, "%s find carrier in string: %s", "CEFS::SSOGetSiteHandle", key.GetString());
            CStringA list = CarrierList();
            CStringA values[kSiteFieldCount];
            // The list and all four values are wiped when the guards leave scope, on every path.
            ScopedWipe wipeList(list), wipe0(values[0]), wipe1(values[1]), wipe2(values[2]), wipe3(values[3]);
            if (FindCarrierInList(list.GetString(), list.GetLength(), key, &values[0], &values[1], &values[2],
                                  &values[3])) {
                RzUtilsLog(kLogSiteTrace, "%s found carrier", "CEFS::SSOGetSiteHandle");
                m_currentSite.SetCarrier(key, values, SessionHandle());
                *plSiteHandle = m_currentSite.CarrierHandle();
                PrivTouchSession();
                return S_OK;
            }
            RzUtilsLog(kLogSiteTrace, "%s carrier '%s' not found", "CEFS::SSOGetSiteHandle", key.GetString());
        } else {
            CComBSTR value;
            // Starting at kRecordNotFoundStatus makes a lookup that writes no status count as not
            // found. Only 0 counts as found.
            long status = kRecordNotFoundStatus;
            m_records.PrivLookupRecord(bstrSiteKey, &value, &status);
            if (status == 0) {
                m_currentSite.SetRecord(key, CStringA(value.m_str, static_cast<int>(value.Length())), SessionHandle());
                *plSiteHandle = m_currentSite.LocalHandle();
                PrivTouchSession();
                return S_OK;
            }
        }
        ReportError(SSOERR_SITE_NOT_FOUND);
        return S_OK;
    });
}

// Puts the site's four fields, deciphered, into the dictionary. If the key is not the current
// site, SSOGetSiteHandle selects it. That nested call runs its own caller check and reports its
// own errors, and the site is then tested again. Locally the session is checked before the key, so
// a logged-out caller sees SSOERR_NOT_LOGGED_IN even for a bad key.
STDMETHODIMP CEFS::GetSiteValues(long lSessionHandle, BSTR bstrSiteKey, IDispatch* pdispDictionary) {
    return CatchAtComBoundary("CEFS::GetSiteValues", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        CComPtr<IDictionary> dictionary = SiteDictionaryOf(pdispDictionary);
        const CStringA key = Narrow(bstrSiteKey);
        if (!dictionary || key.IsEmpty()) return E_INVALIDARG;
        if (m_agentMode) {
            if (!IsUserSiteKey(key)) {
                ReportError(SSOERR_INVALID_SITE);
                return S_OK;
            }
            return Forward([&](ISSOAgent* agent) { return agent->GetSiteValues(lSessionHandle, bstrSiteKey, pdispDictionary); });
        }
        if (!IsSessionActive(lSessionHandle)) {
            ReportError(SSOERR_NOT_LOGGED_IN);
            return S_OK;
        }
        if (!IsUserSiteKey(key)) {
            ReportError(SSOERR_INVALID_SITE);
            return S_OK;
        }
        if (m_ssoOption == 'D') RefreshCarrierList();
        auto isCurrent = [&] { return key == m_currentSite.SiteKey() && m_currentSite.IsCurrentIn(SessionHandle()); };
        if (!isCurrent()) {
            long siteHandle = 0;
            SSOGetSiteHandle(lSessionHandle, bstrSiteKey, &siteHandle);
            if (!isCurrent()) {
                ReportError(SSOERR_SITE_NOT_FOUND);
                return S_OK;
            }
        }
        CComBSTR values[kSiteFieldCount];
        for (int i = 0; i < kSiteFieldCount; ++i) values[i] = CurrentSiteValue(static_cast<SiteField>(i));
        bool keysUnreadable = false;
        HRESULT hr = PutSiteValues(dictionary, values, &keysUnreadable);
        // The clear values are wiped once the dictionary has them, whatever PutSiteValues
        // returned.
        for (CComBSTR& value : values) WipeBstr(value);
        if (keysUnreadable) {
            RzUtilsLog(kLogFailure, "%s unable to access keys array; hr = 0x%08x", "CEFS::GetSiteValues",
                       static_cast<unsigned>(hr));
            ReportError(SSOERR_INVALID_VALUE);
            AtlReportError(CLSID_EFS, "Site value array", IID_IEFS, hr);
        }
        return hr;
    });
}

// Option 'D' lists keys from the refreshed carrier list. Option 0 or 'A' lists the store's keys,
// leaving out login record keys. Any other option gives an empty list. Only user site keys that
// fit the match value and type are kept.
std::vector<CStringA> CEFS::GetSiteList(const CStringA& matchValue, long matchType) {
    std::vector<CStringA> sites;
    const SiteKeyMatch match(matchValue, matchType);
    if (m_ssoOption == 'D') {
        RefreshCarrierList();
        CStringA list = CarrierList();
        ScopedWipe wipeList(list);
        for (CStringA& key : CarrierKeysOfList(list)) {
            if (IsUserSiteKey(key) && match.Matches(key)) sites.push_back(std::move(key));
        }
        return sites;
    }
    if (m_ssoOption != 0 && m_ssoOption != 'A') return sites;
    std::vector<CStringA> keys;
    m_records.ListKeys(&keys);
    for (CStringA& key : keys) {
        if (IsUserSiteKey(key) && !IsLoginRecordKey(key) && match.Matches(key)) sites.push_back(std::move(key));
    }
    return sites;
}

STDMETHODIMP CEFS::GetSites(long lSessionHandle, IDispatch* pdispDictionary, SSOMATCHTYPE eMatchType,
                            BSTR bstrMatchValue) {
    return CatchAtComBoundary("CEFS::GetSites", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        CComPtr<IDictionary> dictionary = SiteDictionaryOf(pdispDictionary);
        if (!dictionary) return E_INVALIDARG;
        if (m_agentMode) {
            return Forward([&](ISSOAgent* agent) {
                return agent->GetSites(lSessionHandle, pdispDictionary, eMatchType, bstrMatchValue);
            });
        }
        if (!IsSessionActive(lSessionHandle)) {
            ReportError(SSOERR_NOT_LOGGED_IN);
            return S_OK;
        }
        // A failure to fill the dictionary is returned as an HRESULT. Success clears the last
        // error.
        HRESULT hr = PutSiteList(dictionary, GetSiteList(Narrow(bstrMatchValue), eMatchType));
        if (FAILED(hr)) return hr;
        ReportError(SSOERR_OK);
        return S_OK;
    });
}

STDMETHODIMP CEFS::SSOWriteSiteInfo(BSTR bstrSiteKey, BSTR bstrUserName, BSTR bstrPassword1, BSTR bstrPassword2,
                                    BSTR bstrPIN, BSTR bstrComment, long* plStatus) {
    return CatchAtComBoundary("CEFS::SSOWriteSiteInfo", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        // Every refusal below returns S_OK, with the code in *plStatus and in LastError.
        auto finish = [&](long status) {
            if (status != SSOERR_OK) ReportError(status);
            if (plStatus) *plStatus = status;
            return S_OK;
        };
        // The log states only whether the password is null, empty or non-empty, never its text.
        RzUtilsLog(kLogSiteTrace, "CEFS::SSOWriteSiteInfo, site=%ls, name=%ls, pwd=%s", TextOrEmpty(bstrSiteKey),
                   TextOrEmpty(bstrUserName),
                   !bstrPassword1 ? "(null)" : SysStringLen(bstrPassword1) ? "non-empty" : "empty");
        // Option 'D' is refused before the key is checked, in agent mode as well.
        if (m_ssoOption == 'D') return finish(SSOERR_ACCESS_DENIED);
        const CStringA key = Narrow(bstrSiteKey);
        if (!IsUserSiteKey(key)) return finish(SSOERR_INVALID_SITE);
        if (m_agentMode) {
            long agentStatus = SSOERR_OK;
            HRESULT hr = Forward([&](ISSOAgent* agent) {
                return agent->SSOWriteSiteInfo(bstrSiteKey, bstrUserName, bstrPassword1, bstrPassword2, bstrPIN,
                                               bstrComment, &agentStatus);
            });
            if (plStatus) *plStatus = agentStatus;
            return hr;
        }
        if (!IsSessionActive()) return finish(SSOERR_NOT_LOGGED_IN);

        CStringA password1 = Narrow(bstrPassword1), password2 = Narrow(bstrPassword2);
        CStringA pin = Narrow(bstrPIN), comment = Narrow(bstrComment), master;
        ScopedWipe wipe1(password1), wipe2(password2), wipePin(pin), wipeComment(comment), wipeMaster(master);
        // The lengths are compared first so memcmp never reads past the shorter text; "abc"
        // against "abcd" is a mismatch without memcmp being called.
        if (password1.GetLength() != password2.GetLength() ||
            memcmp(password1.GetString(), password2.GetString(), static_cast<size_t>(password1.GetLength())) != 0)
            return finish(SSOERR_PWD_MISMATCH);
        if (!ReadSessionPassword(&master)) return finish(SSOERR_ENCRYPTION_ERROR);

        long status = -1;
        // The session's master password is the key text for all four fields.
        WriteSiteRecord(master, &status, SiteRecordMode::Site, key, Narrow(bstrUserName), password1, pin, comment);
        PrivTouchSession();
        if (plStatus) *plStatus = status;
        // A cipher failure keeps its code; the store's own refusal (a blank or over-long key, a
        // failed write) keeps its status and is reported as a database error.
        if (status != SSOERR_OK) ReportError(IsSSOErrorCode(status) ? status : static_cast<long>(SSOERR_DB_ERROR));
        return S_OK;
    });
}

STDMETHODIMP CEFS::SSOGetCurrentSite(BSTR* pbstrSiteKey) {
    return CatchAtComBoundary("CEFS::SSOGetCurrentSite", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrSiteKey) return E_POINTER;
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->SSOGetCurrentSite(pbstrSiteKey); });
        // Returns the record view's current key, which is separate from the site SSOGetSiteHandle
        // selected into m_currentSite.
        return ReturnText(m_records.CurrentKey(), pbstrSiteKey);
    });
}

// Adds the class to ATL's object map, so it can be created and registered by its CLSID.
OBJECT_ENTRY_AUTO(CLSID_EFS, CEFS)
