/*
 * Binds window handles to CWnd objects and routes their messages. A process-wide map guarded by a
 * mutex holds the objects that own windows, and a per-thread map holds throwaway wrappers for
 * other handles until DeleteTempMap frees them. CreateEx arms a thread-local CBT hook that
 * attaches the object and installs AfxWndProc before the window receives its first message.
 * AfxWndProc passes each message through CallWndProc to WindowProc, OnWndMsg and the message map,
 * falling back to the previous window procedure. At WM_NCDESTROY the window is restored to its
 * previous procedure and unmapped, and PostNcDestroy comes last.
 */
#include "CWnd.h"

#include <stdlib.h>
#include <map>
#include <memory>
#include <mutex>
#include "AfxGlobals.h"
#include "AfxInternal.h"
#include "CFrameWnd.h"
#include "COleControlContainer.h"
#include "COleControlSite.h"
#include "CWinApp.h"

namespace {

// Guards only the permanent map, which any thread may read; the temporary map is thread_local and
// needs no lock.
std::mutex g_mapLock;
std::map<HWND, CWnd*>& PermanentMap() {
    static std::map<HWND, CWnd*> map;
    return map;
}

// Allocated by the first FromHandle call on a thread that misses the permanent map, and deleted by
// DeleteTempMap.
thread_local std::map<HWND, std::unique_ptr<CWnd>>* t_tempWnds = nullptr;
// The object waiting for its handle. It is set just before CreateWindowEx and cleared by whichever
// of CbtHook and UnhookWindowCreate sees it first.
thread_local CWnd* t_pWndInit = nullptr;
// Installed on a thread's first creation and kept for later ones.
thread_local HHOOK t_hHookCbt = nullptr;
// The message being handled (for Default).
thread_local MSG t_msgCur = {};

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    // HCBT_CREATEWND arrives before the new window gets any message, so attaching and subclassing
    // here lets the object handle WM_NCCREATE and WM_CREATE itself. Clearing t_pWndInit first
    // means only the first window created after arming is claimed.
    if (code == HCBT_CREATEWND && t_pWndInit) {
        CWnd* pWnd = t_pWndInit;
        t_pWndInit = nullptr;
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        pWnd->Attach(hWnd);
        WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
        // When the class procedure is already AfxWndProc, no superclass is stored, so
        // DefWindowProc uses the system default rather than calling back into AfxWndProc.
        if (pfnOld != &AfxWndProc) pWnd->m_pfnSuper = pfnOld;
    }
    return ::CallNextHookEx(t_hHookCbt, code, wParam, lParam);
}

// A CCmdUI that only records whether the command is enabled.
class CTestCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCTSTR) override {}
    // Stays TRUE when no update handler calls Enable, so a command without an update handler is
    // allowed to run.
    BOOL m_bEnabled = TRUE;
};

LRESULT CallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // The outer message is saved and put back, so a handler that sends another message still gets
    // its own message from Default afterwards.
    MSG saved = t_msgCur;
    t_msgCur.hwnd = hWnd;
    t_msgCur.message = nMsg;
    t_msgCur.wParam = wParam;
    t_msgCur.lParam = lParam;
    // As MFC's AfxCallWndProc: an exception that a handler lets out (a failed allocation, here
    // std::bad_alloc where MFC throws its memory exception) ends at the window procedure, and the
    // message answers what MFC answers: -1 to WM_CREATE, so the window is not created, else 0
    // (WM_PAINT validates the window first). MFC's error box is left out.
    LRESULT lResult = 0;
    try {
        lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (...) {
        if (nMsg == WM_CREATE) lResult = -1;
        if (nMsg == WM_PAINT) ::ValidateRect(hWnd, nullptr);
    }
    t_msgCur = saved;
    return lResult;
}

}  // namespace

