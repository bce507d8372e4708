// Windows and dialogs on the framework: window classes and message maps, and dialogs as ATL
// gives them (a simple dialog centres itself and ends on IDOK to IDNO through its own message
// map; no dialog gets an icon, and a dialog implementation ends on nothing by itself), driven by
// posted messages from inside the dialog's own loop and from a second thread.
#include <atlwin.h>
#include <gtest/gtest.h>
#include <functional>
#include <commctrl.h>
#include <thread>
#include "AtlWindowTestResource.h"

namespace {

HICON ModuleIcon(bool bBig) {
    return static_cast<HICON>(LoadImage(GetModuleHandle(nullptr), MAKEINTRESOURCE(201), IMAGE_ICON,
                                        GetSystemMetrics(bBig ? SM_CXICON : SM_CXSMICON),
                                        GetSystemMetrics(bBig ? SM_CYICON : SM_CYSMICON), LR_SHARED));
}

POINT Centre(HWND hWnd) {
    RECT rc;
    GetWindowRect(hWnd, &rc);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

class CTestWindow : public CWindowImpl<CTestWindow, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS_EX(TEXT("CorvAtlTestWindow"), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

    BEGIN_MSG_MAP(CTestWindow)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM lParam, BOOL&) {
        createdWith = reinterpret_cast<LPCREATESTRUCT>(lParam)->lpCreateParams;
        handleDuringCreate = m_hWnd;
        return 0;
    }
    // Takes texts that begin with "cmd:" and acknowledges them; others go to the default.
    LRESULT OnSetText(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        const TCHAR* text = reinterpret_cast<const TCHAR*>(lParam);
        if (lstrlen(text) < 4 || CompareString(LOCALE_INVARIANT, 0, text, 4, TEXT("cmd:"), 4) != CSTR_EQUAL) {
            bHandled = FALSE;
            return 0;
        }
        ++commands;
        return 0x5A5A;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
        ++destroyed;
        return 0;
    }
    void OnFinalMessage(HWND hWnd) override { finalHandle = hWnd; }

    void* createdWith = nullptr;
    HWND handleDuringCreate = nullptr;
    HWND finalHandle = nullptr;
    int commands = 0;
    int destroyed = 0;
};

class CPlainWindow : public CWindowImpl<CPlainWindow> {
public:
    BEGIN_MSG_MAP(CPlainWindow)
    END_MSG_MAP()
};

TEST(AtlWindow, WindowClassStylesAndMessageMap) {
    CTestWindow wnd;
    int param = 0;
    RECT rc = {10, 20, 310, 220};
    ASSERT_TRUE(wnd.Create(nullptr, rc, TEXT("Corv test window"), 0, 0, 0U, &param));
    EXPECT_EQ(&param, wnd.createdWith);
    EXPECT_EQ(wnd.m_hWnd, wnd.handleDuringCreate);

    TCHAR className[64];
    GetClassName(wnd, className, 64);
    EXPECT_STREQ(TEXT("CorvAtlTestWindow"), className);
    EXPECT_EQ(static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS), GetClassLongPtr(wnd, GCL_STYLE));
    EXPECT_EQ(static_cast<ULONG_PTR>(COLOR_WINDOW + 1), GetClassLongPtr(wnd, GCLP_HBRBACKGROUND));
    const LONG_PTR style = wnd.GetWindowLongPtr(GWL_STYLE), exStyle = wnd.GetWindowLongPtr(GWL_EXSTYLE);
    EXPECT_EQ(static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS),
              style & (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS));
    EXPECT_EQ(static_cast<LONG_PTR>(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE), exStyle & (WS_EX_APPWINDOW | WS_EX_WINDOWEDGE));
    RECT placed;
    wnd.GetWindowRect(&placed);
    EXPECT_EQ(10, placed.left);
    EXPECT_EQ(300, placed.right - placed.left);

    // A handled message returns the handler's result; an unhandled one gets the default.
    EXPECT_EQ(0x5A5A, wnd.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(TEXT("cmd:run"))));
    EXPECT_EQ(1, wnd.commands);
    TCHAR title[64];
    wnd.GetWindowText(title, 64);
    EXPECT_STREQ(TEXT("Corv test window"), title);
    EXPECT_TRUE(wnd.SetWindowText(TEXT("new title")));
    wnd.GetWindowText(title, 64);
    EXPECT_STREQ(TEXT("new title"), title);

    HWND hWnd = wnd.m_hWnd;
    ASSERT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(1, wnd.destroyed);
    EXPECT_EQ(hWnd, wnd.finalHandle);
    EXPECT_EQ(nullptr, wnd.m_hWnd);

    // The class stays registered for the next window; a class without a name gets one made up.
    CTestWindow again;
    EXPECT_TRUE(again.Create(nullptr, CWindow::rcDefault, TEXT("again")));
    again.DestroyWindow();
    CPlainWindow plain;
    ASSERT_TRUE(plain.Create(nullptr, nullptr, nullptr, WS_OVERLAPPEDWINDOW));
    GetClassName(plain, className, 64);
    EXPECT_EQ(CSTR_EQUAL, CompareString(LOCALE_INVARIANT, 0, className, 4, TEXT("ATL:"), 4));
    plain.DestroyWindow();
}

