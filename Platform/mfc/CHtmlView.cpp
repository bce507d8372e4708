/*
 * Hosts the WebBrowser ActiveX control inside a view and wraps its IWebBrowser2 interface. Create
 * makes the view window, puts the control on it as child AFX_IDW_PANE_FIRST and takes the
 * IWebBrowser2 pointer that nearly every other method uses. Every such method does nothing, or
 * returns zero, FALSE, empty or null, when the pointer is null or the call fails. The helpers turn
 * 8-bit strings, flags and post data into the BSTRs and VARIANTs the interface takes. The event
 * sink map sends the control's events to small forwarders that unpack their arguments and call
 * overridable On... handlers. The document host handlers return the defaults that leave the
 * browser's own behaviour in place.
 */
#include "CHtmlView.h"

#include <string>
#include "AfxGlobals.h"
#include "CFrameWnd.h"

IMPLEMENT_DYNCREATE(CHtmlView, CView)

BEGIN_MESSAGE_MAP(CHtmlView, CView)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_COMMAND(ID_FILE_PRINT, &CHtmlView::OnFilePrint)
    ON_COMMAND(ID_EDIT_CUT, &CHtmlView::OnEditCut)
    ON_COMMAND(ID_EDIT_COPY, &CHtmlView::OnEditCopy)
    ON_COMMAND(ID_EDIT_PASTE, &CHtmlView::OnEditPaste)
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CHtmlView, CView)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_NAVIGATECOMPLETE2, NavigateComplete2, VTS_DISPATCH VTS_PVARIANT)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_DOCUMENTCOMPLETE, DocumentComplete, VTS_DISPATCH VTS_PVARIANT)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_COMMANDSTATECHANGE, CommandStateChange, VTS_I4 VTS_BOOL)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_TITLECHANGE, TitleChange, VTS_BSTR)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_STATUSTEXTCHANGE, StatusTextChange, VTS_BSTR)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_PROGRESSCHANGE, ProgressChange, VTS_I4 VTS_I4)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_DOWNLOADBEGIN, DownloadBegin, VTS_NONE)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_DOWNLOADCOMPLETE, DownloadComplete, VTS_NONE)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_PROPERTYCHANGE, PropertyChange, VTS_BSTR)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONQUIT, OnQuitEvent, VTS_NONE)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONVISIBLE, OnVisibleEvent, VTS_BOOL)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONTOOLBAR, OnToolBarEvent, VTS_BOOL)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONMENUBAR, OnMenuBarEvent, VTS_BOOL)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONSTATUSBAR, OnStatusBarEvent, VTS_BOOL)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONFULLSCREEN, OnFullScreenEvent, VTS_BOOL)
    ON_EVENT(CHtmlView, AFX_IDW_PANE_FIRST, DISPID_ONTHEATERMODE, OnTheaterModeEvent, VTS_BOOL)
END_EVENTSINK_MAP()

