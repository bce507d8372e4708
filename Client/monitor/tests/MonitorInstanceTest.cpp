// One monitor per user: later instances hand their line over and end, a monitor that does not
// answer is replaced, and windows of the monitor's class in other programs are left alone.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include "MonitorTestSupport.h"
#include "TestFiles.h"

using namespace monitortest;

namespace {

// The upper bound for the whole shutdown exchange, from starting the later instance to both
// processes having ended.
const DWORD kShutdownGoalMs = 9000;

class MonitorInstanceTest : public MonitorTest {};

// A second start with a file line hands the line to the running monitor and exits with 0. The
// monitor keeps the same window and process.
TEST_F(MonitorInstanceTest, SecondInstanceHandsOverAndEndsWithZero) {
    RzLaunch monitor("");
    HWND hWnd = WaitForMonitorWindow();
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(ProcessOfWindow(hWnd), monitor.pid());

    RzLaunch later("somefile.al3");
    EXPECT_EQ(later.Wait(30000), 0);
    EXPECT_TRUE(monitor.Running());
    // Looking the window up by the program's path still gives the first window, so no second
    // monitor window exists.
    EXPECT_EQ(FindMonitorWindow(RzLaunchPathW()), hWnd);
}

TEST_F(MonitorInstanceTest, ShutdownEndsBothWithZero) {
    RzLaunch monitor("");
    ASSERT_NE(WaitForMonitorWindow(), nullptr);

    const DWORD start = GetTickCount();
    RzLaunch later("shutdown");
    EXPECT_EQ(later.Wait(30000), 0);
    // A timeout of 0 only reads the exit code. The monitor must already be gone by the time the
    // later instance has ended.
    EXPECT_EQ(monitor.Wait(0), 0) << "the later instance ends only after the monitor";
    EXPECT_LE(GetTickCount() - start, kShutdownGoalMs);
    EXPECT_EQ(FindMonitorWindow(RzLaunchPathW()), nullptr);
}

// The keyword match ignores case, and with no monitor running the line just ends the process with
// 0.
TEST_F(MonitorInstanceTest, ShutdownWithoutMonitorEndsAtOnceWithoutWindow) {
    RzLaunch alone("SHUTDOWN now");
    EXPECT_EQ(alone.Wait(30000), 0);
    EXPECT_EQ(FindMonitorWindow(RzLaunchPathW()), nullptr);
}

TEST_F(MonitorInstanceTest, WindowClosedFromOutsideEndsTheProcess) {
    RzLaunch monitor("");
    HWND hWnd = WaitForMonitorWindow();
    ASSERT_NE(hWnd, nullptr);
    // A close posted to the window from another process ends the monitor with exit code 0.
    PostMessageA(hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(monitor.Wait(30000), 0);
}

TEST_F(MonitorInstanceTest, TwoStartsAtOnceGiveOneMonitor) {
    RzLaunch first(""), second("");
    HWND hWnd = WaitForMonitorWindow();
    ASSERT_NE(hWnd, nullptr);
    const DWORD pid = ProcessOfWindow(hWnd);
    // The one that did not become the monitor hands over and ends.
    const RzLaunch& other = pid == first.pid() ? second : first;
    ASSERT_TRUE(pid == first.pid() || pid == second.pid());
    EXPECT_EQ(other.Wait(30000), 0);
    // Exactly one window of the monitor's class exists after the race.
    EXPECT_EQ(MonitorClassWindows().size(), 1u);
}

// Suspending the window's thread leaves the monitor unable to acknowledge. The later instance then
// terminates it with MONITOR_KILL_EXIT_CODE. With a file line, the later instance becomes the
// monitor itself. With shutdown, it just ends and leaves no window.
TEST_F(MonitorInstanceTest, HungMonitorIsTerminatedAndTheLaterInstanceRunsTheLine) {
    struct Case {
        const char* line;
        bool laterBecomesMonitor;
    } cases[] = {{"somefile.al3", true}, {"shutdown", false}};
    for (const Case& c : cases) {
        RzLaunch monitor("");
        HWND hWnd = WaitForMonitorWindow();
        ASSERT_NE(hWnd, nullptr);
        // Suspended only once start-up is over (the window mutex released, the own line run).
        ASSERT_EQ(WaitForInputIdle(monitor.handle(), 30000), 0u);
        // The thread that owns the window is the one that answers the later instance's message.
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(hWnd, nullptr));
        ASSERT_NE(thread, nullptr);
        // SuspendThread returns (DWORD)-1 on failure.
        ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));

