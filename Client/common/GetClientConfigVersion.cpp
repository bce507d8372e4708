/*
 * Downloads the client configuration and returns one version text: the minimum version, or the
 * AutoUpdate version for the latest and update cases. Only the update case downloads from the
 * update server.
 */
#include "ClientConfig.h"
#include "XmlHelpers.h"

HRESULT GetClientConfigVersion(int nWhich, CStringA* pstrVersion) {
    if (!pstrVersion) return E_POINTER;
    if (nWhich != CLIENTCONFIG_LATEST && nWhich != CLIENTCONFIG_UPDATE && nWhich != CLIENTCONFIG_MINIMUM)
        return E_INVALIDARG;
    CComPtr<IXMLDOMDocument> doc;
    HRESULT hr = DownloadClientConfig(&doc, nWhich == CLIENTCONFIG_UPDATE);
    if (FAILED(hr) || !doc) return FAILED(hr) ? hr : E_FAIL;
    const char* xpath = nWhich == CLIENTCONFIG_MINIMUM ? "//MinimumVersion" : "//AutoUpdate/Version";
    return GetXmlNodeText(xpath, doc, pstrVersion);
}
