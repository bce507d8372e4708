#include "StandInBrowser.h"

#include <exdispid.h>
#include <shlobj.h>
#include <shlguid.h>
#include <wininet.h>

#include <thread>

#include "HtmlDocument.h"
#include "HtmlWindow.h"
#include "Journal.h"

// Copied into each FetchRequest as the proxy port.
DWORD g_proxyPort = 0;

namespace {

const UINT_PTR kNoTimer = 0;
// Reported for a page that gave no answer at all (INET_E_RESOURCE_NOT_FOUND).
const LONG kNoAnswerStatus = static_cast<LONG>(0x800C0005);

// Heap-allocated in Go and passed through the posted message's LPARAM; the Ref keeps the browser
// alive until OnFetched deletes it.
struct Arrival {
    Ref<StandInBrowser> browser;
    unsigned navigation;
    FetchRequest request;
    FetchResult result;
};

// E.g. "  a b\t" gives "a b"; all blanks give an empty string.
std::wstring Trim(const std::wstring& text) {
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// A VARIANT passed by reference (as scripts and the events do) is read through.
const VARIANT* Deref(const VARIANT* v) {
    while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
    return v;
}

// Accepts a byte array held directly or by reference; anything else, or a multi-dimensional array,
// returns false, which Navigate treats as a GET. Bounds 0 to 4 give 5 bytes.
bool ReadBytes(const VARIANT* v, std::string* bytes) {
    v = Deref(v);
    if (!v) return false;
    SAFEARRAY* array = nullptr;
    if (v->vt == (VT_ARRAY | VT_UI1)) array = v->parray;
    else if (v->vt == (VT_BYREF | VT_ARRAY | VT_UI1) && v->pparray) array = *v->pparray;
    if (!array || SafeArrayGetDim(array) != 1) return false;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) return false;
    bytes->assign(static_cast<const char*>(data), static_cast<size_t>(high - low + 1));
    SafeArrayUnaccessData(array);
    return true;
}

// Anything but a non-null string gives an empty string.
std::wstring ReadText(const VARIANT* v) {
    v = Deref(v);
    if (v && v->vt == VT_BSTR && v->bstrVal) return std::wstring(v->bstrVal, SysStringLen(v->bstrVal));
    return std::wstring();
}

// E_OUTOFMEMORY when AllocBstr gives no string.
HRESULT Text(const std::wstring& text, BSTR* p) {
    if (!p) return E_POINTER;
    *p = AllocBstr(text);
    return *p ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Items are split at ';' or ','; names are matched in lower case, unknown names are ignored. E.g.
// "interactive-ms=250; complete=never" gives interactiveMs 250 and neverComplete. The loop runs
// while start <= size, so an empty header makes one empty item.
PageScript PageScript::Parse(const std::wstring& header) {
    PageScript script;
    size_t start = 0;
    while (start <= header.size()) {
        size_t end = header.find_first_of(L";,", start);
        if (end == std::wstring::npos) end = header.size();
        std::wstring item = Trim(header.substr(start, end - start));
        size_t eq = item.find(L'=');
        std::wstring name = LowerCase(Trim(item.substr(0, eq)));
        std::wstring value = eq == std::wstring::npos ? std::wstring() : Trim(item.substr(eq + 1));
        // A value that is not a number gives 0, which LoadNextFrame reads as completing at once.
        if (name == L"interactive-ms") script.interactiveMs = wcstoul(value.c_str(), nullptr, 10);
        else if (name == L"complete" && LowerCase(value) == L"never") script.neverComplete = true;
        else if (name == L"busy" && LowerCase(value) == L"fail") script.busyFails = true;
        else if (name == L"domain") script.domain = value;
        else if (name == L"dialog") script.dialog = value;
        else if (name == L"logon") script.logon = value;
        start = end + 1;
    }
    return script;
}

StandInBrowser::StandInBrowser(StandInBrowser* parent, std::wstring frameName)
    : m_parent(parent), m_frameName(std::move(frameName)), m_window(new HtmlWindow(this)) {}

StandInBrowser::~StandInBrowser() {
    m_window->Orphan();
    for (auto& sink : m_sinks) sink.second->Release();
}

STDMETHODIMP StandInBrowser::QueryInterface(REFIID riid, void** ppv) {
    // Every browser interface answers the same IWebBrowser2 pointer; the object is also its own
    // connection point.
    void* browser = static_cast<IWebBrowser2*>(this);
    return Query(riid, ppv,
                 {{&IID_IDispatch, browser}, {&IID_IWebBrowser, browser}, {&IID_IWebBrowserApp, browser},
                  {&IID_IWebBrowser2, browser}, {&IID_IServiceProvider, static_cast<IServiceProvider*>(this)},
                  {&IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(this)},
                  {&IID_IConnectionPoint, static_cast<IConnectionPoint*>(this)},
                  {&IID_IOleWindow, static_cast<IOleWindow*>(this)}});
}

// --- navigation -------------------------------------------------------------------------------

HRESULT StandInBrowser::Go(const std::wstring& url, std::string body, std::wstring headers, bool post) {
    // A javascript: URL returns S_OK with no events, no counter change and, for a frame, no
    // FrameDone.
    if (_wcsnicmp(url.c_str(), L"javascript:", 11) == 0) {
        Journal("ignored", url);  // no script runs here
        return S_OK;
    }
    // The counter is bumped before BeforeNavigate2, so even a cancelled navigation makes an
    // earlier pending result stale.
    if (m_fetch) m_fetch->Cancel();
    const unsigned navigation = ++m_navigation;
    if (!FireBeforeNavigate2(url, body, headers)) {
        // A frame whose navigation a sink cancels still reports to its parent, so the parent goes
        // on to its next frame.
        if (m_parent) m_parent->FrameDone();
        return S_OK;
    }
    m_busy = true;
    m_readyState = READYSTATE_LOADING;
    Journal("navigate", (post ? L"POST " : L"GET ") + url);
    if (!m_parent) Fire(DISPID_DOWNLOADBEGIN, nullptr, 0);
    auto fetch = std::make_shared<Fetch>();
    m_fetch = fetch;
    auto* arrival = new Arrival{Ref<StandInBrowser>::Share(this), navigation,
                                FetchRequest{url, std::move(body), std::move(headers), post, g_proxyPort}, FetchResult()};
    // Read on the UI thread; the worker posts to this window.
    HWND target = DispatchWindow();
    std::thread([fetch, arrival, target] {
        // about:blank is answered without a fetch, as status 200.
        if (_wcsicmp(arrival->request.url.c_str(), L"about:blank") == 0) {
            arrival->result.status = 200;
            arrival->result.finalUrl = arrival->request.url;
        } else {
            arrival->result = fetch->Run(arrival->request);
        }
        // When the UI is gone the process is ending: the arrival is left to it.
        PostMessageW(target, WM_APP, 0, reinterpret_cast<LPARAM>(arrival));
    }).detach();
    return S_OK;
}

void StandInBrowser::OnFetched(LPARAM lParam) {
    // Taking ownership first deletes the arrival and drops its browser reference even when it is
    // stale.
    std::unique_ptr<Arrival> arrival(reinterpret_cast<Arrival*>(lParam));
    StandInBrowser* browser = arrival->browser.get();
    // Stale when a newer navigation began or Stop or Close reset m_fetch.
    if (arrival->navigation == browser->m_navigation && browser->m_fetch)
        browser->Arrive(arrival->request, arrival->result);
}

void StandInBrowser::Arrive(const FetchRequest& request, FetchResult& result) {
    m_fetch.reset();
    // finalUrl is the address after redirects; the request URL is used when it is empty.
    std::wstring url = result.finalUrl.empty() ? request.url : result.finalUrl;
    // Status 0 means no answer: NavigateError reports INET_E_RESOURCE_NOT_FOUND, an error page
    // showing result.error replaces the body, and the requested URL is kept.
    if (result.status == 0) {
        FireNavigateError(request.url, kNoAnswerStatus);
        result.body = "<html><head><title>Navigation failed</title></head><body>The page cannot be displayed ("
                      + std::to_string(result.error) + ")</body></html>";
        url = request.url;
    } else if (result.status == 401 && AskForLogon(request, result)) {
        return;
    } else if (result.status >= 400) {
        FireNavigateError(url, static_cast<LONG>(result.status));
    }
    m_script = PageScript::Parse(result.standIn);
    // The old document is detached before its replacement is made.
    if (m_document) m_document->Detach();
    m_document = Ref<HtmlDocument>(new HtmlDocument(this, url, std::move(result.body)));
    if (!m_script.domain.empty()) m_document->SetDomain(m_script.domain);
    m_document->SetReadyState(L"interactive");
    m_readyState = READYSTATE_INTERACTIVE;
    Journal("state", L"3 " + url);
    FireUrlEvent(DISPID_NAVIGATECOMPLETE2, url);
    if (!m_parent) ShowTitle();
    if (!m_document) return;  // a sink quit or navigated meanwhile
    if (!m_script.dialog.empty() && !ShowPageDialog()) return;
    for (const HtmlElement& element : m_document->Page().elements) {
        if (element.tag != L"frame" && element.tag != L"iframe") continue;
        bool hasSource = false;
        std::wstring source = element.Attribute(L"src", &hasSource);
        if (!hasSource || source.empty()) continue;
        // InternetCombineUrlW resolves a relative src against the page URL; a frame whose combined
        // URL fails or does not fit in 4096 characters is skipped.
        wchar_t combined[4096] = {};
        DWORD size = 4096;
        if (!InternetCombineUrlW(url.c_str(), source.c_str(), combined, &size, ICU_NO_ENCODE)) continue;
        m_document->Frames().push_back(Ref<StandInBrowser>(new StandInBrowser(this, element.Attribute(L"name"))));
        m_frameUrls.push_back(combined);
    }
    m_nextFrame = 0;
    LoadNextFrame();
}

void StandInBrowser::LoadNextFrame() {
    if (!m_document) return;
    auto& frames = m_document->Frames();
    // Frames load one at a time: each frame's Complete, or its cancelled BeforeNavigate2, calls
    // FrameDone, which comes back here for the next index.
    if (m_nextFrame < frames.size()) {
        size_t index = m_nextFrame++;
        Ref<StandInBrowser> frame = frames[index];
        frame->Go(m_frameUrls[index], std::string(), std::wstring(), false);
        return;
    }
    // complete=never leaves the page interactive and busy.
    if (m_script.neverComplete) return;
    if (m_script.interactiveMs > 0) {
        // The timer id is this browser's address, so re-arming replaces a pending timer; the
        // reference is taken only when none is pending, so OnTimer's single release balances it.
        if (m_timerNavigation == 0) AddRefObject();  // held until the timer fires
        m_timerNavigation = m_navigation;
        SetTimer(DispatchWindow(), reinterpret_cast<UINT_PTR>(this), m_script.interactiveMs, nullptr);
        return;
    }
    Complete();
}

void StandInBrowser::OnTimer(UINT_PTR id) {
    // The id is the browser pointer set in LoadNextFrame.
    auto* browser = reinterpret_cast<StandInBrowser*>(id);
    KillTimer(DispatchWindow(), id);
    // Completes only if no navigation, Stop or Close happened since the timer was armed and a
    // document still exists.
    const bool current = browser->m_timerNavigation == browser->m_navigation && browser->m_document;
    browser->m_timerNavigation = 0;
    if (current) browser->Complete();
    browser->ReleaseObject();
}

void StandInBrowser::FrameDone() { LoadNextFrame(); }

void StandInBrowser::Complete() {
    // Sinks may release the browser during the events below.
    Ref<StandInBrowser> hold = Ref<StandInBrowser>::Share(this);
    m_document->SetReadyState(L"complete");
    m_readyState = READYSTATE_COMPLETE;
    m_busy = false;
    const std::wstring url = m_document->Url();
    Journal("state", L"4 " + url);
    if (!m_parent) Fire(DISPID_DOWNLOADCOMPLETE, nullptr, 0);
    // Kept so the check after DocumentComplete can tell whether a sink replaced or closed the
    // document.
    Ref<HtmlDocument> document = m_document;
    FireUrlEvent(DISPID_DOCUMENTCOMPLETE, url);
    if (m_parent) m_parent->FrameDone();
    else if (document && m_document.get() == document.get()) document->RunScripts();  // unless a sink moved on
}

void StandInBrowser::ShowTitle() {
    // With an empty title the URL is shown, as get_LocationName does.
    std::wstring title = m_document->Title().empty() ? m_document->Url() : m_document->Title();
    const TabWindows& windows = Windows();
    if (windows.frame) SetWindowTextW(windows.frame, (title + L" - Internet Explorer").c_str());
    if (windows.tab) SetWindowTextW(windows.tab, title.c_str());
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = AllocBstr(title);
    Fire(DISPID_TITLECHANGE, &text, 1);
    VariantClear(&text);
}

void StandInBrowser::Close() {
    if (m_fetch) m_fetch->Cancel();
    m_fetch.reset();
    // Bumping the counter makes a pending fetch result or timer stale.
    ++m_navigation;
    m_busy = false;
    m_parent = nullptr;
    Ref<HtmlDocument> document;
    document.swap(m_document);
    if (document) document->Detach();
    m_frameUrls.clear();
    // Sinks are moved out before release so a Release that re-enters the browser finds an empty
    // list.
    auto sinks = std::move(m_sinks);
    m_sinks.clear();
    for (auto& sink : sinks) sink.second->Release();
}

// --- events -----------------------------------------------------------------------------------

void StandInBrowser::Fire(DISPID id, VARIANT* args, UINT count) {
    Ref<StandInBrowser> hold = Ref<StandInBrowser>::Share(this);
    std::vector<IDispatch*> sinks;
    // Sinks are copied and AddRef'd first so an Unadvise during Invoke neither breaks the loop nor
    // frees a sink in use.
    for (auto& sink : Top()->m_sinks) {
        sink.second->AddRef();
        sinks.push_back(sink.second);
    }
    // COM passes arguments last-first, so args[0] is the event's final parameter.
    DISPPARAMS params = {args, nullptr, count, 0};
    for (IDispatch* sink : sinks) {
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        sink->Release();
    }
}

void StandInBrowser::FireUrlEvent(DISPID id, const std::wstring& url) {
    Journal("event", std::to_wstring(id) + L" " + url);
    VARIANT urlValue;
    urlValue.vt = VT_BSTR;
    urlValue.bstrVal = AllocBstr(url);
    VARIANT args[2];
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = static_cast<IWebBrowser2*>(this);
    // The URL is passed as a VARIANT by reference, as DWebBrowserEvents2 expects.
    args[0].vt = VT_BYREF | VT_VARIANT;
    args[0].pvarVal = &urlValue;
    Fire(id, args, 2);
    VariantClear(&urlValue);
}

bool StandInBrowser::FireBeforeNavigate2(const std::wstring& url, const std::string& body, const std::wstring& headers) {
    Journal("event", std::to_wstring(DISPID_BEFORENAVIGATE2) + L" " + url);
    // Filled in parameter order, then placed reversed: args[6] is the browser, args[5] to args[1]
    // these values, args[0] Cancel.
    VARIANT values[5];  // URL, Flags, TargetFrameName, PostData, Headers
    for (VARIANT& v : values) VariantInit(&v);
    values[0].vt = VT_BSTR;
    values[0].bstrVal = AllocBstr(url);
    values[1].vt = VT_I4;
    values[1].lVal = 0;
    values[2].vt = VT_BSTR;
    values[2].bstrVal = AllocBstr(m_frameName);
    // With an empty body PostData stays VT_EMPTY.
    if (!body.empty()) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(body.size()));
        void* data = nullptr;
        if (array && SUCCEEDED(SafeArrayAccessData(array, &data))) {
            memcpy(data, body.data(), body.size());
            SafeArrayUnaccessData(array);
            values[3].vt = VT_ARRAY | VT_UI1;
            values[3].parray = array;
        }
    }
    values[4].vt = VT_BSTR;
    values[4].bstrVal = AllocBstr(headers);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[7];
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = static_cast<IWebBrowser2*>(this);
    for (int i = 0; i < 5; ++i) {
        args[5 - i].vt = VT_BYREF | VT_VARIANT;
        args[5 - i].pvarVal = &values[i];
    }
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    Fire(DISPID_BEFORENAVIGATE2, args, 7);
    for (VARIANT& v : values) VariantClear(&v);
    // Any sink that set Cancel to a nonzero value cancels the navigation.
    return cancel == VARIANT_FALSE;
}

