/*
 * Implements IWebBrowser2 for CVLPort by forwarding each call to the bound CCVLPortView. The
 * macros generate the plain commands, getters and setters, and the hand-written methods handle
 * VARIANT arguments, the frame around the view and facts about the process. Every method first
 * switches to the module's MFC state. Getters then empty their out value and only after that fail
 * with E_FAIL when no view is bound. The helpers in the anonymous namespace turn COM arguments
 * into the view's ANSI CString, DWORD and byte-buffer forms, and NewBstr turns CString results
 * into BSTRs that the caller owns.
 */
#include "WebOCHandler.h"

#include <string>
#include <vector>

#include "CVLPortView.h"
#include "CatchAtBoundary.h"
#include "MainFrame.h"

namespace {

// The argument with one level of VT_BYREF removed (script languages pass variables by
// reference); VT_EMPTY for a null pointer.
ATL::CComVariant Plain(const VARIANT* v) {
    // VariantCopyInd copies rather than aliases, so the caller's VARIANT is never changed and the
    // copy is freed along with `plain`.
    ATL::CComVariant plain;
    // A failed copy is cleared to VT_EMPTY, which every reader in this file treats as an absent
    // argument: empty text, flags 0, no post data, normal refresh level.
    if (v && FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(v)))) plain.Clear();
    return plain;
}

// Converts `length` UTF-16 units to the ANSI code page. The length is explicit, so no terminator
// is needed or counted. Null text or a length of 0 or less gives an empty string.
CString Narrow(const wchar_t* text, int length) {
    CString out;
    if (!text || length <= 0) return out;
    // This call only measures: with a null buffer, WideCharToMultiByte returns the number of bytes
    // needed, for example 11 for "about:blank".
    const int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    // A conversion error returns 0, which gives an empty string rather than a partial one.
    if (n <= 0) return out;
    std::string buffer(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, &buffer[0], n, nullptr, nullptr);
    // c_str() supplies the terminator that the converted bytes lack.
    out = buffer.c_str();
    return out;
}

// A null BSTR is treated as length 0, so it narrows to the empty string.
CString Narrow(BSTR text) { return Narrow(text, text ? static_cast<int>(SysStringLen(text)) : 0); }

// A string argument; anything but a BSTR counts as empty.
CString TextOf(const VARIANT* v) {
    // One by-reference level is unwrapped first, so a VBScript variable holding a string reads
    // like a direct BSTR. VT_NULL and numbers give an empty string.
    const ATL::CComVariant plain = Plain(v);
    return plain.vt == VT_BSTR ? Narrow(plain.bstrVal) : CString();
}

// Only 16- and 32-bit integers count; any other type, including the string "2", gives 0. A VT_I2
// of -1 widens to -1.
long FlagsOf(const VARIANT* v) {
    const ATL::CComVariant plain = Plain(v);
    if (plain.vt == VT_I4) return plain.lVal;
    if (plain.vt == VT_I2) return plain.iVal;
    return 0;
}

