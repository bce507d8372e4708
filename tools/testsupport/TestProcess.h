// Processes, names and events for tests that span processes (no test framework needed, so
// the child programs of those tests use it as well).
#pragma once

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace corvtest {

// The full path of a program in this test program's own folder.
inline std::string ProgramBeside(const char* program) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(0, path.rfind('\\') + 1) + program;
}

// This program's file name, without its folder.
inline std::string ThisProgramName() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(path.rfind('\\') + 1);
}

// A kernel-object (or file) name that no other test run uses.
inline std::string UniqueName(const char* stem) {
    static LONG counter = 0;
    char name[128];
    _snprintf(name, sizeof name, "%s-%lu-%lu-%ld", stem, GetCurrentProcessId(), GetTickCount(),
              InterlockedIncrement(&counter));
    name[sizeof name - 1] = 0;
    return name;
}

// A named manual-reset event that a child process opens by its name.
class NamedEvent {
public:
    explicit NamedEvent(const char* stem = "Local\\CorvTestEvent") : name_(UniqueName(stem)) {
        handle_ = CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
    }
    ~NamedEvent() { CloseHandle(handle_); }
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    const std::string& name() const { return name_; }
    HANDLE handle() const { return handle_; }
    void Set() const { SetEvent(handle_); }

private:
    std::string name_;
    HANDLE handle_;
};

// A program of the test's own folder (or at the full path given), started with arguments; killed
// at the end if still running.
class Child {
public:
    Child(const char* program, const std::string& arguments) {
        const std::string exe = strchr(program, '\\') ? std::string(program) : ProgramBeside(program);
        std::string command = "\"" + exe + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
    }
    ~Child() {
        if (!process_) return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) Kill();
        CloseHandle(process_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return process_ != nullptr; }
    HANDLE handle() const { return process_; }
    void Kill() {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 30000);
    }
    // The exit code, or -1 when the program did not end in time.
    long Wait(DWORD ms = 60000) {
        if (WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<long>(code);
    }
    // Waits for the event; false when the child ended (or time ran out) first.
    bool WaitFor(const NamedEvent& event, DWORD ms = 60000) const {
        HANDLE both[2] = {event.handle(), process_};
        return WaitForMultipleObjects(2, both, FALSE, ms) == WAIT_OBJECT_0;
    }

private:
    HANDLE process_ = nullptr;
};

}  // namespace corvtest
