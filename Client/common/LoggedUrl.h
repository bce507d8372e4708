// URLs as the client log shows them: without query and fragment, which may carry request keys
// and other values that do not belong in a log.
#pragma once

#include <atlstr.h>

// The URL up to its first "?" or "#".
CStringA UrlWithoutQuery(const char* pszURL);
