// The HTML view around a browser control of the test's own, registered for CLSID_WebBrowser in
// this process only: the control site's creation and teardown, the VARIANTs of Navigate and
// Navigate2, the control's events reaching the view's handlers and the frame's message pane,
// and the commands the view carries out through ExecWB.
#include <gtest/gtest.h>

#include <afxhtml.h>
#include <string>
#include <vector>
#include "ComStubs.h"
#include "MfcTestResource.h"

namespace {

// Each fake browser method and each handler of the test view appends one entry here, so a test can
// compare the exact order of calls.
std::vector<std::string> g_log;
// Raised by the fake browser's constructor and lowered by its destructor; zero after teardown
// means every reference to every fake was released.
int g_browsersAlive = 0;

// Converts through CString's conversion to an 8-bit string; a null BSTR logs as "(null)" so a
// missing argument still shows in the log.
std::string Narrow(BSTR b) { return b ? std::string(CString(b).GetString()) : std::string("(null)"); }

// How a VARIANT argument arrived: its type and content.
std::string Describe(const VARIANT* v) {
    // A null pointer reads "null", which keeps an omitted argument apart from one passed as
    // VT_EMPTY ("empty").
    if (!v) return "null";
    switch (V_VT(v)) {
    case VT_EMPTY:
        return "empty";
    case VT_I4:
        return "i4:" + std::to_string(V_I4(v));
    case VT_BSTR:
        return "bstr:" + Narrow(V_BSTR(v));
    // Copies every element of dimension 1: for post data "a=1" with bounds 0 and 2 that is 2-0+1 =
    // 3 bytes, logged as "ui1[1]:a=1", where the bracket holds the dimension count.
    case VT_ARRAY | VT_UI1: {
        SAFEARRAY* psa = V_ARRAY(v);
        // These starting bounds give a length of 0 should the bound queries fail.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(psa, 1, &lo);
        SafeArrayGetUBound(psa, 1, &hi);
        void* p = nullptr;
        SafeArrayAccessData(psa, &p);
        std::string bytes(static_cast<const char*>(p), static_cast<size_t>(hi - lo + 1));
        SafeArrayUnaccessData(psa);
        return "ui1[" + std::to_string(SafeArrayGetDim(psa)) + "]:" + bytes;
    }
    // Any other type logs as its number; a VT_BOOL argument, for example, reads "vt11".
    default:
        return "vt" + std::to_string(V_VT(v));
    }
}

// A browser control with just what the container and the view use.
class CFakeBrowser : public IOleObjectNotImplemented,
                     public IOleInPlaceObjectNotImplemented,
                     public IPersistStreamInitNotImplemented,
                     public IConnectionPointContainerNotImplemented,
                     public IConnectionPointNotImplemented,
                     public IProvideClassInfo2NotImplemented,
                     public IWebBrowser2NotImplemented {
public:
    CFakeBrowser() { ++g_browsersAlive; }
    virtual ~CFakeBrowser() { --g_browsersAlive; }

    // IUnknown is answered through IOleObject only, so every IUnknown query returns the same
    // pointer; IDispatch comes through IWebBrowser2. A successful query adds one reference for the
    // caller.
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IOleObject)
            *ppv = static_cast<IOleObject*>(this);
        else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow)
            *ppv = static_cast<IOleInPlaceObject*>(this);
        else if (iid == IID_IPersistStreamInit)
            *ppv = static_cast<IPersistStreamInit*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else if (iid == IID_IProvideClassInfo2 || iid == IID_IProvideClassInfo)
            *ppv = static_cast<IProvideClassInfo2*>(this);
        else if (iid == IID_IWebBrowser2 || iid == IID_IWebBrowserApp || iid == IID_IWebBrowser || iid == IID_IDispatch)
            *ppv = static_cast<IWebBrowser2*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // The count is taken before the delete, so nothing of the object is read once it is gone.
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_cRef;
        if (n == 0) delete this;
        return n;
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* pSite) override {
        // A null site logs differently because teardown must end with the site being cleared.
        g_log.push_back(pSite ? "SetClientSite" : "SetClientSite(null)");
        // The old site is released before the new one is stored, and the stored one is AddRef'd;
        // the reference is held until the site is set to null.
        if (m_pSite) m_pSite->Release();
        m_pSite = pSite;
        if (m_pSite) m_pSite->AddRef();
        return S_OK;
    }
    // OLEMISC_SETCLIENTSITEFIRST asks the container for the site before initialisation, which is
    // why the log starts with SetClientSite and then InitNew.
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* pdw) override {
        *pdw = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT;
        return S_OK;
    }
    // Only in-place activation is served: a hidden STATIC child of the given parent, sized to
    // lprc, becomes the control's window, and the client site is told through
    // IOleInPlaceSite::OnInPlaceActivate.
    STDMETHODIMP DoVerb(LONG iVerb, LPMSG, IOleClientSite*, LONG, HWND hwndParent, LPCRECT lprc) override {
        if (iVerb != OLEIVERB_INPLACEACTIVATE) return E_NOTIMPL;
        m_hWnd = ::CreateWindowEx(0, "STATIC", "", WS_CHILD, lprc->left, lprc->top, lprc->right - lprc->left,
                                  lprc->bottom - lprc->top, hwndParent, nullptr, nullptr, nullptr);
        IOleInPlaceSite* pInPlace = nullptr;
        if (m_pSite && SUCCEEDED(m_pSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&pInPlace)))) {
            pInPlace->OnInPlaceActivate();
            pInPlace->Release();
        }
        return m_hWnd ? S_OK : E_FAIL;
    }
    // The handle is cleared, so a second Close skips DestroyWindow.
    STDMETHODIMP Close(DWORD) override {
        g_log.push_back("Close");
        if (m_hWnd) ::DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        return S_OK;
    }
    // IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* phwnd) override {
        *phwnd = m_hWnd;
        // Fails before activation and after Close, when there is no window.
        return m_hWnd ? S_OK : E_FAIL;
    }
    // The container passes the control's position here; this move is what makes the control fill
    // the view when the frame is resized.
    STDMETHODIMP SetObjectRects(LPCRECT lprcPos, LPCRECT) override {
        ::MoveWindow(m_hWnd, lprcPos->left, lprcPos->top, lprcPos->right - lprcPos->left,
                     lprcPos->bottom - lprcPos->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP InPlaceDeactivate() override {
        g_log.push_back("InPlaceDeactivate");
        return S_OK;
    }
    // IPersistStreamInit
    STDMETHODIMP InitNew() override {
        g_log.push_back("InitNew");
        return S_OK;
    }
    // IProvideClassInfo2, IConnectionPointContainer, IConnectionPoint: one event interface.
    STDMETHODIMP GetGUID(DWORD dwGuidKind, GUID* pGUID) override {
        // Only the default source dispinterface is named, so the container advises on
        // DWebBrowserEvents2.
        if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        *pGUID = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    // The object is its own single connection point; each returned pointer carries one added
    // reference.
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        *ppCP = nullptr;
        if (riid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
        *ppCP = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
        // Only one sink at a time: a second Advise, or a sink without DWebBrowserEvents2, fails.
        // The query's reference is kept until Unadvise, and the cookie is always 1.
        if (m_pSink || FAILED(pUnkSink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&m_pSink))))
            return CONNECT_E_CANNOTCONNECT;
        *pdwCookie = 1;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD dwCookie) override {
        if (dwCookie != 1 || !m_pSink) return CONNECT_E_NOCONNECTION;
        // Logged so the teardown test can see the container disconnect the events before
        // deactivating.
        g_log.push_back("Unadvise");
        m_pSink->Release();
        m_pSink = nullptr;
        return S_OK;
    }
    // IWebBrowser2
    STDMETHODIMP Navigate(BSTR URL, VARIANT* Flags, VARIANT* Target, VARIANT* PostData, VARIANT* Headers) override {
        // Each VARIANT goes through Describe, so the test sees the exact type and content the view
        // built.
        g_log.push_back("Navigate " + Narrow(URL) + " " + Describe(Flags) + " " + Describe(Target) + " " +
                        Describe(PostData) + " " + Describe(Headers));
        return S_OK;
    }
    STDMETHODIMP Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* Target, VARIANT* PostData, VARIANT* Headers) override {
        g_log.push_back("Navigate2 " + Describe(URL) + " " + Describe(Flags) + " " + Describe(Target) + " " +
                        Describe(PostData) + " " + Describe(Headers));
        return S_OK;
    }
    STDMETHODIMP ExecWB(OLECMDID cmdID, OLECMDEXECOPT, VARIANT*, VARIANT*) override {
        // The command id is logged as its number; the OLECMDID values print 6, cut 11, copy 12 and
        // paste 13.
        g_log.push_back("ExecWB " + std::to_string(static_cast<int>(cmdID)));
        return S_OK;
    }
    STDMETHODIMP get_LocationURL(BSTR* pbstr) override {
        *pbstr = SysAllocString(L"http://localhost/page");
        return S_OK;
    }

    // Fires an event with its arguments given first to last.
    HRESULT Fire(DISPID dispid, std::vector<VARIANT> args) {
        // IDispatch::Invoke takes arguments last to first, so {disp, urlRef} becomes rgvarg[0] =
        // urlRef and rgvarg[1] = disp. There are no named arguments, and without a sink the result
        // is E_FAIL.
        std::vector<VARIANT> rg(args.rbegin(), args.rend());
        DISPPARAMS dp = {rg.data(), nullptr, static_cast<UINT>(rg.size()), 0};
        // The sink's own result is returned, so an argument-count error raised by the view's event
        // handling reaches the test.
        return m_pSink ? m_pSink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr) : E_FAIL;
    }

    // Holds a reference from SetClientSite; the test also reaches the view's site through it.
    IOleClientSite* m_pSite = nullptr;
    IDispatch* m_pSink = nullptr;
    HWND m_hWnd = nullptr;
    // The single reference belongs to the creator; CreateInstance drops it once the caller's query
    // has added its own.
    ULONG m_cRef = 1;
};

