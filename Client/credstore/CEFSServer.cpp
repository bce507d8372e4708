// The server-backed mode of the credential manager (SSO option 'D'): the login at the login
// server, the download of the user's carrier credentials into the session mapping, and the
// service's pages that the object opens or names (administration, configuration, quick links)
// with the file upload.
#include "CEFS.h"

#include <string>

#include "AnsiText.h"
#include "CatchAtBoundary.h"
#include "ClientConfig.h"
#include "CredentialListText.h"
#include "HttpHelpers.h"
#include "KWServerRequest.h"
#include "ProtectedCarrierList.h"
#include "RzUtils.h"
#include "SecretBstr.h"
#include "SecretText.h"

namespace {

const CorvLogLevel kLogFailure = 0x00000001;
const CorvLogLevel kLogRefused = 0x10000001;
const CorvLogLevel kLogDetail = 0x30000001;

// The test switch that keeps the server version unasked.
const unsigned long kNoVersionQueryFlag = 0x40;

// A carrier list older than this is downloaded again.
const DWORD kCarrierListMaxAgeMs = 120000;

const char kDownloadName[] = "CEFS::DownloadCredentialsFromKWServer";

// Where the text first holds what (the answers may hold NULs); -1 when nowhere.
int FindIn(const CStringA& text, const char* what) {
    // Copying with the explicit length keeps any NULs in the text, so the search runs over the
    // whole answer rather than stopping at the first NUL; the position is narrowed to int.
    const size_t at = std::string(text.GetString(), static_cast<size_t>(text.GetLength())).find(what);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool Contains(const CStringA& text, const char* what) { return FindIn(text, what) >= 0; }

// The service's base URL for the pages of QuickLink and UploadFile: "Server" forced to https,
// else the built-in server.
CStringA ServiceBaseURL() {
    CStringA url;
    RzUtilsGetCorvServerURL(&url);
    return url;
}

DWORD NowTick() {
    const DWORD tick = GetTickCount();
    // A real tick that happens to equal kNoTick, the marker for "no download yet", is stepped back
    // by one so that a finished download never reads as absent.
    return tick == SessionSharedMemory::kNoTick ? tick - 1 : tick;
}

}  // namespace

// Caches the server version in the shared session view so that it is asked once; without a view it
// answers version 0, not secure. When the test flag is set and nothing is stored, it returns
// kNoServerVersion with secure false.
CEFS::KWServerFacts CEFS::EnsureKWServerVersion() {
    SessionSharedMemory* view = m_session.View();
    if (!view) return {0, false};
    const ULONGLONG stored = view->serverVersion;
    if (stored != kNoServerVersion || RzUtilsIsTestFlagSet(kNoVersionQueryFlag))
        return {stored, stored != kNoServerVersion && view->secureFlag != 0};

    // The version request goes through the proxy settings held in the view, so the proxy lookup
    // has to finish first.
    WaitForProxyLookup(view);
    CStringA text;
    RzUtilsGetKWServerVersion(&text, ReadProxyField(view->proxy), ReadProxyField(view->proxyBypass));
    // A version of 0 means the answer did not parse; nothing is stored.
    const ULONGLONG version = ParseVersionNumber(text);
    if (version == 0) {
        // Asked again at the next need; this request goes to the older server's address.
        RzUtilsLog(kLogFailure, "CEFS::EnsureKWServerVersion no server version: not kept");
        return {0, false};
    }
    const bool secure = version >= kSecureServerVersion;
    // The flag first: whoever sees the version sees its flag.
    view->secureFlag = secure ? 1 : 0;
    view->serverVersion = version;
    return {version, secure};
}

// Returns the new session's handle, or 0 when the login fails. A refused login is reported through
// ReportError, and a failed post returns 0 without its own ReportError here.
long CEFS::ServerLogin(BSTR bstrUserName, BSTR bstrPassword) {
    const KWServerFacts server = EnsureKWServerVersion();
    const CStringA page = KWServerPageURL(server.secure, kKWLoginPage);
    RzUtilsLog(kLogDetail, "Attempting SSOLogin for SSOOption D");

    CStringA userName, password, answer;
    ScopedWipe wipePassword(password), wipeAnswer(answer);
    // Names that do not convert exactly to ANSI are refused as a bad login before anything is
    // sent.
    if (!ToAnsiExactly(bstrUserName, &userName) || !ToAnsiExactly(bstrPassword, &password)) {
        ReportError(SSOERR_BAD_LOGIN);
        RzUtilsLog(kLogRefused, "SSOLogin failed");
        return 0;
    }
    if (!PostLoginCVLML(m_session.View(), page, userName, password, server.version, &answer)) return 0;

    const int success = FindIn(answer, "ZEPLOGINSUCCEEDED");
    if (success >= 0) {
        // The role is the text after the last colon following the success marker:
        // "ZEPLOGINSUCCEEDED:admin" gives "admin". Without a colon, the role is left unset.
        const CStringA rest = answer.Mid(success);
        const int colon = rest.ReverseFind(':');
        if (colon >= 0) RzUtilsSetUserRole(rest.Mid(colon + 1));
        RzUtilsLog(kLogDetail, "SSOLogin success");
        // The list of an earlier login never serves this one.
        if (SessionSharedMemory* view = m_session.View()) {
            // Resetting the tick makes CarrierList return empty and makes RefreshCarrierList
            // download again.
            view->downloadTick = SessionSharedMemory::kNoTick;
            ClearCarrierList(view);
        }
        long handle = 0;
        // The handle stays 0 unless CreateSession sets it.
        CreateSession(password, userName, &handle);
        return handle;
    }

    LONG code = SSOERR_BAD_LOGIN;
    // Refusal texts are read only from servers at or above kRefusalTextsServerVersion; an unknown
    // version keeps the plain bad-login code, and the inactive-days text wins over the
    // failed-logins text.
    if (server.version != kNoServerVersion && server.version >= kRefusalTextsServerVersion) {
        if (Contains(answer, "SSOERR_INACTIVEDAYS_EXCEEDED"))
            code = SSOERR_INACTIVEDAYS_EXCEEDED;
        else if (Contains(answer, "SSOERR_TOO_MANY_FAILED_LOGINS"))
            code = SSOERR_TOO_MANY_FAILED_LOGINS;
    }
    ReportError(code);
    RzUtilsLog(kLogRefused, "SSOLogin failed");
    return 0;
}

// Fetches the user's credentials with the session's stored name and password, then stores them
// protected in the view. On any failure it returns early, logging the failure, and keeps whatever
// list was stored before.
void CEFS::DownloadCredentialsFromKWServer() {
    SessionSharedMemory* view = m_session.View();
    CStringA userName, password;
    ScopedWipe wipeUser(userName), wipePassword(password);
    if (!view || !ReadSessionUserName(&userName) || !ReadSessionPassword(&password)) {
        ReportError(SSOERR_ENCRYPTION_ERROR);
        return;
    }
    const KWServerFacts server = EnsureKWServerVersion();
    const CStringA page = KWServerPageURL(server.secure, kKWCredentialsPage);
    RzUtilsLog(kLogDetail, "%s post login", kDownloadName);
    CStringA answer;
    ScopedWipe wipeAnswer(answer);
    if (!PostLoginCVLML(view, page, userName, password, server.version, &answer)) {
        RzUtilsLog(kLogFailure, "%s post login failed", kDownloadName);
        return;
    }

    CStringA list;
    ScopedWipe wipeList(list);
    // An answer opening with "<SSODB>" is an XML document. The list is seeded with "\r\n" so that
    // an import that adds nothing can be told apart from one that adds entries.
    if (answer.Left(7) == "<SSODB>") {
        RzUtilsLog(kLogDetail, "%s credentials as SSODB, %d characters", kDownloadName, answer.GetLength());
        list = "\r\n";
        SecretBstr xml(answer);
        CComBSTR errorText;
        // A document that does not read keeps the last list; entries left out (S_FALSE) do not.
        const HRESULT imported = static_cast<BSTR>(xml) ? ImportSSODB(xml, &errorText, &list) : E_OUTOFMEMORY;
        // Fails on a FAILED result, or on a partial result (S_FALSE) that added no entries. A
        // partial result with some entries goes on to be stored.
        if (FAILED(imported) || (imported != S_OK && list == "\r\n")) {
            RzUtilsLog(kLogFailure, "%s credentials not read", kDownloadName);
            return;
        }
    } else if (Contains(answer, "ZEPLOGINSUCCEEDED")) {
        list = NormalizeCredentialList(answer);
    }
    if (list.IsEmpty()) {
        RzUtilsLog(kLogFailure, "%s no credentials in the answer", kDownloadName);
        return;
    }
    if (!StoreCarrierList(view, list)) {
        RzUtilsLog(kLogFailure, "%s the credentials cannot be protected: not stored", kDownloadName);
        return;
    }
    // The tick is set only after the store succeeds, so a failed store keeps the earlier tick and
    // list.
    view->downloadTick = NowTick();
}

void CEFS::RefreshCarrierList() {
    const SessionSharedMemory* view = m_session.View();
    if (!view) return;
    const DWORD tick = view->downloadTick;
    // Unsigned subtraction survives the wrap of GetTickCount: a tick of 0xFFFFFF00 read at 0x100
    // gives 0x200, which is 512 ms. At 120000 ms (two minutes) or older, the list is downloaded
    // again.
    if (tick == SessionSharedMemory::kNoTick || GetTickCount() - tick > kCarrierListMaxAgeMs)
        DownloadCredentialsFromKWServer();
}

CStringA CEFS::CarrierList() const {
    CStringA list;
    const SessionSharedMemory* view = m_session.View();
    // The list is empty when there is no view, or when nothing has been downloaded since the last
    // login.
    if (view && view->downloadTick != SessionSharedMemory::kNoTick) ReadCarrierList(view, &list);
    return list;
}

// ---- the service's pages ----

STDMETHODIMP CEFS::GetWebAdminURL(BSTR* pbstrKWAdminURL) {
    // CatchAtComBoundary wraps the body, so exceptions do not cross the COM boundary.
    return CatchAtComBoundary("CEFS::GetWebAdminURL", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrKWAdminURL) return E_POINTER;
        // In agent mode the call is passed to the agent unchanged.
        if (m_agentMode) return Forward([&](ISSOAgent* agent) { return agent->GetWebAdminURL(pbstrKWAdminURL); });
        const KWServerFacts server = EnsureKWServerVersion();
        CStringA host, url;
        // The host comes from the user's registry value, falling back to the machine's. An empty
        // host leaves the URL empty, which is still returned as an allocated empty BSTR with S_OK.
        // The scheme follows the server's secure flag.
        GetCorvRegStringValue("CVLMServer", &host, CORVREG_USER_THEN_MACHINE);
        if (!host.IsEmpty())
            GenerateURL(&url, server.secure ? URLSCHEME_HTTPS : URLSCHEME_HTTP, "CVLMWeb/Login.aspx", host, 0, nullptr);
        *pbstrKWAdminURL = url.AllocSysString();
        return *pbstrKWAdminURL ? S_OK : E_OUTOFMEMORY;
    });
}

