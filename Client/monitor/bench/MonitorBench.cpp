// monitor_bench's main: the configuration the monitor runs under (product 'A', an export
// directory of the run's own; put back afterwards) and the figures in name order.
#include "MonitorBench.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "MonitorLink.h"
#include "SavedValue.h"

namespace monitorbench {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";

namespace {

// A function-local static is built on first use, so AddFigure calls from other files' static
// initializers find it ready whatever the initialization order. The map keeps names sorted, which
// gives the run its name order.
std::map<std::string, Figure>& Figures() {
    static std::map<std::string, Figure> figures;
    return figures;
}

}  // namespace

// A second figure with the same name replaces the first. Returning true lets the call initialize a
// static bool in CORV_MONITOR_FIGURE.
bool AddFigure(const char* name, Figure figure) {
    Figures()[name] = figure;
    return true;
}

HANDLE StartRzLaunch(const std::string& line) {
    // The quoted path becomes argv[0]. CreateProcessA may write into its command line, so a
    // writable buffer is passed rather than a literal.
    std::string command = "\"" + RzLaunchPath() + "\" " + line;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(RzLaunchPath().c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return nullptr;
    // The caller owns the returned process handle and must close it.
    CloseHandle(info.hThread);
    return info.hProcess;
}

HWND WaitForIdleMonitor(HANDLE process, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND hWnd = FindMonitorWindow(RzLaunchPathW())) {
            WaitForInputIdle(process, ms);
            return hWnd;
        }
        // Each round waits up to 20 ms on the process. This paces the polling, and a process that
        // has already ended returns null at once.
        if (GetTickCount() - start >= ms || WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return nullptr;
    }
}

void StopMonitor() {
    // Each round ends at most one monitor window; there are up to five rounds, stopping as soon as
    // none is found.
    for (int round = 0; round < 5; ++round) {
        HWND hWnd = FindMonitorWindow(RzLaunchPathW());
        if (!hWnd) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        // An unacknowledged "shutdown", or a process still alive after 9 s, leads to termination;
        // without a process handle, an acknowledgement is enough.
        if (SendMonitorCommand(hWnd, "shutdown", 5000) != MonitorReply::Acknowledged ||
            (process && WaitForSingleObject(process, 9000) != WAIT_OBJECT_0))
            TerminateMonitor(hWnd, 5000);
        if (process) CloseHandle(process);
    }
}

std::string RunFolder(const char* stem) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    char name[64];
    _snprintf(name, sizeof name, "%s-%lu\\", stem, GetCurrentProcessId());
    // _snprintf leaves no terminator when the name fills the buffer, so one is set here.
    name[sizeof name - 1] = 0;
    std::string folder = std::string(temp) + name;
    // Failure, for example when the folder already exists, is ignored.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Rounded nearest rank: for 1000 samples, 0.95 gives 0.95 × 999 + 0.5 = 949.55, so index 949;
    // 0.5 gives index 500.
    size_t index = static_cast<size_t>(fraction * double(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

}  // namespace monitorbench

int main(int argc, char** argv) {
    using corvbench::SavedValue;
    const std::string exportDir = monitorbench::RunFolder("monitor_bench");
    SavedValue product(HKEY_CURRENT_USER, monitorbench::kConfigKey, "DOVProduct", std::string("A"));
    SavedValue dir(HKEY_CURRENT_USER, monitorbench::kConfigKey, "ExportDir", exportDir);
    // A monitor left running would take every hand-over, so it is ended before the first figure.
    monitorbench::StopMonitor();
    int result = 0;
    for (const auto& figure : monitorbench::Figures()) {
        // An argument runs only the figures whose names contain it.
        if (argc > 1 && figure.first.find(argv[1]) == std::string::npos) continue;
        printf("== %s\n", figure.first.c_str());
        fflush(stdout);
        // The last non-zero figure result becomes the exit code.
        if (int rc = figure.second()) result = rc;
        monitorbench::StopMonitor();
    }
    // RemoveDirectoryA removes only an empty folder.
    RemoveDirectoryA(exportDir.c_str());
    return result;
}
