// A save stops the export monitor and starts it again through the launch command. The peer is the
// test monitor (TestMonitor.exe beside this program, see its header), which logs its start, the
// command it received, its acknowledgement and its exit.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MonitorTestSupport.h"
#include "OptionsTestSupport.h"

namespace optstest {
namespace {

// The class and title by which MonitorPids finds monitor windows.
const char kMonitorClass[] = "CORVExportMonitor";
const char kMonitorTitle[] = "Corvanelink Export Monitor";

// Read in binary, so ReadMonitorLog must strip the carriage returns itself; a missing file reads
// as empty.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One line of the test monitor's log.
struct LogLine {
    DWORD pid;
    std::string event;
    unsigned long long ms;
    std::string detail;
};

// Each line is "pid event ms detail". For example, "4242 received 5000 shutdown" gives pid 4242,
// event "received", ms 5000 and detail "shutdown". The detail is the rest of the line without its
// first space. A line that does not parse is still added, with zeros where fields failed.
std::vector<LogLine> ReadMonitorLog(const std::string& path) {
    std::vector<LogLine> lines;
    std::istringstream in(ReadFileText(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        LogLine entry{};
        fields >> entry.pid >> entry.event >> entry.ms;
        std::getline(fields, entry.detail);
        if (!entry.detail.empty() && entry.detail[0] == ' ') entry.detail.erase(0, 1);
        lines.push_back(entry);
    }
    return lines;
}

// The index of the first line of this process with this event, or -1.
int Find(const std::vector<LogLine>& log, DWORD pid, const char* event) {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].pid == pid && log[i].event == event) return static_cast<int>(i);
    return -1;
}

// The monitor windows' process ids.
std::vector<DWORD> MonitorPids() {
    std::vector<DWORD> pids;
    HWND hWnd = nullptr;
    while ((hWnd = FindWindowExA(nullptr, hWnd, kMonitorClass, kMonitorTitle)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        pids.push_back(pid);
    }
    return pids;
}

// Ends the processes of every monitor window, except these.
void EndMonitors(std::initializer_list<DWORD> spared = {}) {
    for (DWORD pid : MonitorPids()) {
        if (std::find(spared.begin(), spared.end(), pid) != spared.end()) continue;
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
            TerminateProcess(h, 99);
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
    }
}

// Polls every 50 ms until a monitor window of that process exists, and returns false after ms.
bool WaitForMonitorOf(DWORD pid, DWORD ms = 10000) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        for (DWORD p : MonitorPids())
            if (p == pid) return true;
        Sleep(50);
    }
    return false;
}