// Set by the factory only on a successful creation and not reference-counted; it points at the
// most recent fake.
CFakeBrowser* g_pLastBrowser = nullptr;

// A fixture member with a fixed lifetime: AddRef and Release return constants and never delete,
// and QueryInterface adds no reference.
class CFakeBrowserFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Aggregation is refused. Should the query fail, the Release drops the count from 1 to 0 and
    // deletes the fake, and g_pLastBrowser stays unchanged.
    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID iid, void** ppv) override {
        if (pOuter) return CLASS_E_NOAGGREGATION;
        CFakeBrowser* p = new CFakeBrowser;
        HRESULT hr = p->QueryInterface(iid, ppv);
        if (SUCCEEDED(hr)) g_pLastBrowser = p;
        p->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

// The view's own control site: the browser's message boxes come to the view through it.
class CBoxSite : public COleControlSite {
public:
    explicit CBoxSite(COleControlContainer* pContainer) : COleControlSite(pContainer) {}

protected:
    // Adds IDocHostShowUI to what the base site answers.
    DECLARE_INTERFACE_MAP()
    BEGIN_INTERFACE_PART(DocHostShowUI, IDocHostShowUI)
        STDMETHOD(ShowMessage)(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT*);
        STDMETHOD(ShowHelp)(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*);
    END_INTERFACE_PART(DocHostShowUI)
};

// The map chains to COleControlSite, so the base site's interfaces are still found.
BEGIN_INTERFACE_MAP(CBoxSite, COleControlSite)
    INTERFACE_PART(CBoxSite, IID_IDocHostShowUI, DocHostShowUI)
END_INTERFACE_MAP()

STDMETHODIMP_(ULONG) CBoxSite::XDocHostShowUI::AddRef() {
    // AddRef, Release and QueryInterface defer to the outer site, so the interface shares the
    // site's count and identity.
    METHOD_PROLOGUE_EX_(CBoxSite, DocHostShowUI)
    return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) CBoxSite::XDocHostShowUI::Release() {
    METHOD_PROLOGUE_EX_(CBoxSite, DocHostShowUI)
    return pThis->ExternalRelease();
}
STDMETHODIMP CBoxSite::XDocHostShowUI::QueryInterface(REFIID iid, LPVOID* ppv) {
    METHOD_PROLOGUE_EX_(CBoxSite, DocHostShowUI)
    return static_cast<HRESULT>(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP CBoxSite::XDocHostShowUI::ShowMessage(HWND, LPOLESTR lpstrText, LPOLESTR, DWORD, LPOLESTR, DWORD,
                                                   LRESULT* plResult) {
    METHOD_PROLOGUE_EX_(CBoxSite, DocHostShowUI)
    CWnd* pView = pThis->m_pCtrlCont ? pThis->m_pCtrlCont->m_pWnd : nullptr;
    g_log.push_back("ShowMessage " + Narrow(lpstrText) + (pView && pView->IsKindOf(RUNTIME_CLASS(CHtmlView)) ? " to view" : ""));
    *plResult = IDOK;
    return S_OK;
}
STDMETHODIMP CBoxSite::XDocHostShowUI::ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) { return S_FALSE; }

class CHtmlTestView : public CHtmlView {
    DECLARE_DYNCREATE(CHtmlTestView)
public:
    // Every control of the view gets a CBoxSite; TRUE with a non-null site replaces the plain
    // COleControlSite.
    BOOL CreateControlSite(COleControlContainer* pContainer, COleControlSite** ppSite, UINT, REFCLSID) override {
        *ppSite = new CBoxSite(pContainer);
        return TRUE;
    }
    void OnNavigateComplete2(LPCTSTR strURL) override { g_log.push_back(std::string("OnNavigateComplete2 ") + strURL); }
    void OnCommandStateChange(long nCommand, BOOL bEnable) override {
        g_log.push_back("OnCommandStateChange " + std::to_string(nCommand) + " " + std::to_string(bEnable));
    }
    void OnTitleChange(LPCTSTR lpszText) override { g_log.push_back(std::string("OnTitleChange ") + lpszText); }
};
IMPLEMENT_DYNCREATE(CHtmlTestView, CHtmlView)

class CHtmlTestFrame : public CFrameWnd {
public:
    CStatusBar m_wndStatusBar;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
        // The base frame is created first; -1 makes the window's creation fail.
        if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
        // A single separator pane, pane 0, receives the frame's message text, including the
        // browser's status text.
        static const UINT indicators[] = {ID_SEPARATOR};
        return m_wndStatusBar.Create(this) && m_wndStatusBar.SetIndicators(indicators, 1) ? 0 : -1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHtmlTestFrame, CFrameWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

class MfcHtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OLE must be initialised before the class registration and the control's creation below.
        ASSERT_TRUE(AfxOleInit());
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&icc);
        // Where the prefix names another class to be made in its place, COM asks for that one.
        CLSID clsid = CLSID_WebBrowser;
        CLSID treatAs;
        if (::CoGetTreatAsClass(CLSID_WebBrowser, &treatAs) == S_OK) clsid = treatAs;
        // Registered in-process and for multiple use, so every creation of the browser class in
        // this process gets a fake until TearDown revokes it.
        ASSERT_EQ(::CoRegisterClassObject(clsid, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        // Cleared before the frame loads, so the log holds just the calls made while the control
        // is created.
        g_log.clear();
        g_pLastBrowser = nullptr;
        CCreateContext context;
        // LoadFrame creates the view from this class, and the view creates the browser control.
        context.m_pNewViewClass = RUNTIME_CLASS(CHtmlTestView);
        frame_ = new CHtmlTestFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_TESTFRAME, WS_OVERLAPPEDWINDOW, nullptr, &context));
        hFrame_ = frame_->m_hWnd;
        view_ = static_cast<CHtmlTestView*>(frame_->GetActiveView());
        ASSERT_NE(view_, nullptr);
        // Confirms that the view's control came from the fake factory.
        ASSERT_NE(g_pLastBrowser, nullptr);
    }
    void TearDown() override {
        // Skipped when the test already destroyed the frame.
        if (::IsWindow(hFrame_)) ::DestroyWindow(hFrame_);
        ::CoRevokeClassObject(cookie_);
        MSG msg;
        // Drains what the destruction posted, so it does not reach the next test.
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Both helpers own no resources, so their results need no VariantClear.
    static VARIANT I4(LONG n) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = n;
        return v;
    }
    static VARIANT Bool(bool b) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BOOL;
        V_BOOL(&v) = b ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }

    // Outlives its registration, which TearDown revokes before the fixture is destroyed.
    CFakeBrowserFactory factory_;
    DWORD cookie_ = 0;
    CHtmlTestFrame* frame_ = nullptr;
    HWND hFrame_ = nullptr;
    CHtmlTestView* view_ = nullptr;
};

