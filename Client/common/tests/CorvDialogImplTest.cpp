// The product's dialog conventions, given by its dialog base: centred on the parent, the dialog's
// icon big and small before its own initialisation runs, the icon drawn while minimised, and an
// end on every command id 1 to 7 that the class leaves unhandled. Modal dialogs are driven from
// inside their own loop (tools/testsupport/DialogOwner.h).
#include <windows.h>

#include <gtest/gtest.h>

#include "CCorvDialogImpl.h"
#include "CorvDialogImplTestResource.h"
#include "DialogOwner.h"

namespace {

using corvtest::DialogOwner;

// Screen rectangle given to each DialogOwner; the tests read the owner's centre back with Centre
// rather than working it out from these numbers.
const RECT kOwnerRect = {40, 60, 640, 460};

// Loads icon resource id from the running executable at the system's big or small icon size.
// LR_SHARED makes repeated loads of the same id and size return one handle, so the tests can
// compare HICON values directly with EXPECT_EQ.
HICON ModuleIcon(WORD id, bool bBig) {
    return static_cast<HICON>(LoadImage(GetModuleHandle(nullptr), MAKEINTRESOURCE(id), IMAGE_ICON,
                                        GetSystemMetrics(bBig ? SM_CXICON : SM_CXSMICON),
                                        GetSystemMetrics(bBig ? SM_CYICON : SM_CYSMICON), LR_SHARED));
}

// WM_GETICON's result is the icon handle set for that type, or null when none is set.
HICON WindowIcon(HWND hWnd, WPARAM type) { return reinterpret_cast<HICON>(SendMessage(hWnd, WM_GETICON, type, 0)); }

// Integer midpoint of the window's screen rectangle, truncated toward zero: a rectangle from 41 to
// 640 gives 340, not 340.5, hence the tests' tolerance of one pixel.
POINT Centre(HWND hWnd) {
    RECT rc;
    GetWindowRect(hWnd, &rc);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Posted, not sent, so the command waits in the queue until the dialog's own loop picks it up.
// lParam 0 marks it as a menu or accelerator command rather than a control's notice, and the
// default code BN_CLICKED has the value 0, the same as a menu choice.
void Post(HWND hDialog, WORD id, WORD code = BN_CLICKED) {
    PostMessage(hDialog, WM_COMMAND, MAKEWPARAM(id, code), 0);
}

// A dialog with an initialisation and commands of its own.
class CStepDialog : public CCorvDialogImpl<CStepDialog> {
public:
    enum { IDD = IDD_CORV_TEST_DIALOG };

    // Icon erases are counted and passed on; command 3 is taken only while handleCommand3 is true,
    // and control 5 is handled only for its EN_CHANGE notice.
    BEGIN_CORV_DIALOG_MAP(CStepDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ICONERASEBKGND, OnIconEraseBackground)
    COMMAND_ID_HANDLER(IDC_CORV_TEST_HANDLED, OnHandled)
    COMMAND_HANDLER(IDC_CORV_TEST_EDIT, EN_CHANGE, OnEditChange)
    END_CORV_DIALOG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        // Recorded inside the class's own WM_INITDIALOG, so the test sees whether the base had
        // already centred the dialog and set both icons before this handler ran.
        centreAtInit = Centre(m_hWnd);
        bigAtInit = WindowIcon(m_hWnd, ICON_BIG);
        smallAtInit = WindowIcon(m_hWnd, ICON_SMALL);
        return TRUE;
    }
    LRESULT OnIconEraseBackground(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        ++iconErases;
        // FALSE lets the message go on to the base and default handling after it has been counted.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnHandled(WORD, WORD, HWND, BOOL& bHandled) {
        // When handleCommand3 is false, id 3 (IDABORT) is reported unhandled and falls to the
        // base's ending rule. The count grows either way.
        bHandled = handleCommand3;
        ++handled;
        return 0;
    }
    LRESULT OnEditChange(WORD, WORD, HWND, BOOL&) {
        ++editChanges;
        return 0;
    }

    POINT centreAtInit = {0, 0};
    HICON bigAtInit = nullptr;
    HICON smallAtInit = nullptr;
    bool handleCommand3 = true;
    int handled = 0;
    int editChanges = 0;
    int iconErases = 0;
};

// A dialog with no entry of its own, on another icon.
class CPlainDialog : public CCorvDialogImpl<CPlainDialog> {
public:
    enum { IDD = IDD_CORV_TEST_DIALOG };
    // Replaces icon 201, which the other classes get, with IDI_CORV_TEST_OTHER; the test below
    // expects the base to use this value.
    static constexpr WORD kDialogIcon = IDI_CORV_TEST_OTHER;

