// A stand-in export monitor for the option program's tests: a hidden window of the monitor's
// class and title that answers the command channel in one of four ways.
//
//   TestMonitor.exe [MODE [ARGUMENTS...]]
//
// MODE (else the environment's CORV_TESTMONITOR_MODE, else "ack"):
//   ack       answers MONITOR_ACK and ends at once (exit code 0)
//   slowexit  answers MONITOR_ACK, closes its window, and ends CORV_TESTMONITOR_SLOW_MS later
//   hang      does not answer (its window thread sleeps for a minute)
//   wrong     answers 1 and keeps running
// Every line goes to the file CORV_TESTMONITOR_LOG: "<pid> <event> <ms> [detail]" with the events
// start (detail: the command line after the program), received (the text), ack and exit; ms is
// the system time in milliseconds. A handle value in CORV_TESTMONITOR_PROBE is checked at start
// ("start" then also tells "inherited=0|1").
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "MonitorLink.h"

namespace {

std::string g_mode = "ack";
std::string g_logPath;

std::string Env(const char* name) {
    char value[1024] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

unsigned long long NowMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

// Appends one line; processes take turns through a named mutex (appending handles of several
// processes overwrite each other under Wine).
void Log(const char* event, const std::string& detail = "") {
    if (g_logPath.empty()) return;
    char line[2048];
    _snprintf(line, sizeof line, "%lu %s %llu %s\r\n", GetCurrentProcessId(), event, NowMs(), detail.c_str());
    line[sizeof line - 1] = 0;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Local\\CorvTestMonitorLog");
    WaitForSingleObject(mutex, 10000);
    HANDLE file = CreateFileA(g_logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
        CloseHandle(file);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SETTEXT) {
        Log("received", lParam ? reinterpret_cast<const char*>(lParam) : "");
        if (g_mode == "hang") {
            Sleep(60000);
            return 0;
        }
        if (g_mode == "wrong") return 1;
        Log("ack");
        DestroyWindow(hWnd);
        return MONITOR_ACK;
    }
    if (uMsg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The command line after the program's own (quoted or not) name.
std::string Arguments() {
    const char* p = GetCommandLineA();
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p ? p + 1 : "";
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    g_logPath = Env("CORV_TESTMONITOR_LOG");
    const std::string arguments = Arguments();
    if (!Env("CORV_TESTMONITOR_MODE").empty()) g_mode = Env("CORV_TESTMONITOR_MODE");
    if (!arguments.empty()) g_mode = arguments.substr(0, arguments.find(' '));

    std::string detail = "args=" + arguments;
    const std::string probe = Env("CORV_TESTMONITOR_PROBE");
    if (!probe.empty()) {
        DWORD flags = 0;
        HANDLE h = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(_strtoui64(probe.c_str(), nullptr, 10)));
        detail += std::string(" inherited=") + (GetHandleInformation(h, &flags) ? "1" : "0");
    }
    Log("start", detail);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kMonitorWindowClass;
    RegisterClassA(&wc);
    if (!CreateWindowExA(0, kMonitorWindowClass, kMonitorWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                         CW_USEDEFAULT, 0, nullptr, nullptr, hInstance, nullptr))
        return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (g_mode == "slowexit") Sleep(static_cast<DWORD>(atoi(Env("CORV_TESTMONITOR_SLOW_MS").c_str())));
    Log("exit");
    return 0;
}