STDMETHODIMP CEFS::Configure() {
    return CatchAtComBoundary("CEFS::Configure", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        CStringA url;
        RzUtilsGetCorvManagementURL(&url);
        return BrowseToURL(1, url, "CEFS::Configure");
    });
}

STDMETHODIMP CEFS::QuickLink(BSTR dovproduct) {
    return CatchAtComBoundary("CEFS::QuickLink", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        // A null product gives an empty system value. The product is lowercased before it is
        // percent-encoded into the query.
        CStringA product(dovproduct ? dovproduct : L"");
        product.MakeLower();
        const CStringA url = ServiceBaseURL() + "/qlinks.asp?system=" + PercentEncode(product);
        return BrowseToURL(8, url, "CEFS::QuickLink");
    });
}

STDMETHODIMP CEFS::UploadFile(long mode, BSTR localFileName, BSTR urlOrServerPath, BSTR ServerFileName,
                              long maxFileSizeBytes, long* plStatus) {
    return CatchAtComBoundary("CEFS::UploadFile", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!plStatus) return E_POINTER;
        if (m_agentMode) {
            return Forward([&](ISSOAgent* agent) {
                return agent->UploadFile(mode, localFileName, urlOrServerPath, ServerFileName, maxFileSizeBytes, plStatus);
            });
        }
        // Any exception here becomes status -99 while the method still returns S_OK, so callers
        // learn of the failure only through plStatus.
        try {
            // The host is always the configured service's: a caller names only the path.
            const CStringA localFile(localFileName ? localFileName : L"");
            const CStringA serverPath(urlOrServerPath ? urlOrServerPath : L"");
            const CStringA baseURL = ServiceBaseURL() + "/" + serverPath;
            RzUtilsLog(kLogDetail, "CEFS::UploadFile -- Server Path is '%s', Local File is '%s'",
                       UrlWithoutQuery(baseURL).GetString(), localFile.GetString());
            CStringA requestPath;
            // A nonzero mode posts the file with an empty request path. Mode 0 puts it under
            // ServerFileName.
            if (mode != 0) {
                RzUtilsLog(kLogDetail, "CEFS::UploadFile, post mode");
            } else {
                requestPath = ServerFileName ? ServerFileName : L"";
                RzUtilsLog(kLogDetail, "CEFS::UploadFile, put mode, ServerFileName is %s",
                           UrlWithoutQuery(requestPath).GetString());
            }
            *plStatus = HttpSendReqEx(requestPath, baseURL, localFile);
        } catch (...) {
            *plStatus = -99;
        }
        return S_OK;
    });
}