    BEGIN_CORV_DIALOG_MAP(CPlainDialog)
    END_CORV_DIALOG_MAP()
};

TEST(CorvDialog, IsCentredOnItsParentWithIcon201BeforeItsOwnInitialisation) {
    DialogOwner owner(kOwnerRect);
    ASSERT_NE(nullptr, owner.hwnd());
    CStepDialog dlg;
    HICON drag = nullptr;
    owner.Steps({[&](HWND h) {
        // WM_QUERYDRAGICON asks for the icon shown while a minimised window is dragged; the test
        // expects the big icon.
        drag = reinterpret_cast<HICON>(SendMessage(h, WM_QUERYDRAGICON, 0, 0));
        Post(h, IDCANCEL);
    }});
    ASSERT_EQ(IDCANCEL, dlg.DoModal(owner.hwnd()));
    const POINT ownerCentre = Centre(owner.hwnd());
    EXPECT_NEAR(ownerCentre.x, dlg.centreAtInit.x, 1);
    EXPECT_NEAR(ownerCentre.y, dlg.centreAtInit.y, 1);
    // Guards against a missing resource: without it, null equal to null would let the icon checks
    // pass with no icon at all.
    ASSERT_NE(nullptr, ModuleIcon(201, true));
    EXPECT_EQ(ModuleIcon(201, true), dlg.bigAtInit);
    EXPECT_EQ(ModuleIcon(201, false), dlg.smallAtInit);
    EXPECT_EQ(ModuleIcon(201, true), drag);
    // Once DoModal returns, the object no longer holds a window handle.
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST(CorvDialog, WithoutEntriesOfItsOwnIsCentredCarriesItsIconAndEnds) {
    DialogOwner owner(kOwnerRect);
    CPlainDialog dlg;
    POINT centre = {0, 0};
    HICON big = nullptr, small = nullptr;
    owner.Steps({[&](HWND h) {
        centre = Centre(h);
        big = WindowIcon(h, ICON_BIG);
        small = WindowIcon(h, ICON_SMALL);
        // IDYES is within 1 to 7 and CPlainDialog has no handler, so the base ends the dialog and
        // DoModal returns 6.
        Post(h, IDYES);
    }});
    EXPECT_EQ(IDYES, dlg.DoModal(owner.hwnd()));
    const POINT ownerCentre = Centre(owner.hwnd());
    EXPECT_NEAR(ownerCentre.x, centre.x, 1);
    EXPECT_NEAR(ownerCentre.y, centre.y, 1);
    ASSERT_NE(nullptr, ModuleIcon(IDI_CORV_TEST_OTHER, true));
    EXPECT_EQ(ModuleIcon(IDI_CORV_TEST_OTHER, true), big);
    EXPECT_EQ(ModuleIcon(IDI_CORV_TEST_OTHER, false), small);
}

// Every id from 1 to 7 as a click, plus IDOK with code 1. A fresh owner and dialog per case make
// each DoModal start from nothing.
TEST(CorvDialog, EndsWithEveryUnhandledCommandIdFromOneToSeven) {
    const struct {
        WORD id;
        WORD code;  // a click or menu choice (0), an accelerator (1)
    } cases[] = {{IDOK, 0},   {IDCANCEL, 0}, {IDABORT, 0}, {IDRETRY, 0},
                 {IDIGNORE, 0}, {IDYES, 0},  {IDNO, 0},    {IDOK, 1}};
    for (const auto& c : cases) {
        DialogOwner owner(kOwnerRect);
        CStepDialog dlg;
        dlg.handleCommand3 = false;  // IDABORT is 3
        owner.Steps({[&](HWND h) { Post(h, c.id, c.code); }});
        // Streaming id and code names the failing case in the message.
        EXPECT_EQ(c.id, dlg.DoModal(owner.hwnd())) << c.id << " " << c.code;
    }
}

TEST(CorvDialog, KeepsRunningForHandledAndOtherCommands) {
    DialogOwner owner(kOwnerRect);
    CStepDialog dlg;
    bool aliveAfterCommands = false;
    owner.Steps({[&](HWND h) {
                     Post(h, IDC_CORV_TEST_HANDLED);            // the class handles 3
                     Post(h, IDC_CORV_TEST_OUTSIDE);            // 8 is outside 1-7
                     Post(h, IDC_CORV_TEST_EDIT, EN_SETFOCUS);  // a notice of control 5, not a click
                     Post(h, IDC_CORV_TEST_EDIT, EN_CHANGE);    // handled by its code
                 },
                 [&](HWND h) {
                     aliveAfterCommands = IsWindow(h) != FALSE;
                     Post(h, IDNO);
                 }});
    EXPECT_EQ(IDNO, dlg.DoModal(owner.hwnd()));
    EXPECT_TRUE(aliveAfterCommands);
    // One call shows id 3 reached the class. The EN_SETFOCUS notice of control 5 neither reached
    // OnEditChange nor ended the dialog, although 5 lies within 1 to 7.
    EXPECT_EQ(1, dlg.handled);
    EXPECT_EQ(1, dlg.editChanges);
}

TEST(CorvDialog, DrawsItsIconWhenMinimised) {
    DialogOwner owner(kOwnerRect);
    CStepDialog dlg;
    bool iconic = false;
    int erasesWhenNormal = -1;
    owner.Steps({[&](HWND h) {
        // The paint is asked for directly: a minimised window may have nothing left to paint.
        SendMessage(h, WM_PAINT, 0, 0);
        // Taken before minimising: the count must still be 0, since icon erasing is only expected
        // while the window is iconic.
        erasesWhenNormal = dlg.iconErases;
        ShowWindow(h, SW_MINIMIZE);
        iconic = IsIconic(h) != FALSE;
        // After minimising, a paint is expected to make the base draw the icon, which sends one
        // WM_ICONERASEBKGND to the counting handler.
        SendMessage(h, WM_PAINT, 0, 0);
        Post(h, IDCANCEL);
    }});
    EXPECT_EQ(IDCANCEL, dlg.DoModal(owner.hwnd()));
    EXPECT_EQ(0, erasesWhenNormal);
    EXPECT_TRUE(iconic);
    EXPECT_EQ(1, dlg.iconErases);
}

// A modeless dialog with a command handler and a final-message hook of its own.
class CTestModeless : public CCorvDialogImpl<CTestModeless> {
public:
    enum { IDD = IDD_CORV_TEST_MODELESS };

    BEGIN_CORV_DIALOG_MAP(CTestModeless)
    COMMAND_ID_HANDLER(IDRETRY, OnRetry)
    END_CORV_DIALOG_MAP()

    LRESULT OnRetry(WORD, WORD, HWND, BOOL&) {
        retry = true;
        // The handler destroys the window itself and the command counts as handled, so the base
        // never sees this IDRETRY.
        DestroyWindow();
        return 0;
    }
    // Called once the window is gone. It stores the handle it receives and counts calls, so the
    // test can require exactly one call with the dialog's own handle.
    void OnFinalMessage(HWND hWnd) override {
        finalHandle = hWnd;
        ++finalCalls;
    }

    bool retry = false;
    HWND finalHandle = nullptr;
    int finalCalls = 0;
};

TEST(CorvModelessDialog, IsCentredOnTheWorkAreaAndDestroyedByAnUnhandledEndingId) {
    // IDRETRY is handled by the class, which destroys itself; IDCANCEL is left unhandled, so the
    // base's ending rule must destroy the modeless window.
    for (WORD id : {static_cast<WORD>(IDRETRY), static_cast<WORD>(IDCANCEL)}) {
        CTestModeless dlg;
        // With no parent, the test expects centring on the work area instead.
        HWND hWnd = dlg.Create(nullptr);
        ASSERT_TRUE(hWnd);
        EXPECT_FALSE(IsWindowVisible(hWnd));  // created hidden, as its template says
        RECT work;
        // SPI_GETWORKAREA gives the primary monitor's desktop area, less the taskbar.
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        const POINT c = Centre(hWnd);
        EXPECT_NEAR((work.left + work.right) / 2, c.x, 1);
        EXPECT_NEAR((work.top + work.bottom) / 2, c.y, 1);
        EXPECT_EQ(ModuleIcon(201, true), WindowIcon(hWnd, ICON_BIG));
        EXPECT_EQ(ModuleIcon(201, false), WindowIcon(hWnd, ICON_SMALL));

        // SendMessage returns only after the command is processed, so the window's destruction can
        // be checked at once, with no message loop.
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindow(hWnd)) << id;
        EXPECT_EQ(id == IDRETRY, dlg.retry);
        EXPECT_EQ(1, dlg.finalCalls);
        EXPECT_EQ(hWnd, dlg.finalHandle);
        EXPECT_EQ(nullptr, dlg.m_hWnd);
        // Cleans up a window that survived a failed check, so the next pass starts with none.
        if (IsWindow(hWnd)) DestroyWindow(hWnd);
    }
}

}  // namespace