// A modal dialog whose test script runs inside its own message loop. What its map leaves
// unhandled goes on to the simple dialog's map.
class CTestDialog : public CSimpleDialog<IDD_TEST_DIALOG> {
public:
    enum { WM_STEP = WM_APP + 1 };

    BEGIN_MSG_MAP(CTestDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_STEP, OnStep)
    MESSAGE_HANDLER(WM_ICONERASEBKGND, OnIconEraseBackground)
    MESSAGE_HANDLER(WM_TIMER, OnWatchdog)
    COMMAND_ID_HANDLER(IDC_TEST_HANDLED, OnHandled)
    COMMAND_HANDLER(IDC_TEST_EDIT, EN_CHANGE, OnEditChange)
    NOTIFY_HANDLER(IDC_TEST_EDIT, NM_CLICK, OnEditClick)
    CHAIN_MSG_MAP(CSimpleDialog<IDD_TEST_DIALOG>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        SetTimer(kWatchdog, 10000);
        PostMessage(WM_STEP, 0);
        bHandled = FALSE;  // the simple dialog's own initialisation as well
        return 0;
    }
    // A dialog that does not end by itself ends with -2 instead of hanging the test.
    LRESULT OnWatchdog(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
        if (wParam != kWatchdog) {
            bHandled = FALSE;
            return 0;
        }
        EndDialog(-2);
        return 0;
    }
    LRESULT OnStep(UINT, WPARAM wParam, LPARAM, BOOL&) {
        if (wParam < steps.size()) steps[wParam](*this, static_cast<UINT>(wParam));
        return 0;
    }
    LRESULT OnIconEraseBackground(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        ++iconErases;
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnHandled(WORD, WORD, HWND, BOOL& bHandled) {
        bHandled = handleCommand3;
        ++handled;
        return 0;
    }
    LRESULT OnEditChange(WORD, WORD, HWND, BOOL&) {
        ++editChanges;
        return 0;
    }
    LRESULT OnEditClick(int, LPNMHDR, BOOL&) { return 77; }
    void Next(UINT step) { PostMessage(WM_STEP, step + 1); }

    std::vector<std::function<void(CTestDialog&, UINT)>> steps;
    static const UINT_PTR kWatchdog = 99;
    bool handleCommand3 = true;
    int handled = 0;
    int editChanges = 0;
    int iconErases = 0;
};

class AtlDialog : public ::testing::Test {
protected:
    void SetUp() override {
        RECT rc = {40, 60, 640, 460};
        ASSERT_TRUE(m_owner.Create(nullptr, rc, TEXT("Corv test owner")));
        m_owner.ShowWindow(SW_SHOWNORMAL);
    }
    void TearDown() override {
        if (m_owner.m_hWnd) m_owner.DestroyWindow();
    }
    CTestWindow m_owner;
};

TEST_F(AtlDialog, SimpleDialogIsCentredOnItsParentAndGetsNoIcon) {
    CTestDialog dlg;
    POINT ownerCentre = Centre(m_owner), centre = {0, 0};
    HICON big = nullptr, small = nullptr;
    dlg.steps.push_back([&](CTestDialog& d, UINT) {
        centre = Centre(d);
        big = reinterpret_cast<HICON>(d.SendMessage(WM_GETICON, ICON_BIG));
        small = reinterpret_cast<HICON>(d.SendMessage(WM_GETICON, ICON_SMALL));
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    });
    ASSERT_EQ(IDOK, dlg.DoModal(m_owner));
    EXPECT_NEAR(ownerCentre.x, centre.x, 1);
    EXPECT_NEAR(ownerCentre.y, centre.y, 1);
    ASSERT_TRUE(ModuleIcon(true));  // the module has icon 201; the dialog does not take it
    EXPECT_EQ(nullptr, big);
    EXPECT_EQ(nullptr, small);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST_F(AtlDialog, SimpleDialogEndsWithEveryCommandIdOkToNo) {
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        CTestDialog dlg;
        dlg.handleCommand3 = false;  // IDABORT is 3
        dlg.steps.push_back([id](CTestDialog& d, UINT) { d.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); });
        EXPECT_EQ(id, dlg.DoModal(m_owner));
    }
}

