/*
 * Runs a page's inline scripts in a JScript engine and acts as that engine's site. Run walks the
 * parsed elements in order, journals the scripts it skips, starts the engine at the first runnable
 * script and parses each source with its page line, so errors report page lines. Engine errors
 * reach OnScriptError, which journals them and tells Run not to journal the same failure again.
 * Close may come while a script is running: it only marks the host closed, and the last Run to
 * return then closes the engine and lets go of the browser and the document. The engine reaches
 * the page through the named item "window" and through QueryService.
 */
#include "PageScriptHost.h"

#include <dispex.h>
#include <objsafe.h>
#include <shlguid.h>

#include <cstdio>

#include "HostSecurityManager.h"
#include "HtmlDocument.h"
#include "HtmlWindow.h"
#include "Journal.h"
#include "StandInBrowser.h"

namespace {

// As Internet Explorer tells its engines: the data is untrusted, the objects are reached through
// IDispatchEx and the host's security manager decides which ActiveX objects a script may create.
const DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_DATA | INTERFACE_USES_DISPEX | INTERFACE_USES_SECURITY_MANAGER;

std::wstring Hex(HRESULT hr) {
    wchar_t text[16] = {};
    // Formats an HRESULT as eight hex digits, so 0x80004005 prints as "0x80004005".
    swprintf(text, 16, L"0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

// One journal line: line breaks of a message become blanks.
std::wstring OneLine(std::wstring text) {
    // Replaces each line break with a blank, so one message stays on one journal line.
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n') c = L' ';
    return text;
}

bool IsOneOf(const std::wstring& value, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names)
        if (value == name) return true;
    return false;
}

// "script src=URL", or the type and language attributes that the script has.
std::wstring IgnoredScript(const HtmlElement& script, const HtmlDocument& document) {
    bool hasSource = false;
    const std::wstring source = script.Attribute(L"src", &hasSource);
    // External scripts are never loaded. They are only journaled with their absolute address.
    if (hasSource) return L"script src=" + document.AbsoluteUrl(source);
    std::wstring details = L"script";
    // Type and language are listed as written, without lower-casing.
    for (const wchar_t* name : {L"type", L"language"}) {
        bool present = false;
        const std::wstring value = script.Attribute(name, &present);
        if (present) details += std::wstring(L" ") + name + L"=" + value;
    }
    return details;
}

}  // namespace

PageScriptHost::PageScriptHost(StandInBrowser* browser, HtmlDocument* document)
    : m_browser(Ref<StandInBrowser>::Share(browser)), m_document(document) {}

PageScriptHost::~PageScriptHost() = default;

STDMETHODIMP PageScriptHost::QueryInterface(REFIID riid, void** ppv) {
    return Query(riid, ppv,
                 {{&IID_IActiveScriptSite, static_cast<IActiveScriptSite*>(this)},
                  {&IID_IActiveScriptSiteWindow, static_cast<IActiveScriptSiteWindow*>(this)},
                  {&IID_IServiceProvider, static_cast<IServiceProvider*>(this)}});
}

bool PageScriptHost::Runs(const HtmlElement& script) {
    bool hasSource = false;
    script.Attribute(L"src", &hasSource);
    // Any src attribute, even an empty one, keeps the script from running here.
    if (hasSource) return false;
    bool typed = false, named = false;
    const std::wstring type = LowerCase(script.Attribute(L"type", &typed));
    const std::wstring language = LowerCase(script.Attribute(L"language", &named));
    // A missing or empty type passes, and so does one of the three JavaScript types, compared in
    // lower case: type="TEXT/JavaScript" runs, while "text/vbscript" does not.
    if (typed && !type.empty() &&
        !IsOneOf(type, {L"text/javascript", L"text/jscript", L"application/javascript"}))
        return false;
    // The language attribute is checked the same way, and both checks must pass.
    return !named || language.empty() || IsOneOf(language, {L"javascript", L"jscript"});
}

void PageScriptHost::Run() {
    if (m_closed || !m_document) return;
    // Holding this host and the document keeps both alive if a script's message pumping leads to
    // Close or to the browser letting go of them.
    Ref<PageScriptHost> hold = Ref<PageScriptHost>::Share(this);
    Ref<HtmlDocument> document = Ref<HtmlDocument>::Share(m_document);  // while a script pumps messages
    const std::wstring url = document->Url();
    int seen = 0, ran = 0;
    // m_running counts Runs in progress, so a Close during a script leaves closing the engine to
    // the Run that returns last.
    ++m_running;
    for (const HtmlElement& element : document->Page().elements) {
        // After Close, the remaining scripts are not run.
        if (m_closed) break;
        if (element.tag != L"script") continue;
        ++seen;
        if (!Runs(element)) {
            Journal("ignored", IgnoredScript(element, *document.get()));
            continue;
        }
        // The engine is started only when a runnable script appears, so a page without one never
        // creates an engine.
        if (!m_engine) {
            HRESULT hr = StartEngine();
            if (FAILED(hr)) {
                // A failed start journals that script's line, counted from 1, and ends the run
                // without trying later scripts.
                Journal("script-error", std::to_wstring(element.line + 1) + L" the script engine did not start: " + Hex(hr));
                break;
            }
        }
        // The flag is cleared before each parse so that only this script's error report counts.
        m_errorReported = false;
        EXCEPINFO exception = {};
        // The script's page line is passed as its first line, so the engine numbers errors in page
        // lines. Because the engine is already started, the code runs during this call.
        HRESULT hr = m_parse->ParseScriptText(element.text.c_str(), nullptr, nullptr, nullptr, 0,
                                              static_cast<ULONG>(element.line), SCRIPTTEXT_ISVISIBLE, nullptr,
                                              &exception);
        ++ran;
        // A failure that OnScriptError already journaled is not journaled a second time.
        if (FAILED(hr) && !m_errorReported) {
            std::wstring description = exception.bstrDescription
                                           ? std::wstring(exception.bstrDescription, SysStringLen(exception.bstrDescription))
                                           : std::wstring();
            Journal("script-error", std::to_wstring(element.line + 1) + L" " + Hex(hr) +
                                        (description.empty() ? L"" : L" " + OneLine(description)));
        }
        // The strings are freed whether or not the engine filled them, since SysFreeString ignores
        // null.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    --m_running;
    // The "scripts" line counts the scripts that ran and appears only if the page had at least one
    // script element.
    if (seen > 0) Journal("scripts", std::to_wstring(ran) + L" " + url);
    // If Close came during this run and no other Run is active, the engine is closed now.
    if (m_closed && m_running == 0) CloseEngine();
}

void PageScriptHost::Close() {
    m_closed = true;
    // If a Run is in progress, it closes the engine when it returns.
    if (m_running == 0) CloseEngine();
}

HRESULT PageScriptHost::StartEngine() {
    CLSID engineClass = {};
    // JScript is looked up by ProgID each time an engine is started.
    HRESULT hr = CLSIDFromProgID(L"JScript", &engineClass);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(engineClass, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                          reinterpret_cast<void**>(&m_engine));
    if (FAILED(hr)) return hr;
    hr = m_engine->QueryInterface(__uuidof(IActiveScriptParse), reinterpret_cast<void**>(&m_parse));
    if (FAILED(hr)) return hr;
    ATL::CComPtr<IObjectSafety> safety;
    hr = m_engine->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety));
    if (FAILED(hr)) return hr;
    // Safety options are set on both interfaces before InitNew, and any refusal stops the start.
    for (const IID* iid : {&__uuidof(IActiveScriptParse), &__uuidof(IDispatchEx)}) {
        hr = safety->SetInterfaceSafetyOptions(*iid, kSafetyOptions, kSafetyOptions);
        if (FAILED(hr)) return hr;
    }
    hr = m_parse->InitNew();
    // The steps run in order (InitNew, then the site, then the named item, then STARTED), and the
    // first failure stops the rest.
    if (SUCCEEDED(hr)) hr = m_engine->SetScriptSite(static_cast<IActiveScriptSite*>(this));
    // SCRIPTITEM_GLOBALMEMBERS lets scripts use the window's members without a "window." prefix.
    // The engine fetches the object through GetItemInfo.
    if (SUCCEEDED(hr)) hr = m_engine->AddNamedItem(L"window", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    if (SUCCEEDED(hr)) hr = m_engine->SetScriptState(SCRIPTSTATE_STARTED);
    return hr;
}

void PageScriptHost::CloseEngine() {
    // Closing the engine drops its references to this site before the pointers are released.
    // Resetting m_browser makes later site calls that need the browser fail.
    if (m_engine) m_engine->Close();
    m_parse.Release();
    m_engine.Release();
    m_browser.reset();
    // The document is not held, so clearing the pointer is enough.
    m_document = nullptr;
}

// --- IActiveScriptSite ------------------------------------------------------------------------

STDMETHODIMP PageScriptHost::GetLCID(LCID*) { return E_NOTIMPL; }

STDMETHODIMP PageScriptHost::GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown** ppiunkItem,
                                         ITypeInfo** ppti) {
    if (ppiunkItem) *ppiunkItem = nullptr;
    if (ppti) *ppti = nullptr;
    // "window" is the only item, and only while the browser is still held.
    if (!pstrName || wcscmp(pstrName, L"window") != 0 || !m_browser) return TYPE_E_ELEMENTNOTFOUND;
    HtmlWindow* window = m_browser->Window();
    if (dwReturnMask & SCRIPTINFO_IUNKNOWN) {
        if (!ppiunkItem) return E_POINTER;
        *ppiunkItem = window->Dispatch();
        (*ppiunkItem)->AddRef();
    }
    if (dwReturnMask & SCRIPTINFO_ITYPEINFO) {
        if (!ppti) return E_POINTER;
        // The type information is that of the window's IDispatch.
        HRESULT hr = window->Dispatch()->GetTypeInfo(0, LOCALE_USER_DEFAULT, ppti);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

STDMETHODIMP PageScriptHost::GetDocVersionString(BSTR* pbstrVersion) {
    if (pbstrVersion) *pbstrVersion = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP PageScriptHost::OnScriptTerminate(const VARIANT*, const EXCEPINFO*) { return S_OK; }
STDMETHODIMP PageScriptHost::OnStateChange(SCRIPTSTATE) { return S_OK; }
STDMETHODIMP PageScriptHost::OnEnterScript() { return S_OK; }
STDMETHODIMP PageScriptHost::OnLeaveScript() { return S_OK; }

STDMETHODIMP PageScriptHost::OnScriptError(IActiveScriptError* pscripterror) {
    if (!pscripterror) return E_POINTER;
    DWORD context = 0;
    ULONG line = 0;
    LONG position = 0;
    // The line comes from the page numbering that Run passed in, counted from 0. It stays 0 if the
    // engine gives no position.
    pscripterror->GetSourcePosition(&context, &line, &position);
    EXCEPINFO exception = {};
    pscripterror->GetExceptionInfo(&exception);
    // Some engines fill in the exception details only on request.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    std::wstring description =
        exception.bstrDescription ? std::wstring(exception.bstrDescription, SysStringLen(exception.bstrDescription))
                                  : std::wstring();
    // Without a description, scode, or else wCode, is journaled in hex.
    if (description.empty()) description = Hex(exception.scode ? exception.scode : static_cast<HRESULT>(exception.wCode));
    Journal("script-error", std::to_wstring(line + 1) + L" " + OneLine(description));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // This tells Run that the failing parse has already been journaled.
    m_errorReported = true;
    return S_OK;
}

// --- IActiveScriptSiteWindow ------------------------------------------------------------------

STDMETHODIMP PageScriptHost::GetWindow(HWND* phwnd) {
    // Dialogs the engine raises belong to the browser's frame window. After the engine is closed,
    // the answer is E_FAIL.
    if (!phwnd) return E_POINTER;
    *phwnd = m_browser ? m_browser->Windows().frame : nullptr;
    return *phwnd ? S_OK : E_FAIL;
}

STDMETHODIMP PageScriptHost::EnableModeless(BOOL) { return S_OK; }

// --- IServiceProvider -------------------------------------------------------------------------

STDMETHODIMP PageScriptHost::QueryService(REFGUID guidService, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!m_browser) return E_FAIL;
    if (InlineIsEqualGUID(guidService, SID_SInternetHostSecurityManager)) {
        // Each request gets a new security manager.
        Ref<HostSecurityManager> manager(new HostSecurityManager());
        return manager->QueryInterface(riid, ppv);
    }
    if (InlineIsEqualGUID(guidService, SID_SWebBrowserApp)) return m_browser->QueryService(guidService, riid, ppv);
    if (InlineIsEqualGUID(guidService, kContainerDispatchService))  // MSXML's base for relative URLs
        return m_document ? m_document->QueryInterface(riid, ppv) : E_FAIL;
    // All other services go on to the window, which passes them to the browser or to the top-level
    // browser.
    return m_browser->Window()->QueryService(guidService, riid, ppv);
}