namespace {

// 8-bit text of a BSTR (null: "").
CString TextOf(BSTR bstr) { return bstr ? CString(ATL::CStringA(bstr, static_cast<int>(::SysStringLen(bstr)))) : CString(); }

// Returns a BSTR that the caller must free with SysFreeString; Detach takes it out of the variant
// so the variant's destructor does not free it. A null pointer gives a BSTR of an empty string,
// and a failed conversion gives null.
BSTR BstrOf(LPCTSTR psz) {
    COleVariant v(psz ? psz : "");
    return static_cast<VARIANT&>(v).vt == VT_BSTR ? v.Detach().bstrVal : nullptr;
}

// A BSTR VARIANT of the text, or VT_EMPTY for a null pointer.
void TextVariant(COleVariant& v, LPCTSTR psz) {
    // A null pointer leaves v untouched, so an argument the caller left out reaches the browser as
    // VT_EMPTY.
    if (psz) v = COleVariant(psz);
}

// The post data as a one-dimensional VT_UI1 safe array, or VT_EMPTY without any.
void PostDataVariant(COleVariant& v, LPVOID lpvPostData, DWORD dwPostDataLen) {
    // Null data or a zero length leaves the variant empty.
    if (!lpvPostData || dwPostDataLen == 0) return;
    // A vector of bytes with lower bound 0, one element per byte of post data.
    SAFEARRAY* psa = ::SafeArrayCreateVector(VT_UI1, 0, dwPostDataLen);
    if (!psa) return;
    void* pData = nullptr;
    if (SUCCEEDED(::SafeArrayAccessData(psa, &pData))) {
        memcpy(pData, lpvPostData, dwPostDataLen);
        ::SafeArrayUnaccessData(psa);
        // Once set, the variant owns the array, which is destroyed when the variant is cleared; on
        // failure the array is destroyed here instead.
        v.vt = VT_ARRAY | VT_UI1;
        v.parray = psa;
    } else {
        ::SafeArrayDestroy(psa);
    }
}

// Any VARIANT_BOOL other than VARIANT_FALSE counts as TRUE, not only VARIANT_TRUE.
BOOL BoolOf(VARIANT_BOOL b) { return b != VARIANT_FALSE ? TRUE : FALSE; }
VARIANT_BOOL VariantBool(BOOL b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

CString UrlOf(VARIANT* URL) {
    if (!URL) return CString();
    // The URL may come by reference (VT_BYREF | VT_VARIANT), so it is unwrapped once; anything but
    // a BSTR gives an empty string, as does null.
    VARIANT* p = (V_VT(URL) == (VT_BYREF | VT_VARIANT)) ? V_VARIANTREF(URL) : URL;
    return p && V_VT(p) == VT_BSTR ? TextOf(V_BSTR(p)) : CString();
}

}  // namespace

CHtmlView::CHtmlView() noexcept {}

// Releases the browser only if OnDestroy has not already done so; the pointer is nulled either
// way.
CHtmlView::~CHtmlView() {
    if (m_pBrowserApp) {
        m_pBrowserApp->Release();
        m_pBrowserApp = nullptr;
    }
}

BOOL CHtmlView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
    // The context is stored before the view window exists.
    m_pCreateContext = pContext;
    if (!CView::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext)) return FALSE;
    // Control containment must be on before CreateControl can host the browser.
    AfxEnableControlContainer();
    RECT rectClient;
    GetClientRect(&rectClient);
    // The browser fills the client rect and takes id AFX_IDW_PANE_FIRST, the id every entry of the
    // event sink map listens on.
    if (!m_wndBrowser.CreateControl(CLSID_WebBrowser, lpszWindowName, WS_VISIBLE | WS_CHILD, rectClient, this,
                                    AFX_IDW_PANE_FIRST)) {
        // On failure the view destroys its own window, so the caller gets FALSE and must not use
        // the view.
        DestroyWindow();
        return FALSE;
    }
    LPUNKNOWN lpUnk = m_wndBrowser.GetControlUnknown();
    // Without IWebBrowser2 the control is useless, so the pointer is nulled and both windows are
    // destroyed.
    if (!lpUnk || FAILED(lpUnk->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowserApp)))) {
        m_pBrowserApp = nullptr;
        m_wndBrowser.DestroyWindow();
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CHtmlView::PreCreateWindow(CREATESTRUCT& cs) {
    // WS_CLIPCHILDREN keeps the view's own painting off the browser child.
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

BOOL CHtmlView::PreTranslateMessage(MSG* pMsg) {
    // Keys go to the browser first while it is UI-active.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_pBrowserApp) {
        IOleInPlaceActiveObject* pActive = nullptr;
        if (SUCCEEDED(m_pBrowserApp->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&pActive)))) {
            HRESULT hr = pActive->TranslateAccelerator(pMsg);
            pActive->Release();
            if (hr == S_OK) return TRUE;
        }
    }
    return CView::PreTranslateMessage(pMsg);
}

// The browser draws itself, so the view draws nothing.
void CHtmlView::OnDraw(CDC*) {}

// Default processing validates the paint region, so WM_PAINT does not keep coming back.
void CHtmlView::OnPaint() { Default(); }

void CHtmlView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // The browser is kept the size of the view's client area.
    if (m_wndBrowser.m_hWnd) {
        RECT rc;
        GetClientRect(&rc);
        m_wndBrowser.MoveWindow(&rc);
    }
}

void CHtmlView::OnDestroy() {
    // Releasing here, while the window still exists, leaves the destructor nothing to release and
    // makes later calls no-ops.
    if (m_pBrowserApp) {
        m_pBrowserApp->Release();
        m_pBrowserApp = nullptr;
    }
    CView::OnDestroy();
}

