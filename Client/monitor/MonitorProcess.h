// The export monitor's process state: one set per process, filled by start-up and used by the
// window's command handling and timers.
#pragma once

#include <windows.h>

#include <atlstr.h>

struct MonitorProcess {
    char productCode = 0;       // the configuration check may turn an empty code into 'S'
    CStringA appDataDir;        // the product's application-data folder, ending in "\"
    bool is98 = false;          // Windows 9x
    bool pollingEnabled = false;  // whether the export-polling timer runs
    // Unnamed auto-reset event, signalled when the window is destroyed: it ends the exit-pipe
    // thread.
    HANDLE exitEvent = nullptr;

    // Timer state.
    SYSTEMTIME lastUpdateCheck = {};  // the zero date until the first check, which always runs
    HWND loginExpireDialog = nullptr;  // the open login-expiry warning, if any
    bool pollingGuard = false;         // set while a polling tick runs
    volatile LONG pollThreadStop = 0;  // set by the window thread, read by the polling thread
};

MonitorProcess& TheMonitor();
