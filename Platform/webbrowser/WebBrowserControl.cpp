/*
 * Implements a browser control: one COM object that answers the OLE embedding, in-place,
 * persistence, connection-point and IWebBrowser2 interfaces, and raises DWebBrowserEvents2 as
 * pages load. Navigate2 and the history moves go to NavigateRequest. It fires BeforeNavigate2,
 * which can cancel, and starts a PageFetch that posts kFetchDone to the hidden window m_notify.
 * NotifyProc then calls OnFetchDone, which honours only the latest fetch id, and FinishPage
 * updates location, title and history, fires the completion events and runs the page's directives.
 * Each call is written to m_log, readable as the webstub.log property, and the CORV_WEBSTUB_FAIL
 * variable picks failures to inject ("create", "nobrowser", "navigate").
 */
#include "WebBrowserControl.h"

#include <exdispid.h>
#include <mshtmhst.h>

#include <cwchar>
#include <cwctype>

#include "InnerFrame.h"
#include "PageDirectives.h"
#include "SinglePointEnumerator.h"
#include "WebBrowserGuids.h"

namespace webstub {
namespace {

const wchar_t kNotifyClass[] = L"CorvWebStubNotify";
const wchar_t kWindowClass[] = L"CorvWebStub";
// A message in the WM_APP range, sent only to the private notify window class.
const UINT kFetchDone = WM_APP + 1;
// The name is reserved for the log: GetProperty returns the log under it and PutProperty refuses
// it.
const wchar_t kLogProperty[] = L"webstub.log";

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    // Looking up the address of this function finds the module that holds this code rather than
    // the process executable. With UNCHANGED_REFCOUNT, no FreeLibrary is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

void RegisterClasses() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = ThisModule();
    // Each class is registered only if it is not yet registered, so every control after the first
    // reuses the classes. The notify window's procedure is replaced for each instance in the
    // constructor.
    if (!GetClassInfoExW(wc.hInstance, kNotifyClass, &wc)) {
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = kNotifyClass;
        RegisterClassExW(&wc);
    }
    WNDCLASSEXW child = {};
    child.cbSize = sizeof child;
    child.hInstance = ThisModule();
    if (!GetClassInfoExW(child.hInstance, kWindowClass, &child)) {
        child.lpfnWndProc = DefWindowProcW;
        // COLOR_WINDOW + 1 is the Win32 convention for passing a system colour as a class brush.
        child.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        child.lpszClassName = kWindowClass;
        RegisterClassExW(&child);
    }
}

std::string FailSwitch() {
    char value[32] = {};
    const DWORD n = GetEnvironmentVariableA("CORV_WEBSTUB_FAIL", value, sizeof value);
    // GetEnvironmentVariableA returns 0 when the variable is unset, and the size it needs when the
    // buffer is too small. So an unset value, or one of 32 characters or more, counts as no
    // switch.
    return n && n < sizeof value ? std::string(value) : std::string();
}

// The argument as a plain value (one level of VT_BYREF removed); VT_EMPTY for a null pointer.
ATL::CComVariant Plain(const VARIANT* v) {
    ATL::CComVariant plain;
    // VariantCopyInd removes one level of VT_BYREF while copying; if it fails, plain stays
    // VT_EMPTY.
    if (v) VariantCopyInd(&plain, const_cast<VARIANT*>(v));
    return plain;
}

std::wstring Text(const VARIANT* v) {
    const ATL::CComVariant plain = Plain(v);
    // Only a BSTR gives text; any other type, such as VT_I4 5, gives an empty string. SysStringLen
    // keeps embedded null characters.
    return plain.vt == VT_BSTR && plain.bstrVal ? std::wstring(plain.bstrVal, SysStringLen(plain.bstrVal))
                                                : std::wstring();
}

long Number(const VARIANT* v) {
    const ATL::CComVariant plain = Plain(v);
    // Only VT_I4 and VT_I2 are read; any other type, such as VT_UI4 or the string "3", gives 0.
    if (plain.vt == VT_I4) return plain.lVal;
    if (plain.vt == VT_I2) return plain.iVal;
    return 0;
}

// Internet Explorer takes post data only as a byte safe array.
std::vector<BYTE> Bytes(const VARIANT* v) {
    const ATL::CComVariant plain = Plain(v);
    std::vector<BYTE> bytes;
    // Anything other than a one-dimensional VT_UI1 array gives no bytes.
    if (plain.vt != (VT_ARRAY | VT_UI1) || !plain.parray || SafeArrayGetDim(plain.parray) != 1) return bytes;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(plain.parray, 1, &lower);
    SafeArrayGetUBound(plain.parray, 1, &upper);
    void* data = nullptr;
    if (upper < lower || FAILED(SafeArrayAccessData(plain.parray, &data))) return bytes;
    // The bounds may start anywhere: bounds 1..4 give 4 bytes. An empty array (upper below lower)
    // returned empty above.
    bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + (upper - lower + 1));
    SafeArrayUnaccessData(plain.parray);
    return bytes;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
    // _wcsnicmp stops at the end of text, so text shorter than the prefix never matches.
    return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

std::wstring PageText(const std::string& bytes) {
    // Empty input returns early, since MultiByteToWideChar fails on a length of 0.
    if (bytes.empty()) return std::wstring();
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        // Strict UTF-8 comes first. MB_ERR_INVALID_CHARS makes invalid UTF-8 give 0, so the loop
        // falls back to the ANSI code page, which accepts any bytes.
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        if (n <= 0) continue;
        std::wstring text(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
        return text;
    }
    return std::wstring();
}

// Control characters of a logged value written as escapes, so that each record stays one line.
std::wstring OneLine(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        // A backslash is doubled as well, so an escaped newline (the two characters \n) cannot be
        // confused with a real backslash followed by n (written \\n).
        if (c == L'\r') out += L"\\r";
        else if (c == L'\n') out += L"\\n";
        else if (c == L'\\') out += L"\\\\";
        else out += c;
    }
    return out;
}