// A BSTR's bytes as they lie, or the first dimension of a byte safe array; else nothing.
std::vector<BYTE> PostDataOf(const VARIANT* v) {
    const ATL::CComVariant plain = Plain(v);
    std::vector<BYTE> bytes;
    // SysStringByteLen gives the stored byte count, so a BSTR made by
    // SysAllocStringByteLen("k=v&", 4) yields exactly those 4 bytes.
    if (plain.vt == VT_BSTR && plain.bstrVal) {
        const BYTE* p = reinterpret_cast<const BYTE*>(plain.bstrVal);
        bytes.assign(p, p + SysStringByteLen(plain.bstrVal));
        return bytes;
    }
    // A null safe-array pointer is rejected before any SafeArray call touches it.
    if (!(plain.vt & VT_ARRAY) || !plain.parray) return bytes;
    VARTYPE type = VT_EMPTY;
    LONG lower = 0, upper = -1;
    // Rejects arrays whose elements are not VT_UI1 (an int array yields no bytes). It also rejects
    // an empty dimension: a 0-based empty vector has bounds 0 and -1.
    if (FAILED(SafeArrayGetVartype(plain.parray, &type)) || type != VT_UI1 ||
        FAILED(SafeArrayGetLBound(plain.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(plain.parray, 1, &upper)) ||
        upper < lower)
        return bytes;
    void* data = nullptr;
    // Locks the array so the data pointer stays valid until SafeArrayUnaccessData.
    if (FAILED(SafeArrayAccessData(plain.parray, &data))) return bytes;
    const BYTE* p = static_cast<const BYTE*>(data);
    // The count is computed in 64 bits so LONG bounds cannot overflow; bounds 0 and 6 give 7
    // bytes.
    bytes.assign(p, p + (static_cast<LONGLONG>(upper) - lower + 1));
    SafeArrayUnaccessData(plain.parray);
    return bytes;
}

// CComBSTR widens the ANSI text, and Detach hands the BSTR to the caller to free. If the result is
// null, the function returns E_OUTOFMEMORY.
HRESULT NewBstr(const CString& text, BSTR* out) {
    *out = ATL::CComBSTR(static_cast<LPCSTR>(text)).Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Any nonzero BOOL becomes VARIANT_TRUE (-1).
VARIANT_BOOL AsVariantBool(BOOL value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// The shape of every method: module state, out value emptied, null pointer, no view.
#define WEBOC_ENTER() AFX_MANAGE_STATE(AfxGetStaticModuleState())
// In the getters this comes after WEBOC_OUT, so the out value is already empty when a missing view
// fails the call.
#define WEBOC_NEED_VIEW() \
    if (!m_pView) return E_FAIL
// Returns E_POINTER for a null out pointer; otherwise the value is set to the empty value before
// anything can fail.
#define WEBOC_OUT(p, empty) \
    if (!(p)) return E_POINTER; \
    *(p) = empty

// The view's return value, if any, is dropped; S_OK whenever a view is bound.
#define WEBOC_CALL(method, call)          \
    STDMETHODIMP CWebOCHandler::method() { \
        WEBOC_ENTER();                     \
        WEBOC_NEED_VIEW();                 \
        m_pView->call;                     \
        return S_OK;                       \
    }
// expr is evaluated only after the out value is emptied and the view is checked.
#define WEBOC_GET(method, type, empty, expr)       \
    STDMETHODIMP CWebOCHandler::method(type* p) { \
        WEBOC_ENTER();                            \
        WEBOC_OUT(p, empty);                      \
        WEBOC_NEED_VIEW();                        \
        *p = expr;                                \
        return S_OK;                              \
    }
// The value is passed on as given; S_OK whenever a view is bound.
#define WEBOC_PUT(method, type, call)             \
    STDMETHODIMP CWebOCHandler::method(type value) { \
        WEBOC_ENTER();                               \
        WEBOC_NEED_VIEW();                           \
        m_pView->call;                               \
        return S_OK;                                 \
    }
// The method returns the HRESULT that NewBstr reports through CatchAtComBoundary, tagged with the
// method name. *p stays null when the view is missing or the allocation fails.
#define WEBOC_GET_TEXT(method, getter)                                                   \
    STDMETHODIMP CWebOCHandler::method(BSTR* p) {                                        \
        WEBOC_ENTER();                                                                   \
        WEBOC_OUT(p, nullptr);                                                           \
        WEBOC_NEED_VIEW();                                                               \
        return CatchAtComBoundary("CWebOCHandler::" #method,                             \
                                  [&]() -> HRESULT { return NewBstr(m_pView->getter(), p); }); \
    }

// Only IID_IWebOCHandler gets S_OK; every other IID, IWebBrowser2 included, gets S_FALSE.
STDMETHODIMP CWebOCHandler::InterfaceSupportsErrorInfo(REFIID riid) {
    return InlineIsEqualGUID(riid, IID_IWebOCHandler) ? S_OK : S_FALSE;
}

// Each line expands to one IWebBrowser2 method. Most boolean setters pass value != 0, so
// VARIANT_TRUE (-1) arrives as true.
WEBOC_CALL(GoBack, GoBack())
WEBOC_CALL(GoForward, GoForward())
WEBOC_CALL(GoHome, GoHome())
WEBOC_CALL(GoSearch, GoSearch())
WEBOC_CALL(Refresh, Refresh())
WEBOC_CALL(Stop, Stop())
WEBOC_GET(get_Application, IDispatch*, nullptr, m_pView->GetApplication())
WEBOC_GET(get_Parent, IDispatch*, nullptr, m_pView->GetParentBrowser())
WEBOC_GET(get_Container, IDispatch*, nullptr, m_pView->GetContainer())
WEBOC_GET(get_Document, IDispatch*, nullptr, m_pView->GetHtmlDocument())
WEBOC_GET(get_TopLevelContainer, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetTopLevelContainer()))
WEBOC_GET_TEXT(get_Type, GetType)
WEBOC_GET(get_Left, LONG, 0, m_pView->GetLeft())
WEBOC_PUT(put_Left, LONG, SetLeft(value))
WEBOC_GET(get_Top, LONG, 0, m_pView->GetTop())
WEBOC_PUT(put_Top, LONG, SetTop(value))
WEBOC_GET(get_Width, LONG, 0, m_pView->GetWidth())
WEBOC_PUT(put_Width, LONG, SetWidth(value))
WEBOC_GET(get_Height, LONG, 0, m_pView->GetHeight())
WEBOC_PUT(put_Height, LONG, SetHeight(value))
WEBOC_GET_TEXT(get_LocationName, GetLocationName)
WEBOC_GET_TEXT(get_LocationURL, GetLocationURL)
WEBOC_GET(get_Busy, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetBusy()))
WEBOC_GET_TEXT(get_FullName, GetFullName)
WEBOC_GET(get_Visible, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetVisible()))
WEBOC_PUT(put_Visible, VARIANT_BOOL, SetVisible(value != 0))
WEBOC_GET(get_StatusBar, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetStatusBar()))
WEBOC_PUT(put_StatusBar, VARIANT_BOOL, SetStatusBar(value != 0))
WEBOC_GET(get_ToolBar, int, 0, m_pView->GetToolBar())
WEBOC_PUT(put_ToolBar, int, SetToolBar(value))
WEBOC_GET(get_MenuBar, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetMenuBar()))
WEBOC_PUT(put_MenuBar, VARIANT_BOOL, SetMenuBar(value != 0))
WEBOC_GET(get_FullScreen, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetFullScreen()))
WEBOC_PUT(put_FullScreen, VARIANT_BOOL, SetFullScreen(value != 0))
WEBOC_GET(get_ReadyState, READYSTATE, READYSTATE_UNINITIALIZED, m_pView->GetReadyState())
WEBOC_GET(get_Offline, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetOffline()))
WEBOC_PUT(put_Offline, VARIANT_BOOL, SetOffline(value != 0))
WEBOC_GET(get_Silent, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetSilent()))
WEBOC_PUT(put_Silent, VARIANT_BOOL, SetSilent(value != 0))
WEBOC_GET(get_RegisterAsBrowser, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetRegisterAsBrowser()))
WEBOC_PUT(put_RegisterAsBrowser, VARIANT_BOOL, SetRegisterAsBrowser(value != 0))
WEBOC_GET(get_RegisterAsDropTarget, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetRegisterAsDropTarget()))
WEBOC_PUT(put_RegisterAsDropTarget, VARIANT_BOOL, SetRegisterAsDropTarget(value != 0))
WEBOC_GET(get_TheaterMode, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetTheaterMode()))
WEBOC_PUT(put_TheaterMode, VARIANT_BOOL, SetTheaterMode(value != 0))
WEBOC_GET(get_AddressBar, VARIANT_BOOL, VARIANT_FALSE, AsVariantBool(m_pView->GetAddressBar()))
WEBOC_PUT(put_AddressBar, VARIANT_BOOL, SetAddressBar(value != 0))
WEBOC_GET(get_Resizable, VARIANT_BOOL, VARIANT_FALSE, m_pView->GetResizable())
WEBOC_PUT(put_Resizable, VARIANT_BOOL, SetResizable(value))

