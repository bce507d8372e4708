/*
 * Answers script queries for client and server information by property name. FindProperty
 * lower-cases the name and looks it up in kProperties. A row's flags decide whether get_ClientInfo
 * or get_KWServerInfo may ask for it and whether its value is text, a flag or a URL.
 * get_KWServerInfo learns the server's version once per object, looking up the proxy only once,
 * and uses that version to choose HTTPS or HTTP URLs. Invoke lets dispatch ids 1, 2 and 4 called
 * as plain methods reach their property getters.
 */
#include "CCorvInfo.h"

#include "CatchAtBoundary.h"
#include "ClientConfig.h"
#include "CorvCliGuids.h"
#include "HttpHelpers.h"
#include "KWServerRequest.h"
#include "RzUtils.h"
#include "ScriptableCaller.h"
#include "UserLoginName.h"
#include "WideText.h"
#include "WindowsVersion.h"

namespace {

const CorvLogLevel kLogCategory = 0x00000080;

// The property table, in the order names are compared.
const CCorvInfo::ClientInfoProperty kProperties[] = {
    {"adminurl", 102, 0x1000204}, {"agencyid", 1, 0x202},    {"autoupdon", 8, 0x102},
    {"clienttype", 6, 0x202},     {"diaryon", 9, 0x102},     {"loginurl", 101, 0x1000204},
    {"osname", 10, 0x202},        {"osversion", 11, 0x202},  {"prodcode", 3, 0x202},
    {"prodname", 4, 0x202},       {"serverurl", 100, 0x1000201}, {"ssooption", 5, 0x202},
    {"updserver", 7, 0x1000202},  {"username", 2, 0x202},    {"version", 0, 0x201},
};

enum PropertyId {
    kVersion = 0, kAgencyId = 1, kUserName = 2, kProdCode = 3, kProdName = 4, kSsoOption = 5,
    kClientType = 6, kUpdServer = 7, kAutoUpdOn = 8, kDiaryOn = 9, kOsName = 10, kOsVersion = 11,
    kServerUrl = 100, kLoginUrl = 101, kAdminUrl = 102,
};

// A zero letter gives an empty string rather than a one-character string.
CStringA Letter(char c) { return c ? CStringA(c) : CStringA(); }

// On allocation failure the variant is reset to VT_EMPTY, so it never holds VT_BSTR with a null
// string.
HRESULT ReturnText(const CStringA& text, VARIANT* out) {
    const std::wstring wide = FromAnsi(text);
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (out->bstrVal) return S_OK;
    out->vt = VT_EMPTY;
    return E_OUTOFMEMORY;
}

CStringA ClientText(int id) {
    CStringA text;
    // Ids without a case here, such as the flag and URL rows, give an empty string.
    switch (id) {
        case kVersion: RzUtilsGetInstalledVersion(&text, true); break;
        case kAgencyId: GetCorvRegStringValue("AgencyID", &text, CORVREG_USER_THEN_MACHINE); break;
        case kUserName: RzUtilsGetUserLoginName(&text); break;
        case kProdCode: text = Letter(RzUtilsGetDOVProductCode()); break;
        case kProdName: text = ProdCodeToProdName(RzUtilsGetDOVProductCode()); break;
        case kSsoOption: text = Letter(RzUtilsGetSSOOption()); break;
        case kClientType: text = Letter(RzUtilsGetClientType()); break;
        case kUpdServer: RzUtilsGetUpdateServer(&text); break;
        case kServerUrl: RzUtilsGetCorvServerURL(&text); break;
        case kOsName:
        case kOsVersion: {
            CStringA name, version;
            RzUtilsGetOSName(&name, &version);
            // The name row joins both parts, for example name + " - Version " + version; the
            // version row returns the version alone.
            text = id == kOsName ? name + " - Version " + version : version;
            break;
        }
    }
    return text;
}

bool ClientFlag(int id) {
    // Any id other than kAutoUpdOn reads DiaryOn; a nonzero value counts as on.
    if (id == kAutoUpdOn) return RzUtilsGetDoAutoUpdate(CORVREG_USER_THEN_MACHINE);
    return GetCorvRegDWORDValue("DiaryOn", CORVREG_USER_THEN_MACHINE) != 0;
}

}  // namespace

HRESULT WINAPI CCorvInfo::UpdateRegistry(BOOL bRegister) {
    ATL::_ATL_REGMAP_ENTRY entries[] = {{L"CLSID", CORVCLI_GUID_TEXT(CORVCLI_CLSID_CorvInfo)}, {nullptr, nullptr}};
    return ATL::_pAtlModule->UpdateRegistryFromResource(IDR_CORVINFO, bRegister, entries);
}

HRESULT CCorvInfo::CheckCaller() { return CheckScriptableCaller(m_spUnkSite, "CCorvInfo", kLogCategory); }

const CCorvInfo::ClientInfoProperty* CCorvInfo::FindProperty(BSTR name) {
    // A null or empty name finds nothing. Otherwise the name is converted to ANSI and lower-cased,
    // so "OSName" matches "osname". The table is then searched in order.
    if (!name || SysStringLen(name) == 0) return nullptr;
    std::string lower = ToAnsi(std::wstring(name, SysStringLen(name)));
    if (!lower.empty()) CharLowerBuffA(&lower[0], static_cast<DWORD>(lower.size()));
    for (const ClientInfoProperty& row : kProperties)
        if (lower == row.name) return &row;
    return nullptr;
}