TEST_F(MfcHtmlViewTest, ControlIsSitedInitialisedAndClosedWithTheView) {
    EXPECT_EQ(g_log, (std::vector<std::string>{"SetClientSite", "InitNew"}));  // the site first, as asked
    HWND hControl = ::GetDlgItem(view_->m_hWnd, AFX_IDW_PANE_FIRST);
    ASSERT_NE(hControl, nullptr);
    // The control's window is the child with the pane id, wrapped by m_wndBrowser.
    EXPECT_EQ(hControl, view_->m_wndBrowser.m_hWnd);
    EXPECT_NE(view_->m_pBrowserApp, nullptr);
    EXPECT_EQ(view_->GetLocationURL(), "http://localhost/page");
    // A page's alert: the control asks its client site, which is the view's own site.
    IDocHostShowUI* pShowUI = nullptr;
    // The site the browser holds is the CBoxSite, whose interface map answers IDocHostShowUI.
    ASSERT_EQ(g_pLastBrowser->m_pSite->QueryInterface(IID_IDocHostShowUI, reinterpret_cast<void**>(&pShowUI)), S_OK);
    BSTR text = SysAllocString(L"Hello");
    LRESULT result = 0;
    EXPECT_EQ(pShowUI->ShowMessage(hControl, text, nullptr, MB_OK, nullptr, 0, &result), S_OK);
    EXPECT_EQ(result, IDOK);
    SysFreeString(text);
    pShowUI->Release();
    EXPECT_EQ(g_log.back(), "ShowMessage Hello to view");
    // The control fills the view.
    ::MoveWindow(hFrame_, 0, 0, 500, 400, TRUE);
    RECT rcView, rcControl;
    ::GetClientRect(view_->m_hWnd, &rcView);
    ::GetWindowRect(hControl, &rcControl);
    EXPECT_EQ(rcControl.right - rcControl.left, rcView.right);
    EXPECT_EQ(rcControl.bottom - rcControl.top, rcView.bottom);
    g_log.clear();
    ::DestroyWindow(hFrame_);
    // Teardown order: events are disconnected, then in-place deactivation, Close and finally
    // clearing the site.
    EXPECT_EQ(g_log, (std::vector<std::string>{"Unadvise", "InPlaceDeactivate", "Close", "SetClientSite(null)"}));
    EXPECT_EQ(g_browsersAlive, 0);  // every reference released
}