namespace afxinternal {

void HookWindowCreate(CWnd* pWnd) {
    if (!t_hHookCbt) t_hHookCbt = ::SetWindowsHookEx(WH_CBT, CbtHook, nullptr, ::GetCurrentThreadId());
    t_pWndInit = pWnd;
}

BOOL UnhookWindowCreate() {
    // FALSE means the hook never claimed the object, so no window was made for it. TRUE means the
    // object was attached, even if creation then failed in WM_CREATE.
    if (t_pWndInit) {
        t_pWndInit = nullptr;
        return FALSE;
    }
    return TRUE;
}

void MapWindow(HWND hWnd, CWnd* pWnd) {
    std::lock_guard<std::mutex> guard(g_mapLock);
    PermanentMap()[hWnd] = pWnd;
}

void UnmapWindow(HWND hWnd, CWnd* pWnd) {
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = PermanentMap().find(hWnd);
    // Only an entry that names this very object is erased, so an object that lost the handle to a
    // newer owner cannot remove that owner's entry.
    if (it != PermanentMap().end() && it->second == pWnd) PermanentMap().erase(it);
}

CWnd* LookupWindow(HWND hWnd) {
    std::lock_guard<std::mutex> guard(g_mapLock);
    auto it = PermanentMap().find(hWnd);
    return it == PermanentMap().end() ? nullptr : it->second;
}

}  // namespace afxinternal

CWnd* AfxWndFromHandle(HWND hWnd) { return CWnd::FromHandle(hWnd); }

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = afxinternal::LookupWindow(hWnd);
    if (!pWnd) return ::DefWindowProc(hWnd, nMsg, wParam, lParam);
    LRESULT lResult = CallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
    if (nMsg == WM_DESTROY && pWnd->m_pCtrlCont) {
        // The controls go while their windows still exist.
        pWnd->m_pCtrlCont->DestroyAllSites();
    } else if (nMsg == WM_NCDESTROY) {
        WNDPROC pfnSuper = pWnd->m_pfnSuper;
        // The previous procedure is put back only while AfxWndProc is still installed, so a
        // procedure installed later is not overwritten.
        if (pfnSuper && reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hWnd, GWLP_WNDPROC)) == &AfxWndProc)
            ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSuper));
        // Unmapping and all use of pWnd happen before PostNcDestroy, which may delete the object.
        pWnd->RemoveFromMap();
        pWnd->m_pfnSuper = nullptr;
        if (pWnd->m_pCtrlCont) {
            pWnd->m_pCtrlCont->DestroyAllSites();
            pWnd->m_pCtrlCont->ExternalRelease();
            pWnd->m_pCtrlCont = nullptr;
        }
        CWinApp* pApp = AfxGetApp();
        if (pApp && pApp->m_pMainWnd == pWnd) {
            // The program ends with its main window.
            pApp->m_pMainWnd = nullptr;
            AfxPostQuitMessage(0);
        }
        pWnd->PostNcDestroy();
    }
    return lResult;
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() noexcept
    : m_hWnd(nullptr), m_pfnSuper(nullptr), m_pCtrlCont(nullptr), m_pCtrlSite(nullptr), m_hWndOwner(nullptr),
      m_hWndToolTip(nullptr), m_nLastHit(-1), m_lastTool(), m_bToolTips(FALSE) {}

CWnd::~CWnd() {
    // A wrapper of a hosted control closes the control through its site. Any other window is
    // destroyed only when this object is its mapped owner, so temporary wrappers and detached
    // objects never destroy a window they merely name. The WM_NCDESTROY sent during the destroy
    // normally unmaps it already.
    if (m_pCtrlSite) {
        DestroyWindow();  // closes the control this object wraps
    } else if (m_hWnd && afxinternal::LookupWindow(m_hWnd) == this) {
        if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
        RemoveFromMap();
    }
    if (m_pCtrlCont) {
        m_pCtrlCont->DestroyAllSites();
        m_pCtrlCont->ExternalRelease();
        m_pCtrlCont = nullptr;
    }
}

