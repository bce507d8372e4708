// The start-up's pure rules: another user's profile, the log path, the mutex names, and the
// monitor link's program paths and hand-over time-out.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "MonitorLink.h"
#include "MonitorLogPath.h"
#include "MonitorMutex.h"
#include "ProfilePath.h"
#include "RegistrySandbox.h"
#include "TestProcess.h"

namespace {

// The rows pin down the comparison: case and slash direction are ignored and a doubled backslash
// counts as one. A path is another user's only when it lies below the own profile's parent in a
// component other than the own one, so "bobby" counts while "C:\UsersData", the profiles folder
// itself, another drive and the empty path do not.
TEST(ProfilePathTest, OtherUsersProfileByComponentWithoutCase) {
    const char* own = "C:\\Users\\bob";
    struct Case {
        const char* path;
        bool other;
    } cases[] = {
        {"C:\\Users\\alice\\Exports", true},
        {"c:/USERS/alice/", true},
        {"C:\\Users\\bobby\\Exports", true},  // a longer name is not bob's profile
        {"C:\\Users\\bob\\Exports", false},
        {"C:\\USERS\\BOB", false},
        {"C:\\Users\\\\bob\\x", false},
        {"C:\\UsersData\\x", false},  // beside the profiles folder, not below it
        {"C:\\Users", false},
        {"C:\\Users\\", false},
        {"D:\\Exports", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsInOtherUsersProfile(c.path, own), c.other) << c.path;
    // With the own profile at a drive root there is no profiles folder above it, so no path counts
    // as another user's.
    EXPECT_FALSE(IsInOtherUsersProfile("C:\\x\\y", "C:\\")) << "a profile without a parent folder";
}

// The log is always named RzLaunch.log. It goes into the configured log's folder when that folder
// lies below a drive root or a share, else into the application-data folder, which already ends in
// a backslash. An empty setting, "C:\x.log", the drive-relative "C:x.log" and a bare name all fall
// back.
TEST(MonitorLogPathTest, FolderOfConfiguredLogElseApplicationData) {
    const char* appData = "C:\\AppData\\DOV Services\\Corvanelink\\";
    struct Case {
        const char* configured;
        const char* expected;
    } cases[] = {
        {"", "C:\\AppData\\DOV Services\\Corvanelink\\RzLaunch.log"},
        {"C:\\Logs\\CorvCli.log", "C:\\Logs\\RzLaunch.log"},
        {"C:\\Logs\\Deep\\x.txt", "C:\\Logs\\Deep\\RzLaunch.log"},
        {"\\\\server\\share\\x.log", "\\\\server\\share\\RzLaunch.log"},
        {"C:\\x.log", "C:\\AppData\\DOV Services\\Corvanelink\\RzLaunch.log"},  // a drive root only
        {"C:x.log", "C:\\AppData\\DOV Services\\Corvanelink\\RzLaunch.log"},
        {"x.log", "C:\\AppData\\DOV Services\\Corvanelink\\RzLaunch.log"},
    };
    for (const Case& c : cases) EXPECT_STREQ(MonitorLogPath(c.configured, appData), c.expected) << c.configured;
}

// The name keeps the folder's length, with each backslash turned into another character
// ("C:\Users\m" becomes "C:-Users-m"), and the suffix follows directly, so two suffixes give two
// names for one folder.
TEST(MonitorMutexTest, NamesPerFolderCutAndWithoutBackslash) {
    const CStringA folder = "C:\\Users\\me\\AppData\\Roaming\\DOV Services\\Corvanelink\\";
    CStringA window = MonitorMutexName(folder, kWindowMutexSuffix);
    CStringA conversion = MonitorMutexName(folder, kConversionMutexSuffix);
    EXPECT_EQ(window.Left(10), "C:-Users-m");
    EXPECT_EQ(window.Find('\\'), -1);
    EXPECT_EQ(window.Right(static_cast<int>(strlen(kWindowMutexSuffix))), kWindowMutexSuffix);
    // Finding the suffix text exactly at the folder's length shows that no character of the folder
    // was dropped or added.
    EXPECT_EQ(window.Find("RzLMtxWnd"), folder.GetLength());
    EXPECT_EQ(conversion.Find("RzLMtxConvert"), folder.GetLength());
    EXPECT_NE(window, conversion);

    // A 300-character folder gives a 259-character name, so long folders are cut rather than
    // refused.
    CStringA longFolder('x', 300);
    EXPECT_EQ(MonitorMutexName(longFolder, kWindowMutexSuffix).GetLength(), 259);
}

// The folder is the test's own string, which outlives the thread because the test waits for it;
// waitedMs is written by the thread alone.
struct SecondHolder {
    const CStringA* folder;
    HANDLE released;
    DWORD waitedMs;
};

// The constructor blocks until the mutex is free, as the measured wait shows. Exit code 0 needs
// the mutex held and the release event already set when it was got, so getting it early gives 1.
DWORD WINAPI TakeSecond(LPVOID p) {
    SecondHolder* a = static_cast<SecondHolder*>(p);
    const DWORD start = GetTickCount();
    CMonitorMutex second(*a->folder, kWindowMutexSuffix);
    a->waitedMs = GetTickCount() - start;
    return second.IsHeld() && WaitForSingleObject(a->released, 0) == WAIT_OBJECT_0 ? 0 : 1;
}

// The event is set before first.Release, so it is already signalled when the waiter can get the
// mutex. The 300 ms sleep makes the wait measurable, and the 250 ms bound leaves room for the tick
// count's coarse steps.
TEST(MonitorMutexTest, SecondHolderWaitsUntilTheFirstReleases) {
    const CStringA folder = corvtest::UniqueName("MonitorMutexTest").c_str();
    CMonitorMutex first(folder, kWindowMutexSuffix);
    ASSERT_TRUE(first.IsHeld());
    HANDLE released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SecondHolder args = {&folder, released, 0};
    HANDLE thread = CreateThread(nullptr, 0, TakeSecond, &args, 0, nullptr);
    Sleep(300);
    SetEvent(released);
    first.Release();
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    // Starting at 2 keeps a failed GetExitCodeThread from reading as success.
    DWORD code = 2;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u) << "the second holder got the mutex only after the first released it";
    EXPECT_GE(args.waitedMs, 250u);
    CloseHandle(thread);
    CloseHandle(released);
}

class MonitorLinkTest : public corvtest::ConfigTest {};

// The program is really created, with blanks in its folder and name, because an unquoted command
// line is resolved against existing files. The whole "...\Rz Launch.exe" is found, a path that
// does not exist is cut at its first blank, and an unclosed quote takes the rest of the line.
TEST_F(MonitorLinkTest, ProgramOfCommandLine) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string dir = std::string(folder) + corvtest::UniqueName("prog dir") + "\\";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    const std::string program = dir + "Rz Launch.exe";
    HANDLE file = CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    const std::wstring wide(program.begin(), program.end());