// A monitor the test started itself (the first instance), ended at the end when still running.
class StartedMonitor {
public:
    // The program is quoted in the command line so that a path with spaces stays one argument.
    // When the start fails, the handle stays null and the pid 0, and WaitForMonitorOf on it fails
    // the test.
    StartedMonitor(const std::string& program, const std::string& arguments) {
        std::string command = "\"" + program + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            // Only the process handle is needed, by ExitCode and EndMs.
            CloseHandle(info.hThread);
            m_process = info.hProcess;
            m_pid = info.dwProcessId;
        }
    }
    ~StartedMonitor() {
        if (!m_process) return;
        TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 10000);
        CloseHandle(m_process);
    }
    StartedMonitor(const StartedMonitor&) = delete;
    StartedMonitor& operator=(const StartedMonitor&) = delete;

    DWORD pid() const { return m_pid; }
    HANDLE handle() const { return m_process; }
    // The exit code, or -1 while it runs.
    long ExitCode(DWORD waitMs = 0) const {
        // With the default of 0 it only checks, so a running monitor gives -1 at once.
        if (WaitForSingleObject(m_process, waitMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<long>(code);
    }
    // When it ended, in the log's milliseconds.
    unsigned long long EndMs() const {
        FILETIME created, ended, kernel, user;
        GetProcessTimes(m_process, &created, &ended, &kernel, &user);
        // FILETIME counts 100 ns units, 10,000 to a millisecond; the division turns the end time
        // into milliseconds on the same scale.
        return ((static_cast<unsigned long long>(ended.dwHighDateTime) << 32) | ended.dwLowDateTime) / 10000;
    }

private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

class MonitorRestartTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        m_folder = corvtest::ProgramBeside("");
        m_monitor = corvtest::ProgramBeside("TestMonitor.exe");
        // Names unique to the run keep logs from other runs or earlier tests out of the checks.
        m_log = m_folder + corvtest::UniqueName("monitor") + ".log";
        m_clientLog = m_folder + corvtest::UniqueName("client") + ".log";
        SetEnvironmentVariableA("CORV_TESTMONITOR_LOG", m_log.c_str());
        SetEnvironmentVariableA("CORV_TESTMONITOR_MODE", "ack");
        // Logging on with a log file of its own lets the tests read what CorvOpts logged about the
        // monitor.
        Apply({M("DOVProduct", "A"), U("LogLevel", 1), U("LogFile", m_clientLog)});
    }
    void TearDown() override {
        // Ended before the log files are deleted, so that no monitor is still writing to them.
        EndMonitors();  // those the saves started
        DeleteFileA(m_log.c_str());
        DeleteFileA(m_clientLog.c_str());
        // Cleared so that the test monitor settings do not reach processes started after this
        // test.
        SetEnvironmentVariableA("CORV_TESTMONITOR_LOG", nullptr);
        SetEnvironmentVariableA("CORV_TESTMONITOR_MODE", nullptr);
        SetEnvironmentVariableA("CORV_TESTMONITOR_SLOW_MS", nullptr);
    }

    // Opens CorvOpts and saves without changing anything; the lines of the drive.
    std::vector<std::string> Save(bool bInheritHandles = false) {
        OptionsProgram program(bInheritHandles);
        // Clicks OK (1) on the options dialog, which saves, then confirms the "Save Complete" box
        // with OK.
        const auto lines =
            program.Drive(Window(kCaption) + "click 1 " + Window(kOptionsCaption) + "text -1 click 1", 30000);
        EXPECT_EQ("Save Complete", Reading(lines, "text -1")) << Joined(lines);
        EXPECT_EQ(0, program.Wait());
        return lines;
    }
    // The monitor windows running other than these, once there is one (or waitMs passed): the
    // monitor that a save started opens its window a moment after CorvOpts has ended.
    static std::vector<DWORD> NewMonitors(std::initializer_list<DWORD> known, DWORD waitMs = 10000) {
        std::vector<DWORD> found;
        for (DWORD waited = 0;; waited += 50) {
            for (DWORD pid : MonitorPids())
                if (std::find(known.begin(), known.end(), pid) == known.end()) found.push_back(pid);
            if (!found.empty() || waited >= waitMs) return found;
            Sleep(50);
        }
    }

    std::string m_folder, m_monitor, m_log, m_clientLog;
};

// The test monitor's mode and its CORV_TESTMONITOR_SLOW_MS value, with the exit code expected of
// the old monitor after the save.
struct StopCase {
    const char* mode;
    const char* slowMs;
    long exitCode;
};

