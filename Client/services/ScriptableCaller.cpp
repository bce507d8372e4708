#include "ScriptableCaller.h"

#include "CallerPage.h"
#include "IEFrame.h"
#include "LoggedUrl.h"

HRESULT CheckScriptableCaller(IUnknown* site, const char* objectName, CorvLogLevel category) {
    CStringA page;
    if (CallerPage::Serves(site, &page)) return S_OK;
    RzUtilsLog(category, "%s refused the page %s: the service server did not deliver it over https", objectName,
               page.IsEmpty() ? "(unknown)" : UrlWithoutQuery(page).GetString());
    return E_ACCESSDENIED;
}

HRESULT RefuseProtectedMode(const char* objectName, const char* agentName, CorvLogLevel category) {
    BOOL isProtected = FALSE;
    if (CallIEIsProtectedModeProcess(&isProtected) != S_OK || !isProtected) return S_OK;
    RzUtilsLog(category, "%s failed to create %s, hr = 0x%08lx", objectName, agentName,
               static_cast<unsigned long>(E_NOTIMPL));
    return E_NOTIMPL;
}