void CHtmlView::Navigate(LPCTSTR URL, DWORD dwFlags, LPCTSTR lpszTargetFrameName, LPCTSTR lpszHeaders,
                         LPVOID lpvPostData, DWORD dwPostDataLen) {
    if (!m_pBrowserApp) return;
    // A null URL is sent as an empty BSTR, which is freed after the call; flags go as VT_I4, and
    // options left out go as VT_EMPTY.
    BSTR bstrURL = BstrOf(URL);
    COleVariant vFlags(static_cast<long>(dwFlags), VT_I4);
    COleVariant vTarget, vHeaders, vPostData;
    TextVariant(vTarget, lpszTargetFrameName);
    TextVariant(vHeaders, lpszHeaders);
    PostDataVariant(vPostData, lpvPostData, dwPostDataLen);
    m_pBrowserApp->Navigate(bstrURL, &vFlags, &vTarget, &vPostData, &vHeaders);
    ::SysFreeString(bstrURL);
}

void CHtmlView::Navigate2(LPCTSTR lpszURL, DWORD dwFlags, LPCTSTR lpszTargetFrameName, LPCTSTR lpszHeaders,
                          LPVOID lpvPostData, DWORD dwPostDataLen) {
    if (!m_pBrowserApp) return;
    // The URL goes as a BSTR variant, which its destructor frees, together with the post data and
    // other variants.
    COleVariant vURL(lpszURL ? lpszURL : "");
    COleVariant vFlags(static_cast<long>(dwFlags), VT_I4);
    COleVariant vTarget, vHeaders, vPostData;
    TextVariant(vTarget, lpszTargetFrameName);
    TextVariant(vHeaders, lpszHeaders);
    PostDataVariant(vPostData, lpvPostData, dwPostDataLen);
    m_pBrowserApp->Navigate2(&vURL, &vFlags, &vTarget, &vPostData, &vHeaders);
}

void CHtmlView::GoBack() {
    // Each navigation command is a no-op when there is no browser.
    if (m_pBrowserApp) m_pBrowserApp->GoBack();
}
void CHtmlView::GoForward() {
    if (m_pBrowserApp) m_pBrowserApp->GoForward();
}
void CHtmlView::GoHome() {
    if (m_pBrowserApp) m_pBrowserApp->GoHome();
}
void CHtmlView::GoSearch() {
    if (m_pBrowserApp) m_pBrowserApp->GoSearch();
}
void CHtmlView::Refresh() {
    if (m_pBrowserApp) m_pBrowserApp->Refresh();
}
void CHtmlView::Refresh2(int nLevel) {
    if (!m_pBrowserApp) return;
    // The refresh level goes as a VT_I4 variant.
    COleVariant vLevel(static_cast<long>(nLevel), VT_I4);
    m_pBrowserApp->Refresh2(&vLevel);
}
void CHtmlView::Stop() {
    if (m_pBrowserApp) m_pBrowserApp->Stop();
}

// Each getter returns the interface the browser hands out, or null when there is no browser or the
// call fails; p is nulled on failure so that no stale value comes back.
#define HTMLVIEW_GET_DISPATCH(Name, Method)              \
    LPDISPATCH CHtmlView::Name() const {                 \
        IDispatch* p = nullptr;                          \
        if (m_pBrowserApp && FAILED(m_pBrowserApp->Method(&p))) p = nullptr; \
        return p;                                        \
    }
// Every property getter below returns 0, FALSE or an empty string when there is no browser or the
// call fails; string getters free the browser's BSTR after copying it.
HTMLVIEW_GET_DISPATCH(GetApplication, get_Application)
HTMLVIEW_GET_DISPATCH(GetParentBrowser, get_Parent)
HTMLVIEW_GET_DISPATCH(GetContainer, get_Container)
HTMLVIEW_GET_DISPATCH(GetHtmlDocument, get_Document)
#undef HTMLVIEW_GET_DISPATCH

#define HTMLVIEW_GET_STRING(Name, Method)                          \
    CString CHtmlView::Name() const {                              \
        BSTR bstr = nullptr;                                       \
        if (!m_pBrowserApp || FAILED(m_pBrowserApp->Method(&bstr))) return CString(); \
        CString text = TextOf(bstr);                               \
        ::SysFreeString(bstr);                                     \
        return text;                                               \
    }
