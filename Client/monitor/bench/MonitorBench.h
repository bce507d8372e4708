// The figures of monitor_bench. A figure is a function that prints its lines and returns 0 (or a
// non-zero exit code when it could not be measured):
//
//   CORV_MONITOR_FIGURE(HandOver, "hand-over") { ...; return 0; }
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace monitorbench {

extern const char kConfigKey[];  // the configuration key of either hive

using Figure = int (*)();
bool AddFigure(const char* name, Figure figure);

// The Windows path of the RzLaunch.exe of this build.
inline std::string RzLaunchPath() { return CORV_RZLAUNCH_EXE; }
inline std::wstring RzLaunchPathW() {
    const std::string path = RzLaunchPath();
    return std::wstring(path.begin(), path.end());
}

// Starts RzLaunch.exe with the line; the process handle (null when it did not start).
HANDLE StartRzLaunch(const std::string& line);
// The monitor window of RzLaunch.exe once it is idle; null when none came within the time.
HWND WaitForIdleMonitor(HANDLE process, DWORD ms = 30000);
// Ends the monitor of RzLaunch.exe ("shutdown", else terminated).
void StopMonitor();
// A folder of the run's own under the temporary folder, ending in "\".
std::string RunFolder(const char* stem);

// The value at the fraction (0.5 median, 0.95 p95) of the sorted samples.
double Percentile(std::vector<double> samples, double fraction);

}  // namespace monitorbench

#define CORV_MONITOR_FIGURE(fn, name)                                                    \
    static int fn();                                                                     \
    static const bool fn##_added = monitorbench::AddFigure(name, fn);                   \
    static int fn()
