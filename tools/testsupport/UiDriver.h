// Test helper: runs tools/uidriver (copied beside the test program by corv_use_uidriver) with
// the given steps against the windows that this process (or a child it names) shows; the
// steps and their output are documented in tools/uidriver/README.md. The driver looks only at
// this process's windows and, when a step fails, closes them, so that a modal loop of the test
// ends instead of hanging it.
#pragma once

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "TestProcess.h"

namespace corvtest {

class UiDriver {
public:
    // Starts the driver at once; timeoutMs bounds each of its waiting steps. It drives the windows
    // of process processId (0: this process).
    explicit UiDriver(const std::string& steps, DWORD timeoutMs = 20000, DWORD processId = 0) {
        const std::string exe = ProgramBeside("uidriver.exe");
        char options[64];
        _snprintf(options, sizeof options, " -t %lu -p %lu -c ", timeoutMs,
                  processId ? processId : GetCurrentProcessId());
        options[sizeof options - 1] = 0;
        std::string command = "\"" + exe + "\"" + options + steps;

        // The output goes to a temporary file that the driver inherits; it is read back at the end.
        char folder[MAX_PATH], path[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "uid", 0, path);
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        out_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out_;
        startup.hStdError = out_;
        PROCESS_INFORMATION info = {};
        if (out_ != INVALID_HANDLE_VALUE &&
            StartProcess(exe.c_str(), command, TRUE, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
    }
    ~UiDriver() {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
            CloseHandle(process_);
        }
        if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
    }
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    bool started() const { return process_ != nullptr; }

    // Waits for the driver to end: its exit code (0 when every step ran), or -1 when it did not
    // start or end in time. Its output lines are then in lines().
    long Finish(DWORD ms = 60000) {
        if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        std::string text;
        char buffer[4096];
        DWORD read = 0;
        SetFilePointer(out_, 0, nullptr, FILE_BEGIN);
        while (ReadFile(out_, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
        lines_.clear();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            lines_.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return static_cast<long>(code);
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    HANDLE process_ = nullptr;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    std::vector<std::string> lines_;
};

}  // namespace corvtest