STDMETHODIMP CWebOCHandler::QueryStatusWB(OLECMDID cmdID, OLECMDF* pcmdf) {
    WEBOC_ENTER();
    // The flags become 0 before the view check, so a missing view returns E_FAIL with no bits set.
    WEBOC_OUT(pcmdf, static_cast<OLECMDF>(0));
    WEBOC_NEED_VIEW();
    *pcmdf = m_pView->QueryStatusWB(cmdID);
    return S_OK;
}

STDMETHODIMP CWebOCHandler::ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn, VARIANT* pvaOut) {
    WEBOC_ENTER();
    WEBOC_NEED_VIEW();
    // pvaIn and pvaOut reach the view untouched; pvaOut is not emptied here.
    m_pView->ExecWB(cmdID, cmdexecopt, pvaIn, pvaOut);
    return S_OK;
}

STDMETHODIMP CWebOCHandler::Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                     VARIANT* Headers) {
    // AFX_MANAGE_STATE is scoped to a block, so it sits inside the lambda to cover the code that
    // runs there.
    return CatchAtComBoundary("CWebOCHandler::Navigate", [&]() -> HRESULT {
        WEBOC_ENTER();
        // The logged address goes without its query, which may carry what the page was sent.
        std::wstring shown = URL ? std::wstring(URL, SysStringLen(URL)) : std::wstring();
        shown = shown.substr(0, shown.find(L'?'));
        // Traced before the view check, so the attempt is logged even when it then fails with
        // E_FAIL.
        TRACE("CVLPort process %d navigating to %ls\n", static_cast<int>(GetCurrentProcessId()), shown.c_str());
        WEBOC_NEED_VIEW();
        return NavigateView(Narrow(URL), Flags, TargetFrameName, PostData, Headers, false);
    });
}

