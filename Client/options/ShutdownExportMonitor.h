// Stops a running export monitor before the options are written.
#pragma once

// Asks every monitor window of the expected program (the launch command's program; without a
// launch command, a program file named "RzLaunch.exe") to shut down, at most five times, and
// waits for each monitor's process to end: one that does not acknowledge within 5,000 ms, or does
// not end within 5,000 ms after acknowledging, is terminated with MONITOR_KILL_EXIT_CODE. A window
// of the monitor's class and title in any other program is left alone (logged).
void ShutdownExportMonitor();