HTMLVIEW_GET_STRING(GetType, get_Type)
HTMLVIEW_GET_STRING(GetLocationName, get_LocationName)
HTMLVIEW_GET_STRING(GetLocationURL, get_LocationURL)
HTMLVIEW_GET_STRING(GetFullName, get_FullName)
#undef HTMLVIEW_GET_STRING

#define HTMLVIEW_LONG(GetName, SetName, GetMethod, PutMethod)              \
    long CHtmlView::GetName() const {                                      \
        long n = 0;                                                        \
        if (!m_pBrowserApp || FAILED(m_pBrowserApp->GetMethod(&n))) n = 0; \
        return n;                                                          \
    }                                                                      \
    void CHtmlView::SetName(long nNewValue) {                              \
        if (m_pBrowserApp) m_pBrowserApp->PutMethod(nNewValue);            \
    }
HTMLVIEW_LONG(GetLeft, SetLeft, get_Left, put_Left)
HTMLVIEW_LONG(GetTop, SetTop, get_Top, put_Top)
HTMLVIEW_LONG(GetWidth, SetWidth, get_Width, put_Width)
HTMLVIEW_LONG(GetHeight, SetHeight, get_Height, put_Height)
#undef HTMLVIEW_LONG

#define HTMLVIEW_GET_BOOL(Name, Method)                                          \
    BOOL CHtmlView::Name() const {                                               \
        VARIANT_BOOL b = VARIANT_FALSE;                                          \
        if (!m_pBrowserApp || FAILED(m_pBrowserApp->Method(&b))) return FALSE;   \
        return BoolOf(b);                                                        \
    }
#define HTMLVIEW_PUT_BOOL(Name, Method)                              \
    void CHtmlView::Name(BOOL bNewValue) {                           \
        if (m_pBrowserApp) m_pBrowserApp->Method(VariantBool(bNewValue)); \
    }
HTMLVIEW_GET_BOOL(GetTopLevelContainer, get_TopLevelContainer)
HTMLVIEW_GET_BOOL(GetBusy, get_Busy)
HTMLVIEW_GET_BOOL(GetVisible, get_Visible)
HTMLVIEW_PUT_BOOL(SetVisible, put_Visible)
HTMLVIEW_GET_BOOL(GetStatusBar, get_StatusBar)
HTMLVIEW_PUT_BOOL(SetStatusBar, put_StatusBar)
HTMLVIEW_GET_BOOL(GetMenuBar, get_MenuBar)
HTMLVIEW_PUT_BOOL(SetMenuBar, put_MenuBar)
HTMLVIEW_GET_BOOL(GetFullScreen, get_FullScreen)
HTMLVIEW_PUT_BOOL(SetFullScreen, put_FullScreen)
HTMLVIEW_GET_BOOL(GetOffline, get_Offline)
HTMLVIEW_PUT_BOOL(SetOffline, put_Offline)
HTMLVIEW_GET_BOOL(GetSilent, get_Silent)
HTMLVIEW_PUT_BOOL(SetSilent, put_Silent)
HTMLVIEW_GET_BOOL(GetRegisterAsBrowser, get_RegisterAsBrowser)
HTMLVIEW_PUT_BOOL(SetRegisterAsBrowser, put_RegisterAsBrowser)
HTMLVIEW_GET_BOOL(GetRegisterAsDropTarget, get_RegisterAsDropTarget)
HTMLVIEW_PUT_BOOL(SetRegisterAsDropTarget, put_RegisterAsDropTarget)
HTMLVIEW_GET_BOOL(GetTheaterMode, get_TheaterMode)
HTMLVIEW_PUT_BOOL(SetTheaterMode, put_TheaterMode)
HTMLVIEW_GET_BOOL(GetAddressBar, get_AddressBar)
HTMLVIEW_PUT_BOOL(SetAddressBar, put_AddressBar)
#undef HTMLVIEW_GET_BOOL
#undef HTMLVIEW_PUT_BOOL

int CHtmlView::GetToolBar() const {
    int n = 0;
    // Without a browser, or on failure, the toolbar setting reads as 0.
    if (!m_pBrowserApp || FAILED(m_pBrowserApp->get_ToolBar(&n))) n = 0;
    return n;
}
void CHtmlView::SetToolBar(int nNewValue) {
    // Setters ignore the browser's result.
    if (m_pBrowserApp) m_pBrowserApp->put_ToolBar(nNewValue);
}

