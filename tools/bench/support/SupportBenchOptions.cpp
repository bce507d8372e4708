// CorvOpts: from the click on "Save" until the dialog is gone and the next export monitor's window
// is there (the real RzLaunch acknowledging, where it is built; else the test monitor).
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "SavedValue.h"
#include "SupportBench.h"
#include "TestProcess.h"

namespace {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";
const char kCaption[] = "Corvanelink Management Options, Version 4.5.6.7";

// Scans every top-level window with this class and title about once a millisecond until the
// deadline, and always scans at least once even when ms is 0. A pid of 0 accepts any owner. A
// window counts only if its visibility matches its class: "#32770" classes (leading '#') must be
// visible, others hidden. Returns null once ms have passed without a match.
HWND WaitForWindow(const char* className, const char* title, DWORD pid, DWORD ms) {
    const double end = corvbench::NowMs() + ms;
    do {
        HWND hWnd = nullptr;
        while ((hWnd = FindWindowExA(nullptr, hWnd, className, title)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(hWnd, &owner);
            const bool bVisible = IsWindowVisible(hWnd) != FALSE;
            // Dialogs are visible; the monitor's window never is.
            if ((pid == 0 || owner == pid) && bVisible == (className[0] == '#')) return hWnd;
        }
        Sleep(1);
    } while (corvbench::NowMs() < end);
    return nullptr;
}

// Returns the pid that owns the first monitor window found, or 0 when there is none.
DWORD MonitorPid() {
    HWND hWnd = FindWindowA("CORVExportMonitor", "Corvanelink Export Monitor");
    DWORD pid = 0;
    if (hWnd) GetWindowThreadProcessId(hWnd, &pid);
    return pid;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

CORV_SUPPORT_FIGURE(CorvOptsSave, "CorvOpts save until the next monitor's window") {
    const std::string build = corvbench::BuildFolder();
    const std::string options = build + "Client\\CorvOpts.exe";
    std::string monitor = build + "Client\\monitor\\RzLaunch.exe";
    // Picks RzLaunch when it is built and falls back to the test monitor otherwise; the same flag
    // later decides how the last monitor is ended.
    const bool bReal = Exists(monitor);
    if (!bReal) monitor = build + "Client\\options\\tests\\TestMonitor.exe";
    if (!Exists(options) || !Exists(monitor)) {
        printf("CorvOpts.exe or the monitor is not built\n");
        return 1;
    }
    printf("monitor: %s\n", bReal ? "RzLaunch.exe" : "the test monitor (RzLaunch.exe is not built)");
    corvbench::SavedValue product(HKEY_LOCAL_MACHINE, kConfigKey, "DOVProduct", std::string("S"));
    // The launch command names the chosen monitor; the wait for a new monitor window after each
    // save depends on that.
    corvbench::SavedValue launch(HKEY_LOCAL_MACHINE, kConfigKey, "ZEPLaunchCMD", monitor);
    corvbench::SavedValue version(HKEY_CURRENT_USER, kConfigKey, "Version", std::string("4.5.6.7"));
    corvbench::SavedValue minutes(HKEY_CURRENT_USER, kConfigKey, "TimeOutMinutes", DWORD(120));

    // Starts the first monitor detached, so the first run has a monitor to replace; each later run
    // finds the monitor left by the previous save.
    corvtest::Child(monitor.c_str(), "").Detach();
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        // A pid of 0 here, meaning no monitor window within 10 s, ends the figure with 1 after the
        // dialog is opened.
        const DWORD oldMonitor = WaitForWindow("CORVExportMonitor", "Corvanelink Export Monitor", 0, 10000)
                                     ? MonitorPid()
                                     : 0;
        corvtest::Child process(options.c_str(), "");
        // The dialog is looked for only when the child started, and only among windows that child
        // owns.
        HWND dialog = process.started() ? WaitForWindow("#32770", kCaption, process.pid(), 10000) : nullptr;
        if (!dialog || !oldMonitor) {
            printf("run %d: no dialog or no monitor\n", run);
            return 1;
        }
        // Timing starts just before the click. The click is posted rather than sent, so the bench
        // does not wait on the dialog's handling.
        const double start = corvbench::NowMs();
        PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        // A confirmation box may follow the save, and IDOK dismisses it. When none appears, this
        // waits the full 20 s, and that wait is counted in the run's time.
        HWND box = WaitForWindow("#32770", "Corvanelink Options", process.pid(), 20000);
        if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
        process.Wait(20000);
        DWORD newMonitor = 0;
        // Loops until a monitor window exists whose pid differs from the old one, capped at 20 s
        // from the click. On timeout the time (about 20000 ms) is still recorded, with newMonitor
        // left at 0 or the old pid.
        while (corvbench::NowMs() - start < 20000 && ((newMonitor = MonitorPid()) == 0 || newMonitor == oldMonitor))
            Sleep(1);
        times.push_back(corvbench::NowMs() - start);
        printf("run %d: %.0f ms (monitor PID %lu -> %lu)\n", run, times.back(), oldMonitor, newMonitor);
    }
    // With five runs, the index 5 / 2 = 2 after sorting is the third, the median.
    std::sort(times.begin(), times.end());
    printf("CorvOpts Save -> dialog gone and the next monitor's window: median %.0f ms (goal <= 2000 ms)\n",
           times[times.size() / 2]);
    // The last monitor ends: RzLaunch through its launch command (while busy with a line of its
    // own, it refuses another process's "shutdown"), the test monitor on any line.
    if (bReal) {
        corvtest::Child(monitor.c_str(), "shutdown").Wait(20000);
    } else if (HWND hWnd = FindWindowA("CORVExportMonitor", "Corvanelink Export Monitor")) {
        DWORD_PTR reply = 0;
        // The timeout of 5 s with SMTO_ABORTIFHUNG keeps a hung test monitor from blocking the
        // bench's exit.
        SendMessageTimeoutA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("shutdown"), SMTO_ABORTIFHUNG, 5000, &reply);
    }
    return 0;
}