VARIANTARG ByRef(VARIANT* v) {
    VARIANTARG a;
    VariantInit(&a);
    // The sink gets a pointer to the caller's VARIANT and may write through it, so the caller must
    // keep v alive until Fire returns.
    a.vt = VT_VARIANT | VT_BYREF;
    a.pvarVal = v;
    return a;
}

}  // namespace

HRESULT WebBrowserControl::Create(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The "create" switch makes creation fail before any object exists.
    if (FailSwitch() == "create") return E_FAIL;
    auto* control = new (std::nothrow) WebBrowserControl();
    if (!control) return E_OUTOFMEMORY;
    // On a failed QueryInterface, the Release below leaves the object with no owner.
    const HRESULT hr = control->QueryInterface(riid, ppv);
    control->Release();
    return hr;
}

// The fail switch is read once per control, so changing the variable later does not affect
// existing controls. m_events gets this object as its container, so its reference counts land
// here.
WebBrowserControl::WebBrowserControl() : m_fail(FailSwitch()), m_events(this) {
    RegisterClasses();
    // A message-only window on the creating thread. Fetch threads post to it, so completions run
    // on this thread.
    m_notify = CreateWindowExW(0, kNotifyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    if (m_notify) {
        // The object pointer is stored before the procedure is swapped in, so NotifyProc always
        // finds it.
        SetWindowLongPtrW(m_notify, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(m_notify, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WebBrowserControl::NotifyProc));
    }
    // Attach takes over the reference the new InnerFrame starts with.
    m_innerFrame.Attach(new InnerFrame());
}

WebBrowserControl::~WebBrowserControl() {
    // Cancelling stops the worker from posting to a window that is about to be destroyed; the
    // worker keeps its own shared_ptr to the fetch.
    if (m_fetch) m_fetch->cancelled = true;
    DestroyControlWindow();
    if (m_notify) DestroyWindow(m_notify);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    const bool browser = InlineIsEqualGUID(riid, IID_IWebBrowser2) || InlineIsEqualGUID(riid, IID_IWebBrowserApp) ||
                         InlineIsEqualGUID(riid, IID_IWebBrowser) || InlineIsEqualGUID(riid, IID_IDispatch);
    // IUnknown always comes through IOleObject, so every request for IUnknown returns the same
    // pointer.
    if (InlineIsEqualGUID(riid, IID_IUnknown)) *ppv = static_cast<IOleObject*>(this);
    else if (browser && m_fail != "nobrowser") *ppv = static_cast<IWebBrowser2*>(this);
    else if (InlineIsEqualGUID(riid, IID_IOleObject)) *ppv = static_cast<IOleObject*>(this);
    else if (InlineIsEqualGUID(riid, IID_IOleWindow) || InlineIsEqualGUID(riid, IID_IOleInPlaceObject))
        *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (InlineIsEqualGUID(riid, IID_IPersist) || InlineIsEqualGUID(riid, IID_IPersistStreamInit))
        *ppv = static_cast<IPersistStreamInit*>(this);
    else if (InlineIsEqualGUID(riid, IID_IConnectionPointContainer))
        *ppv = static_cast<IConnectionPointContainer*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE WebBrowserControl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }

ULONG STDMETHODCALLTYPE WebBrowserControl::Release() {
    const LONG n = InterlockedDecrement(&m_ref);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

// --- in-place object -------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE WebBrowserControl::SetClientSite(IOleClientSite* pClientSite) {
    // A null site clears the stored one.
    m_site = pClientSite;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GetClientSite(IOleClientSite** ppClientSite) {
    if (!ppClientSite) return E_POINTER;
    // A control with no site returns a null pointer with S_OK.
    return m_site.CopyTo(ppClientSite);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::Close(DWORD) {
    DestroyControlWindow();
    // Dropping all sinks means no more events reach the container after Close.
    m_events.Clear();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG,
                                                    HWND hwndParent, LPCRECT lprcPosRect) {
    // Hiding keeps the window, and a later activating verb shows it again.
    if (iVerb == OLEIVERB_HIDE) {
        if (m_window) ShowWindow(m_window, SW_HIDE);
        return S_OK;
    }
    if (iVerb != OLEIVERB_INPLACEACTIVATE && iVerb != OLEIVERB_SHOW && iVerb != OLEIVERB_UIACTIVATE &&
        iVerb != OLEIVERB_PRIMARY)
        return OLEOBJ_S_INVALIDVERB;
    // The window is created once; activating again only shows it.
    if (m_window) {
        ShowWindow(m_window, SW_SHOW);
        return S_OK;
    }
    ATL::CComPtr<IOleInPlaceSite> inPlace;
    // The site passed with the verb wins over the one stored by SetClientSite.
    IOleClientSite* site = pActiveSite ? pActiveSite : m_site.p;
    if (site) site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace));
    HWND parent = hwndParent;
    if (inPlace) {
        // A site that answers anything but S_OK refuses activation.
        if (inPlace->CanInPlaceActivate() != S_OK) return E_FAIL;
        inPlace->OnInPlaceActivate();
        HWND siteWindow = nullptr;
        if (!parent && SUCCEEDED(inPlace->GetWindow(&siteWindow))) parent = siteWindow;
    }
    RECT rc = {};
    if (lprcPosRect) rc = *lprcPosRect;
    else if (parent) GetClientRect(parent, &rc);
    if (!parent) return E_INVALIDARG;
    m_window = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, parent, nullptr,
                               ThisModule(), nullptr);
    return m_window ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::SetExtent(DWORD, SIZEL* psizel) {
    if (!psizel) return E_POINTER;
    // The extent is only stored, to be returned by GetExtent; the window is not resized.
    m_extent = *psizel;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GetExtent(DWORD, SIZEL* psizel) {
    if (!psizel) return E_POINTER;
    *psizel = m_extent;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::Advise(IAdviseSink*, DWORD* pdwConnection) {
    // No advise sink is kept; the connection number is always 1.
    if (pdwConnection) *pdwConnection = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GetMiscStatus(DWORD, DWORD* pdwStatus) {
    if (!pdwStatus) return E_POINTER;
    *pdwStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                 OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = m_window;
    // Before activation there is no window, and the call returns E_FAIL.
    return m_window ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::InPlaceDeactivate() {
    DestroyControlWindow();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
    if (!lprcPosRect) return E_POINTER;
    if (m_window)
        MoveWindow(m_window, lprcPosRect->left, lprcPosRect->top, lprcPosRect->right - lprcPosRect->left,
                   lprcPosRect->bottom - lprcPosRect->top, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_CorvWebBrowserStandIn;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (!InlineIsEqualGUID(riid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
    *ppCP = &m_events;
    m_events.AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = new (std::nothrow) SinglePointEnumerator(&m_events);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

void WebBrowserControl::DestroyControlWindow() {
    if (!m_window) return;
    HWND window = m_window;
    // m_window is cleared before DestroyWindow, so a second call made while the window is being
    // destroyed returns at once. The site is told of the deactivation only when a window existed.
    m_window = nullptr;
    DestroyWindow(window);
    ATL::CComPtr<IOleInPlaceSite> inPlace;
    if (m_site) m_site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace));
    if (inPlace) inPlace->OnInPlaceDeactivate();
}

// --- navigation ------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE WebBrowserControl::Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                                      VARIANT* PostData, VARIANT* Headers) {
    VARIANT url;
    url.vt = VT_BSTR;
    // The VARIANT borrows the BSTR without copying and is never cleared; Navigate2 copies the text
    // out of it.
    url.bstrVal = URL;
    return Navigate2(&url, Flags, TargetFrameName, PostData, Headers);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                                       VARIANT* PostData, VARIANT* Headers) {
    if (m_fail == "navigate") return E_FAIL;
    Request r;
    r.url = Text(URL);
    r.flags = Number(Flags);
    r.target = Text(TargetFrameName);
    r.headers = Text(Headers);
    r.postData = Bytes(PostData);
    wchar_t counts[64];
    swprintf(counts, ARRAYSIZE(counts), L" Flags=%ld", r.flags);
    std::wstring line = L"Navigate URL=" + OneLine(r.url) + counts + L" Target=" + OneLine(r.target) +
                        L" Headers=" + OneLine(r.headers);
    swprintf(counts, ARRAYSIZE(counts), L" PostLength=%u", static_cast<unsigned>(r.postData.size()));
    AppendLog(line + counts);
    if (r.url.empty()) return E_INVALIDARG;
    return NavigateRequest(std::move(r), Move::New);
}

HRESULT WebBrowserControl::NavigateRequest(Request request, Move move) {
    // Refresh skips BeforeNavigate2; new, back and forward moves fire it.
    if (move != Move::Refresh) {
        ATL::CComVariant url(request.url.c_str()), flags(request.flags), target(request.target.c_str()),
            headers(request.headers.c_str()), post;
        if (!request.postData.empty()) {
            // The post data goes to the sink as a 0-based VT_UI1 array, the shape Bytes reads.
            // post owns the array; if creating it fails, post stays VT_EMPTY.
            SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(request.postData.size()));
            if (bytes) {
                void* data = nullptr;
                if (SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
                    memcpy(data, request.postData.data(), request.postData.size());
                    SafeArrayUnaccessData(bytes);
                }
                post.vt = VT_ARRAY | VT_UI1;
                post.parray = bytes;
            }
        }
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANTARG cancelArg;
        VariantInit(&cancelArg);
        cancelArg.vt = VT_BOOL | VT_BYREF;
        cancelArg.pboolVal = &cancel;
        VARIANTARG who;
        VariantInit(&who);
        who.vt = VT_DISPATCH;
        // who is not AddRef'd or cleared: it borrows the pointer for the length of Fire.
        who.pdispVal = Browser();
        m_events.Fire(DISPID_BEFORENAVIGATE2,
                      {who, ByRef(&url), ByRef(&flags), ByRef(&target), ByRef(&post), ByRef(&headers), cancelArg});
        // A sink that sets cancel to any nonzero value stops the navigation; nothing changes and
        // the call still returns S_OK.
        if (cancel) return S_OK;
    }
    // The fetch in flight is cancelled so its worker posts nothing. A message it had already
    // posted is ignored by OnFetchDone, because its id no longer matches.
    if (m_fetch) m_fetch->cancelled = true;
    auto fetch = std::make_shared<PageFetch>();
    fetch->url = request.url;
    fetch->headers = request.headers;
    fetch->postData = std::move(request.postData);
    fetch->notifyWindow = m_notify;
    fetch->doneMessage = kFetchDone;
    fetch->id = m_nextFetchId++;
    m_fetch = fetch;
    m_fetchMove = move;
    // The index the history will take once the page is in. For example, with history [a, b, c] at
    // index 2, GoBack records 1. FinishPage applies it, so a cancelled or superseded move leaves
    // the history as it was.
    m_fetchHistoryIndex = move == Move::Back ? m_historyIndex - 1 : move == Move::Forward ? m_historyIndex + 1 : m_historyIndex;
    m_readyState = READYSTATE_LOADING;
    FireText(DISPID_STATUSTEXTCHANGE, L"Opening page " + fetch->url + L"...");
    // about: URLs are not fetched: completion is posted at once with an empty body, so the title
    // falls back to the URL.
    if (StartsWithNoCase(fetch->url, L"about:")) {
        PostMessageW(m_notify, kFetchDone, fetch->id, 0);
    } else if (!StartPageFetch(fetch)) {
        fetch->error = ERROR_NOT_ENOUGH_MEMORY;
        PostMessageW(m_notify, kFetchDone, fetch->id, 0);
    }
    return S_OK;
}

LRESULT CALLBACK WebBrowserControl::NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WebBrowserControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // self is checked in case a message arrives before the object pointer is in place.
    if (msg == kFetchDone && self) {
        // The events below may make the container drop its last reference.
        self->AddRef();
        self->OnFetchDone(wParam);
        self->Release();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void WebBrowserControl::OnFetchDone(WPARAM id) {
    // Completions of superseded or stopped fetches are ignored. For example, after fetch 4
    // replaces fetch 3, a late message with id 3 does nothing.
    if (!m_fetch || m_fetch->id != id) return;
    const std::shared_ptr<PageFetch> fetch = m_fetch;
    // m_fetch is cleared before the events, so get_Busy reads false during them and a navigation
    // started by a handler is not disturbed. The local copy keeps the fetch alive.
    m_fetch.reset();
    FinishPage(*fetch, m_fetchMove);
}

void WebBrowserControl::FinishPage(const PageFetch& fetch, Move move) {
    // A failed fetch is only logged; the page still completes, with whatever body arrived.
    if (fetch.error) {
        wchar_t line[64];
        swprintf(line, ARRAYSIZE(line), L"Failed error=%lu URL=", static_cast<unsigned long>(fetch.error));
        AppendLog(line + OneLine(fetch.url));
    }
    const std::wstring page = PageText(fetch.body);
    m_location = fetch.url;
    m_title = PageTitle(page);
    if (m_title.empty()) m_title = fetch.url;
    if (move == Move::New) {
        // A new page drops the entries ahead of the current one. For example, [a, b, c] at index 0
        // followed by a navigation to d gives [a, d] at index 1.
        if (m_historyIndex + 1 < static_cast<int>(m_history.size())) m_history.resize(static_cast<size_t>(m_historyIndex + 1));
        m_history.push_back(fetch.url);
        m_historyIndex = static_cast<int>(m_history.size()) - 1;
    } else if (move != Move::Refresh) {
        // Back and forward take the index worked out when the move started.
        m_historyIndex = m_fetchHistoryIndex;
    }
    m_readyState = READYSTATE_COMPLETE;

    // A refresh fires no lock icon, NavigateComplete2 or command-state events; title, status,
    // DocumentComplete and directives still fire.
    if (move != Move::Refresh) {
        FireLong(DISPID_SETSECURELOCKICON, StartsWithNoCase(fetch.url, L"https:") ? secureLockIconSecure128Bit
                                                                                  : secureLockIconUnsecure);
        FireNavigateComplete(Browser(), DISPID_NAVIGATECOMPLETE2, fetch.url);
        VARIANTARG command, enable;
        VariantInit(&command);
        VariantInit(&enable);
        command.vt = VT_I4;
        enable.vt = VT_BOOL;
        command.lVal = CSC_NAVIGATEFORWARD;
        // Forward is enabled only when an entry lies ahead of the current one, and Back only when
        // one lies behind it.
        enable.boolVal = m_historyIndex + 1 < static_cast<int>(m_history.size()) ? VARIANT_TRUE : VARIANT_FALSE;
        m_events.Fire(DISPID_COMMANDSTATECHANGE, {command, enable});
        command.lVal = CSC_NAVIGATEBACK;
        enable.boolVal = m_historyIndex > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        m_events.Fire(DISPID_COMMANDSTATECHANGE, {command, enable});
    }
    FireText(DISPID_TITLECHANGE, m_title);
    FireText(DISPID_STATUSTEXTCHANGE, L"Done");
    FireNavigateComplete(Browser(), DISPID_DOCUMENTCOMPLETE, fetch.url);
    // Directives run last, after DocumentComplete, so their events follow the page's own.
    RunDirectives(page);
}

void WebBrowserControl::RunDirectives(const std::wstring& page) {
    for (const PageDirective& d : PageDirectives(page)) {
        long n = 0;
        // Verbs that take a number are skipped when args are not a number. Unknown verbs are
        // ignored. For example, "<!--webstub width 0x280-->" fires WindowSetWidth with 640.
        const bool number = DirectiveNumber(d.args, &n);
        if (d.verb == L"secure" && number) FireLong(DISPID_SETSECURELOCKICON, n);
        else if (d.verb == L"status") FireText(DISPID_STATUSTEXTCHANGE, d.args);
        else if (d.verb == L"frame") FireNavigateComplete(m_innerFrame, DISPID_NAVIGATECOMPLETE2, d.args);
        else if (d.verb == L"alert") ShowBox(d.verb, d.args, MB_OK | MB_ICONWARNING);
        else if (d.verb == L"confirm") ShowBox(d.verb, d.args, MB_OKCANCEL | MB_ICONQUESTION);
        else if (d.verb == L"left" && number) FireLong(DISPID_WINDOWSETLEFT, n);
        else if (d.verb == L"top" && number) FireLong(DISPID_WINDOWSETTOP, n);
        else if (d.verb == L"width" && number) FireLong(DISPID_WINDOWSETWIDTH, n);
        else if (d.verb == L"height" && number) FireLong(DISPID_WINDOWSETHEIGHT, n);
        else if (d.verb == L"toolbar" && number) FireBool(DISPID_ONTOOLBAR, n ? VARIANT_TRUE : VARIANT_FALSE);
        else if (d.verb == L"menubar" && number) FireBool(DISPID_ONMENUBAR, n ? VARIANT_TRUE : VARIANT_FALSE);
        else if (d.verb == L"statusbar" && number) FireBool(DISPID_ONSTATUSBAR, n ? VARIANT_TRUE : VARIANT_FALSE);
        else if (d.verb == L"visible" && number) FireBool(DISPID_ONVISIBLE, n ? VARIANT_TRUE : VARIANT_FALSE);
    }
}

void WebBrowserControl::ShowBox(const std::wstring& kind, const std::wstring& text, UINT type) {
    static const wchar_t kCaption[] = L"Message from webpage";
    HWND owner = m_window ? GetAncestor(m_window, GA_ROOT) : nullptr;
    ATL::CComPtr<IDocHostShowUI> showUI;
    // The site's IDocHostShowUI gets the first chance to show the box.
    if (m_site) m_site->QueryInterface(__uuidof(IDocHostShowUI), reinterpret_cast<void**>(&showUI));
    LRESULT answer = 0;
    HRESULT hr = S_FALSE;
    if (showUI)
        hr = showUI->ShowMessage(owner, const_cast<LPOLESTR>(text.c_str()), const_cast<LPOLESTR>(kCaption), type,
                                 nullptr, 0, &answer);
    // Only S_OK counts as handled; any other answer, or no site handler, shows a plain message
    // box. The answer is only logged, for example "Box confirm answer=1" for OK.
    if (hr != S_OK) answer = MessageBoxW(owner, text.c_str(), kCaption, type);
    wchar_t line[64];
    swprintf(line, ARRAYSIZE(line), L" answer=%ld", static_cast<long>(answer));
    AppendLog(L"Box " + kind + line);
}

void WebBrowserControl::AppendLog(const std::wstring& line) {
    // Each record ends in a newline and the log is never trimmed; GetProperty returns all of it.
    m_log += line;
    m_log += L"\n";
}

void WebBrowserControl::FireNavigateComplete(IDispatch* who, DISPID id, const std::wstring& url) {
    ATL::CComVariant address(url.c_str());
    VARIANTARG disp;
    VariantInit(&disp);
    disp.vt = VT_DISPATCH;
    disp.pdispVal = who;
    // The URL is passed by reference to a local copy that lives until Fire returns; who is not
    // AddRef'd.
    m_events.Fire(id, {disp, ByRef(&address)});
}

void WebBrowserControl::FireBool(DISPID id, VARIANT_BOOL value) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_BOOL;
    a.boolVal = value;
    m_events.Fire(id, {a});
}

void WebBrowserControl::FireLong(DISPID id, long value) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = value;
    m_events.Fire(id, {a});
}

void WebBrowserControl::FireText(DISPID id, const std::wstring& text) {
    // The length is passed, so embedded null characters survive. value owns the string and frees
    // it after Fire returns.
    ATL::CComBSTR value(static_cast<int>(text.size()), text.c_str());
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = value;
    m_events.Fire(id, {a});
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GoBack() {
    // Fails when no entry lies behind the current one.
    if (m_historyIndex <= 0) return E_FAIL;
    Request r;
    r.url = m_history[static_cast<size_t>(m_historyIndex - 1)];
    return NavigateRequest(std::move(r), Move::Back);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GoForward() {
    // Fails when no entry lies ahead of the current one.
    if (m_historyIndex + 1 >= static_cast<int>(m_history.size())) return E_FAIL;
    Request r;
    r.url = m_history[static_cast<size_t>(m_historyIndex + 1)];
    return NavigateRequest(std::move(r), Move::Forward);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GoHome() {
    Request r;
    r.url = L"about:blank";
    // Home is about:blank, added as a new history entry.
    return NavigateRequest(std::move(r), Move::New);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::Refresh() {
    VARIANT level;
    level.vt = VT_I4;
    level.lVal = REFRESH_NORMAL;
    return Refresh2(&level);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::Refresh2(VARIANT* Level) {
    wchar_t line[48];
    swprintf(line, ARRAYSIZE(line), L"Refresh2 Level=%ld", Number(Level));
    // The level is logged even when there is nothing to reload.
    AppendLog(line);
    // With no page loaded yet, a refresh does nothing and still returns S_OK.
    if (m_location.empty()) return S_OK;
    Request r;
    // The reload reuses only the URL; the original headers and post data are not sent again.
    r.url = m_location;
    return NavigateRequest(std::move(r), Move::Refresh);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::Stop() {
    AppendLog(L"Stop");
    if (m_fetch) {
        m_fetch->cancelled = true;
        // The stopped fetch fires no completion events, since OnFetchDone finds no current fetch.
        m_fetch.reset();
    }
    m_readyState = READYSTATE_COMPLETE;
    return S_OK;
}

// --- properties ------------------------------------------------------------------------------

HRESULT WebBrowserControl::GetLong(LONG value, LONG* p) {
    if (!p) return E_POINTER;
    *p = value;
    return S_OK;
}

HRESULT WebBrowserControl::GetBool(VARIANT_BOOL value, VARIANT_BOOL* p) {
    if (!p) return E_POINTER;
    *p = value;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_Application(IDispatch** ppDisp) {
    if (!ppDisp) return E_POINTER;
    *ppDisp = Browser();
    // The control itself is the application object; the reference added is the caller's.
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_Type(BSTR* Type) {
    if (!Type) return E_POINTER;
    *Type = SysAllocString(L"HTML Document");
    return *Type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_LocationName(BSTR* LocationName) {
    if (!LocationName) return E_POINTER;
    *LocationName = SysAllocStringLen(m_title.c_str(), static_cast<UINT>(m_title.size()));
    return *LocationName ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_LocationURL(BSTR* LocationURL) {
    if (!LocationURL) return E_POINTER;
    *LocationURL = SysAllocStringLen(m_location.c_str(), static_cast<UINT>(m_location.size()));
    return *LocationURL ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_Busy(VARIANT_BOOL* pBool) {
    // Busy means a fetch is in flight.
    return GetBool(m_fetch ? VARIANT_TRUE : VARIANT_FALSE, pBool);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_ReadyState(READYSTATE* plReadyState) {
    if (!plReadyState) return E_POINTER;
    *plReadyState = m_readyState;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::GetProperty(BSTR Property, VARIANT* pvtValue) {
    if (!pvtValue) return E_POINTER;
    VariantInit(pvtValue);
    // A null name is treated as the empty name.
    const std::wstring name = Property ? Property : L"";
    if (name == kLogProperty) {
        pvtValue->vt = VT_BSTR;
        pvtValue->bstrVal = SysAllocStringLen(m_log.c_str(), static_cast<UINT>(m_log.size()));
        // The log property returns all records as one string.
        return pvtValue->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    auto it = m_properties.find(name);
    // An unknown name gives S_OK with VT_EMPTY.
    return it == m_properties.end() ? S_OK : VariantCopy(pvtValue, &it->second);
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::PutProperty(BSTR Property, VARIANT vtValue) {
    const std::wstring name = Property ? Property : L"";
    // The log cannot be overwritten through PutProperty.
    if (name == kLogProperty) return E_INVALIDARG;
    m_properties[name] = vtValue;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::put_Visible(VARIANT_BOOL Value) {
    // Any nonzero value becomes VARIANT_TRUE, and the event fires even when the value does not
    // change.
    m_visible = Value ? VARIANT_TRUE : VARIANT_FALSE;
    FireBool(DISPID_ONVISIBLE, m_visible);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::put_StatusBar(VARIANT_BOOL Value) {
    m_statusBar = Value ? VARIANT_TRUE : VARIANT_FALSE;
    FireBool(DISPID_ONSTATUSBAR, m_statusBar);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_StatusText(BSTR* StatusText) {
    if (!StatusText) return E_POINTER;
    *StatusText = SysAllocStringLen(m_statusText.c_str(), static_cast<UINT>(m_statusText.size()));
    return *StatusText ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::put_StatusText(BSTR StatusText) {
    m_statusText = StatusText ? StatusText : L"";
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::get_ToolBar(int* Value) {
    // The toolbar state is reported as 1 or 0 through an int.
    if (!Value) return E_POINTER;
    *Value = m_toolBar ? 1 : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::put_ToolBar(int Value) {
    m_toolBar = Value ? VARIANT_TRUE : VARIANT_FALSE;
    FireBool(DISPID_ONTOOLBAR, m_toolBar);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::put_MenuBar(VARIANT_BOOL Value) {
    m_menuBar = Value ? VARIANT_TRUE : VARIANT_FALSE;
    FireBool(DISPID_ONMENUBAR, m_menuBar);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::QueryStatusWB(OLECMDID, OLECMDF* pcmdf) {
    if (!pcmdf) return E_POINTER;
    *pcmdf = static_cast<OLECMDF>(OLECMDF_SUPPORTED | OLECMDF_ENABLED);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WebBrowserControl::ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT*, VARIANT*) {
    wchar_t line[64];
    swprintf(line, ARRAYSIZE(line), L"ExecWB Command=%d Option=%d", static_cast<int>(cmdID), static_cast<int>(cmdexecopt));
    // The command is logged only; nothing is carried out.
    AppendLog(line);
    return S_OK;
}

}  // namespace webstub