STDMETHODIMP CWebOCHandler::Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                      VARIANT* Headers) {
    return CatchAtComBoundary("CWebOCHandler::Navigate2", [&]() -> HRESULT {
        WEBOC_ENTER();
        WEBOC_NEED_VIEW();
        // TextOf reads a non-BSTR URL such as VT_NULL as an empty URL, which is still passed on to
        // the view.
        return NavigateView(TextOf(URL), Flags, TargetFrameName, PostData, Headers, true);
    });
}

HRESULT CWebOCHandler::NavigateView(const CString& url, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                    VARIANT* Headers, bool bNavigate2) {
    // Omitted arguments (VT_ERROR or VT_EMPTY) become empty text, flags 0 and no post data.
    const CString target = TextOf(TargetFrameName), headers = TextOf(Headers);
    std::vector<BYTE> post = PostDataOf(PostData);
    // Signed flags are reinterpreted: -1 becomes 0xFFFFFFFF.
    const DWORD flags = static_cast<DWORD>(FlagsOf(Flags));
    // Empty target and headers are passed as null pointers, not empty strings.
    LPCTSTR pTarget = target.IsEmpty() ? nullptr : static_cast<LPCTSTR>(target);
    LPCTSTR pHeaders = headers.IsEmpty() ? nullptr : static_cast<LPCTSTR>(headers);
    // `post` owns the bytes and outlives the view call below, keeping pPost valid during it. No
    // data means a null pointer and length 0.
    LPVOID pPost = post.empty() ? nullptr : post.data();
    const DWORD postLength = static_cast<DWORD>(post.size());
    // The view's outcome is not checked: once the arguments are converted, the method reports
    // S_OK.
    if (bNavigate2) m_pView->Navigate2(url, flags, pTarget, pHeaders, pPost, postLength);
    else m_pView->Navigate(url, flags, pTarget, pHeaders, pPost, postLength);
    return S_OK;
}

STDMETHODIMP CWebOCHandler::Refresh2(VARIANT* Level) {
    return CatchAtComBoundary("CWebOCHandler::Refresh2", [&]() -> HRESULT {
        WEBOC_ENTER();
        WEBOC_NEED_VIEW();
        ATL::CComVariant level = Plain(Level);
        // An omitted level (VT_EMPTY or VT_ERROR) means REFRESH_NORMAL.
        int nLevel = REFRESH_NORMAL;
        if (level.vt != VT_EMPTY && level.vt != VT_ERROR) {
            // Converts in place: "3" becomes 3, while "high" fails and returns E_INVALIDARG
            // without refreshing.
            if (FAILED(VariantChangeType(&level, &level, 0, VT_I4))) return E_INVALIDARG;
            nLevel = level.lVal;
        }
        m_pView->Refresh2(nLevel);
        return S_OK;
    });
}

STDMETHODIMP CWebOCHandler::Quit() {
    WEBOC_ENTER();
    WEBOC_NEED_VIEW();
    CFrameWnd* frame = m_pView->GetParentFrame();
    if (!frame) return E_FAIL;
    // Posted, not sent, so the close runs after this call has returned and the frame is not torn
    // down beneath it. S_OK does not wait for the window to close.
    frame->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    return S_OK;
}

STDMETHODIMP CWebOCHandler::ClientToWindow(int* pcx, int* pcy) {
    WEBOC_ENTER();
    WEBOC_NEED_VIEW();
    // Unlike most methods here, this one returns the view's own HRESULT.
    return m_pView->ClientToWindow(pcx, pcy);
}

STDMETHODIMP CWebOCHandler::PutProperty(BSTR Property, VARIANT vtValue) {
    return CatchAtComBoundary("CWebOCHandler::PutProperty", [&]() -> HRESULT {
        WEBOC_ENTER();
        WEBOC_NEED_VIEW();
        // vtValue is passed as received, without unwrapping by-reference values.
        m_pView->PutProperty(Narrow(Property), vtValue);
        return S_OK;
    });
}

