// The service's client configuration file ("ClientConfig.xml"), server URLs, packed version
// numbers and the login server's version. Texts are 8-bit in the thread's ANSI code page.
#pragma once

#include <windows.h>

#include <atlstr.h>

#include "CorvCliApi.h"
#include "MsxmlUuids.h"

// The scheme requests of GenerateURL (WinINet's INTERNET_SCHEME values).
enum URLSCHEMEREQUEST {
    URLSCHEME_DEFAULT = 0,
    URLSCHEME_HTTP = 3,
    URLSCHEME_HTTPS = 4,
};

// The file's name and its folder under a base URL.
#define CLIENT_CONFIG_FOLDER "/Corvanelink/Client/"
#define CLIENT_CONFIG_FILE "ClientConfig.xml"

// A URL from the scheme, host and port of pszBaseURL (a bare host gets "https://" for request
// 4, else "http://"), the port nPort when not 0, "/" and pszPath, then pszExtra (a query). Only
// http and https base URLs pass (else E_FAIL); the result is empty on any failure.
HRESULT GenerateURL(CStringA* pstrURL, int nScheme, const char* pszPath, const char* pszBaseURL, int nPort,
                    const char* pszExtra);

// The version text of the login server named by "CVLMServer"; *pstrVersion is untouched when
// it cannot be had.
void RzUtilsGetKWServerVersion(CStringA* pstrVersion, const char* pszProxy, const char* pszBypass);

// Downloads and parses the client configuration file of the server (or of the update server).
// E_FAIL when nothing was downloaded (the document is not set); S_FALSE with an empty document
// when the file does not parse. The caller owns the document reference.
HRESULT DownloadClientConfig(IXMLDOMDocument** ppDoc, bool bUpdateServer);
CORVCLI_API HRESULT ReadClientConfigFileDLL(IXMLDOMDocument** ppDoc, bool bUpdateServer);

// Which version GetClientConfigVersion reads.
enum CLIENTCONFIGVERSION {
    CLIENTCONFIG_LATEST = 1,   // "//AutoUpdate/Version" of the server's file
    CLIENTCONFIG_UPDATE = 2,   // "//AutoUpdate/Version" of the update server's file
    CLIENTCONFIG_MINIMUM = 3,  // "//MinimumVersion" of the server's file
};

// Sets *pstrVersion only to a non-empty text. E_POINTER, E_INVALIDARG for another which.
HRESULT GetClientConfigVersion(int nWhich, CStringA* pstrVersion);

// A dotted version as four 16-bit parts, the first in the highest bits; 0 for an empty text or
// one with anything but digits and ".". A part above 65,535 carries into the next higher part.
unsigned long long ParseVersionNumber(const char* pszVersion);
