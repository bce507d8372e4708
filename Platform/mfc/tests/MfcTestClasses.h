// A small single-document program on the framework: each class records the commands and
// messages it handles, with the thread that handled them.
#pragma once

#include <afxext.h>
#include <afxwin.h>
#include <string>
#include <vector>
#include "MfcTestResource.h"

namespace mfctest {

struct Call {
    std::string what;  // "view 32100", "frame registered", ...
    DWORD threadId;
};
extern std::vector<Call> g_calls;
void Record(const std::string& what);
bool Called(const std::string& what);

// The registered message of the frame's map (0 until registered).
extern UINT g_nTestMessage;

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("Test App") {}
    BOOL OnIdle(LONG lCount) override;
    bool m_bQuitWhenIdle = false;

protected:
    afx_msg void OnAppCmd();
    DECLARE_MESSAGE_MAP()
};
CTestApp& TheApp();

class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
protected:
    afx_msg void OnDocCmd();
    DECLARE_MESSAGE_MAP()
};

// The security-pane style status bar: pane 1 has a tooltip from string IDS_PANE_TIP.
class CTestStatusBar : public CStatusBar {
public:
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
};

class CTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
public:
    CTestStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CReBar m_wndReBar;
    CDialogBar m_wndDlgBar;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnFrameCmd();
    afx_msg void OnBothCmd();
    afx_msg void OnDeclinedCmd();
    afx_msg void OnUpdateIndicator(CCmdUI* pCmdUI);
    afx_msg LRESULT OnTestMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    // Control events (any control id 1).
    void OnLong(long n);
    void OnBool(BOOL b);
    void OnText(LPCTSTR text);
    void OnUrl(LPDISPATCH pDisp, VARIANT* url);
    void OnCancel(VARIANT_BOOL* pCancel);

protected:
    afx_msg void OnViewCmd();
    afx_msg void OnBothCmd();
    afx_msg BOOL OnDeclinedCmd(UINT nID);
    afx_msg void OnDisabledCmd();
    afx_msg void OnUpdateDisabled(CCmdUI* pCmdUI);
    afx_msg void OnThrowingCmd();  // runs out of memory
    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()
};

}  // namespace mfctest