void StandInBrowser::FireNavigateError(const std::wstring& url, LONG status) {
    Journal("event", std::to_wstring(DISPID_NAVIGATEERROR) + L" " + url + L" " + std::to_wstring(status));
    VARIANT values[3];  // URL, TargetFrameName, StatusCode
    values[0].vt = VT_BSTR;
    values[0].bstrVal = AllocBstr(url);
    values[1].vt = VT_BSTR;
    values[1].bstrVal = AllocBstr(m_frameName);
    values[2].vt = VT_I4;
    values[2].lVal = status;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[5];
    args[4].vt = VT_DISPATCH;
    args[4].pdispVal = static_cast<IWebBrowser2*>(this);
    for (int i = 0; i < 3; ++i) {
        args[3 - i].vt = VT_BYREF | VT_VARIANT;
        args[3 - i].pvarVal = &values[i];
    }
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    Fire(DISPID_NAVIGATEERROR, args, 5);
    for (VARIANT& v : values) VariantClear(&v);
}

// --- IWebBrowser2 -----------------------------------------------------------------------------

STDMETHODIMP StandInBrowser::Navigate(BSTR URL, VARIANT* /*Flags*/, VARIANT* /*TargetFrameName*/, VARIANT* PostData,
                                      VARIANT* Headers) {
    if (!URL) return E_INVALIDARG;
    std::string body;
    // Only a byte-array PostData makes the request a POST.
    const bool post = ReadBytes(PostData, &body);
    return Go(std::wstring(URL, SysStringLen(URL)), std::move(body), ReadText(Headers), post);
}