TEST_F(MonitorRestartTest, StopsTheMonitorAndStartsTheNextOneAfterItEnded) {
    // The slowexit delays of 1,500 and 8,000 ms fall either side of the 5,000 ms the shutdown
    // waits after an acknowledgement. The nonzero exit codes are the cases the else branch checks
    // as terminated.
    const StopCase cases[] = {
        {"ack", "", 0},
        {"slowexit", "1500", 0},
        {"slowexit", "8000", 170},
        {"hang", "", 170},
        {"wrong", "", 170},
    };
    // The launch command names the test monitor, so the monitor the save starts again is one the
    // test can read.
    machine.SetString("ZEPLaunchCMD", m_monitor);
    for (const StopCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.slowMs);
        // An empty value for the cases that do not use a delay.
        SetEnvironmentVariableA("CORV_TESTMONITOR_SLOW_MS", c.slowMs);
        StartedMonitor old(m_monitor, c.mode);
        ASSERT_TRUE(WaitForMonitorOf(old.pid()));

        Save();
        EXPECT_EQ(c.exitCode, old.ExitCode(1000));
        // The old monitor has ended by now, so every monitor window found belongs to the one the
        // save started.
        const std::vector<DWORD> started = NewMonitors({});
        ASSERT_EQ(1u, started.size()) << "the next monitor runs";
        const auto log = ReadMonitorLog(m_log);
        const int received = Find(log, old.pid(), "received");
        const int next = Find(log, started[0], "start");
        ASSERT_GE(received, 0);
        // Exactly one "received" line: after its single shutdown the old monitor is not found
        // again.
        EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [&](const LogLine& l) {
                      return l.pid == old.pid() && l.event == "received";
                  })) << "one shutdown";
        EXPECT_EQ("shutdown", log[received].detail);
        ASSERT_GT(next, received);
        if (c.exitCode == 0) {
            // Log order shows the sequence: the old monitor's exit line comes before the next
            // one's start.
            EXPECT_GT(next, Find(log, old.pid(), "exit")) << "the old monitor ended before the next one started";
            EXPECT_GE(Find(log, old.pid(), "exit"), 0);
        } else {
            EXPECT_EQ(-1, Find(log, old.pid(), "exit")) << "terminated";
            // A terminated monitor writes no exit line, so the process end time is compared
            // instead. The 20 ms allows for the two clocks being read at different moments.
            EXPECT_GE(log[next].ms + 20, old.EndMs()) << "terminated before the next one started";
        }
        // Cleared after every case, so the next case's NewMonitors and Find see only its own
        // monitors.
        EndMonitors();
        DeleteFileA(m_log.c_str());
    }
}

