#include "LoggedUrl.h"

#include <string.h>

CStringA UrlWithoutQuery(const char* pszURL) {
    if (!pszURL) return CStringA();
    return CStringA(pszURL, static_cast<int>(strcspn(pszURL, "?#")));
}
