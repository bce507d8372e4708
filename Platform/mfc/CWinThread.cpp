/*
 * Runs a thread's message loop. PumpMessage fetches one message into m_msgCur and offers it to
 * PreTranslateMessage before dispatching it. Run alternates between idle work and pumping until
 * WM_QUIT, then returns ExitInstance's value.
 */
#include "CWinThread.h"

#include "CMenu.h"
#include "CWnd.h"
#include "AfxGlobals.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() noexcept : m_msgCur(), m_nThreadID(::GetCurrentThreadId()) {}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::PumpMessage() {
    BOOL bRet = ::GetMessage(&m_msgCur, nullptr, 0, 0);
    if (bRet <= 0) return FALSE;  // WM_QUIT or an error
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessage(&m_msgCur);
    }
    return TRUE;
}

int CWinThread::Run() {
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    // With no main window and the program under user control there is nothing to run, so a quit is
    // queued at once.
    if (!m_pMainWnd && AfxOleGetUserCtrl()) AfxPostQuitMessage(0);
    for (;;) {
        MSG msg;
        // PM_NOREMOVE only looks at the queue. OnIdle is called with 0, 1, and so on until it
        // returns FALSE, after which PumpMessage blocks.
        while (bIdle && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++)) bIdle = FALSE;
        }
        do {
            if (!PumpMessage()) return ExitInstance();
            // A message that ends the idle period resets the counter, so the next empty queue
            // repeats the idle work from OnIdle(0).
            if (IsIdleMessage(&m_msgCur)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    // Tooltips of the window under the mouse and its parents.
    if (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST) {
        for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
            if (CWnd* pWnd = CWnd::FromHandlePermanent(hWnd)) pWnd->FilterToolTipMessage(pMsg);
        }
    }
    CWnd* pMainWnd = GetMainWnd();
    if (CWnd::WalkPreTranslateTree(pMainWnd ? pMainWnd->m_hWnd : nullptr, pMsg)) return TRUE;
    // A message for another top-level window (a modeless dialog) still meets the main window's
    // accelerators.
    if (pMainWnd && pMainWnd->m_hWnd && pMsg->hwnd && ::GetAncestor(pMsg->hwnd, GA_ROOT) != pMainWnd->m_hWnd)
        return pMainWnd->PreTranslateMessage(pMsg);
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG lCount) {
    // Returning TRUE at count 0 asks for the call with count 1. That call frees the temporary CWnd
    // and CMenu wrappers and returns FALSE, which ends idle work.
    if (lCount <= 0) {
        CWnd* pMainWnd = GetMainWnd();
        if (pMainWnd && pMainWnd->m_hWnd && pMainWnd->IsWindowVisible()) {
            pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        return TRUE;
    }
    if (lCount == 1) {
        CWnd::DeleteTempMap();
        CMenu::DeleteTempMap();
    }
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // The same mouse message at the same point as last time is not new input and leaves the
        // idle state unchanged.
        if (m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y && pMsg->message == m_nMsgLast)
            return FALSE;
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    // Paints and the caret's blink timer do not end an idle period.
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}