STDMETHODIMP StandInBrowser::Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                       VARIANT* Headers) {
    const VARIANT* url = Deref(URL);
    // Only a string URL is accepted, read through any by-reference wrapping.
    if (!url || url->vt != VT_BSTR) return E_INVALIDARG;
    return Navigate(url->bstrVal, Flags, TargetFrameName, PostData, Headers);
}

STDMETHODIMP StandInBrowser::Stop() {
    if (m_fetch) m_fetch->Cancel();
    m_fetch.reset();
    // Stop makes pending results stale and marks the page complete without firing events.
    ++m_navigation;
    m_busy = false;
    if (m_document) {
        m_document->SetReadyState(L"complete");
        m_readyState = READYSTATE_COMPLETE;
    }
    Journal("stop");
    return S_OK;
}

STDMETHODIMP StandInBrowser::Quit() {
    Journal("quit");
    StandInBrowser* top = Top();
    const TabWindows windows = top->m_windows;
    top->Close();
    // Posted: the call returns to the client before the windows (and the process) go.
    if (!windows.ownFrame && windows.tab) PostMessageW(windows.tab, WM_CLOSE, 0, 0);
    if (windows.frame) PostMessageW(windows.frame, WM_CLOSE, 0, 0);
    return S_OK;
}

STDMETHODIMP StandInBrowser::get_Document(IDispatch** ppDisp) {
    if (!ppDisp) return E_POINTER;
    *ppDisp = nullptr;
    // Without a document the call succeeds with a null pointer.
    if (!m_document) return S_OK;
    *ppDisp = m_document->Dispatch();
    (*ppDisp)->AddRef();
    return S_OK;
}