STDMETHODIMP CCorvInfo::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                               VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    return CatchAtComBoundary("CCorvInfo::Invoke", [&]() -> HRESULT {
        using Dispatch = IDispatchImpl<ICorvInfo, &IID_ICorvInfo, &LIBID_CorvCliLib, 1, 0>;
        // Only a pure DISPATCH_METHOD call to these ids gains DISPATCH_PROPERTYGET; other flags
        // and ids go through unchanged.
        if (wFlags == DISPATCH_METHOD && (dispIdMember == 1 || dispIdMember == 2 || dispIdMember == 4))
            wFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        return Dispatch::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    });
}

STDMETHODIMP CCorvInfo::get_ClientInfo(BSTR bstrPropertyName, VARIANT* pvarValue) {
    return CatchAtComBoundary("CCorvInfo::get_ClientInfo", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pvarValue) return E_POINTER;
        VariantInit(pvarValue);
        const ClientInfoProperty* row = FindProperty(bstrPropertyName);
        // A row not allowed for this getter is rejected with E_INVALIDARG, the same result as an
        // unknown name.
        if (!row || !(row->flags & (kAskedByBoth | kAskedByClientInfo))) return E_INVALIDARG;
        // Rows without kTextValue are returned as VT_BOOL from ClientFlag.
        if (row->flags & kTextValue) return ReturnText(ClientText(row->id), pvarValue);
        pvarValue->vt = VT_BOOL;
        pvarValue->boolVal = ClientFlag(row->id) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

void CCorvInfo::LearnKWServer() {
    // While m_serverVersion still holds ~0, the server has not been asked; once a parsed value is
    // stored, later calls return here.
    if (m_serverVersion != ~0ULL) return;
    if (!m_proxyFound) {
        CStringA server;
        GetCorvRegStringValue("CVLMServer", &server, CORVREG_USER_THEN_MACHINE);
        FindURLProxy("https://" + server, &m_proxy, &m_proxyBypass);
        m_proxyFound = true;
    }
    CStringA text;
    RzUtilsGetKWServerVersion(&text, m_proxy, m_proxyBypass);
    m_serverVersion = ParseVersionNumber(text);
    // Servers at or above kSecureServerVersion get HTTPS URLs and the newer login page.
    m_newerServer = m_serverVersion >= kSecureServerVersion;
}

HRESULT CCorvInfo::KWServerUrl(const ClientInfoProperty& row, CStringA* url) {
    if (row.id == kLoginUrl) {
        *url = KWServerPageURL(m_newerServer, kKWLoginPage);
        // An empty page URL is reported as E_FAIL.
        return url->IsEmpty() ? E_FAIL : S_OK;
    }
    CStringA server;
    GetCorvRegStringValue("CVLMServer", &server, CORVREG_USER_THEN_MACHINE);
    // The admin row gets the path "CVLMWeb/Login.aspx"; any other URL row gets the server root.
    return GenerateURL(url, m_newerServer ? URLSCHEME_HTTPS : URLSCHEME_HTTP,
                       row.id == kAdminUrl ? "CVLMWeb/Login.aspx" : "", server, 0, nullptr);
}

STDMETHODIMP CCorvInfo::get_KWServerInfo(BSTR bstrPropertyName, VARIANT* pvarValue) {
    return CatchAtComBoundary("CCorvInfo::get_KWServerInfo", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pvarValue) return E_POINTER;
        VariantInit(pvarValue);
        // Runs before the name check, so even an invalid name triggers the server request on the
        // object's first call.
        LearnKWServer();
        const ClientInfoProperty* row = FindProperty(bstrPropertyName);
        if (!row || !(row->flags & (kAskedByBoth | kAskedByKWServerInfo))) return E_INVALIDARG;
        CStringA text;
        if (row->flags & kUrlValue) {
            if (HRESULT hr = KWServerUrl(*row, &text); FAILED(hr)) return hr;
        } else {
            // Any non-URL row asks the server for its version text again rather than reusing the
            // learned number.
            RzUtilsGetKWServerVersion(&text, m_proxy, m_proxyBypass);
        }
        return ReturnText(text, pvarValue);
    });
}

STDMETHODIMP CCorvInfo::get_ClientVersionInfo(CLIENTVERSIONID eClientVersionID, BSTR* pbstrClientVersion) {
    return CatchAtComBoundary("CCorvInfo::get_ClientVersionInfo", [&]() -> HRESULT {
        if (HRESULT hr = CheckCaller(); FAILED(hr)) return hr;
        if (!pbstrClientVersion) return E_POINTER;
        *pbstrClientVersion = nullptr;
        CStringA version;
        switch (eClientVersionID) {
            case CLIENTVERSION_INSTALLED:
                RzUtilsGetInstalledVersion(&version, true);
                break;
            case CLIENTVERSION_LATEST:
            case CLIENTVERSION_UPDATE:
            case CLIENTVERSION_MINSUPPORTED: {
                // Maps each requested version onto the client configuration's version kinds. A
                // failed lookup returns its HRESULT and leaves *pbstrClientVersion null.
                const int which = eClientVersionID == CLIENTVERSION_LATEST   ? CLIENTCONFIG_LATEST
                                  : eClientVersionID == CLIENTVERSION_UPDATE ? CLIENTCONFIG_UPDATE
                                                                             : CLIENTCONFIG_MINIMUM;
                if (HRESULT hr = GetClientConfigVersion(which, &version); FAILED(hr)) return hr;
                break;
            }
            default:
                return E_INVALIDARG;
        }
        const std::wstring wide = FromAnsi(version);
        *pbstrClientVersion = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        return *pbstrClientVersion ? S_OK : E_OUTOFMEMORY;
    });
}

OBJECT_ENTRY_AUTO(CLSID_CorvInfo, CCorvInfo)