    EXPECT_EQ(ProgramOfCommandLine(("\"" + program + "\" shutdown").c_str()), wide);
    EXPECT_EQ(ProgramOfCommandLine(("  " + program + " -x y").c_str()), wide) << "unquoted with blanks";
    EXPECT_EQ(ProgramOfCommandLine(program.c_str()), wide);
    EXPECT_EQ(ProgramOfCommandLine("C:\\nowhere\\RzLaunch.exe shutdown"), L"C:\\nowhere\\RzLaunch.exe");
    EXPECT_EQ(ProgramOfCommandLine("\"C:\\open quote"), L"C:\\open quote");
    EXPECT_EQ(ProgramOfCommandLine(""), L"");
    EXPECT_EQ(ProgramOfCommandLine(nullptr), L"");

    // The comparison ignores case but not length, and an empty path matches nothing here.
    EXPECT_TRUE(SameProgramPath(wide, std::wstring(wide.begin(), wide.end())));
    std::wstring upper = wide;
    CharUpperW(&upper[0]);
    EXPECT_TRUE(SameProgramPath(wide, upper));
    EXPECT_FALSE(SameProgramPath(wide, wide + L"x"));
    EXPECT_FALSE(SameProgramPath(wide, L""));
    EXPECT_TRUE(SameProgramPath(OwnProgramPath(), OwnProgramPath()));

    DeleteFileA(program.c_str());
    RemoveDirectoryA(dir.c_str());
}

// In these rows only a per-user REG_DWORD overrides the argument: 250 replaces both 10000 and
// 5000, while 0, the string "250" and a machine value leave the argument in force.
TEST_F(MonitorLinkTest, AckTimeoutFromTheTestSettingOnly) {
    EXPECT_EQ(MonitorAckTimeoutMs(kMonitorAckTimeoutMs), 10000u);
    user.SetDWORD(kMonitorAckTimeoutValue, 250);
    EXPECT_EQ(MonitorAckTimeoutMs(kMonitorAckTimeoutMs), 250u);
    EXPECT_EQ(MonitorAckTimeoutMs(5000), 250u);
    user.SetDWORD(kMonitorAckTimeoutValue, 0);
    EXPECT_EQ(MonitorAckTimeoutMs(5000), 5000u);
    user.SetString(kMonitorAckTimeoutValue, "250");
    EXPECT_EQ(MonitorAckTimeoutMs(5000), 5000u) << "a string is not the setting";
    machine.SetDWORD(kMonitorAckTimeoutValue, 250);
    EXPECT_EQ(MonitorAckTimeoutMs(5000), 5000u) << "a per-user value only";
}

// Registering the monitor's class and title in the test program shows that the search also checks
// the owning program. The window is found for this program's path, not for another RzLaunch.exe,
// and no longer once destroyed.
TEST(MonitorWindowFindTest, SkipsWindowsOfOtherPrograms) {
    // A window of the class and title in this (test) program is not RzLaunch's.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kMonitorWindowClass;
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND own = CreateWindowExA(0, kMonitorWindowClass, kMonitorWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(FindMonitorWindow(OwnProgramPath()), own) << "this program's own window counts";
    EXPECT_EQ(FindMonitorWindow(L"C:\\elsewhere\\RzLaunch.exe"), nullptr);
    EXPECT_TRUE(SameProgramPath(ProgramOfWindow(own), OwnProgramPath()));
    DestroyWindow(own);
    UnregisterClassA(kMonitorWindowClass, wc.hInstance);
    EXPECT_EQ(FindMonitorWindow(OwnProgramPath()), nullptr);
}

}  // namespace