STDMETHODIMP StandInBrowser::get_LocationName(BSTR* p) {
    if (!m_document) return Text(std::wstring(), p);
    return Text(m_document->Title().empty() ? m_document->Url() : m_document->Title(), p);
}

STDMETHODIMP StandInBrowser::get_LocationURL(BSTR* p) { return Text(m_document ? m_document->Url() : std::wstring(), p); }

STDMETHODIMP StandInBrowser::get_Busy(VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    // A page whose header says busy=fail makes this call fail.
    if (m_script.busyFails) return E_FAIL;
    *p = m_busy ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP StandInBrowser::get_ReadyState(READYSTATE* p) {
    if (!p) return E_POINTER;
    *p = m_readyState;
    return S_OK;
}

STDMETHODIMP StandInBrowser::get_HWND(SHANDLE_PTR* p) {
    if (!p) return E_POINTER;
    *p = 0;
    // A frame, or a tab whose frame window belongs to another process, has no window of its own.
    const TabWindows& windows = Windows();
    if (m_parent || !windows.ownFrame || !windows.frame) return E_FAIL;
    *p = reinterpret_cast<SHANDLE_PTR>(windows.frame);
    return S_OK;
}

STDMETHODIMP StandInBrowser::get_Visible(VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = Top()->m_visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP StandInBrowser::put_Visible(VARIANT_BOOL value) {
    StandInBrowser* top = Top();
    top->m_visible = value != VARIANT_FALSE;
    if (top->m_windows.frame) ShowWindow(top->m_windows.frame, top->m_visible ? SW_SHOW : SW_HIDE);
    return S_OK;
}

STDMETHODIMP StandInBrowser::get_RegisterAsBrowser(VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = m_registerAsBrowser ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP StandInBrowser::put_RegisterAsBrowser(VARIANT_BOOL value) {
    m_registerAsBrowser = value != VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP StandInBrowser::get_Name(BSTR* p) { return Text(L"Internet Explorer", p); }

STDMETHODIMP StandInBrowser::get_FullName(BSTR* p) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Text(path, p);
}

// --- services, connection point, window -------------------------------------------------------

STDMETHODIMP StandInBrowser::QueryService(REFGUID guidService, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // SID_SWebBrowserApp answers this browser, frame or not; the shell and top-level browser
    // services answer the top one.
    if (InlineIsEqualGUID(guidService, SID_SWebBrowserApp)) return QueryInterface(riid, ppv);
    if (InlineIsEqualGUID(guidService, SID_SShellBrowser)) return Top()->QueryInterface(riid, ppv);
    if (InlineIsEqualGUID(guidService, SID_STopLevelBrowser)) return Top()->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

STDMETHODIMP StandInBrowser::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP StandInBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    // Only the top browser accepts sinks, matching Fire's use of the top browser's list.
    if (m_parent || !InlineIsEqualGUID(riid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
    *ppCP = static_cast<IConnectionPoint*>(this);
    // The returned pointer carries its own reference.
    AddRefObject();
    return S_OK;
}

STDMETHODIMP StandInBrowser::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = DIID_DWebBrowserEvents2;
    return S_OK;
}

STDMETHODIMP StandInBrowser::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    *ppCPC = static_cast<IConnectionPointContainer*>(this);
    AddRefObject();
    return S_OK;
}

STDMETHODIMP StandInBrowser::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    IDispatch* sink = nullptr;
    // The event interface is asked first, then IDispatch; the reference is held until Unadvise,
    // Close or destruction.
    if (FAILED(pUnkSink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&sink))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink))))
        return CONNECT_E_CANNOTCONNECT;
    *pdwCookie = m_nextCookie++;
    m_sinks.emplace_back(*pdwCookie, sink);
    Journal("advise", std::to_wstring(*pdwCookie));
    return S_OK;
}

STDMETHODIMP StandInBrowser::Unadvise(DWORD dwCookie) {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first == dwCookie) {
            IDispatch* sink = it->second;
            m_sinks.erase(it);
            sink->Release();
            Journal("unadvise", std::to_wstring(dwCookie));
            return S_OK;
        }
    }
    // An unknown or already removed cookie.
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP StandInBrowser::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP StandInBrowser::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = Windows().tab;
    return *phwnd ? S_OK : E_FAIL;
}
