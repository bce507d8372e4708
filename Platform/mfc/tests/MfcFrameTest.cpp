// The framework's single-document program in this process: command routing, idle-time command
// states, the registered message, the message pane and title, the status bar's tooltip, the
// pump, and messages from another thread.
#include <gtest/gtest.h>

#include <thread>
#include "MfcTestClasses.h"

using namespace mfctest;

namespace {

class MfcFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_nTestMessage = 0;
        CTestApp& app = TheApp();
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_COOL_CLASSES};
        ::InitCommonControlsEx(&icc);
        if (!app.m_hInstance) AfxWinInit(::GetModuleHandle(nullptr), nullptr, const_cast<LPTSTR>(""), SW_SHOWNORMAL);
        app.m_nCmdShow = SW_SHOWNORMAL;
        if (!app.GetFirstDocTemplate())
            app.AddDocTemplate(new CSingleDocTemplate(IDR_TESTFRAME, RUNTIME_CLASS(CTestDoc),
                                                      RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CTestView)));
        ASSERT_NE(app.OpenDocumentFile(nullptr), nullptr);
        frame_ = static_cast<CTestFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame_, nullptr);
        hFrame_ = frame_->m_hWnd;
        Pump();
    }
    void TearDown() override {
        if (::IsWindow(hFrame_)) ::DestroyWindow(hFrame_);
        EXPECT_EQ(TheApp().m_pMainWnd, nullptr);
        // The quit that the main window's end posted.
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_nTestMessage = 0;
    }
    // Handles what is waiting, as the program's pump would (without idle work).
    static void Pump() {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            if (!TheApp().PreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessage(&msg);
            }
        }
    }
    std::string PaneText(int nPane) const {
        char text[256] = {};
        ::SendMessage(frame_->m_wndStatusBar.m_hWnd, SB_GETTEXTA, nPane, reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::string Caption() const {
        char text[256] = {};
        ::GetWindowText(hFrame_, text, sizeof(text));
        return text;
    }
    bool ButtonEnabled(UINT nID) const {
        return ::SendMessage(frame_->m_wndToolBar.m_hWnd, TB_ISBUTTONENABLED, nID, 0) != 0;
    }

    CTestFrame* frame_ = nullptr;
    HWND hFrame_ = nullptr;
};

TEST_F(MfcFrameTest, CommandsGoToTheViewDocumentFrameAndApplicationInTurn) {
    struct Case {
        UINT nID;
        std::vector<std::string> calls;  // in order
        BOOL bHandled;
    } cases[] = {
        {ID_TEST_VIEWCMD, {"view 32100"}, TRUE},
        {ID_TEST_DOCCMD, {"doc 32101"}, TRUE},
        {ID_TEST_FRAMECMD, {"frame 32102"}, TRUE},
        {ID_TEST_APPCMD, {"app 32103"}, TRUE},
        {ID_TEST_BOTHCMD, {"view 32104"}, TRUE},                           // the view comes first
        {ID_TEST_DECLINED, {"view declined 32105", "frame 32105"}, TRUE},  // passed on
        {ID_TEST_NOHANDLER, {}, FALSE},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(frame_->OnCmdMsg(c.nID, CN_COMMAND, nullptr, nullptr), c.bHandled) << c.nID;
        std::vector<std::string> got;
        for (const Call& call : g_calls) got.push_back(call.what);
        EXPECT_EQ(got, c.calls) << c.nID;
    }
    // The same through the window: a menu item's WM_COMMAND.
    g_calls.clear();
    ::SendMessage(hFrame_, WM_COMMAND, MAKEWPARAM(ID_TEST_DOCCMD, 0), 0);
    EXPECT_TRUE(Called("doc 32101"));
}

// As MFC's window procedure: an exception a handler lets out ends there, the message answers 0
// and the program goes on.
TEST_F(MfcFrameTest, AnExceptionOfAHandlerEndsAtTheWindowProcedure) {
    g_calls.clear();
    EXPECT_EQ(0, ::SendMessage(hFrame_, WM_COMMAND, MAKEWPARAM(ID_TEST_THROWS, 0), 0));
    EXPECT_TRUE(Called("view throws"));
    EXPECT_TRUE(::IsWindow(hFrame_));
    ::SendMessage(hFrame_, WM_COMMAND, MAKEWPARAM(ID_TEST_DOCCMD, 0), 0);
    EXPECT_TRUE(Called("doc 32101"));
}

TEST_F(MfcFrameTest, IdleTimeDisablesCommandsWithoutHandlerAndDisabledCommandsDoNotRun) {
    TheApp().OnIdle(0);
    struct Case {
        UINT nID;
        bool bEnabled;
    } cases[] = {
        {ID_TEST_VIEWCMD, true},     // a handler
        {ID_TEST_NOHANDLER, false},  // none
        {ID_TEST_DISABLED, false},   // a handler, but its update handler disables it
    };
    for (const Case& c : cases) EXPECT_EQ(ButtonEnabled(c.nID), c.bEnabled) << c.nID;
    // In the dialog bar only push buttons go without a handler; the edit stays usable.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(frame_->m_wndDlgBar.m_hWnd, IDC_TEST_BUTTON)));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(frame_->m_wndDlgBar.m_hWnd, IDC_TEST_EDIT)));
    // A disabled command does not run from a menu or accelerator.
    ::SendMessage(hFrame_, WM_COMMAND, MAKEWPARAM(ID_TEST_DISABLED, 1), 0);
    EXPECT_FALSE(Called("view 32107"));
    // A hidden toolbar is not brought up to date.
    frame_->ShowControlBar(&frame_->m_wndToolBar, FALSE, FALSE);
    ::SendMessage(frame_->m_wndToolBar.m_hWnd, TB_ENABLEBUTTON, ID_TEST_NOHANDLER, TRUE);
    TheApp().OnIdle(0);
    EXPECT_TRUE(ButtonEnabled(ID_TEST_NOHANDLER));
}

TEST_F(MfcFrameTest, RegisteredMessageMatchesNothingUntilRegistered) {
    // While the id is 0, message 0 (WM_NULL) is not taken for it.
    EXPECT_EQ(::SendMessage(hFrame_, WM_NULL, 5, 6), 0);
    EXPECT_TRUE(g_calls.empty());
    g_nTestMessage = ::RegisterWindowMessage("CorvMfcTestMessage");
    ASSERT_NE(g_nTestMessage, 0u);
    EXPECT_EQ(::SendMessage(hFrame_, g_nTestMessage, 5, 6), 42);
    EXPECT_TRUE(Called("frame registered 5 6"));
}

TEST_F(MfcFrameTest, MessagePaneIndicatorsAndCaption) {
    EXPECT_EQ(PaneText(0), "Ready");
    // A menu item's prompt while it is selected, "Ready" when the menu closes.
    ::SendMessage(hFrame_, WM_MENUSELECT, MAKEWPARAM(ID_TEST_VIEWCMD, MF_STRING), 0);
    EXPECT_EQ(PaneText(0), "View command");
    ::SendMessage(hFrame_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(PaneText(0), "Ready");
    frame_->SetMessageText("Loading page");
    EXPECT_EQ(PaneText(0), "Loading page");
    EXPECT_EQ(frame_->m_wndStatusBar.GetPaneText(0), "Loading page");
    // Indicators: shown while an update handler enables them, blank without one.
    TheApp().OnIdle(0);
    EXPECT_EQ(PaneText(1), "ON");
    EXPECT_EQ(PaneText(2), "");
    // "document - application", the document's title following SetTitle at once.
    EXPECT_EQ(Caption(), "Untitled - Test App");
    frame_->GetActiveDocument()->SetTitle("Some page");
    EXPECT_EQ(Caption(), "Some page - Test App");
}

TEST_F(MfcFrameTest, ViewTogglesHideAndShowTheirBarsAndTheMenu) {
    struct Case {
        UINT nCommand;
        CControlBar* pBar;
    } cases[] = {
        {ID_VIEW_TOOLBAR, &frame_->m_wndToolBar},
        {ID_VIEW_STATUS_BAR, &frame_->m_wndStatusBar},
        {ID_VIEW_REBAR, &frame_->m_wndReBar},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.pBar->IsVisible()) << c.nCommand;
        ::SendMessage(hFrame_, WM_COMMAND, c.nCommand, 0);
        EXPECT_FALSE(c.pBar->IsVisible()) << c.nCommand;
        ::SendMessage(hFrame_, WM_COMMAND, c.nCommand, 0);
        EXPECT_TRUE(c.pBar->IsVisible()) << c.nCommand;
    }
    // The menu bar goes and comes back (the menu itself is kept).
    HMENU hMenu = ::GetMenu(hFrame_);
    ASSERT_NE(hMenu, nullptr);
    EXPECT_TRUE(frame_->SetMenu(nullptr));
    EXPECT_EQ(::GetMenu(hFrame_), nullptr);
    EXPECT_TRUE(::IsMenu(hMenu));
    EXPECT_TRUE(frame_->SetMenu(CMenu::FromHandle(hMenu)));
    EXPECT_EQ(frame_->GetMenu()->GetSafeHmenu(), hMenu);
    // The view fills what the bars leave: without the status bar it reaches the bottom.
    RECT rcClient, rcView;
    ::GetClientRect(hFrame_, &rcClient);
    HWND hView = ::GetDlgItem(hFrame_, AFX_IDW_PANE_FIRST);
    ASSERT_NE(hView, nullptr);
    ::SendMessage(hFrame_, WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    ::GetWindowRect(hView, &rcView);
    ::MapWindowPoints(nullptr, hFrame_, reinterpret_cast<POINT*>(&rcView), 2);
    EXPECT_EQ(rcView.bottom, rcClient.bottom);
}

TEST_F(MfcFrameTest, StatusBarToolTipComesFromItsHitTest) {
    CTestStatusBar& bar = frame_->m_wndStatusBar;
    HWND hTip = bar.GetToolTipWindow();
    ASSERT_NE(hTip, nullptr);
    RECT rc0, rc1;
    bar.GetItemRect(0, &rc0);
    bar.GetItemRect(1, &rc1);
    auto moveTo = [&](const RECT& rc) {
        POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        MSG msg = {bar.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y), 0, pt};
        ::ClientToScreen(bar.m_hWnd, &msg.pt);
        TheApp().PreTranslateMessage(&msg);
    };
    moveTo(rc1);
    ASSERT_EQ(::SendMessage(hTip, TTM_GETTOOLCOUNT, 0, 0), 1);
    char text[80] = {};
    TOOLINFO ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = bar.m_hWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(bar.m_hWnd);
    ti.lpszText = text;
    ::SendMessage(hTip, TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, "Pane tip");
    moveTo(rc0);
    EXPECT_EQ(::SendMessage(hTip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(MfcFrameTest, PumpTranslatesAcceleratorsAndRunsIdleWork) {
    ::PostMessage(hFrame_, WM_KEYDOWN, VK_F5, 0);  // ID_TEST_VIEWCMD
    ::PostMessage(hFrame_, WM_KEYDOWN, VK_F6, 0);  // ID_TEST_DISABLED (disabled)
    ::SendMessage(frame_->m_wndToolBar.m_hWnd, TB_ENABLEBUTTON, ID_TEST_NOHANDLER, TRUE);
    TheApp().m_bQuitWhenIdle = true;
    EXPECT_EQ(TheApp().Run(), 7);
    EXPECT_TRUE(Called("view 32100"));
    EXPECT_FALSE(Called("view 32107"));
    EXPECT_FALSE(ButtonEnabled(ID_TEST_NOHANDLER));
}

TEST_F(MfcFrameTest, MessagesFromAnotherThreadAreHandledOnTheWindowsThread) {
    g_nTestMessage = ::RegisterWindowMessage("CorvMfcTestMessage");
    LRESULT lSent = 0;
    HANDLE hDone = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(hDone, nullptr);
    std::thread other([&] {
        lSent = ::SendMessage(hFrame_, g_nTestMessage, 1, 2);
        ::PostMessage(hFrame_, WM_COMMAND, ID_TEST_FRAMECMD, 0);
        ::SetEvent(hDone);
    });
    // The sent message is handled while this thread waits for messages.
    while (::MsgWaitForMultipleObjects(1, &hDone, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) Pump();
    other.join();
    ::CloseHandle(hDone);
    Pump();
    EXPECT_EQ(lSent, 42);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].what, "frame registered 1 2");
    EXPECT_EQ(g_calls[1].what, "frame 32102");
    for (const Call& call : g_calls) EXPECT_EQ(call.threadId, ::GetCurrentThreadId());
}

}  // namespace