STDMETHODIMP CWebOCHandler::GetProperty(BSTR Property, VARIANT* pvtValue) {
    return CatchAtComBoundary("CWebOCHandler::GetProperty", [&]() -> HRESULT {
        WEBOC_ENTER();
        if (!pvtValue) return E_POINTER;
        // Initialized rather than cleared, because COM out parameters arrive uninitialized. This
        // happens before the view check, so a failure leaves VT_EMPTY.
        VariantInit(pvtValue);
        WEBOC_NEED_VIEW();
        COleVariant value = m_pView->GetProperty(Narrow(Property));
        // The caller gets its own copy; VariantCopy's HRESULT becomes the result.
        return VariantCopy(pvtValue, &value);
    });
}

STDMETHODIMP CWebOCHandler::get_Name(BSTR* Name) {
    return CatchAtComBoundary("CWebOCHandler::get_Name", [&]() -> HRESULT {
        WEBOC_ENTER();
        WEBOC_OUT(Name, nullptr);
        // The buffer is zero-filled, so a missing AFX_IDS_APP_TITLE gives an empty name. Longer
        // titles are cut to fit 128 chars. No view is needed.
        char title[128] = {};
        LoadString(AfxGetResourceHandle(), AFX_IDS_APP_TITLE, title, sizeof title);
        return NewBstr(CString(title), Name);
    });
}

STDMETHODIMP CWebOCHandler::get_HWND(SHANDLE_PTR* pHWND) {
    WEBOC_ENTER();
    WEBOC_OUT(pHWND, 0);
    WEBOC_NEED_VIEW();
    // The browser's HWND is the frame's window, not the view's.
    CFrameWnd* frame = m_pView->GetParentFrame();
    if (!frame) return E_FAIL;
    *pHWND = reinterpret_cast<SHANDLE_PTR>(frame->GetSafeHwnd());
    return S_OK;
}

STDMETHODIMP CWebOCHandler::get_Path(BSTR* Path) {
    return CatchAtComBoundary("CWebOCHandler::get_Path", [&]() -> HRESULT {
        WEBOC_ENTER();
        WEBOC_OUT(Path, nullptr);
        // The extra char beyond the MAX_PATH passed below keeps the buffer terminated.
        char path[MAX_PATH + 1] = {};
        const DWORD n = GetModuleFileName(nullptr, path, MAX_PATH);
        // GetModuleFileName returns 0 on failure and MAX_PATH when it truncated; both give E_FAIL.
        if (n == 0 || n >= MAX_PATH) return E_FAIL;
        char* slash = strrchr(path, '\\');
        // The backslash must lie past index 2: C:\App\CVLPort.exe yields C:\App, while an
        // executable in a drive root such as C:\x.exe fails.
        if (!slash || slash - path <= 2) return E_FAIL;
        *slash = '\0';
        return NewBstr(CString(path), Path);
    });
}

STDMETHODIMP CWebOCHandler::get_StatusText(BSTR* StatusText) {
    return CatchAtComBoundary("CWebOCHandler::get_StatusText", [&]() -> HRESULT {
        WEBOC_ENTER();
        WEBOC_OUT(StatusText, nullptr);
        WEBOC_NEED_VIEW();
        // For a frame that is not a CMainFrame, or a status bar without a window, the result is an
        // empty string with S_OK.
        auto* frame = dynamic_cast<CMainFrame*>(m_pView->GetParentFrame());
        CString text;
        // Pane 0 is the pane that SetMessageText fills, as put_StatusText does.
        if (frame && frame->GetStatusBar().GetSafeHwnd()) text = frame->GetStatusBar().GetPaneText(0);
        return NewBstr(text, StatusText);
    });
}

STDMETHODIMP CWebOCHandler::put_StatusText(BSTR StatusText) {
    return CatchAtComBoundary("CWebOCHandler::put_StatusText", [&]() -> HRESULT {
        WEBOC_ENTER();
        WEBOC_NEED_VIEW();
        CFrameWnd* frame = m_pView->GetParentFrame();
        if (!frame) return E_FAIL;
        frame->SetMessageText(Narrow(StatusText));
        return S_OK;
    });
}

// The arguments are never read; browser bars are not offered.
STDMETHODIMP CWebOCHandler::ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) {
    WEBOC_ENTER();
    return E_FAIL;
}
