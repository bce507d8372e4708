// The export-directory dialog, driven as a person would with tools/uidriver.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "CExportDirDlg.h"
#include "DialogOwner.h"
#include "MonitorIcon.h"
#include "MonitorTestSupport.h"
#include "UiDriver.h"

using monitortest::TempFolder;

namespace {

// uidriver picks windows by class and title; "#32770" is the standard dialog class, used by both
// the dialog and its message box.
const char kDialog[] = "window \"#32770\" \"Select Export Directory\" ";
const char kBox[] = "window \"#32770\" \"Corvanelink Export Monitor\" ";
// Follows each reason directly, so the expected text of control 206 is reason + kPlease.
const std::string kPlease =
    "  please update your DOV management system configuration. Please enter the path to your Export "
    "directory, or use 'Browse' to locate your Export directory.";

// ConfigTest supplies user, the per-user configuration values the dialog may write.
class ExportDirDialogTest : public corvtest::ConfigTest {};

TEST_F(ExportDirDialogTest, ShowsTheReasonAndTheDirectory) {
    struct Case {
        ExportDirProblem problem;
        std::string reason;
    } cases[] = {
        {EXPORTDIR_NOT_SET,
         "Your Corvanelink configuration does not specify the Export directory to be used with your DOV "
         "management system;"},
        {EXPORTDIR_MISSING, "The Export Directory specified by your Corvanelink configuration does not exist;"},
        {EXPORTDIR_NOT_WRITABLE,
         "Your Corvanelink configuration specifies an Export directory that is inaccessible for writing;"},
    };
    for (const Case& c : cases) {
        // Reads control 206 (the reason) and control 204 (the directory), then closes the dialog
        // from its system menu.
        corvtest::UiDriver driver(std::string(kDialog) + "text 206 text 204 sysclose gone");
        CExportDirDlg dialog(c.problem, "C:\\Some Dir\\");
        EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL) << "closed by its system menu";
        ASSERT_EQ(driver.Finish(), 0);
        ASSERT_EQ(driver.lines().size(), 4u);
        EXPECT_EQ(driver.lines()[1], "text 206 " + c.reason + kPlease);
        // uidriver prints each backslash doubled, so "C:\Some Dir\" reads back with four
        // backslashes in the literal.
        EXPECT_EQ(driver.lines()[2], "text 204 C:\\\\Some Dir\\\\");
        // Closing without OK writes no ExportDir.
        EXPECT_FALSE(user.Has("ExportDir"));
    }
}

TEST_F(ExportDirDialogTest, RefusesEmptyAndMissingThenWritesTheFolderWithBackslash) {
    TempFolder folder;
    const std::string entered = folder.path().substr(0, folder.path().size() - 1);  // without the "\"
    const std::string missing = folder.path() + "missing";
    // There are three OKs. An empty entry and then a missing folder each raise the box, which
    // Return dismisses, and focus returns to 204 before the next entry. The third entry, an
    // existing folder without its backslash, is accepted.
    corvtest::UiDriver driver(std::string(kDialog) + "settext 204 \"\" click 1 " + kBox + "text -1 key return gone " +
                              kDialog + "focus settext 204 \"" + missing + "\" click 1 " + kBox +
                              "text -1 key return gone " + kDialog + "focus settext 204 \"" + entered +
                              "\" click 1 gone");
    CExportDirDlg dialog(EXPORTDIR_MISSING, "C:\\nowhere\\");
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    ASSERT_EQ(driver.Finish(), 0);
    const std::vector<std::string>& lines = driver.lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], "text -1 Please enter your Export directory");
    EXPECT_EQ(lines[5], "focus 204") << "back in the directory's field";
    EXPECT_EQ(lines[7], "text -1 The directory entered does not exist");
    EXPECT_EQ(lines[10], "focus 204");

    auto value = user.Get("ExportDir");
    EXPECT_EQ(value.first, static_cast<DWORD>(REG_EXPAND_SZ));
    // Saved as REG_EXPAND_SZ with the trailing backslash added back, since folder.path() ends in
    // "\".
    EXPECT_EQ(user.GetText("ExportDir"), folder.path());
}

