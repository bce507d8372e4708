// A user-interface thread: its message pump, with accelerators and tooltips offered to the
// windows first (PreTranslateMessage) and idle work when the queue is empty.
#pragma once

#include <windows.h>
#include "CCmdTarget.h"

class CWnd;

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread() noexcept;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Pumps until WM_QUIT, running OnIdle(0), OnIdle(1), ... while the queue is empty; then
    // ExitInstance's result. A thread without a main window quits at once unless it runs for
    // another process (AfxOleGetUserCtrl() FALSE: "Embedding" or "Automation").
    virtual int Run();
    // Retrieves and dispatches one message; FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // lCount 0: WM_IDLEUPDATECMDUI to the visible main window and its permanent descendants
    // (bars and their command states, the frame's title). lCount 1: temporary objects are
    // dropped. TRUE: more idle work is wanted.
    virtual BOOL OnIdle(LONG lCount);
    // Whether pMsg ends an idle period (a repeated mouse move or a paint does not).
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

    CWnd* m_pMainWnd = nullptr;
    MSG m_msgCur;
    DWORD m_nThreadID;

private:
    POINT m_ptCursorLast = {-1, -1};
    UINT m_nMsgLast = 0;
};
