#include "ShutdownExportMonitor.h"

#include <windows.h>

#include <atlstr.h>

#include <set>
#include <string>

#include "LaunchCommand.h"
#include "MonitorLink.h"
#include "RzUtils.h"
#include "ScopedHandle.h"

namespace {

const CorvLogLevel kLogError = 0x00000008;
const CorvLogLevel kLogInfo = 0x10000008;
const int kMaxAttempts = 5;
const UINT kShutdownTimeoutMs = 5000;
const DWORD kExitWaitMs = 5000;
// A terminated process ends at once; the bound only keeps a broken system from hanging the dialog.
const DWORD kTerminatedWaitMs = 10000;

// A path of the ANSI code page, as the monitor link compares paths.
std::wstring WidePath(const CStringA& path) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.GetString(), path.GetLength(), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, path.GetString(), path.GetLength(), &wide[0], n);
    return wide;
}

CStringA AnsiPath(const std::wstring& path) {
    const int n = WideCharToMultiByte(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string ansi(static_cast<size_t>(n), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), &ansi[0], n, nullptr, nullptr);
    return CStringA(ansi.c_str());
}

// The program whose windows are the monitor: the launch command's program; without a launch
// command, any program file named "RzLaunch.exe".
class ExpectedMonitor {
public:
    ExpectedMonitor() : m_launch(ReadLaunchCommand()) {
        if (!m_launch.program.IsEmpty()) m_program = WidePath(m_launch.program);
    }

    bool Runs(const std::wstring& image) const {
        if (image.empty()) return false;
        if (!m_program.empty()) return SameProgramPath(image, m_program);
        const size_t slash = image.rfind(L'\\');
        const std::wstring name = slash == std::wstring::npos ? image : image.substr(slash + 1);
        const std::wstring expected = L"RzLaunch.exe";
        return CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), expected.c_str(),
                                    static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
    }
    CStringA Description() const { return m_launch.program.IsEmpty() ? CStringA("RzLaunch.exe") : m_launch.program; }

private:
    LaunchCommand m_launch;
    std::wstring m_program;
};

// The first monitor window of the expected program, with its process opened (before anything is
// sent to it, so that the process checked is the one stopped). Other programs' windows of the
// monitor's class and title are logged once and skipped.
HWND FindOwnMonitor(const ExpectedMonitor& expected, std::set<HWND>* pForeign, CScopedHandle* pProcess) {
    HWND hWnd = nullptr;
    while ((hWnd = FindWindowExA(nullptr, hWnd, kMonitorWindowClass, kMonitorWindowTitle)) != nullptr) {
        DWORD processId = 0;
        GetWindowThreadProcessId(hWnd, &processId);
        if (processId == 0) continue;
        CScopedHandle process(
            OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        DWORD ownerNow = 0;
        // The window must still belong to the process opened (its id cannot have been reused
        // while the window lived).
        if (!process.IsValid() || !GetWindowThreadProcessId(hWnd, &ownerNow) || ownerNow != processId) continue;
        const std::wstring image = ProgramOfProcess(process.Get());
        if (expected.Runs(image)) {
            *pProcess = std::move(process);
            return hWnd;
        }
        if (pForeign->insert(hWnd).second)
            RzUtilsLog(kLogError,
                       "ShutdownExportMonitor: a window of the export monitor's class and title in PID=%lu runs '%s', "
                       "not the export monitor '%s'; left alone",
                       processId, AnsiPath(image).GetString(), expected.Description().GetString());
    }
    return nullptr;
}

void Terminate(HANDLE hProcess, DWORD processId, const char* pszWhy) {
    RzUtilsLog(kLogInfo, "ShutdownExportMonitor: export monitor PID=%lu %s; terminating it", processId, pszWhy);
    TerminateProcess(hProcess, MONITOR_KILL_EXIT_CODE);
    WaitForSingleObject(hProcess, kTerminatedWaitMs);
}

}  // namespace

void ShutdownExportMonitor() {
    const ExpectedMonitor expected;
    std::set<HWND> foreign;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        CScopedHandle process;
        HWND hWnd = FindOwnMonitor(expected, &foreign, &process);
        if (!hWnd) return;
        const DWORD processId = GetProcessId(process.Get());
        switch (SendMonitorCommand(hWnd, "shutdown", kShutdownTimeoutMs)) {
            case MonitorReply::Acknowledged:
                if (WaitForSingleObject(process.Get(), kExitWaitMs) == WAIT_TIMEOUT)
                    Terminate(process.Get(), processId, "acknowledged but did not end");
                break;
            case MonitorReply::Refused:
                Terminate(process.Get(), processId, "refused the shutdown");
                break;
            case MonitorReply::NoAnswer:
                Terminate(process.Get(), processId, "did not answer the shutdown");
                break;
        }
    }
}
