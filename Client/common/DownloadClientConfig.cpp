/*
 * Fetches the client configuration file from the configuration server or the update server and
 * loads it as an XML document. ReadClientConfigFileDLL runs the same fetch inside a boundary, so
 * exceptions become HRESULTs.
 */
#include "ClientConfig.h"
#include "CatchAtBoundary.h"
#include "HttpHelpers.h"
#include "TextEncoding.h"
#include "XmlHelpers.h"

HRESULT DownloadClientConfig(IXMLDOMDocument** ppDoc, bool bUpdateServer) {
    if (!ppDoc) return E_POINTER;
    CStringA base;
    if (bUpdateServer)
        RzUtilsGetUpdateServer(&base);
    else
        RzUtilsGetCorvServerURL(&base);

    CStringA url;
    // The base URL supplies only scheme, host and port; the folder replaces any path the base
    // carries.
    HRESULT hr = GenerateURL(&url, URLSCHEME_HTTP, CLIENT_CONFIG_FOLDER, base, 0, nullptr);
    if (FAILED(hr)) return hr;
    url += CLIENT_CONFIG_FILE;

    int length = 0;
    std::unique_ptr<char[]> bytes = InternetDownloadToBuffer(&length, url);
    // A null buffer is the download's only sign of failure, so it becomes E_FAIL.
    if (!bytes) return E_FAIL;
    CComBSTR text;
    // The bytes are read as ANSI text before the XML parser sees them.
    hr = AnsiToBstr(bytes.get(), &text);
    if (FAILED(hr)) return hr;
    hr = CreateXmlDocument(ppDoc);
    if (SUCCEEDED(hr)) hr = LoadXmlText(*ppDoc, text);
    return hr;
}

HRESULT ReadClientConfigFileDLL(IXMLDOMDocument** ppDoc, bool bUpdateServer) {
    return CatchAtComBoundary("ReadClientConfigFileDLL", [&]() -> HRESULT {
        return DownloadClientConfig(ppDoc, bUpdateServer);
    });
}
