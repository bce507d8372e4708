/*
 * Gives the URL before its first '?', or empty for null.
 */
#include "HttpHelpers.h"

#include <string.h>

CStringA UrlWithoutQuery(const char* pszURL) {
    if (!pszURL) return CStringA();
    const char* query = strchr(pszURL, '?');
    return query ? CStringA(pszURL, static_cast<int>(query - pszURL)) : CStringA(pszURL);
}