TEST_F(MonitorRestartTest, LeavesWindowsOfOtherProgramsAlone) {
    const std::string foreignProgram = m_folder + "ForeignMonitor.exe";
    // A copy of the same program under another name opens a window of the same class and title,
    // but its program path differs from the launch command's.
    ASSERT_TRUE(CopyFileA(m_monitor.c_str(), foreignProgram.c_str(), FALSE));
    const std::string folder = m_folder + corvtest::UniqueName("installed");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string rzlaunch = folder + "\\RzLaunch.exe";
    ASSERT_TRUE(CopyFileA(m_monitor.c_str(), rzlaunch.c_str(), FALSE));
    {
        // With a launch command: only its program is stopped.
        machine.SetString("ZEPLaunchCMD", m_monitor);
        // The foreign copy runs in ack mode, so a shutdown sent to it would be acknowledged and
        // logged; no "received" line shows that nothing was sent.
        StartedMonitor foreign(foreignProgram, "ack");
        StartedMonitor own(m_monitor, "ack");
        ASSERT_TRUE(WaitForMonitorOf(foreign.pid()));
        ASSERT_TRUE(WaitForMonitorOf(own.pid()));
        Save();
        EXPECT_EQ(0, own.ExitCode(1000));
        EXPECT_EQ(-1, foreign.ExitCode()) << "not terminated";
        EXPECT_EQ(-1, Find(ReadMonitorLog(m_log), foreign.pid(), "received")) << "nothing sent";
        // The foreign monitor is excluded; the one new monitor is the one the save started again.
        EXPECT_EQ(1u, NewMonitors({foreign.pid()}).size());
        // Without a launch command: a program named RzLaunch.exe is the monitor; nothing is started.
        machine.SetString("ZEPLaunchCMD", "");
        StartedMonitor named(rzlaunch, "ack");
        ASSERT_TRUE(WaitForMonitorOf(named.pid()));
        // Ends the monitor the previous save started, so the RzLaunch.exe copy is the only
        // candidate.
        EndMonitors({foreign.pid(), named.pid()});
        Save();
        EXPECT_EQ(0, named.ExitCode(1000));
        EXPECT_EQ(-1, foreign.ExitCode());
        EXPECT_TRUE(NewMonitors({foreign.pid()}, 2000).empty()) << "nothing started";
    }
    const std::string clientLog = ReadFileText(m_clientLog);
    // The log line quotes the foreign program's path, which ends in ForeignMonitor.exe.
    EXPECT_NE(std::string::npos, clientLog.find("ForeignMonitor.exe', not the export monitor")) << clientLog;
    DeleteFileA(foreignProgram.c_str());
    DeleteFileA(rzlaunch.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(MonitorRestartTest, StartsTheLaunchCommandAsWritten) {
    const std::string spaced = m_folder + corvtest::UniqueName("mon dir");
    ASSERT_TRUE(CreateDirectoryA(spaced.c_str(), nullptr));
    const std::string spacedProgram = spaced + "\\TestMonitor.exe";
    ASSERT_TRUE(CopyFileA(m_monitor.c_str(), spacedProgram.c_str(), FALSE));
    // An unquoted command with a space in its path must run as a whole path with no arguments. A
    // quoted one passes the rest exactly, inner quotes included.
    const struct {
        std::string command;
        const char* arguments;
    } cases[] = {
        {spacedProgram, "args="},
        {"\"" + m_monitor + "\" ack --extra \"two words\"", "args=ack --extra \"two words\""},
    };
    // An inheritable handle of CorvOpts must not reach the monitor it starts.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // Save(true) lets CorvOpts inherit this event. The test monitor reports through inherited=
    // whether the handle value passed in the environment is valid in it, and 0 is expected.
    HANDLE probe = CreateEventA(&inherit, TRUE, FALSE, nullptr);
    SetEnvironmentVariableA("CORV_TESTMONITOR_PROBE", std::to_string(reinterpret_cast<UINT_PTR>(probe)).c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        machine.SetString("ZEPLaunchCMD", c.command);
        Save(true);
        const std::vector<DWORD> started = NewMonitors({});
        ASSERT_EQ(1u, started.size());
        const auto log = ReadMonitorLog(m_log);
        const int start = Find(log, started[0], "start");
        ASSERT_GE(start, 0);
        EXPECT_EQ(std::string(c.arguments) + " inherited=0", log[start].detail);
        EndMonitors();
        DeleteFileA(m_log.c_str());
    }
    SetEnvironmentVariableA("CORV_TESTMONITOR_PROBE", nullptr);
    CloseHandle(probe);

    // A program that cannot be started is logged, without a box.
    machine.SetString("ZEPLaunchCMD", spaced + "\\missing\\RzLaunch.exe");
    Save();
    // Save still expects the "Save Complete" box alone, so a failed start shows no box.
    EXPECT_TRUE(NewMonitors({}, 2000).empty());
    const std::string clientLog = ReadFileText(m_clientLog);
    EXPECT_NE(std::string::npos, clientLog.find("COptionDlg::StartRzLaunch CreateProcess failed; error = ")) << clientLog;
    DeleteFileA(spacedProgram.c_str());
    RemoveDirectoryA(spaced.c_str());
}

TEST_F(MonitorRestartTest, TheExportMonitorAcknowledgesAndComesBack) {
    corvtest::SavedKeyTree published{HKEY_CURRENT_USER, "Software\\DOV"};
    monitortest::TempFolder exportDir;
    user.SetString("ExportDir", exportDir.path());
    machine.SetString("ZEPLaunchCMD", monitortest::RzLaunchPath());
    monitortest::RzLaunch first("");
    ASSERT_TRUE(monitortest::WaitForMonitorWindow());
    // Lets the first RzLaunch finish starting up before the save sends it the shutdown.
    WaitForInputIdle(first.handle(), 10000);

    Save();
    EXPECT_EQ(0, first.Wait(10000)) << "acknowledged and ended by itself";
    const std::vector<DWORD> next = NewMonitors({first.pid()});
    ASSERT_EQ(1u, next.size()) << "the next RzLaunch has its window";
    // The window belongs to a new process, not the first one still running.
    EXPECT_NE(first.pid(), next[0]);
}

// HKEY_CURRENT_USER "Software\DOV Services" replaced, for one test, by an empty volatile key, so
// that the configuration key cannot be created beneath it; put back afterwards.
class VolatileCompanyKey {
public:
    VolatileCompanyKey() {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, corvtest::kCompanyKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
            m_existed = true;
            m_snapshot = corvtest::KeySnapshot::Read(hKey);
            RegCloseKey(hKey);
        }
        // RegDeleteTreeA removes the subkeys and values but leaves the key itself, so the key is
        // deleted afterwards.
        RegDeleteTreeA(HKEY_CURRENT_USER, corvtest::kCompanyKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, corvtest::kCompanyKey);
        // A volatile key accepts only volatile subkeys, so the save's creation of the non-volatile
        // configuration key fails.
        m_rc = RegCreateKeyExA(HKEY_CURRENT_USER, corvtest::kCompanyKey, 0, nullptr, REG_OPTION_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        if (m_rc == ERROR_SUCCESS) RegCloseKey(hKey);
    }
    ~VolatileCompanyKey() {
        RegDeleteTreeA(HKEY_CURRENT_USER, corvtest::kCompanyKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, corvtest::kCompanyKey);
        // A key that did not exist before the test is left absent.
        if (!m_existed) return;
        HKEY hKey = nullptr;
        // Recreated non-volatile, with its values and subkeys written back from the snapshot.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, corvtest::kCompanyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                            nullptr) != ERROR_SUCCESS)
            return;
        m_snapshot.Write(hKey);
        RegCloseKey(hKey);
    }
    VolatileCompanyKey(const VolatileCompanyKey&) = delete;
    VolatileCompanyKey& operator=(const VolatileCompanyKey&) = delete;
    long rc() const { return m_rc; }

private:
    bool m_existed = false;
    corvtest::KeySnapshot m_snapshot;
    long m_rc = ERROR_SUCCESS;
};

TEST_F(MonitorRestartTest, AFailedWriteIsReportedAndTheMonitorStillRestarts) {
    machine.SetString("Version", kVersion);
    machine.SetString("ZEPLaunchCMD", m_monitor);
    StartedMonitor old(m_monitor, "ack");
    ASSERT_TRUE(WaitForMonitorOf(old.pid()));
    VolatileCompanyKey volatileKey;
    ASSERT_EQ(ERROR_SUCCESS, volatileKey.rc());
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_CHILD_MUST_BE_VOLATILE, RegCreateKeyExA(HKEY_CURRENT_USER, corvtest::kConfigKey, 0, nullptr,
                                                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                                                            nullptr))
        << "measured under Wine: a non-volatile key cannot be made under a volatile one";

    OptionsProgram program;
    // Sets 121 minutes and saves with OK, confirms the error box, reads the minutes field to show
    // the dialog is still open, then closes it with 2.
    const auto lines = program.Drive(Window(kCaption) + "settext 210 121 click 1 " + Window(kErrorCaption) +
                                     "text -1 click 1 gone " + Window(kCaption) + "text 210 click 2 gone", 30000);
    // The error text starts with the save failure and carries the failed create's error code.
    EXPECT_EQ(0u, Reading(lines, "text -1").find("The settings could not be saved.\\n error = 1021: ")) << Joined(lines);
    EXPECT_EQ("121", Reading(lines, "text 210")) << "the dialog stays open";
    EXPECT_EQ(0, program.Wait());
    // The old monitor was stopped by the save even though the write failed.
    EXPECT_EQ(0, old.ExitCode(1000));
    EXPECT_EQ(1u, NewMonitors({}).size()) << "the monitor is still restarted";
}

}  // namespace
}  // namespace optstest
