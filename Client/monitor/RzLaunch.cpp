// RzLaunch: the export monitor. One hidden monitor runs per user; a later instance hands its
// command line to the running one and ends, or replaces a monitor that does not answer.
#include <windows.h>

#include <atlstr.h>

#include "CMainWnd.h"
#include "MonitorErrorBox.h"
#include "MonitorLink.h"
#include "MonitorLogPath.h"
#include "MonitorMutex.h"
#include "MonitorProcess.h"
#include "MonitorTimerIds.h"
#include "RzUtils.h"
#include "ScopedHandle.h"
#include "ValidateConfiguration.h"

namespace {

const CorvLogLevel kLogMonitor = 0x30000008;
const DWORD kShutdownWaitMs = 9000;
// How long a terminated monitor is given to go, so that its window is gone before ours exists.
const DWORD kKilledMonitorWaitMs = 5000;

void StartLog() {
    CStringA appData, logFile;
    RzUtilsGetCorvAppDataDir(&appData);
    RzUtilsGetLogFile(&logFile);
    RzUtilsStartLogging(MonitorLogPath(logFile, appData));
}

void CheckScriptHost() {
    static const char kKey[] = "Software\\Microsoft\\Windows Script Host";
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS ||
        RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return;
    }
    MonitorErrorBox(
        "You must have \"Microsoft Windows Script\" installed to use this program.\n"
        "It can be downloaded from Microsoft's download site, https://www.microsoft.com/download.");
}

enum class HandOverResult {
    Delivered,  // the running monitor took the line: this instance ends with 0
    Replaced,   // the running monitor was terminated and has ended: this instance carries on as the monitor
    Abandoned,  // the running monitor neither took the line nor ended (or its window went): this
                // instance ends with 0 without a window, so that there is never a second monitor
};

// Hands the line to the running monitor; the window mutex is held throughout.
HandOverResult HandOver(HWND hRunning, const CStringA& line, bool bShutdown, CMonitorMutex& windowMutex) {
    // A monitor that converts an older credential store holds the conversion mutex: wait for it.
    { CMonitorMutex conversion(TheMonitor().appDataDir, kConversionMutexSuffix); }

    DWORD processId = 0;
    GetWindowThreadProcessId(hRunning, &processId);
    RzUtilsLog(kLogMonitor, "Sending command line '%s' to previous RzLaunch instance PID=%d", line.GetString(),
               static_cast<int>(processId));
    if (SendMonitorCommand(hRunning, line, MonitorAckTimeoutMs(kMonitorAckTimeoutMs)) == MonitorReply::Acknowledged) {
        windowMutex.Release();
        if (bShutdown) {
            CScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
            if (process.IsValid()) WaitForSingleObject(process.Get(), kShutdownWaitMs);
        }
        return HandOverResult::Delivered;
    }
    if (TerminateMonitor(hRunning, kKilledMonitorWaitMs, &processId)) {
        RzUtilsLog(8, "Previous RzLaunch instance PID=%d did not acknowledge; terminated", static_cast<int>(processId));
        return HandOverResult::Replaced;
    }
    windowMutex.Release();
    if (processId != 0)
        RzUtilsLog(8, "Previous RzLaunch instance PID=%d did not acknowledge and could not be terminated; exiting",
                   static_cast<int>(processId));
    return HandOverResult::Abandoned;
}

int RunMonitor(const char* pszCommandLine) {
    if (!ValidateConfiguration()) return 1;
    const CStringA line(pszCommandLine ? pszCommandLine : "");
    CStringA lower = line;
    lower.MakeLower();
    const bool bShutdown = lower.Left(8) == "shutdown";
    const bool bBypassUpdate = lower.Find("bypassautoupdate") >= 0;

    CMonitorMutex windowMutex(TheMonitor().appDataDir, kWindowMutexSuffix);
    if (HWND hRunning = FindMonitorWindow(OwnProgramPath())) {
        if (HandOver(hRunning, line, bShutdown, windowMutex) != HandOverResult::Replaced) return 0;
    }
    if (bShutdown) return 0;

    CMainWnd window;
    HWND hWnd = window.CreateMonitorWindow();
    windowMutex.Release();
    if (!hWnd) {
        RzUtilsLogError(GetLastError(), 8, "RzLaunch main window creation failed;");
        return 0;
    }
    window.StartExitPipeMonitor();
    window.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.GetString()));
    // The own line may have ended the monitor already.
    if (window.IsWindow()) {
        window.CreateTimers();
        if (!bBypassUpdate) window.PostMessage(WM_TIMER, IDT_UPDATE_CHECK, 0);
        window.PostMessage(WM_TIMER, IDT_LOGIN_EXPIRY, 0);
    }
    MSG msg = {};
    BOOL rc;
    while ((rc = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
        if (rc == -1) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (window.IsWindow()) window.DestroyWindow();
    return static_cast<int>(msg.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int) {
    TheMonitor().exitEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    StartLog();
    CheckScriptHost();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int exitCode = RunMonitor(lpCmdLine);
    CoUninitialize();
    return exitCode;
}