OLECMDF CHtmlView::QueryStatusWB(OLECMDID cmdID) const {
    OLECMDF status = static_cast<OLECMDF>(0);
    // No flags, so the command looks neither supported nor enabled when there is no browser or the
    // query fails.
    if (!m_pBrowserApp || FAILED(m_pBrowserApp->QueryStatusWB(cmdID, &status))) status = static_cast<OLECMDF>(0);
    return status;
}

void CHtmlView::ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) {
    // The HRESULT is dropped, so callers learn of success only through pvaOut.
    if (m_pBrowserApp) m_pBrowserApp->ExecWB(cmdID, cmdexecopt, pvaIn, pvaOut);
}

READYSTATE CHtmlView::GetReadyState() const {
    READYSTATE state = READYSTATE_UNINITIALIZED;
    // A missing browser or a failed call reads as READYSTATE_UNINITIALIZED.
    if (!m_pBrowserApp || FAILED(m_pBrowserApp->get_ReadyState(&state))) state = READYSTATE_UNINITIALIZED;
    return state;
}

void CHtmlView::PutProperty(LPCTSTR lpszProperty, const VARIANT& vtValue) {
    if (!m_pBrowserApp) return;
    // The property name goes as a BSTR, freed after the call; the value goes as given.
    BSTR bstrName = BstrOf(lpszProperty);
    m_pBrowserApp->PutProperty(bstrName, vtValue);
    ::SysFreeString(bstrName);
}

COleVariant CHtmlView::GetProperty(LPCTSTR lpszProperty) {
    COleVariant result;
    if (!m_pBrowserApp) return result;
    BSTR bstrName = BstrOf(lpszProperty);
    VARIANT value;
    ::VariantInit(&value);
    // The value is copied into the result and then cleared, so the result owns its own copy; on
    // failure the result stays VT_EMPTY.
    if (SUCCEEDED(m_pBrowserApp->GetProperty(bstrName, &value))) {
        result = value;
        ::VariantClear(&value);
    }
    ::SysFreeString(bstrName);
    return result;
}

BOOL CHtmlView::GetProperty(LPCTSTR lpszProperty, CString& strValue) {
    COleVariant value = GetProperty(lpszProperty);
    VARIANT text;
    ::VariantInit(&text);
    // A value that will not convert to text gives FALSE and an empty string; otherwise the
    // converted BSTR is copied and freed.
    if (FAILED(::VariantChangeType(&text, &value, 0, VT_BSTR))) {
        strValue.Empty();
        return FALSE;
    }
    strValue = TextOf(V_BSTR(&text));
    ::VariantClear(&text);
    return TRUE;
}

// Print, cut, copy and paste pass straight to the browser with its default options.
void CHtmlView::OnFilePrint() { ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr); }
void CHtmlView::OnEditCut() { ExecWB(OLECMDID_CUT, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr); }
void CHtmlView::OnEditCopy() { ExecWB(OLECMDID_COPY, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr); }
void CHtmlView::OnEditPaste() { ExecWB(OLECMDID_PASTE, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr); }

// Events.

void CHtmlView::NavigateComplete2(LPDISPATCH, VARIANT* URL) { OnNavigateComplete2(UrlOf(URL)); }
// Each event forwarder unpacks its arguments, such as a URL through UrlOf, and calls the matching
// On... handler that a derived view may override.
void CHtmlView::DocumentComplete(LPDISPATCH, VARIANT* URL) { OnDocumentComplete(UrlOf(URL)); }
void CHtmlView::CommandStateChange(long nCommand, BOOL bEnable) { OnCommandStateChange(nCommand, bEnable); }
void CHtmlView::TitleChange(LPCTSTR lpszText) { OnTitleChange(lpszText); }
void CHtmlView::StatusTextChange(LPCTSTR lpszText) { OnStatusTextChange(lpszText); }
void CHtmlView::ProgressChange(long nProgress, long nProgressMax) { OnProgressChange(nProgress, nProgressMax); }
void CHtmlView::DownloadBegin() { OnDownloadBegin(); }
void CHtmlView::DownloadComplete() { OnDownloadComplete(); }
void CHtmlView::PropertyChange(LPCTSTR lpszProperty) { OnPropertyChange(lpszProperty); }
void CHtmlView::OnQuitEvent() { OnQuit(); }
void CHtmlView::OnVisibleEvent(BOOL bVisible) { OnVisible(bVisible); }
void CHtmlView::OnToolBarEvent(BOOL bToolBar) { OnToolBar(bToolBar); }
void CHtmlView::OnMenuBarEvent(BOOL bMenuBar) { OnMenuBar(bMenuBar); }
void CHtmlView::OnStatusBarEvent(BOOL bStatusBar) { OnStatusBar(bStatusBar); }
void CHtmlView::OnFullScreenEvent(BOOL bFullScreen) { OnFullScreen(bFullScreen); }
void CHtmlView::OnTheaterModeEvent(BOOL bTheaterMode) { OnTheaterMode(bTheaterMode); }