void CWnd::RemoveFromMap() {
    if (m_hWnd) afxinternal::UnmapWindow(m_hWnd, this);
    m_hWnd = nullptr;
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) { return hWnd ? afxinternal::LookupWindow(hWnd) : nullptr; }

// Permanent objects come first. Any other handle gets a wrapper in this thread's temporary map,
// the same wrapper on repeated calls, and it lives only until DeleteTempMap runs at the next idle
// pass. A null handle gives null.
CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    if (CWnd* pWnd = afxinternal::LookupWindow(hWnd)) return pWnd;
    if (!t_tempWnds) t_tempWnds = new std::map<HWND, std::unique_ptr<CWnd>>();
    auto& slot = (*t_tempWnds)[hWnd];
    if (!slot) {
        slot.reset(new CWnd);
        slot->m_hWnd = hWnd;
    }
    return slot.get();
}

void PASCAL CWnd::DeleteTempMap() {
    if (!t_tempWnds) return;
    // Each handle is cleared before deletion, so the wrapper's destructor finds no window and
    // leaves the real window alive.
    for (auto& entry : *t_tempWnds) entry.second->m_hWnd = nullptr;
    delete t_tempWnds;
    t_tempWnds = nullptr;
}

BOOL CWnd::Attach(HWND hWndNew) {
    // Fails on an object that already has a window or on a null handle. Attaching maps the handle
    // but does not subclass it.
    if (m_hWnd || !hWndNew) return FALSE;
    m_hWnd = hWndNew;
    afxinternal::MapWindow(hWndNew, this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    RemoveFromMap();
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd)) return FALSE;
    WNDPROC pfnOld =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (pfnOld != &AfxWndProc) m_pfnSuper = pfnOld;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    HWND hWnd = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)) : nullptr;
    return hWnd ? SubclassWindow(hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext) {
    // WS_CHILD is always added and the id travels in the menu argument. The rectangle becomes
    // position and size: {10, 20, 110, 70} gives x 10, y 20, width 100, height 50.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    if (m_hWnd) return FALSE;
    CREATESTRUCT cs = {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = dwStyle;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // A refusal by PreCreateWindow still ends with PostNcDestroy, the same final call a destroyed
    // window gets.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // Armed immediately before CreateWindowEx, so the next window created on this thread is this
    // object's window.
    afxinternal::HookWindowCreate(this);
    HWND hWnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                 cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // A window that failed in WM_CREATE has been through WM_NCDESTROY (and PostNcDestroy): the
    // object may be gone, so it is not touched here.
    if (!afxinternal::UnhookWindowCreate()) {
        PostNcDestroy();
        return FALSE;
    }
    return hWnd != nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // Without a class name, a default class with double-click messages and the arrow cursor is
    // registered; if registration fails, creation fails.
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW));
        if (!cs.lpszClass) return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // A hosted control is removed through its container's DestroySite; the plain call is only for
    // ordinary windows.
    if (m_pCtrlSite) {
        COleControlSite* pSite = m_pCtrlSite;
        pSite->m_pCtrlCont->DestroySite(pSite);
        return TRUE;
    }
    return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::CreateControl(REFCLSID clsid, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                         UINT nID, CFile* pPersist, BOOL bStorage, BSTR bstrLicKey) {
    if (m_hWnd || !pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    if (!pParentWnd->InitControlContainer()) return FALSE;
    return pParentWnd->m_pCtrlCont->CreateControl(this, clsid, pszWindowName, dwStyle, rect, nID, pPersist, bStorage,
                                                  bstrLicKey);
}

LPUNKNOWN CWnd::GetControlUnknown() { return m_pCtrlSite ? m_pCtrlSite->m_pObject : nullptr; }

BOOL CWnd::InitControlContainer(BOOL) {
    // The container is made once, on first need, and only while control containment is enabled. It
    // is released through ExternalRelease at WM_NCDESTROY or in the destructor.
    if (m_pCtrlCont) return TRUE;
    if (!AfxControlContainerEnabled()) return FALSE;
    m_pCtrlCont = new COleControlContainer(this);
    return TRUE;
}

BOOL CWnd::CreateControlSite(COleControlContainer*, COleControlSite** ppSite, UINT, REFCLSID) {
    if (ppSite) *ppSite = nullptr;
    return FALSE;
}

BOOL CWnd::OnAmbientProperty(COleControlSite*, DISPID, VARIANT*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    // Messages that OnWndMsg does not claim go to DefWindowProc: the previous procedure of a
    // subclassed window, or the system default.
    if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
        if (!pNMHDR) return FALSE;
        return OnNotify(wParam, lParam, pResult);
    }
    // Other messages are matched on the message number alone, with code and id zero, and the
    // entry's return value becomes the result.
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message, 0, 0);
    if (!pEntry) return FALSE;
    *pResult = pEntry->pfn(this, wParam, lParam);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Uses the message CallWndProc recorded, so it is meaningful only while a handler is running.
