// The driver program against a plain dialog of this process: finding it, typing, clicking,
// reading texts, states and the focus, keys, a message box the dialog opens, and a failing step
// that closes the dialog so that the test does not hang.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiDriver.h"
#include "UiDriverTestResource.h"

namespace {

using corvtest::UiDriver;

// What the probe dialog saw: "OK" ends it, unless the name is "box", which opens a message box
// and then puts the focus back on the name.
struct Probe {
    std::string name;
    bool checked = false;
    int boxes = 0;
};

INT_PTR CALLBACK ProbeProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Probe* probe = reinterpret_cast<Probe*>(GetWindowLongPtr(hDlg, DWLP_USER));
    switch (uMsg) {
    case WM_INITDIALOG:
        SetWindowLongPtr(hDlg, DWLP_USER, lParam);
        ShowWindow(GetDlgItem(hDlg, IDC_PROBE_HIDDEN), SW_HIDE);
        SetFocus(GetDlgItem(hDlg, IDC_PROBE_SECRET));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char text[128] = {};
            GetDlgItemTextA(hDlg, IDC_PROBE_NAME, text, sizeof text);
            if (std::string(text) == "box") {
                ++probe->boxes;
                MessageBoxA(hDlg, "First line\r\nSecond line", "UiDriver Box", MB_OK | MB_ICONERROR);
                SetFocus(GetDlgItem(hDlg, IDC_PROBE_NAME));
                return TRUE;
            }
            probe->name = text;
            probe->checked = IsDlgButtonChecked(hDlg, IDC_PROBE_CHECK) == BST_CHECKED;
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR ShowProbe(Probe* probe) {
    return DialogBoxParamA(GetModuleHandle(nullptr), MAKEINTRESOURCEA(IDD_PROBE), nullptr, ProbeProc,
                           reinterpret_cast<LPARAM>(probe));
}

TEST(UiDriver, TypesClicksAndReadsAsAPerson) {
    Probe probe;
    UiDriver driver(
        "window #32770 \"UiDriver Probe\" focus visible 205 visible 204 checked 204 "
        "settext 201 \"Jane Doe\" text 201 click 204 checked 204 focus key tab focus "
        "click 1 gone");
    ASSERT_TRUE(driver.started());
    EXPECT_EQ(IDOK, ShowProbe(&probe));
    ASSERT_EQ(0, driver.Finish());
    const std::vector<std::string> expected = {
        "window " + std::to_string(GetCurrentProcessId()) + " " + corvtest::ThisProgramName(),
        "focus 202",
        "visible 205 0",
        "visible 204 1",
        "checked 204 0",
        "text 201 Jane Doe",
        "checked 204 1",
        "focus 204",  // a click puts the focus on the button
        "focus 1",    // Tab goes on past the hidden box to OK
        "gone",
    };
    EXPECT_EQ(expected, driver.lines());
    EXPECT_EQ("Jane Doe", probe.name);
    EXPECT_TRUE(probe.checked);
}

TEST(UiDriver, HandlesAMessageBoxAndComesBackToTheDialog) {
    Probe probe;
    UiDriver driver(
        "window #32770 \"UiDriver Probe\" settext 201 box click 1 "
        "window #32770 \"UiDriver Box\" text -1 click 1 gone "
        "window #32770 \"UiDriver Probe\" focus key escape gone");
    EXPECT_EQ(IDCANCEL, ShowProbe(&probe));
    ASSERT_EQ(0, driver.Finish());
    ASSERT_EQ(7u, driver.lines().size());
    EXPECT_EQ("text -1 First line\\r\\nSecond line", driver.lines()[2]);
    EXPECT_EQ("gone", driver.lines()[3]);
    EXPECT_EQ("focus 201", driver.lines()[5]);
    EXPECT_EQ(1, probe.boxes);
}

TEST(UiDriver, AFailingStepClosesTheWindowsItDrives) {
    Probe probe;
    UiDriver driver("window #32770 \"UiDriver Probe\" text 999", 2000);
    EXPECT_EQ(IDCANCEL, ShowProbe(&probe));
    ASSERT_EQ(1, driver.Finish());
    ASSERT_EQ(2u, driver.lines().size());
    EXPECT_EQ("fail text: no control 999", driver.lines()[1]);

    // A window that never comes: the dialog that is there is closed as well.
    UiDriver waiting("window #32770 \"No Such Window\"", 500);
    EXPECT_EQ(IDCANCEL, ShowProbe(&probe));
    ASSERT_EQ(1, waiting.Finish());
    EXPECT_EQ(std::vector<std::string>{"fail window: no window \"No Such Window\""}, waiting.lines());
}

TEST(UiDriver, RefusesACommandLineItCannotRead) {
    for (const char* steps : {"frobnicate 1", "settext 201", "-t"}) {
        UiDriver driver(steps);
        EXPECT_EQ(2, driver.Finish()) << steps;
    }
}

}  // namespace