TEST_F(MfcHtmlViewTest, NavigateHandsTheControlItsVariants) {
    char post[] = "a=1&b=2";
    // Flags always arrive as VT_I4. A null target or headers become VT_EMPTY while "" becomes an
    // empty BSTR. Post data with cbPost 0 is empty, and cbPost 3 sends just "a=1". Navigate2
    // passes even the URL as a BSTR VARIANT.
    struct Case {
        bool bNavigate2;
        const char* url;
        DWORD flags;
        const char* target;
        const char* headers;
        void* post;
        DWORD cbPost;
        std::string expected;
    } cases[] = {
        {false, "about:blank", 0, nullptr, nullptr, nullptr, 0, "Navigate about:blank i4:0 empty empty empty"},
        {false, "http://h/p", 2, "", "X-A: 1\r\n", post, 7,
         "Navigate http://h/p i4:2 bstr: ui1[1]:a=1&b=2 bstr:X-A: 1\r\n"},
        {false, "http://h/p", 0, "frame1", nullptr, post, 0, "Navigate http://h/p i4:0 bstr:frame1 empty empty"},
        {true, "https://h/s", 4, "_top", "", post, 3, "Navigate2 bstr:https://h/s i4:4 bstr:_top ui1[1]:a=1 bstr:"},
    };
    for (const Case& c : cases) {
        g_log.clear();
        if (c.bNavigate2)
            view_->Navigate2(c.url, c.flags, c.target, c.headers, c.post, c.cbPost);
        else
            view_->Navigate(c.url, c.flags, c.target, c.headers, c.post, c.cbPost);
        // Exactly one entry, so each call makes exactly one Navigate or Navigate2 call on the
        // control.
        ASSERT_EQ(g_log.size(), 1u) << c.expected;
        EXPECT_EQ(g_log[0], c.expected);
    }
}

