// The export monitor's window identity and command channel, for every program that talks to a
// running monitor: a later RzLaunch instance and the option program.
//
// A monitor is a top-level window of class "CORVExportMonitor" titled "Corvanelink Export
// Monitor" whose process runs the expected program (same full path in its long form, any case).
// Windows of that class and title in other programs are never sent to and never terminated.
#pragma once

#include <windows.h>

#include <string>

// The monitor's answer to a command line (WM_SETTEXT). Every sender checks for exactly this value.
// The monitor's timer ids are derived from it, so it must never change.
constexpr DWORD MONITOR_ACK = 0x43564C4B;
// The exit code with which a monitor that does not acknowledge is terminated.
constexpr UINT MONITOR_KILL_EXIT_CODE = 170;

extern const char kMonitorWindowClass[];  // "CORVExportMonitor"
extern const char kMonitorWindowTitle[];  // "Corvanelink Export Monitor"

// How long a later instance waits for the acknowledgement.
constexpr UINT kMonitorAckTimeoutMs = 10000;
// Per-user REG_DWORD in the configuration key that replaces a hand-over wait when it is not 0
// (tests only: under Wine a send to a hung window waits its whole time-out).
extern const char kMonitorAckTimeoutValue[];  // "TestMonitorAckTimeoutMs"

// defaultMs, or "TestMonitorAckTimeoutMs" when that is set and not 0.
UINT MonitorAckTimeoutMs(UINT defaultMs);

// The full path of the program file of this process.
std::wstring OwnProgramPath();
// The program that a command line starts: the quoted first part, else the shortest run of words
// from the start that names an existing file (as CreateProcess searches), else the first word.
std::wstring ProgramOfCommandLine(const char* pszCommandLine);
// True when both name the same file: full long paths compared without regard to case.
bool SameProgramPath(const std::wstring& a, const std::wstring& b);
// The program file that the process runs (a handle with PROCESS_QUERY_LIMITED_INFORMATION);
// empty when the process cannot be asked.
std::wstring ProgramOfProcess(HANDLE hProcess);
// The program file that the window's process runs; empty when the process cannot be asked.
std::wstring ProgramOfWindow(HWND hWnd);

// The first monitor window whose process runs programPath; null when there is none. Windows of
// the monitor's class and title in other programs are skipped.
HWND FindMonitorWindow(const std::wstring& programPath);

enum class MonitorReply {
    Acknowledged,  // the answer was MONITOR_ACK
    Refused,       // another answer
    NoAnswer,      // the send failed or timed out (a hung monitor or a vanished window)
};

// Sends the command line as WM_SETTEXT (SMTO_ABORTIFHUNG, timeoutMs). A null line is sent as an
// empty text.
MonitorReply SendMonitorCommand(HWND hWnd, const char* pszLine, UINT timeoutMs);

// Terminates the process that owns the window with MONITOR_KILL_EXIT_CODE and waits up to waitMs
// for it to end. True only when that process has ended; *pProcessId (when given) receives its id,
// 0 when the window has no process any more.
bool TerminateMonitor(HWND hWnd, DWORD waitMs, DWORD* pProcessId = nullptr);
