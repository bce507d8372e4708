// The frame's security pane in this process: the tooltip text and icon for each security state
// (a state the program does not know reads as unsecure), and the WM_APP messages acting only
// when the frame's own helper sends them.
#include <windows.h>

#include <gtest/gtest.h>

#include <afxwin.h>

#include "CVLPortMessages.h"
#include "CVLPortResource.h"
#include "ComApartment.h"
#include "MainFrame.h"

namespace {

BOOL CALLBACK FindAddressField(HWND hwnd, LPARAM lp) {
    if (GetDlgCtrlID(hwnd) != IDC_ADDRESS) return TRUE;
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
}

class SecurityPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit(GetModuleHandle(nullptr), nullptr, const_cast<LPTSTR>(""), SW_HIDE));
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
        hFrame = frame->GetSafeHwnd();
        frame->MoveWindow(0, 0, 600, 400);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        frame->GetStatusBar().GetItemRect(1, &pane);
        ASSERT_LT(pane.left, pane.right);
    }
    void TearDown() override {
        if (IsWindow(hFrame)) DestroyWindow(hFrame);
    }
    // The tooltip's string id over the security pane.
    UINT_PTR TooltipId() {
        TOOLINFO ti = {};
        ti.cbSize = sizeof ti;
        const CPoint middle((pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2);
        if (frame->GetStatusBar().OnToolHitTest(middle, &ti) != 1) return 0;
        return reinterpret_cast<UINT_PTR>(ti.lpszText);
    }

    corvtest::Apartment apartment;
    CWinApp app;
    CMainFrame* frame = nullptr;
    HWND hFrame = nullptr;
    RECT pane = {};
};

TEST_F(SecurityPaneTest, TooltipPerState) {
    struct Case {
        long state;
        UINT text;
    } cases[] = {
        {0, 256}, {1, 257}, {2, 258}, {3, 259}, {4, 260}, {5, 261}, {6, 262}, {7, 256}, {255, 256}, {-1, 256},
        {0x7FFFFFFF, 256},
    };
    EXPECT_EQ(256u, TooltipId());  // the start
    for (const Case& c : cases) {
        CMainFrame::SendAppMessage(frame, WM_APP_SETSECURITYSTATE, static_cast<WPARAM>(static_cast<DWORD>(c.state)), 0);
        EXPECT_EQ(c.state, frame->GetSecurityState());
        EXPECT_EQ(c.text, TooltipId()) << c.state;
    }
    TOOLINFO ti = {};
    ti.cbSize = sizeof ti;
    EXPECT_EQ(-1, frame->GetStatusBar().OnToolHitTest(CPoint(pane.left - 5, pane.top + 1), &ti));
}

TEST_F(SecurityPaneTest, AppMessagesActOnlyThroughTheFramesOwnHelper) {
    CMainFrame::SendAppMessage(frame, WM_APP_SETSECURITYSTATE, 6, 0);
    // Sent straight to the window (as anything but the view and the status bar would).
    EXPECT_EQ(0, SendMessage(hFrame, WM_APP_SETSECURITYSTATE, 2, 0));
    EXPECT_EQ(0, SendMessage(hFrame, WM_APP_GETSECURITYSTATE, 0, 0));
    PostMessage(hFrame, WM_APP_SETSECURITYSTATE, 3, 0);
    PostMessage(hFrame, WM_APP_SETADDRESSTEXT, 0, 1);
    MSG msg;
    while (PeekMessage(&msg, hFrame, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(6, frame->GetSecurityState());
    EXPECT_EQ(6, CMainFrame::SendAppMessage(frame, WM_APP_GETSECURITYSTATE, 0, 0));
    const char address[] = "https://localhost/quote";
    CMainFrame::SendAppMessage(frame, WM_APP_SETADDRESSTEXT, 0, reinterpret_cast<LPARAM>(address));
    HWND edit = nullptr;
    EnumChildWindows(hFrame, &FindAddressField, reinterpret_cast<LPARAM>(&edit));
    ASSERT_NE(nullptr, edit);
    char text[64] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(address, text);
}

}  // namespace