LRESULT CWnd::Default() { return DefWindowProc(t_msgCur.message, t_msgCur.wParam, t_msgCur.lParam); }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    if (nID == 0) return FALSE;
    // lParam 0 marks a menu item or accelerator. Control notifications carry the control's handle
    // and keep their own notification code, and a zero id is never routed.
    if (lParam == 0) {
        // A menu item or accelerator: not run while its command is disabled.
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        if (!state.m_bEnabled) return TRUE;
        // A menu or accelerator command is routed as CN_COMMAND whatever its high word held.
        nCode = CN_COMMAND;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_NOTIFY, pNMHDR->code, static_cast<UINT>(pNMHDR->idFrom));
    (void)wParam;
    if (!pEntry) return FALSE;
    *pResult = 0;
    // The handler gets a pointer to the result in wParam and may overwrite the 0 set just before.
    pEntry->pfn(this, reinterpret_cast<WPARAM>(pResult), lParam);
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    // Each mapped window from the target upward is offered the message, ending after hWndStop.
    // With a null stop, the walk continues to the top of the parent chain.
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
        if (hWnd == hWndStop) break;
    }
    return FALSE;
}

BOOL CWnd::EnableToolTips(BOOL bEnable) {
    BOOL bOld = m_bToolTips;
    m_bToolTips = bEnable;
    // The tooltip window is created once, only when enabling an attached window. Disabling keeps
    // it, but FilterToolTipMessage then ignores it. The previous setting is returned.
    if (bEnable && !m_hWndToolTip && m_hWnd) {
        m_hWndToolTip = ::CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                         AfxGetInstanceHandle(), nullptr);
        m_nLastHit = -1;
    }
    return bOld;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    // The child window under the point, by its control id.
    HWND hWndChild = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    // The point is in client coordinates. No child, the window itself, id 0, or an id whose low
    // word is 0xFFFF all give -1, meaning no tool.
    if (!hWndChild || hWndChild == m_hWnd) return -1;
    int nID = ::GetDlgCtrlID(hWndChild);
    if (nID == 0 || LOWORD(nID) == 0xFFFF) return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        // The tool is named by the child's handle with call-back text, so the tooltip asks its
        // owner for the text when it shows.
        pTI->uId = reinterpret_cast<UINT_PTR>(hWndChild);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return nID;
}