TEST_F(AtlDialog, KeepsRunningForHandledAndOtherCommands) {
    CTestDialog dlg;
    bool aliveAfterCommands = false;
    LRESULT notifyResult = 0;
    dlg.steps.push_back([&](CTestDialog& d, UINT step) {
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_TEST_HANDLED, BN_CLICKED));  // the class handles 3
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_TEST_OTHER, BN_CLICKED));    // 8 is outside 1-7
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, EN_SETFOCUS));    // 9, unhandled
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, EN_CHANGE));      // handled by its code
        NMHDR nm = {d.GetDlgItem(IDC_TEST_EDIT), IDC_TEST_EDIT, static_cast<UINT>(NM_CLICK)};
        notifyResult = d.SendMessage(WM_NOTIFY, IDC_TEST_EDIT, reinterpret_cast<LPARAM>(&nm));
        d.Next(step);
    });
    dlg.steps.push_back([&](CTestDialog& d, UINT) {
        aliveAfterCommands = d.IsWindow() != FALSE;
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED));
    });
    EXPECT_EQ(IDNO, dlg.DoModal(m_owner));
    EXPECT_TRUE(aliveAfterCommands);
    EXPECT_EQ(1, dlg.handled);
    EXPECT_EQ(1, dlg.editChanges);
    EXPECT_EQ(77, notifyResult);  // a handled notification's result reaches the sender
}

