// Test support for the export monitor: RzLaunch processes started by the test, the monitor's
// window, and a fixture that gives every test a configuration of its own and no monitor running
// before or after it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MonitorLink.h"
#include "RegistryKeys.h"
#include "RegistrySandbox.h"
#include "TestProcess.h"

namespace monitortest {

// The Windows path of the RzLaunch.exe under test (every instance must run this file: the
// monitor's identity is its program path).
inline std::string RzLaunchPath() { return CORV_RZLAUNCH_EXE; }
inline std::wstring RzLaunchPathW() {
    const std::string path = RzLaunchPath();
    return std::wstring(path.begin(), path.end());
}

// One RzLaunch process with a command line; killed at the end when still running.
class RzLaunch {
public:
    explicit RzLaunch(const std::string& line) {
        std::string command = "\"" + RzLaunchPath() + "\" " + line;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(RzLaunchPath().c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            pid_ = info.dwProcessId;
        } else {
            ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
        }
    }
    ~RzLaunch() {
        if (!process_) return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
        CloseHandle(process_);
    }
    RzLaunch(const RzLaunch&) = delete;
    RzLaunch& operator=(const RzLaunch&) = delete;

    bool started() const { return process_ != nullptr; }
    HANDLE handle() const { return process_; }
    DWORD pid() const { return pid_; }
    // The exit code, or -1 when the program did not end in time.
    long Wait(DWORD ms = 60000) const {
        if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<long>(code);
    }
    bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    void Kill() const {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 30000);
    }

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// The monitor window of RzLaunch.exe, waited for; null when none came in time.
inline HWND WaitForMonitorWindow(DWORD ms = 30000) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND hWnd = FindMonitorWindow(RzLaunchPathW())) return hWnd;
        if (GetTickCount() - start >= ms) return nullptr;
        Sleep(20);
    }
}

inline DWORD ProcessOfWindow(HWND hWnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    return pid;
}

// Every window of the monitor's class and title, of any program.
inline std::vector<HWND> MonitorClassWindows() {
    std::vector<HWND> windows;
    HWND hWnd = nullptr;
    while ((hWnd = FindWindowExA(nullptr, hWnd, kMonitorWindowClass, kMonitorWindowTitle)) != nullptr)
        windows.push_back(hWnd);
    return windows;
}

// Ends every monitor of RzLaunch.exe that is left: "shutdown", else terminated.
inline void StopMonitors() {
    for (int round = 0; round < 5; ++round) {
        HWND hWnd = FindMonitorWindow(RzLaunchPathW());
        if (!hWnd) return;
        DWORD pid = ProcessOfWindow(hWnd);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (SendMonitorCommand(hWnd, "shutdown", 5000) != MonitorReply::Acknowledged ||
            (process && WaitForSingleObject(process, 9000) != WAIT_OBJECT_0))
            TerminateMonitor(hWnd, 5000);
        if (process) CloseHandle(process);
    }
}

// tools/uidriver (beside the test program) run against the windows of another process, such as a
// monitor's boxes; its output lines once it has ended.
class ProcessUiDriver {
public:
    ProcessUiDriver(DWORD processId, const std::string& steps, DWORD timeoutMs = 20000) {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        output_ = std::string(folder) + corvtest::UniqueName("uidriver") + ".txt";
        char options[96];
        _snprintf(options, sizeof options, "-t %lu -p %lu -c -o ", timeoutMs, processId);
        options[sizeof options - 1] = 0;
        driver_.reset(new corvtest::Child("uidriver.exe", options + ("\"" + output_ + "\" ") + steps));
    }
    ~ProcessUiDriver() {
        driver_.reset();
        DeleteFileA(output_.c_str());
    }
    ProcessUiDriver(const ProcessUiDriver&) = delete;
    ProcessUiDriver& operator=(const ProcessUiDriver&) = delete;

    // The driver's exit code (0: every step ran), -1 when it did not end in time.
    long Finish(DWORD ms = 60000) {
        long code = driver_->Wait(ms);
        lines_.clear();
        HANDLE file = CreateFileA(output_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return code;
        std::string text;
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
        CloseHandle(file);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            lines_.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return code;
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::string output_;
    std::unique_ptr<corvtest::Child> driver_;
    std::vector<std::string> lines_;
};

// A fresh folder under the temporary folder, removed with its files at the end.
class TempFolder {
public:
    explicit TempFolder(const char* stem = "monitor") {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        path_ = std::string(temp) + corvtest::UniqueName(stem) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAA found;
        HANDLE hFind = FindFirstFileA((path_ + "*").c_str(), &found);
        if (hFind != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((path_ + found.cFileName).c_str());
            } while (FindNextFileA(hFind, &found));
            FindClose(hFind);
        }
        RemoveDirectoryA(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Ends in "\".
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Fixture: both hives' configuration keys emptied and restored, the published key saved and
// restored; product 'A' with an export directory of the test's own; a short hand-over time-out;
// no monitor before or after the test.
class MonitorTest : public corvtest::ConfigTest {
protected:
    void SetUp() override {
        StopMonitors();
        user.SetString("DOVProduct", "A");
        user.SetString("ExportDir", exportDir.path());
        user.SetDWORD(kMonitorAckTimeoutValue, 3000);
        user.SetDWORD("LogLevel", 1);
    }
    void TearDown() override { StopMonitors(); }

    corvtest::SavedKeyTree m_savedPublished{HKEY_CURRENT_USER, "Software\\DOV"};
    TempFolder exportDir;
};

}  // namespace monitortest