TEST_F(ExportDirDialogTest, KeepsTheTrailingBackslashOfAnEntry) {
    TempFolder folder;
    // A quoted argument's trailing backslash is doubled for the driver's command line.
    corvtest::UiDriver driver(std::string(kDialog) + "settext 204 \"" + folder.path() + "\\\" click 1 gone");
    CExportDirDlg dialog(EXPORTDIR_NOT_SET, "");
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    ASSERT_EQ(driver.Finish(), 0);
    EXPECT_EQ(user.Get("ExportDir").first, static_cast<DWORD>(REG_EXPAND_SZ));
    // An entry that already ends in a backslash is stored with exactly one.
    EXPECT_EQ(user.GetText("ExportDir"), folder.path()) << "one backslash, not two";
}

TEST_F(ExportDirDialogTest, BrowseFillsInTheChosenFolder) {
    const char kBrowser[] = "window \"#32770\" \"Browse for Folder\" ";
    // The browser opens twice. The first time it is cancelled with button 2, which must leave the
    // field alone; the second time it is confirmed with button 1, which fills the field. The
    // dialog is then accepted.
    corvtest::UiDriver driver(std::string(kDialog) + "click 205 " + kBrowser + "text 14146 click 2 gone " + kDialog +
                              "text 204 click 205 " + kBrowser + "click 1 gone " + kDialog + "text 204 click 1 gone");
    CExportDirDlg dialog(EXPORTDIR_MISSING, "C:\\start");
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    ASSERT_EQ(driver.Finish(), 0);
    const std::vector<std::string>& lines = driver.lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "text 14146 Select Export Folder") << "the browser's title";
    EXPECT_EQ(lines[5], "text 204 C:\\\\start") << "cancelled: the entry stays";
    // Only the prefix is certain; the folder depends on what the browser has selected.
    ASSERT_EQ(lines[9].rfind("text 204 ", 0), 0u);
    // The folder the browser returned (Wine's folder browser answers with the selected tree item),
    // as typed into the field: uidriver prints each backslash doubled.
    std::string chosen;
    // i starts at 9, the length of "text 204 ", not the line index. The character after each
    // backslash is skipped, so the printed "C:\\x" yields "C:\x".
    for (size_t i = 9; i < lines[9].size(); ++i) {
        chosen += lines[9][i];
        if (lines[9][i] == '\\') ++i;
    }
    ASSERT_FALSE(chosen.empty());
    // Must differ from the starting entry, which shows that the browser's choice replaced it.
    EXPECT_NE(chosen, "C:\\start");
    EXPECT_EQ(user.Get("ExportDir").first, static_cast<DWORD>(REG_EXPAND_SZ));
    // The chosen folder is stored with a backslash appended.
    EXPECT_EQ(user.GetText("ExportDir"), chosen + "\\") << "written with a trailing backslash";
}

TEST_F(ExportDirDialogTest, IsCentredOnItsOwnerWithTheProgramIconAndEndsOnOtherCommands) {
    // Each of these commands ends DoModal with its own id and writes nothing.
    for (WORD id : {static_cast<WORD>(IDCANCEL), static_cast<WORD>(IDABORT), static_cast<WORD>(IDNO)}) {
        // The owner spans 40..640 by 60..460, so its centre is (340, 260); the dialog's centre
        // must match it within 1 pixel.
        corvtest::DialogOwner owner(RECT{40, 60, 640, 460});
        CExportDirDlg dialog(EXPORTDIR_MISSING, "C:\\nowhere\\");
        RECT placed = {};
        HICON big = nullptr, small = nullptr, drag = nullptr;
        // The step runs against the open dialog: it records the placement and the icons, then
        // posts the command that ends the dialog.
        owner.Steps({[&](HWND h) {
            GetWindowRect(h, &placed);
            big = reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_BIG, 0));
            small = reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_SMALL, 0));
            drag = reinterpret_cast<HICON>(SendMessageA(h, WM_QUERYDRAGICON, 0, 0));
            PostMessageA(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        }});
        EXPECT_EQ(id, dialog.DoModal(owner.hwnd())) << id;
        EXPECT_NEAR(340, (placed.left + placed.right) / 2, 1);
        EXPECT_NEAR(260, (placed.top + placed.bottom) / 2, 1);
        ASSERT_NE(nullptr, MonitorIcon(true));  // icon 103: this program carries RzLaunch's resources
        // The big and drag icons must be the program's large icon, and the small one its small
        // icon.
        EXPECT_EQ(MonitorIcon(true), big);
        EXPECT_EQ(MonitorIcon(false), small);
        EXPECT_EQ(MonitorIcon(true), drag);
        EXPECT_FALSE(user.Has("ExportDir"));
    }
}

}  // namespace
