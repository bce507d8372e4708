// The idle CPU of a polling monitor: product 'D' (exports picked up by the 800 ms poll) with
// 1,000 unrelated files in its export directory, measured by GetProcessTimes over 60 s.
#include <stdio.h>

#include "MonitorBench.h"
#include "MonitorLink.h"
#include "SavedValue.h"

namespace {

const int kUnrelatedFiles = 1000;
const DWORD kMeasureMs = 60000;

ULONGLONG CpuTicks(HANDLE process) {
    FILETIME created, exited, kernel, user;
    // Kernel plus user time in 100 ns ticks; 0 when the times cannot be read.
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
}

std::string UnrelatedName(int i) {
    char name[32];
    // Gives unrelated0000.txt to unrelated0999.txt for the 1,000 files.
    _snprintf(name, sizeof name, "unrelated%04d.txt", i);
    name[sizeof name - 1] = 0;
    return name;
}

}  // namespace

CORV_MONITOR_FIGURE(IdleCpu, "idle CPU") {
    const std::string folder = monitorbench::RunFolder("idle");
    for (int i = 0; i < kUnrelatedFiles; ++i) {
        // Empty files; one that cannot be created is skipped.
        HANDLE file = CreateFileA((folder + UnrelatedName(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    int result = 1;
    {
        corvbench::SavedValue product(HKEY_CURRENT_USER, monitorbench::kConfigKey, "DOVProduct", std::string("D"));
        corvbench::SavedValue exportDir(HKEY_CURRENT_USER, monitorbench::kConfigKey, "ExportDir", folder);
        // "bypassautoupdate" keeps RunMonitor from posting the immediate update check at start.
        HANDLE monitor = monitorbench::StartRzLaunch("bypassautoupdate");
        if (monitor && monitorbench::WaitForIdleMonitor(monitor)) {
            const ULONGLONG before = CpuTicks(monitor);
            const DWORD start = GetTickCount();
            Sleep(kMeasureMs);
            // Dividing ticks by 10,000 gives ms: 6,000,000 ticks is 600 ms, which over 60,000 ms
            // of wall time prints 1.00%.
            const double cpuMs = (CpuTicks(monitor) - before) / 10000.0;
            const double wallMs = GetTickCount() - start;
            printf("idle polling monitor, %d unrelated files: %.1f ms CPU in %.1f s = %.2f%% of one core "
                   "(goal <= 1%%)\n",
                   kUnrelatedFiles, cpuMs, wallMs / 1000.0, 100.0 * cpuMs / wallMs);
            result = 0;
        } else {
            printf("the monitor did not start\n");
        }
        // Called whether or not the monitor started, so none is left running for the next figure.
        monitorbench::StopMonitor();
        if (monitor) CloseHandle(monitor);
    }
    for (int i = 0; i < kUnrelatedFiles; ++i) DeleteFileA((folder + UnrelatedName(i)).c_str());
    RemoveDirectoryA(folder.c_str());
    return result;
}
