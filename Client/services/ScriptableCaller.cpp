/*
 * Guards scriptable objects. CheckScriptableCaller accepts only the pages that CallerPage::Serves
 * accepts, and CreateAgentInProtectedMode moves the work to an out-of-process agent when Internet
 * Explorer runs in Protected Mode.
 */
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

HRESULT CreateAgentInProtectedMode(REFCLSID agentClass, REFIID agentInterface, void** agent, const char* objectName,
                                   const char* agentName, CorvLogLevel category) {
    *agent = nullptr;
    BOOL isProtected = FALSE;
    // A failed query counts as not protected: the result is S_OK with *agent left null.
    if (CallIEIsProtectedModeProcess(&isProtected) != S_OK || !isProtected) return S_OK;
    HRESULT hr = CoCreateInstance(agentClass, nullptr, CLSCTX_LOCAL_SERVER, agentInterface, agent);
    if (FAILED(hr)) {
        *agent = nullptr;
        RzUtilsLog(category, "%s failed to create %s, hr = 0x%08lx", objectName, agentName, static_cast<unsigned long>(hr));
    }
    return hr;
}