// The default handlers do nothing except the one for status text.
void CHtmlView::OnNavigateComplete2(LPCTSTR) {}
void CHtmlView::OnDocumentComplete(LPCTSTR) {}
void CHtmlView::OnCommandStateChange(long, BOOL) {}
void CHtmlView::OnTitleChange(LPCTSTR) {}
void CHtmlView::OnStatusTextChange(LPCTSTR lpszText) {
    // The browser's status text goes to the frame's message pane, when there is a frame.
    if (CFrameWnd* pFrame = GetParentFrame()) pFrame->SetMessageText(lpszText);
}
void CHtmlView::OnProgressChange(long, long) {}
void CHtmlView::OnDownloadBegin() {}
void CHtmlView::OnDownloadComplete() {}
void CHtmlView::OnPropertyChange(LPCTSTR) {}
void CHtmlView::OnQuit() {}
void CHtmlView::OnVisible(BOOL) {}
void CHtmlView::OnToolBar(BOOL) {}
void CHtmlView::OnMenuBar(BOOL) {}
void CHtmlView::OnStatusBar(BOOL) {}
void CHtmlView::OnFullScreen(BOOL) {}
void CHtmlView::OnTheaterMode(BOOL) {}

// The document host's defaults: the browser's own menus, help and keys; no external object.

HRESULT CHtmlView::OnShowContextMenu(DWORD, LPPOINT, LPUNKNOWN, LPDISPATCH) { return S_FALSE; }
// A null pointer gives E_POINTER; otherwise the host asks for no 3D border and the default
// double-click behaviour.
HRESULT CHtmlView::OnGetHostInfo(DOCHOSTUIINFO* pInfo) {
    if (!pInfo) return E_POINTER;
    pInfo->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
    pInfo->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
}
// S_FALSE lets the browser show its own menus and toolbars.
HRESULT CHtmlView::OnShowUI(DWORD, LPOLEINPLACEACTIVEOBJECT, LPOLECOMMANDTARGET, LPOLEINPLACEFRAME,
                            LPOLEINPLACEUIWINDOW) {
    return S_FALSE;
}
// These notifications are accepted and do nothing.
HRESULT CHtmlView::OnHideUI() { return S_OK; }
HRESULT CHtmlView::OnUpdateUI() { return S_OK; }
HRESULT CHtmlView::OnEnableModeless(BOOL) { return S_OK; }
HRESULT CHtmlView::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT CHtmlView::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT CHtmlView::OnResizeBorder(LPCRECT, LPOLEINPLACEUIWINDOW, BOOL) { return S_OK; }
// S_FALSE leaves the key to the browser's own handling.
HRESULT CHtmlView::OnTranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }
HRESULT CHtmlView::OnGetOptionKeyPath(LPOLESTR* pchKey, DWORD) {
    // Each out parameter is nulled before S_FALSE, so the browser never reads an unset pointer and
    // falls back to its own default.
    if (pchKey) *pchKey = nullptr;
    return S_FALSE;
}
HRESULT CHtmlView::OnGetDropTarget(LPDROPTARGET, LPDROPTARGET* ppDropTarget) {
    if (ppDropTarget) *ppDropTarget = nullptr;
    return S_FALSE;
}
HRESULT CHtmlView::OnGetExternal(LPDISPATCH* lppDispatch) {
    if (lppDispatch) *lppDispatch = nullptr;
    return S_FALSE;
}
HRESULT CHtmlView::OnTranslateUrl(DWORD, OLECHAR*, OLECHAR** ppchURLOut) {
    if (ppchURLOut) *ppchURLOut = nullptr;
    return S_FALSE;
}
HRESULT CHtmlView::OnFilterDataObject(LPDATAOBJECT, LPDATAOBJECT* ppDataObject) {
    if (ppDataObject) *ppDataObject = nullptr;
    return S_FALSE;
}