TEST_F(MfcHtmlViewTest, EventsReachTheViewAndCommandsReachTheControl) {
    g_log.clear();
    VARIANT url;
    VariantInit(&url);
    V_VT(&url) = VT_BSTR;
    V_BSTR(&url) = SysAllocString(L"http://localhost/page");
    VARIANT urlRef, disp, title, status;
    VariantInit(&urlRef);
    // The URL arrives by reference to a VARIANT, so the view must follow the reference to get the
    // string.
    V_VT(&urlRef) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&urlRef) = &url;
    VariantInit(&disp);
    V_VT(&disp) = VT_DISPATCH;
    V_DISPATCH(&disp) = nullptr;
    VariantInit(&title);
    V_VT(&title) = VT_BSTR;
    V_BSTR(&title) = SysAllocString(L"Page title");
    VariantInit(&status);
    V_VT(&status) = VT_BSTR;
    V_BSTR(&status) = SysAllocString(L"Loading page");
    CFakeBrowser* pBrowser = g_pLastBrowser;
    // Arguments are given first to last; Fire reverses them for Invoke.
    EXPECT_EQ(pBrowser->Fire(DISPID_NAVIGATECOMPLETE2, {disp, urlRef}), S_OK);
    // CSC_NAVIGATEBACK logs as 2 and true as 1.
    EXPECT_EQ(pBrowser->Fire(DISPID_COMMANDSTATECHANGE, {I4(CSC_NAVIGATEBACK), Bool(true)}), S_OK);
    EXPECT_EQ(pBrowser->Fire(DISPID_TITLECHANGE, {title}), S_OK);
    // No entry is logged for this one; the text goes to the frame's message pane, checked below.
    EXPECT_EQ(pBrowser->Fire(DISPID_STATUSTEXTCHANGE, {status}), S_OK);
    // One argument where two are expected is refused with DISP_E_BADPARAMCOUNT and reaches no
    // handler.
    EXPECT_EQ(pBrowser->Fire(DISPID_COMMANDSTATECHANGE, {I4(1)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(g_log, (std::vector<std::string>{"OnNavigateComplete2 http://localhost/page", "OnCommandStateChange 2 1",
                                               "OnTitleChange Page title"}));
    // The browser's status text is the frame's message.
    char text[64] = {};
    ::SendMessage(frame_->m_wndStatusBar.m_hWnd, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Loading page");
    // Only these three own strings; urlRef refers to url and disp holds a null pointer.
    VariantClear(&url);
    VariantClear(&title);
    VariantClear(&status);
    // Print, Cut, Copy and Paste go to the page.
    g_log.clear();
    // Sent to the frame, the commands are routed to the view, which carries each out through
    // ExecWB.
    for (UINT nID : {ID_FILE_PRINT, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
        ::SendMessage(hFrame_, WM_COMMAND, nID, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"ExecWB 6", "ExecWB 11", "ExecWB 12", "ExecWB 13"}));
}

}  // namespace