        RzLaunch later(c.line);
        EXPECT_EQ(monitor.Wait(30000), static_cast<long>(MONITOR_KILL_EXIT_CODE)) << c.line;
        if (c.laterBecomesMonitor) {
            HWND replacement = WaitForMonitorWindow();
            ASSERT_NE(replacement, nullptr);
            EXPECT_EQ(ProcessOfWindow(replacement), later.pid()) << "the later instance became the monitor";
            EXPECT_TRUE(later.Running());
        } else {
            EXPECT_EQ(later.Wait(30000), 0) << "a shutdown request then simply ends";
            EXPECT_EQ(FindMonitorWindow(RzLaunchPathW()), nullptr);
        }
        CloseHandle(thread);
        // Ends the replacement monitor so the next case starts with none running.
        StopMonitors();
    }
}

// Gives the process a DACL that lets everyone look at it and wait for it, but not terminate it.
// Handles opened before (the test's own, from CreateProcess) keep their rights.
bool DenyTermination(DWORD pid) {
    // A buffer of SECURITY_MAX_SID_SIZE bytes fits any SID.
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    // The well-known Everyone SID, which needs no domain.
    if (!CreateWellKnownSid(WinWorldSid, nullptr, sid, &sidSize)) return false;
    // 256 bytes hold the ACL header and its single ACE.
    BYTE aclBuffer[256];
    PACL acl = reinterpret_cast<PACL>(aclBuffer);
    // The only entry allows waiting, reading the security and querying, with PROCESS_TERMINATE
    // left out.
    if (!InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION,
                             SYNCHRONIZE | READ_CONTROL | PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION,
                             sid))
        return false;
    // Replacing a process's DACL needs a handle with WRITE_DAC.
    HANDLE process = OpenProcess(WRITE_DAC, FALSE, pid);
    if (!process) return false;
    // Marking the DACL protected keeps inherited entries from adding rights back.
    const DWORD rc = SetSecurityInfo(process, SE_KERNEL_OBJECT,
                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, acl, nullptr);
    CloseHandle(process);
    if (rc != ERROR_SUCCESS) return false;
    // The DACL is treated as effective only if a new request for terminate rights is now refused.
    HANDLE probe = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (probe) CloseHandle(probe);
    return probe == nullptr;
}

// A hung monitor that also refuses termination is not replaced. The later instance writes a log
// line and ends with 0, and only the monitor's one window remains.
TEST_F(MonitorInstanceTest, MonitorThatCannotBeTerminatedIsNotReplaced) {
    TempFolder logFolder("monitorlog");
    // Points the log at a temporary folder. RzLaunch.log is then read from that same folder.
    user.SetString("LogFile", logFolder.path() + "CorvCli.log");
    RzLaunch monitor("");
    HWND hWnd = WaitForMonitorWindow();
    ASSERT_NE(hWnd, nullptr);
    ASSERT_EQ(WaitForInputIdle(monitor.handle(), 30000), 0u);
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(hWnd, nullptr));
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));
    ASSERT_TRUE(DenyTermination(monitor.pid()));

    RzLaunch later("somefile.al3");
    EXPECT_EQ(later.Wait(30000), 0) << "the later instance ends instead of becoming a second monitor";
    EXPECT_TRUE(monitor.Running());
    EXPECT_EQ(MonitorClassWindows(), std::vector<HWND>{hWnd});
    const std::string log = corvtest::ReadWholeFile(logFolder.path() + "RzLaunch.log");
    EXPECT_NE(log.find("Previous RzLaunch instance PID=" + std::to_string(monitor.pid()) +
                       " did not acknowledge and could not be terminated"),
              std::string::npos)
        << log;

    // The thread is resumed before Kill, which goes through the test's handle opened before the
    // DACL change.
    ResumeThread(thread);
    CloseHandle(thread);
    monitor.Kill();
}

// A window of the monitor's class in another program must not stop a real monitor from starting.
// That program must also receive no WM_SETTEXT and must not be terminated.
TEST_F(MonitorInstanceTest, WindowOfAnotherProgramIsNeverSentToNorTerminated) {
    corvtest::Child squatter("MonitorSquatter.exe", "");
    ASSERT_TRUE(squatter.started());
    HWND hSquatter = nullptr;
    // Polls for up to 500 rounds of 20 ms until the squatter's window exists.
    for (int i = 0; i < 500 && !hSquatter; ++i, Sleep(20)) {
        std::vector<HWND> windows = MonitorClassWindows();
        if (!windows.empty()) hSquatter = windows.front();
    }
    ASSERT_NE(hSquatter, nullptr);

    RzLaunch monitor("");
    HWND hWnd = WaitForMonitorWindow();
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(ProcessOfWindow(hWnd), monitor.pid());
    RzLaunch later("somefile.al3");
    EXPECT_EQ(later.Wait(30000), 0);
    EXPECT_TRUE(monitor.Running());

    PostMessageA(hSquatter, WM_CLOSE, 0, 0);
    // The squatter's exit code is its count of WM_SETTEXT messages, so 0 proves none reached it.
    EXPECT_EQ(squatter.Wait(30000), 0) << "WM_SETTEXT messages the squatter received";
}

}  // namespace