TEST_F(AtlDialog, DrawsNoIconWhenMinimised) {
    CTestDialog dlg;
    bool iconic = false;
    int erasesWhenNormal = -1;
    dlg.steps.push_back([&](CTestDialog& d, UINT) {
        // The paint is asked for directly: a minimised window may have nothing left to paint.
        d.SendMessage(WM_PAINT);
        erasesWhenNormal = d.iconErases;
        d.ShowWindow(SW_MINIMIZE);
        iconic = d.IsIconic() != FALSE;
        d.SendMessage(WM_PAINT);
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal(m_owner));
    EXPECT_EQ(0, erasesWhenNormal);
    EXPECT_TRUE(iconic);
    EXPECT_EQ(0, dlg.iconErases);
}

TEST_F(AtlDialog, GotoDlgCtrlMovesTheFocusAndTheDefaultButton) {
    CTestDialog dlg;
    int focusOnEdit = 0, focusOnHandled = 0;
    LRESULT okStyle = 0, handledStyle = 0;
    bool onTop = false;
    dlg.steps.push_back([&](CTestDialog& d, UINT) {
        d.GotoDlgCtrl(d.GetDlgItem(IDC_TEST_EDIT));
        focusOnEdit = GetDlgCtrlID(GetFocus());
        // A push button that gets the focus becomes the default button for that time.
        d.GotoDlgCtrl(d.GetDlgItem(IDC_TEST_HANDLED));
        focusOnHandled = GetDlgCtrlID(GetFocus());
        okStyle = GetWindowLongPtr(d.GetDlgItem(IDOK), GWL_STYLE) & 0x0F;
        handledStyle = GetWindowLongPtr(d.GetDlgItem(IDC_TEST_HANDLED), GWL_STYLE) & 0x0F;
        onTop = d.BringWindowToTop() != FALSE;
        d.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal(m_owner));
    EXPECT_EQ(IDC_TEST_EDIT, focusOnEdit);
    EXPECT_EQ(IDC_TEST_HANDLED, focusOnHandled);
    EXPECT_EQ(BS_PUSHBUTTON, okStyle);
    EXPECT_EQ(BS_DEFPUSHBUTTON, handledStyle);
    EXPECT_TRUE(onTop);
}

TEST_F(AtlDialog, ClosingFromAnotherThreadEndsItWithCancel) {
    CTestDialog dlg;
    std::thread closer([] {
        for (int i = 0; i < 200; ++i) {
            HWND h = FindWindow(TEXT("#32770"), TEXT("Corv ATL Test Dialog"));
            if (h && IsWindowVisible(h)) {
                SendMessage(h, WM_CLOSE, 0, 0);
                return;
            }
            Sleep(25);
        }
    });
    INT_PTR result = dlg.DoModal(m_owner);
    closer.join();
    EXPECT_EQ(IDCANCEL, result);
}

// A modeless dialog with its own command handler and final-message hook.
class CTestModeless : public CDialogImpl<CTestModeless> {
public:
    enum { IDD = IDD_TEST_MODELESS };

    BEGIN_MSG_MAP(CTestModeless)
    COMMAND_ID_HANDLER(IDRETRY, OnRetry)
    END_MSG_MAP()

    LRESULT OnRetry(WORD, WORD, HWND, BOOL&) {
        retry = true;
        DestroyWindow();
        return 0;
    }
    void OnFinalMessage(HWND hWnd) override {
        finalHandle = hWnd;
        ++finalCalls;
    }

    bool retry = false;
    HWND finalHandle = nullptr;
    int finalCalls = 0;
};

TEST(AtlModelessDialog, StaysWhereItsTemplatePutsItWithoutIconAndEndsOnlyByItsOwnCommands) {
    CTestModeless dlg;
    HWND hWnd = dlg.Create(nullptr);
    ASSERT_TRUE(hWnd);
    EXPECT_FALSE(IsWindowVisible(hWnd));  // created hidden, as its template says
    RECT work, placed;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(hWnd, &placed);
    EXPECT_EQ(work.left, placed.left);  // the template's origin, not the work area's centre
    EXPECT_EQ(work.top, placed.top);
    EXPECT_EQ(nullptr, reinterpret_cast<HICON>(SendMessage(hWnd, WM_GETICON, ICON_BIG, 0)));
    EXPECT_EQ(nullptr, reinterpret_cast<HICON>(SendMessage(hWnd, WM_GETICON, ICON_SMALL, 0)));

    // Unhandled ending ids: the dialog stays.
    for (WORD id : {static_cast<WORD>(IDOK), static_cast<WORD>(IDCANCEL), static_cast<WORD>(IDNO)}) {
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        EXPECT_TRUE(IsWindow(hWnd)) << id;
    }
    EXPECT_EQ(0, dlg.finalCalls);

    SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_TRUE(dlg.retry);
    EXPECT_EQ(1, dlg.finalCalls);
    EXPECT_EQ(hWnd, dlg.finalHandle);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    if (IsWindow(hWnd)) DestroyWindow(hWnd);
}

}  // namespace