void CWnd::FilterToolTipMessage(MSG* pMsg) {
    if (!m_bToolTips || !m_hWndToolTip) return;
    // Only mouse moves and button presses and releases are used; other mouse messages are neither
    // hit-tested nor relayed.
    if (pMsg->message != WM_MOUSEMOVE && pMsg->message != WM_LBUTTONDOWN && pMsg->message != WM_LBUTTONUP &&
        pMsg->message != WM_RBUTTONDOWN && pMsg->message != WM_RBUTTONUP && pMsg->message != WM_MBUTTONDOWN &&
        pMsg->message != WM_MBUTTONUP)
        return;
    POINT pt = pMsg->pt;
    ::ScreenToClient(m_hWnd, &pt);
    TOOLINFO ti = {};
    ti.cbSize = sizeof(ti);
    INT_PTR nHit = OnToolHitTest(CPoint(pt), &ti);
    // The tool changes only when the hit result changes. The old tool, kept in m_lastTool for
    // this, is deleted before the new one is added.
    if (nHit != m_nLastHit) {
        if (m_nLastHit != -1) ::SendMessage(m_hWndToolTip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&m_lastTool));
        m_nLastHit = -1;
        if (nHit != -1) {
            ti.cbSize = sizeof(ti);
            ti.uFlags &= ~static_cast<UINT>(TTF_NOTBUTTON);
            if (!ti.hwnd) ti.hwnd = m_hWnd;
            ::SendMessage(m_hWndToolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
            // A text of its own (not a resource id or a call-back) is the framework's to free.
            if (ti.lpszText && ti.lpszText != LPSTR_TEXTCALLBACK && !IS_INTRESOURCE(ti.lpszText)) {
                free(ti.lpszText);
                ti.lpszText = nullptr;
            }
            m_lastTool = ti;
            m_nLastHit = nHit;
        }
    }
    ::SendMessage(m_hWndToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd* CWnd::GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }

CFrameWnd* CWnd::GetParentFrame() const {
    // Starts at the parent rather than this window and considers only permanent objects, so a
    // frame window without an attached object is passed over.
    for (HWND hWnd = ::GetParent(m_hWnd); hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd && pWnd->IsFrameWnd()) return static_cast<CFrameWnd*>(pWnd);
    }
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND hWnd = m_hWnd;
    // Climbs while the current window has the child style. A control in a child view inside a
    // top-level frame yields the frame, and a window with no parent yields itself.
    for (HWND hParent; (hParent = ::GetParent(hWnd)) != nullptr && (::GetWindowLongPtr(hWnd, GWL_STYLE) & WS_CHILD);)
        hWnd = hParent;
    return FromHandle(hWnd);
}

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }

CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const {
    // Searches depth-first in Z order: each child is tested, then searched below, before its next
    // sibling. With bOnlyPerm, a matching child without an object is skipped and the search goes
    // on.
    for (HWND hChild = ::GetTopWindow(m_hWnd); hChild; hChild = ::GetNextWindow(hChild, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(hChild) == nID) {
            CWnd* pWnd = bOnlyPerm ? FromHandlePermanent(hChild) : FromHandle(hChild);
            if (pWnd) return pWnd;
        }
        CWnd* pChild = FromHandle(hChild);
        if (CWnd* pFound = pChild->GetDescendantWindow(nID, bOnlyPerm)) return pFound;
    }
    return nullptr;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
    for (HWND hChild = ::GetTopWindow(m_hWnd); hChild; hChild = ::GetNextWindow(hChild, GW_HWNDNEXT)) {
        // With bOnlyPerm, permanent objects are called directly through CallWndProc rather than
        // the window procedure, and children without an object get nothing. Otherwise every child
        // gets a real SendMessage.
        if (bOnlyPerm) {
            if (CWnd* pWnd = FromHandlePermanent(hChild)) CallWndProc(pWnd, hChild, message, wParam, lParam);
        } else {
            ::SendMessage(hChild, message, wParam, lParam);
        }
        if (bDeep && ::GetTopWindow(hChild)) FromHandle(hChild)->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

void CWnd::GetWindowText(CString& rString) const {
    // The reported length may exceed the text actually copied, so the buffer is released at the
    // copied count, or left empty on failure.
    int n = ::GetWindowTextLength(m_hWnd);
    char* p = rString.GetBuffer(n + 1);
    int got = ::GetWindowText(m_hWnd, p, n + 1);
    rString.ReleaseBuffer(got > 0 ? got : 0);
}

void CWnd::ClientToScreen(LPRECT lpRect) const noexcept {
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::ScreenToClient(LPRECT lpRect) const noexcept {
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    if (m_pCtrlSite) {
        m_pCtrlSite->MoveWindow(x, y, nWidth, nHeight);
        return;
    }
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // For a hosted control, a request that both moves and sizes goes to the site, and the added
    // flags limit ::SetWindowPos to z-order and show state. A request lacking either part goes
    // straight to the window.
    if (m_pCtrlSite && !(nFlags & SWP_NOSIZE) && !(nFlags & SWP_NOMOVE)) {
        m_pCtrlSite->MoveWindow(x, y, cx, cy);
        nFlags |= SWP_NOMOVE | SWP_NOSIZE;
    }
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    if (m_pCtrlSite) {
        BOOL bWasVisible = ::IsWindowVisible(m_hWnd);
        m_pCtrlSite->ShowWindow(nCmdShow);
        return bWasVisible;
    }
    return ::ShowWindow(m_hWnd, nCmdShow);
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    // The reference is the given window, else the owner, else the parent, else the desktop work
    // area.
    HWND hCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    if (!hCenter) hCenter = ::GetParent(m_hWnd);
    RECT rcWnd, rcCenter;
    ::GetWindowRect(m_hWnd, &rcWnd);
    // A child is placed in its parent's client coordinates, so the parent's client rectangle is
    // used; other windows use screen coordinates. Example: a 200-wide window in a reference
    // spanning 0 to 800 gets x = (0 + 800 - 200) / 2 = 300.
    if (hCenter && !(GetStyle() & WS_CHILD))
        ::GetWindowRect(hCenter, &rcCenter);
    else if (hCenter)
        ::GetClientRect(hCenter, &rcCenter);
    else
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &rcCenter, 0);
    int x = (rcCenter.left + rcCenter.right - (rcWnd.right - rcWnd.left)) / 2;
    int y = (rcCenter.top + rcCenter.bottom - (rcWnd.bottom - rcWnd.top)) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) noexcept {
    DWORD dwStyle = GetStyle();
    DWORD dwNew = (dwStyle & ~dwRemove) | dwAdd;
    // An unchanged style is not written and gives FALSE. A nonzero nFlags, such as
    // SWP_FRAMECHANGED, adds a SetWindowPos that keeps position, size, z-order and activation.
    if (dwStyle == dwNew) return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(dwNew));
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu* pMenu) {
    if (!::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr)) return FALSE;
    ::DrawMenuBar(m_hWnd);
    return TRUE;
}

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    CCmdUI state;
    for (HWND hChild = ::GetTopWindow(m_hWnd); hChild; hChild = ::GetNextWindow(hChild, GW_HWNDNEXT)) {
        UINT nID = static_cast<UINT>(::GetDlgCtrlID(hChild));
        // Children with id 0, or whose id has a low word of 0xFFFF, carry no command and are
        // skipped.
        if (nID == 0 || LOWORD(nID) == 0xFFFF) continue;
        state.m_nID = nID;
        state.m_pOther = FromHandle(hChild);
        // The bar's own handlers first.
        if (CWnd::OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr)) continue;
        // Only push buttons are disabled for want of a handler.
        BOOL bDisable = bDisableIfNoHndler;
        if (bDisable) {
            if ((::SendMessage(hChild, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) == 0) {
                bDisable = FALSE;
            } else {
                UINT nStyle = static_cast<UINT>(::GetWindowLongPtr(hChild, GWL_STYLE) & 0x0F);
                if (nStyle != BS_PUSHBUTTON && nStyle != BS_DEFPUSHBUTTON && nStyle != BS_OWNERDRAW) bDisable = FALSE;
            }
        }
        state.DoUpdate(pTarget, bDisable);
    }
}

// Each of these base handlers passes the message being handled to DefWindowProc through Default,
// so an override that calls the base gets the normal processing.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
