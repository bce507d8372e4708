/*
 * Asks the configured "CVLMServer" host for its version over HTTPS, at CVLMWeb/KWServerInfo.aspx
 * with a serverversion query, and stores the response text. With no server configured, no URL
 * built, or a request that LogRequestResult turns down, the result is left untouched; success is
 * logged.
 */
#include "ClientConfig.h"
#include "HttpHelpers.h"

void RzUtilsGetKWServerVersion(CStringA* pstrVersion, const char* pszProxy, const char* pszBypass) {
    static const char kName[] = "RzUtilsGetKWServerVersion";
    if (!pstrVersion) return;
    CStringA server;
    GetCorvRegStringValue("CVLMServer", &server, CORVREG_USER_THEN_MACHINE);
    if (server.IsEmpty()) return;

    CStringA url;
    GenerateURL(&url, URLSCHEME_HTTPS, "CVLMWeb/KWServerInfo.aspx", server, 0, "?query=serverversion");
    CStringA text, statusText;
    int status = -1;
    const HRESULT hr = url.IsEmpty() ? E_FAIL : HTTPGetText(url, pszProxy, pszBypass, &text, &status, &statusText);
    const CStringA description = "download of " + UrlWithoutQuery(url);
    if (!LogRequestResult(hr, kName, description, status, statusText)) return;
    *pstrVersion = text;
    RzUtilsLog(0x30000080, "%s retrieved KW Server version string:'%s'", kName, text.GetString());
}
