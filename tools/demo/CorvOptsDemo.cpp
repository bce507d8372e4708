// The option program as a person uses it: CorvOptsDemo starts the export monitor, opens
// CorvOpts.exe, sets the idle time-out to 121 minutes and saves. It prints the per-user
// "TimeOutMinutes" and the monitor's process id before and after the save (the save stops the
// monitor and starts it again), then puts the configuration back and ends the monitor.
#include <windows.h>

#include <cstdio>
#include <string>

#include "SavedValue.h"
#include "TestProcess.h"
#include "UiDriver.h"

namespace {

const char kConfigKey[] = "Software\\DOV Services\\Corvanelink";

DWORD MonitorPid(DWORD waitMs) {
    for (DWORD waited = 0;; waited += 50) {
        if (HWND hWnd = FindWindowA("CORVExportMonitor", "Corvanelink Export Monitor")) {
            DWORD pid = 0;
            GetWindowThreadProcessId(hWnd, &pid);
            return pid;
        }
        if (waited >= waitMs) return 0;
        Sleep(50);
    }
}

DWORD UserMinutes() {
    DWORD value = 0, cb = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, kConfigKey, "TimeOutMinutes", RRF_RT_REG_DWORD, nullptr, &value, &cb) !=
        ERROR_SUCCESS)
        return 0;
    return value;
}

}  // namespace

int main() {
    const std::string build = CORV_BUILD_DIR_WINDOWS "\\";
    std::string monitor = build + "Client\\monitor\\RzLaunch.exe";
    if (GetFileAttributesA(monitor.c_str()) == INVALID_FILE_ATTRIBUTES)
        monitor = build + "Client\\options\\tests\\TestMonitor.exe";
    std::printf("export monitor: %s\n", monitor.c_str());
    corvbench::SavedValue product(HKEY_LOCAL_MACHINE, kConfigKey, "DOVProduct", std::string("S"));
    corvbench::SavedValue launch(HKEY_LOCAL_MACHINE, kConfigKey, "ZEPLaunchCMD", monitor);
    corvbench::SavedValue version(HKEY_CURRENT_USER, kConfigKey, "Version", std::string("4.5.6.7"));
    corvbench::SavedValue minutes(HKEY_CURRENT_USER, kConfigKey, "TimeOutMinutes", DWORD(90));

    corvtest::Child(monitor.c_str(), "").Detach();
    const DWORD oldMonitor = MonitorPid(10000);
    std::printf("monitor before the save: PID %lu; per-user TimeOutMinutes %lu\n", oldMonitor, UserMinutes());

    corvtest::Child options((build + "Client\\CorvOpts.exe").c_str(), "");
    if (!options.started()) {
        std::printf("CorvOpts.exe did not start\n");
        return 1;
    }
    corvtest::UiDriver driver(
        "window #32770 \"Corvanelink Management Options, Version 4.5.6.7\" settext 210 121 click 1 "
        "window #32770 \"Corvanelink Options\" text -1 click 1",
        20000, options.pid());
    const long rc = driver.Finish();
    for (const std::string& line : driver.lines()) std::printf("  uidriver: %s\n", line.c_str());
    options.Wait(20000);

    const DWORD newMonitor = MonitorPid(10000);
    std::printf("after Save: per-user TimeOutMinutes %lu; monitor PID %lu -> %lu\n", UserMinutes(), oldMonitor,
                newMonitor);
    // RzLaunch through its launch command, which also ends a monitor busy with a line of its own
    // (such a monitor refuses another process's "shutdown"); the test monitor ends on any line.
    const bool bReal = monitor.find("RzLaunch.exe") != std::string::npos;
    if (bReal) {
        corvtest::Child(monitor.c_str(), "shutdown").Wait(20000);
    } else if (HWND hWnd = FindWindowA("CORVExportMonitor", "Corvanelink Export Monitor")) {
        DWORD_PTR reply = 0;
        SendMessageTimeoutA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("shutdown"), SMTO_ABORTIFHUNG, 5000, &reply);
    }
    return rc == 0 && UserMinutes() == 121 && newMonitor && newMonitor != oldMonitor ? 0 : 1;
}
